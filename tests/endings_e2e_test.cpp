// The program's endings under faults, end to end: close signals, a window
// destroyed by another client, a click into the unfocused window, signals
// inherited as ignored, and SIGTERM at every moment of the start-up. The real
// executable on SQLite (none of this depends on the driver) in a real X
// window under the test display's window manager.

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/databases.hpp"
#include "support/needs.hpp"
#include "support/odbc_client.hpp"
#include "support/process.hpp"
#include "support/program.hpp"
#include "support/services.hpp"
#include "support/x11_window.hpp"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using qbe_test::Child;
using qbe_test::ChildOptions;
using qbe_test::count_of;
using qbe_test::kNoDataLine;
using qbe_test::kSession17Deleted;
using qbe_test::OdbcClient;

const std::string& kAllRows = qbe_test::kSessionsUntouched;

// Both tables' keys, sorted, as text.
std::string snapshot(const std::string& db) {
  OdbcClient c(qbe_test::SqliteDatabase(db).connection_string());
  return qbe_test::session_keys(c);
}

// The executable alone with its settings file in a folder of its own, its
// database beside it, a separate working folder.
class Installation : public qbe_test::Installation {
 public:
  Installation() : qbe_test::Installation(QBE_PROGRAM_PATH, "") {
    write_settings(qbe_test::SqliteDatabase(db()).settings());
    OdbcClient c(qbe_test::SqliteDatabase(db()).connection_string());
    qbe_test::create_sessions_17_and_18(c);
  }
  std::string db() const { return folder() / "sessions.db"; }

  // The program for `argument`; through /bin/sh first when `shell_prefix`
  // is given, which then execs it (the pid stays the program's).
  // `extra` adds NAME=value entries to the environment.
  Child& start(const std::string& argument, const std::string& shell_prefix = "",
               const std::vector<std::string>& extra = {}) {
    ChildOptions options = this->options({argument});
    options.environment.insert(options.environment.end(), extra.begin(), extra.end());
    if (!shell_prefix.empty()) {
      options.executable = "/bin/sh";
      options.arguments = {"sh", "-c", shell_prefix + " exec \"$0\" \"$1\"", exe(), argument};
    }
    return launch(options);
  }
};

class Endings : public testing::Test {
 protected:
  void SetUp() override {
    if (!qbe_test::need_display()) return;
    x11_ = std::make_unique<qbe_test::X11>(qbe_test::test_display());
  }
  std::unique_ptr<qbe_test::X11> x11_;
};

// ---------------------------------------------------------------------------
// Every way the open window ends, with the focus and without: status 0, the
// session's rows deleted, within a second of the cause, although the loop
// waits 5 s (focused) or 60 s (unfocused) between updates when idle.

enum class Cause { Sigterm, Sigint, Sighup, DestroyedByAnotherClient, PressOnButton };

struct EndingCase {
  const char* name;
  Cause cause;
  bool unfocused;
  friend void PrintTo(const EndingCase& c, std::ostream* os) { *os << c.name; }
};

class EndingsOfTheOpenWindow : public Endings, public testing::WithParamInterface<EndingCase> {};

TEST_P(EndingsOfTheOpenWindow, DeleteTheRowsAndExitWithZeroWithinASecond) {
  const EndingCase& c = GetParam();
  Installation install;
  Child& child = install.start("sid=17");
  const auto shown = qbe_test::wait_for_window(*x11_, child);
  ASSERT_TRUE(shown) << install.err();
  std::optional<unsigned long> thief;
  if (c.unfocused) {
    thief = x11_->take_focus(3s);
    ASSERT_TRUE(thief) << "the focus did not move to the test's window";
  }
  // The program idle in its wait: a cause must end that wait itself.
  std::this_thread::sleep_for(300ms);
  const auto at = Clock::now();
  switch (c.cause) {
    case Cause::Sigterm:
      ::kill(child.pid(), SIGTERM);
      break;
    case Cause::Sigint:
      ::kill(child.pid(), SIGINT);
      break;
    case Cause::Sighup:
      ::kill(child.pid(), SIGHUP);
      break;
    case Cause::DestroyedByAnotherClient:
      x11_->destroy_window(shown->id);
      break;
    case Cause::PressOnButton:
      x11_->click(shown->id, shown->button_left + 4, shown->button_top + 4, 1);
      break;
  }
  const auto status = child.wait_for_exit(5s);
  const auto took = Clock::now() - at;
  if (thief) x11_->destroy_window(*thief);
  EXPECT_EQ(status, std::optional<int>(0)) << install.err();
  EXPECT_LT(took, 1s);
  EXPECT_EQ(snapshot(install.db()), kSession17Deleted);
  EXPECT_EQ(count_of(install.out(), kNoDataLine), 2) << install.out();
  EXPECT_EQ(install.err(), "");
}

