#include "platform/log.hpp"

namespace platform::log {
namespace {
// The log is used from the main thread only (the app, its systems' set-up and
// the database work at start and shut-down all run there).
std::unique_ptr<Sink>& installed() {
  static std::unique_ptr<Sink> sink;
  return sink;
}
}  // namespace

std::string_view level_name(Level level) {
  switch (level) {
    case Level::Error:
      return "ERROR";
    case Level::Warn:
      return "WARN";
    case Level::Info:
      return "INFO";
    case Level::Debug:
      return "DEBUG";
    case Level::Trace:
      return "TRACE";
  }
  return "?";
}

void install(std::unique_ptr<Sink> sink) { installed() = std::move(sink); }

bool enabled(Level level, std::string_view category) {
  const auto& sink = installed();
  return sink && sink->enabled(level, category);
}

void write(Level level, std::string_view category, std::string_view message) {
  auto& sink = installed();
  if (sink && sink->enabled(level, category)) sink->write(level, category, message);
}

}  // namespace platform::log
