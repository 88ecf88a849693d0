#include "report/report.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/os.hpp"
#include "platform/utf8.hpp"

namespace quorlith_barcode_extension {
namespace {

void append_hex_escape(std::string& out, unsigned char byte) {
  static constexpr char digits[] = "0123456789abcdef";
  out += "\\x";
  out += digits[byte >> 4];
  out += digits[byte & 0xF];
}

// Escapes what would break a line or hide a byte; keeps valid UTF-8 as it is.
std::string escaped(std::string_view text) {
  std::string out;
  while (!text.empty()) {
    const auto decoded = platform::utf8::decode_first(text);
    if (!decoded) {
      append_hex_escape(out, static_cast<unsigned char>(text.front()));
      text.remove_prefix(1);
      continue;
    }
    const char32_t c = decoded->code_point;
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20 || c == 0x7F) {
      append_hex_escape(out, static_cast<unsigned char>(c));
    } else {
      out.append(text.substr(0, decoded->length));
    }
    text.remove_prefix(decoded->length);
  }
  return out;
}

}  // namespace

std::string quoted(std::string_view text) {
  std::string out = "\"";
  for (char c : escaped(text)) {
    if (c == '"') out += '\\';
    out += c;
  }
  out += '"';
  return out;
}

void report_failure(std::string_view message) noexcept {
  try {
    const std::string line = "quorlith_barcode_extension: " + escaped(message) + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
  } catch (...) {
    // Out of memory while reporting: nothing better is left to do.
  }
}

platform::Result<platform::Ok, std::string> write_error_file(std::string_view folder, std::string_view file_name,
                                                             std::string_view text) {
  const std::string path = platform::os::path_in_folder(std::string(folder), file_name);
  // The text goes to a new file beside the old one, which is replaced by the
  // rename only once the new one is complete: a full disk or a failing write
  // leaves the earlier diagnostic as it was.
  std::string temporary;
  int fd = -1;
  for (int attempt = 0; fd < 0; ++attempt) {
    temporary = platform::os::path_in_folder(
        std::string(folder),
        "." + std::string(file_name) + "." + std::to_string(::getpid()) + "." + std::to_string(attempt));
    fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && (errno != EEXIST || attempt == 100)) {
      return platform::Err{"cannot create " + temporary + " to replace " + path + ": " + std::strerror(errno)};
    }
  }
  const auto give_up = [&](const std::string& what) {
    const int saved = errno;
    if (fd >= 0) ::close(fd);
    ::unlink(temporary.c_str());
    return platform::Err{what + ": " + std::strerror(saved)};
  };
  for (std::string_view rest = text; !rest.empty();) {
    const ssize_t n = ::write(fd, rest.data(), rest.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return give_up("cannot write " + temporary + " to replace " + path);
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
  if (::fsync(fd) != 0) return give_up("cannot write " + temporary + " to replace " + path);
  const int closing = fd;
  fd = -1;
  if (::close(closing) != 0) return give_up("cannot write " + temporary + " to replace " + path);
  if (::rename(temporary.c_str(), path.c_str()) != 0) return give_up("cannot replace " + path);
  return platform::Ok{};
}

}  // namespace quorlith_barcode_extension
