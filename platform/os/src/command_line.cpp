#include <cstddef>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/os.hpp"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace platform::os {
namespace {

bool needs_quotes(const std::string& argument) {
  return argument.empty() || argument.find_first_of(" \t\"") != std::string::npos;
}

// Argument 0 ends at the first blank outside quotes and every quote in it only
// toggles quoting, so wrapping it whole in quotes keeps blanks and backslashes.
void append_program_name(std::string& out, const std::string& argument) {
  if (!needs_quotes(argument)) {
    out += argument;
    return;
  }
  out += '"';
  for (char c : argument) {
    if (c != '"') out += c;
  }
  out += '"';
}

// From argument 1 on, backslashes are literal unless a run of them precedes a
// double quote; then the run is halved and an odd run escapes the quote.
void append_argument(std::string& out, const std::string& argument) {
  if (!needs_quotes(argument)) {
    out += argument;
    return;
  }
  out += '"';
  std::size_t backslashes = 0;
  for (char c : argument) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    if (c == '"') {
      out.append(2 * backslashes + 1, '\\');
    } else {
      out.append(backslashes, '\\');
    }
    backslashes = 0;
    out += c;
  }
  // The closing quote must not be escaped by a trailing run of backslashes.
  out.append(2 * backslashes, '\\');
  out += '"';
}

#if !defined(_WIN32)
std::vector<std::string> read_proc_cmdline() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::vector<std::string> arguments;
  std::string current;
  for (char c : bytes) {
    if (c == '\0') {
      arguments.push_back(std::move(current));
      current.clear();
    } else {
      current += c;
    }
  }
  if (!current.empty()) arguments.push_back(std::move(current));
  return arguments;
}
#endif

#if defined(_WIN32)
// UTF-16 to UTF-8, keeping an unpaired surrogate as its (invalid) three-byte
// form rather than replacing it, so the later check of each argument fails.
std::string wide_to_utf8(const wchar_t* text) {
  std::string out;
  for (const wchar_t* p = text; *p != 0; ++p) {
    char32_t c = static_cast<char16_t>(*p);
    if (c >= 0xD800 && c <= 0xDBFF && p[1] >= 0xDC00 && p[1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<char16_t>(p[1]) - 0xDC00);
      ++p;
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}
#endif

}  // namespace

std::string quote_command_line(const std::vector<std::string>& arguments) {
  std::string out;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    if (i == 0) {
      append_program_name(out, arguments[i]);
    } else {
      out += ' ';
      append_argument(out, arguments[i]);
    }
  }
  return out;
}

std::string command_line() {
#if defined(_WIN32)
  return wide_to_utf8(::GetCommandLineW());
#else
  return quote_command_line(read_proc_cmdline());
#endif
}

}  // namespace platform::os
