// Writes whose reader has gone, end to end; unguarded, each would end the
// process by SIGPIPE and leave the session's rows behind.
//
// The X server going away while the window is open: every run must end with
// status 1, the session's rows deleted and one line on standard error, and
// none by a signal. Each run has an X server of its own (Xvfb, killed by
// SIGKILL), the real executable and an SQLite database (the database is not
// what is looked at here). The kill comes at spread moments: the window idle,
// the program in the middle of a redraw that a pointer motion started, and a
// write to the X connection held until the server has gone.
//
// Standard output a pipe whose reader has gone: the no-data lines are
// dropped and both deletions run.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/databases.hpp"
#include "support/needs.hpp"
#include "support/odbc_client.hpp"
#include "support/private_x_server.hpp"
#include "support/process.hpp"
#include "support/program.hpp"
#include "support/x11_window.hpp"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using qbe_test::Child;
using qbe_test::ChildOptions;
using qbe_test::PrivateXServer;

enum class Moment {
  Idle,       // the window shown, nothing happening, then the kill after a delay
  Redrawing,  // a pointer motion into the window, then the kill after a delay
  HeldWrite,  // the program's n-th write to the X connection after the window
              // is shown waits until the server has gone
};

struct KillCase {
  std::string name;
  Moment moment;
  int value;  // the delay in ms, or which write is held
};

// 40 runs: the idle window at delays across a third of a second, the redraw
// after a motion at delays across its few milliseconds, and each of the
// writes of the first redraws held in turn.
std::vector<KillCase> kill_cases() {
  std::vector<KillCase> all;
  for (int delay : {0, 40, 80, 120, 160, 200, 240, 300})
    all.push_back({"idle " + std::to_string(delay) + " ms", Moment::Idle, delay});
  for (int delay : {0, 1, 2, 3, 4, 5, 6, 8, 10, 12, 15, 20})
    all.push_back({"redrawing " + std::to_string(delay) + " ms", Moment::Redrawing, delay});
  for (int write = 1; write <= 20; ++write)
    all.push_back({"write " + std::to_string(write) + " held", Moment::HeldWrite, write});
  return all;
}

// The executable alone with its settings file, sessions 17 and 18 in an
// SQLite database beside it.
class Installation : public qbe_test::Installation {
 public:
  Installation() : qbe_test::Installation(QBE_PROGRAM_PATH, "") {
    write_settings(qbe_test::SqliteDatabase(db()).settings());
    qbe_test::OdbcClient c(qbe_test::SqliteDatabase(db()).connection_string());
    qbe_test::create_sessions_17_and_18(c);
  }
  std::string db() const { return folder() / "sessions.db"; }
  std::string rows() const {
    qbe_test::OdbcClient c(qbe_test::SqliteDatabase(db()).connection_string());
    return qbe_test::session_keys(c);
  }
  std::string armed() const { return folder() / "armed"; }
  std::string notes() const { return folder() / "notes"; }
};

// One run in flight: its server, its program, what went wrong on the way.
struct Attempt {
  const KillCase* run = nullptr;
  std::unique_ptr<PrivateXServer> server;
  std::string display;
  std::unique_ptr<Installation> install;
  Child* program = nullptr;
  std::string failed;  // empty while the run goes as planned
};

void start_program(Attempt& a) {
  a.install = std::make_unique<Installation>();
  ChildOptions options = a.install->options({"sid=17"}, false);
  options.environment.push_back("DISPLAY=" + a.display);
  if (a.run->moment == Moment::HeldWrite) {
    options.environment.push_back(std::string("LD_PRELOAD=") + QBE_X_WRITE_HOLD_PROBE);
    options.environment.push_back("QBE_TEST_X_WRITE_ARMED=" + a.install->armed());
    options.environment.push_back("QBE_TEST_X_WRITE_HELD=" + std::to_string(a.run->value));
    options.environment.push_back("QBE_TEST_X_WRITE_NOTES=" + a.install->notes());
  }
  a.program = &a.install->launch(options);
}

// Brings the run to its moment and kills its server there. The test's own
// connection is closed first: its Xlib would end the test on the lost server.
void kill_at_the_moment(Attempt& a) {
  auto x11 = std::make_unique<qbe_test::X11>(a.display);
  const auto shown = qbe_test::wait_for_window(*x11, *a.program);
  if (!shown) {
    a.failed = "no window within 20 s";
    return;
  }
  // Into the button and out again: each motion changes its hover state and
  // makes the program draw and present a frame.
  const int inside_x = (shown->button_left + shown->button_right) / 2;
  const int inside_y = (shown->button_top + shown->button_bottom) / 2;
  bool on_button = false;
  auto move = [&] {
    on_button = !on_button;
    x11->move_pointer(shown->id, on_button ? inside_x : 20, on_button ? inside_y : 20);
  };
  switch (a.run->moment) {
    case Moment::Idle:
      x11.reset();
      std::this_thread::sleep_for(std::chrono::milliseconds(a.run->value));
      break;
    case Moment::Redrawing:
      move();
      x11.reset();  // a round trip: the motion has reached the program
      std::this_thread::sleep_for(std::chrono::milliseconds(a.run->value));
      break;
    case Moment::HeldWrite: {
      qbe_test::write_file(a.install->armed(), "");
      const auto deadline = Clock::now() + 5s;
      while (qbe_test::read_file(a.install->notes()).find("held") == std::string::npos) {
        if (Clock::now() >= deadline || !a.program->running()) {
          a.failed = "the write was not held within 5 s";
          break;
        }
        move();
        std::this_thread::sleep_for(10ms);
      }
      x11.reset();
      break;
    }
  }
  a.server->kill();
}

