/*
 * Makes a process's standard descriptors and write-failure signals safe for writing, then writes
 * whole buffers. Any closed descriptor from 0 to 2 is filled with /dev/null, so files opened later
 * never take those numbers. With SIGPIPE and SIGXFSZ ignored for the whole process, a failed write
 * returns an error code instead of ending the process. write_all relies on that error code to
 * report a vanished reader as BrokenPipe.
 */
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/os.hpp"

namespace platform::os {

Result<Ok, std::string> ensure_standard_descriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    // F_GETFD succeeds on any open descriptor. A failure other than EBADF does not show that the
    // descriptor is closed, so it is left alone.
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free number is taken, and the lower ones are open by now:
    // /dev/null lands on `fd` itself.
    const int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened < 0) {
      return Err{"standard descriptor " + std::to_string(fd) +
                 " is closed and /dev/null cannot be opened: " + std::strerror(errno)};
    }
    // This is a fallback in case open chose another number: the copy is moved onto fd and the
    // extra descriptor is dropped.
    if (opened != fd) {
      const bool moved = ::dup2(opened, fd) == fd;
      // close may overwrite errno, so the dup2 error is kept first.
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

void ignore_write_failure_signals() {
  // Value-initialised, so sa_flags is zero.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, nullptr);
  sigaction(SIGXFSZ, &ignore, nullptr);
}

WriteOutcome write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    // Partial writes only advance the view. For example, a 1 MiB text into a pipe goes out in
    // several chunks until nothing is left.
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      // Zero bytes written from a non-empty buffer also counts as Failed. EPIPE is only seen when
      // SIGPIPE is ignored.
      return n < 0 && errno == EPIPE ? WriteOutcome::BrokenPipe : WriteOutcome::Failed;
    }
  }
  return WriteOutcome::Written;
}

}  // namespace platform::os
