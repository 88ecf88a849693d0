#include <exception>
#include <string>

#include "main/startup.hpp"
#include "platform/app/app.hpp"
#include "platform/close_signals.hpp"
#include "report/report.hpp"

int main() {
  using namespace quorlith_barcode_extension;
  try {
    // First, while main is the only thread: every thread started later
    // inherits the blocked close signals.
    platform::os::take_close_signals();
    return run_program();
  } catch (const StartupFailure& failure) {
    report_failure(failure.what());
    return 1;
  } catch (const platform::app::StartupError& e) {
    // The framework's own start failing (no display, say) lands here after
    // the record has been released, so the session's rows are gone already.
    report_failure(std::string("the window cannot be opened: ") + e.what());
    return 1;
  } catch (const std::exception& e) {
    report_failure(std::string("start-up failed: ") + e.what());
    return 1;
  }
}
