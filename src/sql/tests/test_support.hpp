#pragma once
// What the sql tests add to the shared test support: settings files for a
// temporary folder, direct ODBC statements for setting up data as a result,
// and a log sink that keeps what it is given.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/log.hpp"
#include "platform/result.hpp"
#include "sql/db_connection.hpp"
#include "support/odbc_client.hpp"
#include "support/temp_folder.hpp"

namespace qbe_test {

// The settings file text for the six values.
std::string settings_text(const quorlith_barcode_extension::sql::ConnectionSettings& s);

// Runs statements on a connection of its own through the driver manager, no
// parameters, results discarded; the first failure is returned as text.
inline platform::Result<platform::Ok, std::string> run_direct(const std::string& connection_string,
                                                              const std::vector<std::string>& statements) {
  if (auto failure = run_statements(connection_string, statements)) return platform::Err{std::move(*failure)};
  return platform::Ok{};
}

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

// Settings for the SQLite ODBC driver with a database file in `folder`.
quorlith_barcode_extension::sql::ConnectionSettings sqlite_settings(const TempFolder& folder);

}  // namespace qbe_test
