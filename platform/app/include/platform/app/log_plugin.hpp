#pragma once
// The log plugin: installs a platform::log sink that writes
// "LEVEL category: message" lines to stderr, filtered by QBE_LOG.
//
// QBE_LOG is a comma-separated list: a bare level sets the default, and
// category=level sets a category and the categories below it ("odbc" covers
// "odbc::connect"). Levels: off, error, warn, info, debug, trace. Example:
// QBE_LOG=info,odbc=error. Unset or empty: warn and above.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/app/app.hpp"
#include "platform/log.hpp"

namespace platform::app {

struct LogFilter {
  // nullopt means off.
  std::optional<log::Level> default_level = log::Level::Warn;
  std::vector<std::pair<std::string, std::optional<log::Level>>> categories;

  // Unknown levels in `text` are skipped with a note in `problems`.
  static LogFilter parse(std::string_view text, std::vector<std::string>* problems = nullptr);
  bool enabled(log::Level level, std::string_view category) const;
};

class LogPlugin : public Plugin {
 public:
  // Used when QBE_LOG is unset.
  std::string default_filter = "warn";
  void build(App& app) override;
  std::string_view name() const override { return "platform::app::LogPlugin"; }
};

}  // namespace platform::app
