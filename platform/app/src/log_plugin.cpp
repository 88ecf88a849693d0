/*
 * Builds the stderr log sink from a text filter. parse() splits a comma-separated list into a
 * default level and per-category levels, and collects the parts it cannot read. enabled() lets the
 * longest category prefix that covers a message's category decide, falling back to the default.
 * LogPlugin::build reads the filter from QBE_LOG, or from default_filter when that is unset or
 * empty, and installs a sink that prints only what the filter enables.
 */
#include "platform/app/log_plugin.hpp"

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace platform::app {
namespace {

// Matches ASCII letters case-insensitively and only at equal length, so "WARN" reads as Warn and
// "war" matches nothing. "off" yields an empty level, which enabled() treats as no output at all.
bool parse_level(std::string_view s, std::optional<log::Level>& out) {
  struct Name {
    std::string_view name;
    std::optional<log::Level> level;
  };
  static constexpr Name names[] = {{"off", std::nullopt},        {"error", log::Level::Error},
                                   {"warn", log::Level::Warn},   {"info", log::Level::Info},
                                   {"debug", log::Level::Debug}, {"trace", log::Level::Trace}};
  for (const auto& n : names) {
    if (n.name.size() != s.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < s.size(); ++i) {
      char c = s[i];
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      if (c != n.name[i]) same = false;
    }
    if (same) {
      out = n.level;
      return true;
    }
  }
  return false;
}

// Only spaces and tabs are stripped, from both ends.
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// "odbc" covers "odbc" and "odbc::…", not "odbcx".
bool covers(std::string_view prefix, std::string_view category) {
  // Example: prefix "odbc" against "odbc::connect" matches the first 4 characters and is followed
  // by "::".
  if (category.substr(0, prefix.size()) != prefix) return false;
  return category.size() == prefix.size() || category.substr(prefix.size(), 2) == "::";
}

class StderrSink final : public log::Sink {
 public:
  explicit StderrSink(LogFilter filter) : filter_(std::move(filter)) {}
  bool enabled(log::Level level, std::string_view category) const override { return filter_.enabled(level, category); }
  void write(log::Level level, std::string_view category, std::string_view message) override {
    const auto name = log::level_name(level);
    std::fprintf(stderr, "%.*s %.*s: %.*s\n", static_cast<int>(name.size()), name.data(),
                 static_cast<int>(category.size()), category.data(), static_cast<int>(message.size()), message.data());
  }

 private:
  LogFilter filter_;
};

}  // namespace

LogFilter LogFilter::parse(std::string_view text, std::vector<std::string>* problems) {
  LogFilter f;
  while (!text.empty()) {
    const auto comma = text.find(',');
    const std::string_view part = trim(text.substr(0, comma));
    // Without a comma the whole rest is consumed, which ends the loop.
    text = comma == std::string_view::npos ? std::string_view{} : text.substr(comma + 1);
    // Empty parts, as in "a,,b" or after a trailing comma, are skipped without a problem.
    if (part.empty()) continue;
    const auto eq = part.find('=');
    std::optional<log::Level> level;
    if (eq == std::string_view::npos) {
      if (parse_level(part, level)) {
        // A later bare level overrides an earlier one.
        f.default_level = level;
        continue;
      }
    } else if (parse_level(trim(part.substr(eq + 1)), level)) {
      f.categories.emplace_back(std::string(trim(part.substr(0, eq))), level);
      continue;
    }
    // Reached for a bare word that is not a level and for a category whose level is unknown.
    // Example: "loud,error" reports "loud" and sets Error as the default.
    if (problems) problems->push_back(std::string(part));
  }
  return f;
}

bool LogFilter::enabled(log::Level level, std::string_view category) const {
  // The longest matching category prefix decides.
  const std::optional<log::Level>* chosen = &default_level;
  std::size_t best = 0;
  for (const auto& [prefix, lvl] : categories)
    if (covers(prefix, category) && prefix.size() >= best) {
      best = prefix.size();
      chosen = &lvl;
    }
  // A message passes when its level is at or below the chosen one, so with Info chosen Warn passes
  // and Debug does not.
  return chosen->has_value() && level <= **chosen;
}

void LogPlugin::build(App&) {
  const char* env = std::getenv("QBE_LOG");
  std::vector<std::string> problems;
  LogFilter filter =
      LogFilter::parse(env && *env ? std::string_view(env) : std::string_view(default_filter), &problems);
  // The sink is installed before the problems are logged, so those warnings go through the new
  // filter.
  log::install(std::make_unique<StderrSink>(std::move(filter)));
  for (const auto& p : problems) log::warn("platform::app::log", "QBE_LOG: ignored \"" + p + "\"");
}

}  // namespace platform::app
