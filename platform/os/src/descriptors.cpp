#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "platform/os.hpp"

namespace platform::os {

Result<Ok, std::string> ensure_standard_descriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free number is taken, and the lower ones are open by now:
    // /dev/null lands on `fd` itself.
    const int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened < 0) {
      return Err{"standard descriptor " + std::to_string(fd) +
                 " is closed and /dev/null cannot be opened: " + std::strerror(errno)};
    }
    if (opened != fd) {
      const bool moved = ::dup2(opened, fd) == fd;
      const int dup_errno = errno;
      ::close(opened);
      if (!moved) {
        return Err{"standard descriptor " + std::to_string(fd) +
                   " cannot be put on /dev/null: " + std::strerror(dup_errno)};
      }
    }
  }
  return Ok{};
}

WriteOutcome write_without_broken_pipe_signal(int fd, std::string_view bytes) {
  // SIGPIPE is blocked for this thread while writing, and one raised by this
  // write is taken back, so that a reader that has gone away neither ends the
  // process nor leaves a signal pending for later.
  sigset_t pipe_signal;
  sigset_t previous;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_signal, &previous);
  sigset_t pending;
  sigpending(&pending);
  const bool already_pending = sigismember(&pending, SIGPIPE) == 1;

  WriteOutcome outcome = WriteOutcome::Written;
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      outcome = n < 0 && errno == EPIPE ? WriteOutcome::BrokenPipe : WriteOutcome::Failed;
      break;
    }
  }

  if (outcome == WriteOutcome::BrokenPipe && !already_pending) {
    const timespec no_wait{0, 0};
    while (sigtimedwait(&pipe_signal, nullptr, &no_wait) < 0 && errno == EINTR) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  return outcome;
}

}  // namespace platform::os
