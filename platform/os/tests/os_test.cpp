#include "platform/os.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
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
  EXPECT_EQ(deadline.sockets_cut(), 4);
  ::close(pair[0]);
  ::close(pair[1]);
}

}  // namespace
