#include "platform/os.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <ostream>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;

// In a child, so that the test's own descriptors stay as they are: with 1 and
// 2 closed, both end up on /dev/null and the next file opened gets none
// of their numbers.
TEST(StandardDescriptors, ClosedOnesArePutOnDevNull) {
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(1);
    ::close(2);
    if (!platform::os::ensure_standard_descriptors()) _exit(10);
    struct stat null_stat = {}, out_stat = {}, err_stat = {};
    if (::stat("/dev/null", &null_stat) != 0 || ::fstat(1, &out_stat) != 0 || ::fstat(2, &err_stat) != 0) _exit(11);
    if (out_stat.st_rdev != null_stat.st_rdev || err_stat.st_rdev != null_stat.st_rdev) _exit(12);
    if ((::fcntl(1, F_GETFL) & O_ACCMODE) != O_WRONLY) _exit(13);
    const int next = ::open("/dev/zero", O_RDONLY);
    _exit(next > 2 ? 0 : 14);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(StandardDescriptors, OpenOnesAreLeftAlone) {
  struct stat before = {}, after = {};
  ASSERT_EQ(::fstat(1, &before), 0);
  ASSERT_TRUE(platform::os::ensure_standard_descriptors());
  ASSERT_EQ(::fstat(1, &after), 0);
  EXPECT_EQ(before.st_ino, after.st_ino);
}

// In a process of its own (death tests re-run the binary), since the
// setting is the whole process's: a write into a socket or a pipe whose
// other end has gone fails with EPIPE, and one past the file-size limit with
// EFBIG, also on a thread started afterwards, as a library's would. Left at
// their defaults, SIGPIPE and SIGXFSZ would end the child.
// The child's exit code: 0 when every write failed as it should.
int write_failures_after_ignoring(const std::string& file) {
  platform::os::ignore_write_failure_signals();
  const rlimit limit{4, RLIM_INFINITY};
  int code = ::setrlimit(RLIMIT_FSIZE, &limit) == 0 ? 0 : 9;
  std::thread library([&code, &file] {
    int pair[2];
    int ends[2];
    const int limited = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0 || ::pipe(ends) != 0 || limited < 0) {
      code = 10;
      return;
    }
    ::close(pair[1]);
    ::close(ends[0]);
    if (::write(pair[0], "x", 1) != -1 || errno != EPIPE) code = 11;
    if (::write(ends[1], "x", 1) != -1 || errno != EPIPE) code = 12;
    if (::write(limited, "four", 4) != 4 || ::write(limited, "x", 1) != -1 || errno != EFBIG) code = 13;
    ::close(limited);
    ::unlink(file.c_str());
  });
  library.join();
  sigset_t pending;
  sigpending(&pending);
  for (const int signal : {SIGPIPE, SIGXFSZ}) {
    struct sigaction now {};
    sigaction(signal, nullptr, &now);
    if (code == 0 && (now.sa_handler != SIG_IGN || sigismember(&pending, signal) == 1)) code = 14;
  }
  return code;
}

TEST(WriteFailureSignals, IgnoredWritesFailWithAnErrorOnEveryThread) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::string file = testing::TempDir() + "size_limited_" + std::to_string(::getpid());
  EXPECT_EXIT(std::exit(write_failures_after_ignoring(file)), testing::ExitedWithCode(0), "");
}

struct WriteCase {
  const char* name;
  std::size_t bytes;
  enum Reader { Reads, Gone, NoDescriptor } reader;
  platform::os::WriteOutcome outcome;
  friend void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.name; }
};

class WriteAll : public testing::TestWithParam<WriteCase> {
 protected:
  void SetUp() override { previous_ = ::signal(SIGPIPE, SIG_IGN); }
  void TearDown() override { ::signal(SIGPIPE, previous_); }
  sighandler_t previous_ = SIG_DFL;
};

