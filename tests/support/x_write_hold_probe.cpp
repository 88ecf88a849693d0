// Preloaded into the program by the X server loss loop: holds one write to
// the X connection until the server has gone, then lets it go on to the real
// call. That is the moment a busy machine gives now and then, a thread
// preempted after libxcb's poll found the socket writable and before its
// write; here it comes every time. The write itself, its EPIPE (or SIGPIPE)
// and what the program makes of it are the real ones.
//   QBE_TEST_X_WRITE_ARMED  a file: writes count from the moment it exists
//   QBE_TEST_X_WRITE_HELD   which of them is held (1 is the first)
//   QBE_TEST_X_WRITE_NOTES  a file that gets "held" when the write is held

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

// A local X server listens on /tmp/.X11-unix/X<n>, as a path or as the
// abstract name of the same text.
bool is_x_connection(int fd) {
  sockaddr_un peer{};
  socklen_t length = sizeof peer;
  if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) != 0 || peer.sun_family != AF_UNIX) return false;
  const char* name = peer.sun_path[0] == '\0' ? peer.sun_path + 1 : peer.sun_path;
  return std::strncmp(name, "/tmp/.X11-unix/X", 16) == 0;
}

void note(const char* path, const char* text) {
  const int fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return;
  const ssize_t written = write(fd, text, std::strlen(text));
  (void)written;
  close(fd);
}

std::atomic<int> writes_since_armed{0};

void hold_if_chosen(int fd) {
  const char* armed = std::getenv("QBE_TEST_X_WRITE_ARMED");
  const char* held = std::getenv("QBE_TEST_X_WRITE_HELD");
  const char* notes = std::getenv("QBE_TEST_X_WRITE_NOTES");
  if (!armed || !held || !notes || access(armed, F_OK) != 0 || !is_x_connection(fd)) return;
  if (writes_since_armed.fetch_add(1) + 1 != std::atoi(held)) return;
  note(notes, "held\n");
  // Until the server's end is closed; a test that never kills it loses 5 s.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd hung_up{fd, POLLRDHUP, 0};
    if (poll(&hung_up, 1, 0) < 0 || (hung_up.revents & (POLLRDHUP | POLLHUP | POLLERR))) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

}  // namespace

// libxcb writes its requests with writev, and with sendmsg when they carry
// descriptors.
extern "C" ssize_t writev(int fd, const iovec* vector, int count) {
  using Writev = ssize_t (*)(int, const iovec*, int);
  static const Writev real = reinterpret_cast<Writev>(dlsym(RTLD_NEXT, "writev"));
  hold_if_chosen(fd);
  return real(fd, vector, count);
}

extern "C" ssize_t sendmsg(int fd, const msghdr* message, int flags) {
  using Sendmsg = ssize_t (*)(int, const msghdr*, int);
  static const Sendmsg real = reinterpret_cast<Sendmsg>(dlsym(RTLD_NEXT, "sendmsg"));
  hold_if_chosen(fd);
  return real(fd, message, flags);
}
