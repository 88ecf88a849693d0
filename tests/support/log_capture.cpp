/*
 * Keeps every log line as a level, category and message value for as long as a LogCapture is
 * alive.
 */
#include "support/log_capture.hpp"

#include <memory>

namespace qbe_test {
namespace {

// The capture objects hold no state of their own; the sink and lines() share this one list.
std::vector<LogLine>& captured() {
  static std::vector<LogLine> lines;
  return lines;
}

class KeepingSink : public platform::log::Sink {
 public:
  bool enabled(platform::log::Level, std::string_view) const override { return true; }
  void write(platform::log::Level level, std::string_view category, std::string_view message) override {
    captured().push_back(LogLine{level, std::string(category), std::string(message)});
  }
};

}  // namespace

LogCapture::LogCapture() {
  // Cleared before installing, so lines kept by an earlier capture do not show up in this one.
  captured().clear();
  platform::log::install(std::make_unique<KeepingSink>());
}

LogCapture::~LogCapture() { platform::log::install(nullptr); }

const std::vector<LogLine>& LogCapture::lines() const { return captured(); }

}  // namespace qbe_test
