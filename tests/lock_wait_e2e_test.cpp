// The program end to end while a second client holds the session's rows
// locked in an open transaction, as another program at work does: the
// shut-down's first DELETE waits on the lock. A lock that goes inside the
// program's bound lets both DELETEs through; one held past it ends the wait
// with error_delete1.txt, and once the lock is gone the session is still
// whole. Each case has a database server and a display of its own, so the
// cases run side by side and the long waits cost no other test its window.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/databases.hpp"
#include "support/needs.hpp"
#include "support/odbc_client.hpp"
#include "support/process.hpp"
#include "support/program.hpp"
#include "support/server_instance.hpp"
#include "support/x11_window.hpp"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The program's bound on a statement, the watch's margin after it and the
// grace a cancelled statement gets; the margin the tests allow beyond them
// for starting, tearing down and a loaded machine.
constexpr auto statement_bound = 60s;
constexpr auto watch_margin = 1s;
constexpr auto cancel_grace = 5s;
constexpr auto margin = 10s;

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

struct LockCase {
  const char* name;
  const char* service;
  std::vector<std::string> take;  // the second client's statements that take the lock
  std::vector<std::string> release;
  // How long after the window's close the lock goes; none: only once the
  // program has ended.
  std::optional<std::chrono::seconds> held;
  // The start of error_delete1.txt when the lock outlasts the wait.
  const char* diagnostic;
  friend void PrintTo(const LockCase& c, std::ostream* os) { *os << c.name; }
};

const std::vector<std::string> maria_row_lock = {"START TRANSACTION",
                                                 "SELECT SessionID FROM Session WHERE SessionID = 17 FOR UPDATE"};
const std::vector<std::string> pg_row_lock = {"BEGIN", "SELECT SessionID FROM Session WHERE SessionID = 17 FOR UPDATE"};

class LockWait : public testing::TestWithParam<LockCase> {
 protected:
  void SetUp() override {
    std::string why;
    display_ = qbe_test::ServerInstance::start("xvfb", why);
    if (!display_) {
      qbe_test::missing(why, "scripts/services/xvfb");
      return;
    }
    // This process's helpers (the window wait, the window manager's close)
    // and the program all use the display of the case's own.
    ::setenv("QBE_TEST_DISPLAY", display_->value("QBE_TEST_DISPLAY").c_str(), 1);
    db_ = qbe_test::sessions_on_instance(GetParam().service, server_, why);
    if (!db_) {
      qbe_test::missing(why);
      return;
    }
    x11_ = std::make_unique<qbe_test::X11>(qbe_test::test_display());
  }

  std::string rows() { return qbe_test::fresh_session_keys(*db_); }

  qbe_test::TempFolder folder_;
  std::unique_ptr<qbe_test::ServerInstance> display_, server_;
  std::unique_ptr<qbe_test::TestDatabase> db_;
  std::unique_ptr<qbe_test::X11> x11_;
};

TEST_P(LockWait, DeletionWaitsOnTheLock) {
  const LockCase& c = GetParam();
  qbe_test::Installation run(QBE_PROGRAM_PATH, db_->settings(), folder_ / "bin");
  run.start({"sid=17"});
  const auto window = qbe_test::wait_for_window(*x11_, run.child());
  ASSERT_TRUE(window) << "no window; stderr: " << run.err();

  qbe_test::OdbcClient holder(db_->connection_string());
  for (const auto& statement : c.take) holder.exec(statement);
  const auto closed = Clock::now();
  ASSERT_TRUE(qbe_test::close_by_window_manager(window->id));

  if (c.held) {
    // Both DELETEs wait while the lock is held, past the old bound of 30 s.
    const auto early = run.child().wait_for_exit(*c.held);
    ASSERT_FALSE(early) << "ended after " << seconds(Clock::now() - closed) << " s with the lock still held, status "
                        << *early << "; stderr: " << run.err();
    for (const auto& statement : c.release) holder.exec(statement);
    const auto status = run.child().wait_for_exit(margin);
    const auto took = Clock::now() - closed;
    ASSERT_TRUE(status) << "still waiting " << seconds(took) << " s after the close, the lock gone";
    EXPECT_EQ(*status, 0) << run.err();
    std::cout << "  " << c.name << ": both DELETEs done " << seconds(took) << " s after the close\n";
    for (const char* file : {"error_delete1.txt", "error_delete2.txt"}) {
      EXPECT_FALSE(qbe_test::file_exists(run.bin(file))) << file << ": " << qbe_test::read_file(run.bin(file));
    }
    EXPECT_EQ(qbe_test::count_of(run.out(), qbe_test::kNoDataLine), 2) << run.out();
    EXPECT_EQ(rows(), qbe_test::kSession17Deleted);
    return;
  }

  const auto promise = statement_bound + watch_margin + cancel_grace;
  const auto status = run.child().wait_for_exit(promise + margin);
  const auto took = Clock::now() - closed;
  ASSERT_TRUE(status) << "still waiting " << seconds(took) << " s after the close, the lock held";
  EXPECT_EQ(*status, 0) << run.err();
  const std::string text = qbe_test::read_file(run.bin("error_delete1.txt"));
  EXPECT_EQ(text.rfind(c.diagnostic, 0), 0u) << text;
  EXPECT_FALSE(qbe_test::file_exists(run.bin("error_delete2.txt")));
  std::cout << "  " << c.name << ": ended " << seconds(took) << " s after the close; " << text << "\n";

  // Whatever the server had of the DELETE is over once the lock is gone and
  // it has had a few seconds: the session is whole.
  for (const auto& statement : c.release) holder.exec(statement);
  std::this_thread::sleep_for(3s);
  EXPECT_EQ(rows(), qbe_test::kSessionsUntouched);
}

INSTANTIATE_TEST_SUITE_P(
    , LockWait,
    testing::Values(
        // Inside the bound: the lock goes after 40 s.
        LockCase{"MariaDBRowLockFor40s", "mariadb", maria_row_lock, {"ROLLBACK"}, 40s, nullptr},
        LockCase{"PostgreSQLRowLockFor40s", "postgresql", pg_row_lock, {"ROLLBACK"}, 40s, nullptr},
        // Past it. InnoDB gives up on a row lock itself after 50 s.
        LockCase{"MariaDBRowLockPastTheBound",
                 "mariadb",
                 maria_row_lock,
                 {"ROLLBACK"},
                 std::nullopt,
                 "State: HY000, Native error: 1205, "},
        // A table lock, which MariaDB waits on for a day: the program's
        // cancel ends the wait.
        LockCase{"MariaDBTableLockPastTheBound",
                 "mariadb",
                 {"LOCK TABLES Session READ"},
                 {"UNLOCK TABLES"},
                 std::nullopt,
                 "State: HY018, Native error: 1317, "},
        // PostgreSQL keeps no lock time-out: the statement time-out that the
        // driver was asked for ends it.
        LockCase{
            "PostgreSQLRowLockPastTheBound", "postgresql", pg_row_lock, {"ROLLBACK"}, std::nullopt, "State: 57014, "}),
    [](const auto& i) { return std::string(i.param.name); });

}  // namespace
