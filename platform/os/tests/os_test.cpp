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

}  // namespace
