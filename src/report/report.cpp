#include "report/report.hpp"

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
  std::string path(folder);
  path += platform::os::path_separator;
  path += file_name;
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return platform::Err{"cannot open " + path + ": " + std::strerror(errno)};
  const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  const int write_errno = errno;
  const bool closed = std::fclose(file) == 0;
  if (!written) return platform::Err{"cannot write " + path + ": " + std::strerror(write_errno)};
  if (!closed) return platform::Err{"cannot write " + path + ": " + std::strerror(errno)};
  return platform::Ok{};
}

}  // namespace quorlith_barcode_extension
