/*
 * Splits a command line into arguments by the Windows rules and takes the session id out of
 * argument 1. Argument 0 is read with quotes as mere toggles; every later argument goes through
 * one loop that handles blank separators, backslash runs before a quote, and opening, doubled and
 * closing quotes.
 */
#include "main/command_line.hpp"

#include <cstddef>

namespace quorlith_barcode_extension {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

std::vector<std::string> split_command_line(std::string_view line, const std::function<std::string()>& program_path) {
  // An empty line asks program_path for argument 0 and splits nothing.
  if (line.empty()) return {program_path()};

  std::vector<std::string> arguments;
  const std::size_t n = line.size();
  std::size_t i = 0;

  // Argument 0: quotes only toggle, backslashes are plain characters, so a
  // path such as "C:\dir\" keeps its trailing backslash.
  std::string program;
  bool quoting = false;
  for (; i < n; ++i) {
    const char c = line[i];
    if (is_blank(c) && !quoting) break;
    if (c == '"') {
      quoting = !quoting;
    } else {
      program += c;
    }
  }
  arguments.push_back(std::move(program));
  while (i < n && is_blank(line[i])) ++i;

  std::string current;
  quoting = false;
  while (i < n) {
    const char c = line[i];
    if (is_blank(c) && !quoting) {
      arguments.push_back(std::move(current));
      current.clear();
      while (i < n && is_blank(line[i])) ++i;
      continue;
    }
    // A run of n backslashes before a quote becomes n/2 backslashes, an odd run also a literal
    // quote: a\\\"b gives a\"b. Without a following quote the run stays whole.
    if (c == '\\') {
      std::size_t run = 0;
      while (i < n && line[i] == '\\') {
        ++run;
        ++i;
      }
      if (i < n && line[i] == '"') {
        current.append(run / 2, '\\');
        if (run % 2 == 1) {
          current += '"';
          ++i;
        }
        // An even run leaves the quote to the quote rules below.
      } else {
        current.append(run, '\\');
      }
      continue;
    }
    if (c == '"') {
      if (!quoting) {
        quoting = true;
        ++i;
      } else if (i + 1 < n && line[i + 1] == '"') {
        current += '"';
        i += 2;
      } else if (i + 1 == n) {
        ++i;  // a closing quote that ends the line leaves quoting on
      } else {
        quoting = false;
        ++i;
      }
      continue;
    }
    current += c;
    ++i;
  }
  // An unfinished argument is added even when empty if quoting is on, so p a "" ends with an empty
  // argument, while trailing blanks add nothing.
  if (!current.empty() || quoting) arguments.push_back(std::move(current));
  return arguments;
}

std::optional<std::string> session_id_from(std::string_view argument) {
  // Only the first &-piece counts; in a=b=c the value runs from after the first = up to the next,
  // giving b.
  const std::string_view first_pair = argument.substr(0, argument.find('&'));
  const std::size_t equals = first_pair.find('=');
  if (equals == std::string_view::npos) return std::nullopt;
  const std::string_view rest = first_pair.substr(equals + 1);
  return std::string(rest.substr(0, rest.find('=')));
}

}  // namespace quorlith_barcode_extension
