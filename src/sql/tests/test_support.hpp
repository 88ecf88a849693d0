#pragma once
// Helpers shared by the sql tests: temporary folders with a settings file,
// direct ODBC statements for setting up data, and a log sink that keeps what
// it is given.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/log.hpp"
#include "platform/result.hpp"
#include "sql/db_connection.hpp"

namespace qbe_test {

// A fresh folder under /tmp, removed with its content at the end.
class TempFolder {
 public:
  TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  ~TempFolder();
  const std::string& path() const { return path_; }
  std::string file(std::string_view name) const { return path_ + "/" + std::string(name); }
  // Writes `content` to the file `name` in the folder and returns its path.
  std::string write(std::string_view name, std::string_view content) const;
  // The folder as the settings-folder lookup of execute_query wants it.
  quorlith_barcode_extension::sql::FolderLookup lookup() const;

 private:
  std::string path_;
};

// The settings file text for the six values.
std::string settings_text(const quorlith_barcode_extension::sql::ConnectionSettings& s);

// Runs statements on a connection of its own through the driver manager, no
// parameters, results discarded; the first failure is returned as text.
platform::Result<platform::Ok, std::string> run_direct(const std::string& connection_string,
                                                       const std::vector<std::string>& statements);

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

namespace qbe_test {

// Settings for the SQLite ODBC driver with a database file in `folder`.
quorlith_barcode_extension::sql::ConnectionSettings sqlite_settings(const TempFolder& folder);

}  // namespace qbe_test
