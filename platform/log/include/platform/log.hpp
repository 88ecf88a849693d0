#pragma once
// One log facility for the whole process: levels and categories, silent until
// a sink is installed (the app's log plugin does that), so that code running
// before the app exists logs into nothing.

#include <cstdint>
#include <memory>
#include <string_view>

namespace platform::log {

enum class Level : std::uint8_t { Error, Warn, Info, Debug, Trace };

std::string_view level_name(Level level);

class Sink {
 public:
  virtual ~Sink() = default;
  // Whether a record of this level and category would be written.
  virtual bool enabled(Level level, std::string_view category) const = 0;
  virtual void write(Level level, std::string_view category, std::string_view message) = 0;
};

// Installs `sink` as the process's log output, replacing any earlier one; a
// null sink silences the log again.
void install(std::unique_ptr<Sink> sink);

// True when a sink is installed and accepts this level and category. Lets a
// caller skip work (such as reading diagnostic records) nobody would see.
bool enabled(Level level, std::string_view category);

// Writes one record when enabled; dropped otherwise.
void write(Level level, std::string_view category, std::string_view message);

inline void error(std::string_view category, std::string_view message) { write(Level::Error, category, message); }
inline void warn(std::string_view category, std::string_view message) { write(Level::Warn, category, message); }
inline void info(std::string_view category, std::string_view message) { write(Level::Info, category, message); }

}  // namespace platform::log