INSTANTIATE_TEST_SUITE_P(
    , EndingsOfTheOpenWindow,
    testing::Values(EndingCase{"Sigterm", Cause::Sigterm, false}, EndingCase{"Sigint", Cause::Sigint, false},
                    EndingCase{"Sighup", Cause::Sighup, false},
                    EndingCase{"DestroyedByAnotherClient", Cause::DestroyedByAnotherClient, false},
                    EndingCase{"UnfocusedSigterm", Cause::Sigterm, true},
                    EndingCase{"UnfocusedSigint", Cause::Sigint, true},
                    EndingCase{"UnfocusedSighup", Cause::Sighup, true},
                    EndingCase{"UnfocusedDestroyedByAnotherClient", Cause::DestroyedByAnotherClient, true},
                    // One press into the window of another program's focus.
                    EndingCase{"UnfocusedPressOnButton", Cause::PressOnButton, true}),
    [](const auto& i) { return std::string(i.param.name); });

// ---------------------------------------------------------------------------
// A signal the program was started with as ignored (nohup, a background job
// of a non-interactive shell) stays ignored; the others still close it.

struct IgnoredCase {
  const char* name;
  const char* trap;  // the shell's name for it
  int signal;
  friend void PrintTo(const IgnoredCase& c, std::ostream* os) { *os << c.name; }
};

class InheritedIgnored : public Endings, public testing::WithParamInterface<IgnoredCase> {};

TEST_P(InheritedIgnored, StaysIgnoredWhileTheOthersStillClose) {
  const IgnoredCase& c = GetParam();
  Installation install;
  Child& child = install.start("sid=17", std::string("trap '' ") + c.trap + ";");
  const auto shown = qbe_test::wait_for_window(*x11_, child);
  ASSERT_TRUE(shown) << install.err();
  ::kill(child.pid(), c.signal);
  EXPECT_FALSE(child.wait_for_exit(1s)) << "ended by an ignored signal";
  EXPECT_EQ(snapshot(install.db()), kAllRows);
  ::kill(child.pid(), c.signal == SIGTERM ? SIGINT : SIGTERM);
  EXPECT_EQ(child.wait_for_exit(5s), std::optional<int>(0)) << install.err();
  EXPECT_EQ(snapshot(install.db()), kSession17Deleted);
}

INSTANTIATE_TEST_SUITE_P(, InheritedIgnored,
                         testing::Values(IgnoredCase{"Sighup", "HUP", SIGHUP}, IgnoredCase{"Sigint", "INT", SIGINT},
                                         IgnoredCase{"Sigterm", "TERM", SIGTERM}),
                         [](const auto& i) { return std::string(i.param.name); });

// ---------------------------------------------------------------------------
// SIGTERM at spread delays from exec, densest around the moment the session
// row is read, which a run for a session that does not exist measures (it
// ends right after its SELECT). Each run must end one of two ways: killed by
// the signal with every row kept, before the record existed; or with status
// 0 and the session's rows deleted. And it must end within a second of the
// signal. A probe preloaded into the program notes when the barcode PNG is
// written, the last step before the record: a run killed after that note
// was killed with the record built.

