/*
 * Sql test helpers: settings_text writes the six values in the reader's key order. LogCapture
 * installs a sink that appends every line to one shared vector, clears it on construction, and
 * removes the sink on destruction. sqlite_settings builds settings for a database file in a
 * folder.
 */
#include "test_support.hpp"

#include <cstdlib>
#include <memory>

namespace qbe_test {

std::string settings_text(const quorlith_barcode_extension::sql::ConnectionSettings& s) {
  return "[database]\ndriver=" + s.driver + "\nserver=" + s.server + "\nport=" + s.port + "\ndatabase=" + s.database +
         "\nuid=" + s.uid + "\npwd=" + s.pwd + "\n";
}

namespace {
std::vector<LogLine>& captured() {
  // Function-local static, so every sink and every LogCapture share one list, and each new capture
  // empties it.
  static std::vector<LogLine> lines;
  return lines;
}

class KeepingSink : public platform::log::Sink {
 public:
  // Accepts every level and category, so nothing is filtered before write.
  bool enabled(platform::log::Level, std::string_view) const override { return true; }
  void write(platform::log::Level level, std::string_view category, std::string_view message) override {
    captured().push_back(LogLine{level, std::string(category), std::string(message)});
  }
};
}  // namespace

LogCapture::LogCapture() {
  captured().clear();
  platform::log::install(std::make_unique<KeepingSink>());
}

LogCapture::~LogCapture() { platform::log::install(nullptr); }

const std::vector<LogLine>& LogCapture::lines() const { return captured(); }

quorlith_barcode_extension::sql::ConnectionSettings sqlite_settings(const TempFolder& folder) {
  // The driver path comes from QBE_ODBC_SQLITE_DRIVER when it is set and non-empty; otherwise the
  // fixed library path is used.
  const char* driver = std::getenv("QBE_ODBC_SQLITE_DRIVER");
  return {driver && *driver ? driver : "/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so",
          "",
          "",
          folder.file("test.db"),
          "",
          ""};
}

}  // namespace qbe_test
