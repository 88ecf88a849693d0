/*
 * Finds the running program's own path on Linux by reading the /proc/self/exe link, and stops the
 * build on any other platform.
 */
#include <cerrno>
#include <cstring>
#include <string>

#include "platform/os.hpp"

#if defined(__linux__)
#include <unistd.h>
#endif

namespace platform::os {

Result<std::string, std::string> executable_path() {
#if defined(__linux__)
  std::string buffer(256, '\0');
  for (;;) {
    const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) return Err{std::string("cannot read /proc/self/exe: ") + std::strerror(errno)};
    // A result shorter than the buffer means the whole link fit. For example, a 300-character path
    // fills 256 bytes, so the buffer grows to 512 and the path comes back with length 300.
    if (static_cast<std::size_t>(n) < buffer.size()) {
      buffer.resize(static_cast<std::size_t>(n));
      return buffer;
    }
    // readlink truncates silently: a full buffer may be a cut-off path.
    buffer.resize(buffer.size() * 2);
  }
#else
#error "executable_path has no implementation for this platform"
#endif
}

}  // namespace platform::os