// Through a pipe: a text many times the pipe's buffer arrives whole and in
// order while the reader drains it.
TEST_P(WriteAll, GivesTheOutcomeOfTheWholeText) {
  const WriteCase& c = GetParam();
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  std::string text(c.bytes, '\0');
  for (std::size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>('a' + i % 23);
  std::string got;
  std::thread reader;
  if (c.reader == WriteCase::Reads) {
    reader = std::thread([&got, from = ends[0]] {
      char buffer[4096];
      for (ssize_t n; (n = ::read(from, buffer, sizeof buffer)) > 0;) got.append(buffer, static_cast<std::size_t>(n));
      ::close(from);
    });
  } else {
    ::close(ends[0]);
  }
  const int fd = ends[1];
  if (c.reader == WriteCase::NoDescriptor) ::close(fd);
  EXPECT_EQ(platform::os::write_all(fd, text), c.outcome);
  if (c.reader != WriteCase::NoDescriptor) ::close(fd);
  if (reader.joinable()) {
    reader.join();
    EXPECT_TRUE(got == text) << got.size() << " of " << text.size() << " bytes arrived";
  }
}

INSTANTIATE_TEST_SUITE_P(
    , WriteAll,
    testing::Values(WriteCase{"OneLine", 33, WriteCase::Reads, platform::os::WriteOutcome::Written},
                    WriteCase{"ManyPipeBuffers", 1 << 20, WriteCase::Reads, platform::os::WriteOutcome::Written},
                    WriteCase{"ReaderGone", 33, WriteCase::Gone, platform::os::WriteOutcome::BrokenPipe},
                    WriteCase{"ClosedDescriptor", 33, WriteCase::NoDescriptor, platform::os::WriteOutcome::Failed}),
    [](const auto& i) { return std::string(i.param.name); });

// A peer that never answers: the wait on the socket made after the deadline
// object ends at the deadline; the socket made before it keeps working.
TEST(SocketDeadline, CutsOnlyTheSocketsOpenedSinceAtTheDeadline) {
  int earlier[2], later[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, earlier), 0);
  platform::os::SocketDeadline deadline;
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, later), 0);
  deadline.arm(200ms);
  const auto started = std::chrono::steady_clock::now();
  char byte = 0;
  EXPECT_EQ(::recv(later[0], &byte, 1, 0), 0);  // the end of the connection
  const auto took = std::chrono::steady_clock::now() - started;
  EXPECT_GE(took, 150ms);
  EXPECT_LT(took, 5s);
  EXPECT_EQ(deadline.sockets_cut(), 2);  // both ends of the later pair
  EXPECT_EQ(::send(earlier[1], "x", 1, 0), 1);
  EXPECT_EQ(::recv(earlier[0], &byte, 1, 0), 1);
  for (int fd : {earlier[0], earlier[1], later[0], later[1]}) ::close(fd);
}

TEST(SocketDeadline, DisarmedInTimeCutsNothing) {
  platform::os::SocketDeadline deadline;
  int pair[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  deadline.arm(100ms);
  deadline.disarm();
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(deadline.sockets_cut(), 0);
  EXPECT_EQ(::send(pair[1], "x", 1, 0), 1);
  ::close(pair[0]);
  ::close(pair[1]);
}

// A first step that ends the wait (here: the peer answers): the caller
// disarms within the grace and nothing is cut.
TEST(SocketDeadline, FirstStepThatEndsTheWaitLeavesTheSocketsAlone) {
  platform::os::SocketDeadline deadline;
  int pair[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  deadline.first_step([peer = pair[1]] { (void)::send(peer, "x", 1, 0); }, 500ms);
  deadline.arm(100ms);
  const auto started = std::chrono::steady_clock::now();
  char byte = 0;
  EXPECT_EQ(::recv(pair[0], &byte, 1, 0), 1);
  deadline.disarm();
  EXPECT_LT(std::chrono::steady_clock::now() - started, 1s);
  std::this_thread::sleep_for(800ms);  // past the grace
  EXPECT_EQ(deadline.steps_started(), 1);
  EXPECT_EQ(deadline.sockets_cut(), 0);
  EXPECT_EQ(::send(pair[1], "y", 1, 0), 1);
  ::close(pair[0]);
  ::close(pair[1]);
}

// A first step that does not end the wait: the cut follows after the grace,
// not at the deadline.
TEST(SocketDeadline, FirstStepInVainIsFollowedByTheCutAfterTheGrace) {
  platform::os::SocketDeadline deadline;
  int pair[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  deadline.first_step([] {}, 400ms);
  deadline.arm(100ms);
  const auto started = std::chrono::steady_clock::now();
  char byte = 0;
  EXPECT_EQ(::recv(pair[0], &byte, 1, 0), 0);
  const auto took = std::chrono::steady_clock::now() - started;
  deadline.disarm();
  EXPECT_GE(took, 450ms);
  EXPECT_LT(took, 5s);
  EXPECT_EQ(deadline.steps_started(), 1);
  EXPECT_EQ(deadline.sockets_cut(), 2);
  ::close(pair[0]);
  ::close(pair[1]);
}

// A first step stuck on a socket of its own, made after the cut had run once:
// disarming waits for it, and the repeated cut frees it.
TEST(SocketDeadline, StuckFirstStepIsFreedByTheCut) {
  platform::os::SocketDeadline deadline;
  int pair[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  int step_result = -2;
  deadline.first_step(
      [&step_result] {
        std::this_thread::sleep_for(300ms);  // past the first cut
        int own[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM, 0, own) != 0) return;
        char b = 0;
        step_result = static_cast<int>(::recv(own[0], &b, 1, 0));
        ::close(own[0]);
        ::close(own[1]);
      },
      100ms);
  deadline.arm(50ms);
  char byte = 0;
  EXPECT_EQ(::recv(pair[0], &byte, 1, 0), 0);
  const auto started = std::chrono::steady_clock::now();
  deadline.disarm();
  EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
  EXPECT_EQ(step_result, 0);  // the end of the connection, not a byte
  // Both ends of the caller's pair and at least one of the step's, whose
  // other end may be closed before the cut reaches it.
  EXPECT_GE(deadline.sockets_cut(), 3);
  ::close(pair[0]);
  ::close(pair[1]);
}

}  // namespace
