/*
 * Checks LogFilter::parse and enabled() over a table of filter texts, levels and categories. It
 * also checks that LogPlugin writes one line per enabled message to stderr.
 */
#include "platform/app/log_plugin.hpp"

#include <gtest/gtest.h>

namespace platform::app {
namespace {

using log::Level;

struct FilterCase {
  const char* name;
  const char* filter;
  Level level;
  const char* category;
  bool enabled;
  friend void PrintTo(const FilterCase& c, std::ostream* os) { *os << c.name; }
};
class LogFilterCases : public testing::TestWithParam<FilterCase> {};

TEST_P(LogFilterCases, Decides) {
  const auto& c = GetParam();
  // parse() gets no problems list here, so unreadable parts are dropped silently.
  EXPECT_EQ(LogFilter::parse(c.filter).enabled(c.level, c.category), c.enabled);
}

INSTANTIATE_TEST_SUITE_P(
    , LogFilterCases,
    testing::Values(FilterCase{"DefaultWarnPassesWarn", "", Level::Warn, "x", true},
                    FilterCase{"DefaultWarnDropsInfo", "", Level::Info, "x", false},
                    FilterCase{"BareLevel", "info", Level::Info, "x", true},
                    FilterCase{"CategoryOverrides", "info,odbc=error", Level::Warn, "odbc", false},
                    FilterCase{"CategoryCoversChildren", "info,odbc=error", Level::Warn, "odbc::connect", false},
                    FilterCase{"PrefixIsNotAChild", "info,odbc=error", Level::Warn, "odbcx", true},
                    FilterCase{"LongestPrefixWins", "a=off,a::b=trace", Level::Trace, "a::b", true},
                    FilterCase{"Off", "off", Level::Error, "x", false},
                    FilterCase{"UnknownLevelIgnored", "loud,error", Level::Warn, "x", false},
                    FilterCase{"CaseAndBlanks", " WARN , odbc = Info ", Level::Info, "odbc", true}),
    [](const auto& i) { return std::string(i.param.name); });

TEST(LogPluginTest, WritesLevelCategoryAndMessageToStderr) {
  // Runs in a child process, since setenv and the installed sink are process-wide. Only the info
  // line may reach stderr: quiet is off, and Debug is above info.
  EXPECT_EXIT(
      {
        setenv("QBE_LOG", "info,quiet=off", 1);
        App app;
        app.add_plugins(LogPlugin{});
        log::info("platform::window", "No windows are open, exiting");
        log::error("quiet", "dropped");
        log::write(Level::Debug, "x", "dropped too");
        std::exit(0);
      },
      testing::ExitedWithCode(0), "^INFO platform::window: No windows are open, exiting\n$");
}

}  // namespace
}  // namespace platform::app
