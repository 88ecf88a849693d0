#include <exception>
#include <string>

#include "main/startup.hpp"
#include "platform/app/app.hpp"
#include "platform/close_signals.hpp"
#include "platform/os.hpp"
#include "report/report.hpp"
#include "sql/execute_query.hpp"

int main() {
  using namespace quorlith_barcode_extension;
  // Before anything can write: a write whose reader has gone (the X server
  // killed, standard output's reader quit) must fail with EPIPE and take its
  // library's own error path, not end the process by SIGPIPE with the
  // session's rows left. libxcb 1.15 writes without MSG_NOSIGNAL; the
  // MariaDB and PostgreSQL drivers already send with it. Likewise an error
  // file past a size limit fails with EFBIG, as on a full disk, instead of
  // SIGXFSZ ending the process with its temporary file left behind.
  platform::os::ignore_write_failure_signals();
  // A launcher may start the program with standard output or error closed:
  // the database driver's socket would then take that number, and the
  // no-data line would be written into the server connection.
  if (auto open = platform::os::ensure_standard_descriptors(); !open) {
    report_failure(open.error());
    return 1;
  }
  // A handle the database layer fails to release leaves a line like any
  // other failure of the program's.
  sql::set_release_failure_reporter(&report_failure);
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