const char* moment_name(Moment moment) {
  switch (moment) {
    case Moment::Idle:
      return "idle";
    case Moment::Redrawing:
      return "redrawing";
    case Moment::HeldWrite:
      return "write held";
  }
  return "?";
}

std::string ending(std::optional<int> status) {
  if (!status) return "still running 10 s after the kill";
  if (*status > 128) return std::string("killed by SIG") + sigabbrev_np(*status - 128);
  return "status " + std::to_string(*status);
}

// Runs go in batches, each run with its own server and window: the batch's
// servers and programs start together, then one run after another is
// brought to its moment while the others wait with their windows open.
TEST(BrokenPipe, XServerKilledWhileTheWindowIsOpenEndsEveryRunWithStatusOne) {
  if (!PrivateXServer::available()) {
    qbe_test::missing("no Xvfb", "scripts/packages");
    return;
  }
  const std::vector<KillCase> all = kill_cases();
  constexpr std::size_t batch_size = 8;
  std::map<std::string, int> endings;
  for (std::size_t first = 0; first < all.size(); first += batch_size) {
    std::vector<Attempt> batch(std::min(batch_size, all.size() - first));
    for (std::size_t i = 0; i < batch.size(); ++i) {
      batch[i].run = &all[first + i];
      batch[i].server = std::make_unique<PrivateXServer>();
    }
    for (Attempt& a : batch) {
      if (auto name = a.server->wait_until_up(10s)) {
        a.display = *name;
        start_program(a);
      } else {
        a.failed = "Xvfb did not come up within 10 s: " + a.server->log();
      }
    }
    for (Attempt& a : batch) {
      if (a.failed.empty()) kill_at_the_moment(a);
    }
    for (Attempt& a : batch) {
      const KillCase& run = *a.run;
      if (!a.failed.empty()) {
        ADD_FAILURE() << run.name << ": " << a.failed << (a.install ? "\n" + a.install->err() : "");
        ++endings[std::string(moment_name(run.moment)) + ", not brought to its moment"];
        continue;
      }
      const auto status = a.program->wait_for_exit(10s);
      ++endings[std::string(moment_name(run.moment)) + ", " + ending(status)];
      EXPECT_EQ(status, std::optional<int>(1)) << run.name << ": " << ending(status) << "\n" << a.install->err();
      EXPECT_EQ(a.install->err(), "error: lost the connection to the X display " + a.display + "\n") << run.name;
      EXPECT_EQ(a.install->rows(), qbe_test::kSession17Deleted) << run.name;
      EXPECT_EQ(qbe_test::count_of(a.install->out(), qbe_test::kNoDataLine), 2) << run.name;
    }
  }
  std::ostringstream tally;
  for (const auto& [how, count] : endings) tally << " " << how << ": " << count << ";";
  std::printf("%zu runs:%s\n", all.size(), tally.str().c_str());
}

// A pager that quit, `| head` done: the pipe's read end is closed once the
// program holds the write end, before it has written anything.
TEST(BrokenPipe, StandardOutputWithoutReaderLosesNoDeletion) {
  if (!PrivateXServer::available()) {
    qbe_test::missing("no Xvfb", "scripts/packages");
    return;
  }
  PrivateXServer server;
  const auto display = server.wait_until_up(10s);
  ASSERT_TRUE(display) << server.log();
  Installation install;
  const std::string fifo = install.folder() / "stdout.fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  ChildOptions options = install.options({"sid=17"}, false);
  options.environment.push_back("DISPLAY=" + *display);
  options.stdout_path = fifo;
  Child& program = install.launch(options);
  ::close(reader);
  {
    qbe_test::X11 x11(*display);
    ASSERT_TRUE(qbe_test::wait_for_window(x11, program)) << install.err();
  }
  ::kill(program.pid(), SIGTERM);
  const auto status = program.wait_for_exit(5s);
  EXPECT_EQ(status, std::optional<int>(0)) << ending(status) << "\n" << install.err();
  EXPECT_EQ(install.rows(), qbe_test::kSession17Deleted);
  EXPECT_EQ(install.err(), "");
}

}  // namespace