TEST_F(Endings, SigtermAtAnyMomentOfTheStartUpLosesNoDeletion) {
  // Exec to the end of a start-up that finds no session: its SELECT's time.
  std::vector<double> lookups;
  {
    Installation install;
    for (int i = 0; i < 7; ++i) {
      const auto at = Clock::now();
      Child& child = install.start("sid=99");
      ASSERT_EQ(child.wait_for_exit(10s), std::optional<int>(1)) << install.err();
      lookups.push_back(std::chrono::duration<double, std::milli>(Clock::now() - at).count());
    }
  }
  std::sort(lookups.begin(), lookups.end());
  const double lookup_ms = lookups[lookups.size() / 2];

  struct Counts {
    int killed_before = 0, killed_with_record = 0, closed = 0, other = 0, late = 0;
    double slowest_ms = 0;
  };
  constexpr int runs = 240;
  constexpr int workers = 4;  // runs side by side, each in an installation of its own
  std::vector<Counts> counts(workers);
  const auto sweep = [&](int worker) {
    Counts& n = counts[static_cast<std::size_t>(worker)];
    Installation install;
    const std::string pristine = install.folder() / "pristine.db";
    std::filesystem::copy_file(install.db(), pristine);
    const std::string made = install.folder() / "barcode_made.txt";
    std::string asan = qbe_test::env_or_empty("ASAN_OPTIONS");
    asan += std::string(asan.empty() ? "" : ":") + "verify_asan_link_order=0";
    const std::vector<std::string> probe = {std::string("LD_PRELOAD=") + QBE_BARCODE_MADE_PROBE,
                                            "QBE_TEST_BARCODE_MADE=" + made, "ASAN_OPTIONS=" + asan};
    for (int i = worker; i < runs; i += workers) {
      // 60 % within ±40 % of the lookup time, 20 % before, 20 % after, up
      // to the open window; the low-discrepancy fraction spreads each band.
      const double f = std::fmod(i * 0.6180339887, 1.0);
      double delay_ms;
      if (i % 5 < 3)
        delay_ms = lookup_ms * (0.6 + 0.8 * f);
      else if (i % 5 == 3)
        delay_ms = lookup_ms * 0.6 * f;
      else
        delay_ms = lookup_ms * 1.4 + 400 * f;
      std::filesystem::copy_file(pristine, install.db(), std::filesystem::copy_options::overwrite_existing);
      std::filesystem::remove(made);

      Child& child = install.start("sid=17", "", probe);
      const auto started = Clock::now();
      std::this_thread::sleep_until(started + std::chrono::duration<double, std::milli>(delay_ms));
      ::kill(child.pid(), SIGTERM);
      const auto signalled = Clock::now();
      const auto status = child.wait_for_exit(5s);
      const double took_ms = std::chrono::duration<double, std::milli>(Clock::now() - signalled).count();
      n.slowest_ms = std::max(n.slowest_ms, took_ms);
      if (took_ms > 1000) ++n.late;
      const std::string rows = snapshot(install.db());
      const bool record_built = qbe_test::file_exists(made);
      if (status == std::optional<int>(128 + SIGTERM) && rows == kAllRows) {
        ++(record_built ? n.killed_with_record : n.killed_before);
      } else if (status == std::optional<int>(0) && rows == kSession17Deleted) {
        ++n.closed;
      } else {
        ++n.other;
        ADD_FAILURE() << "run " << i << ": SIGTERM "
                      << std::chrono::duration<double, std::milli>(signalled - started).count()
                      << " ms after exec, status " << (status ? std::to_string(*status) : "none") << ", rows\n"
                      << rows << install.err();
        // A program that outlives its bound once would cost each later run
        // of the sweep the same 5 s, minutes in all: one such run shows it.
        if (!status) break;
      }
    }
  };
  std::vector<std::thread> threads;
  for (int w = 0; w < workers; ++w) threads.emplace_back(sweep, w);
  for (auto& t : threads) t.join();
  Counts total;
  for (const Counts& n : counts) {
    total.killed_before += n.killed_before;
    total.killed_with_record += n.killed_with_record;
    total.closed += n.closed;
    total.other += n.other;
    total.late += n.late;
    total.slowest_ms = std::max(total.slowest_ms, n.slowest_ms);
  }
  std::printf(
      "  lookup %.1f ms; %d runs: %d killed before the record, %d killed with the record built (rows "
      "kept), %d closed with the rows deleted, %d otherwise; %d ended later than 1 s after the signal "
      "(slowest %.1f ms)\n",
      lookup_ms, runs, total.killed_before, total.killed_with_record, total.closed, total.other, total.late,
      total.slowest_ms);
  EXPECT_EQ(total.killed_with_record, 0);
  EXPECT_EQ(total.other, 0);
  EXPECT_EQ(total.late, 0);
  // Both sides of the record were hit.
  EXPECT_GT(total.killed_before, 0);
  EXPECT_GT(total.closed, 0);
}

}  // namespace
