#pragma once
// A log sink that keeps what it is given, for tests that check the exact
// lines a piece of code logs.

#include <ostream>
#include <string>
#include <vector>

#include "platform/log.hpp"

namespace qbe_test {

struct LogLine {
  platform::log::Level level;
  std::string category;
  std::string message;
  bool operator==(const LogLine&) const = default;
  friend void PrintTo(const LogLine& l, std::ostream* os) {
    *os << platform::log::level_name(l.level) << " " << l.category << ": " << l.message;
  }
};

// Installs a sink that keeps every line (all levels) while alive.
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  const std::vector<LogLine>& lines() const;
};

}  // namespace qbe_test
