// The close signals in a process of their own each (death tests re-run the
// binary), sent to the whole process as a terminal or a session manager
// sends them.

#include "platform/close_signals.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ostream>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;

std::atomic<int> wake_ups{0};
void count_wake_up() { ++wake_ups; }

// Waits up to a second for the signal thread to have done its part.
bool eventually(bool (*done)()) {
  for (int i = 0; i < 1000 && !done(); ++i) std::this_thread::sleep_for(1ms);
  return done();
}

struct SignalCase {
  const char* name;
  int signal;
  friend void PrintTo(const SignalCase& c, std::ostream* os) { *os << c.name; }
};
class CloseSignals : public testing::TestWithParam<SignalCase> {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_P(CloseSignals, EndTheProcessByTheirDefaultActionUntilDeferred) {
  const int signal = GetParam().signal;
  EXPECT_EXIT(
      {
        platform::os::take_close_signals();
        kill(getpid(), signal);
        std::this_thread::sleep_for(2s);
        std::exit(0);
      },
      testing::KilledBySignal(signal), "");
}

TEST_P(CloseSignals, OnceDeferredAreNotedAndWakeTheLoopOnAnyThread) {
  const int signal = GetParam().signal;
  EXPECT_EXIT(
      {
        platform::os::take_close_signals();
        // A thread started afterwards, as a library would start one: it
        // inherits the blocked set, so the signal cannot end the process there.
        std::thread busy([] { std::this_thread::sleep_for(3s); });
        busy.detach();
        platform::os::set_close_signal_wakeup(count_wake_up);
        platform::os::defer_close_signals();
        kill(getpid(), signal);
        kill(getpid(), signal);
        if (!eventually([] { return platform::os::close_signal_received() && wake_ups.load() >= 1; })) std::exit(2);
        // Cleared: the signal thread calls nothing any more.
        platform::os::set_close_signal_wakeup(nullptr);
        const int before = wake_ups.load();
        kill(getpid(), signal);
        std::this_thread::sleep_for(50ms);
        std::exit(wake_ups.load() == before ? 0 : 3);
      },
      testing::ExitedWithCode(0), "");
}

TEST_P(CloseSignals, InheritedAsIgnoredStayIgnored) {
  const int signal = GetParam().signal;
  EXPECT_EXIT(
      {
        ::signal(signal, SIG_IGN);
        platform::os::take_close_signals();
        kill(getpid(), signal);
        std::this_thread::sleep_for(50ms);
        platform::os::defer_close_signals();
        kill(getpid(), signal);
        std::this_thread::sleep_for(50ms);
        struct sigaction now {};
        sigaction(signal, nullptr, &now);
        std::exit(!platform::os::close_signal_received() && now.sa_handler == SIG_IGN ? 0 : 4);
      },
      testing::ExitedWithCode(0), "");
}

INSTANTIATE_TEST_SUITE_P(, CloseSignals,
                         testing::Values(SignalCase{"Sigterm", SIGTERM}, SignalCase{"Sigint", SIGINT},
                                         SignalCase{"Sighup", SIGHUP}),
                         [](const auto& i) { return std::string(i.param.name); });

}  // namespace
