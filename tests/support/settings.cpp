/*
 * Builds the settings file's text and the matching ODBC connection string from one
 * DatabaseSettings, with the same keys in the same order, and gives SQLite settings that name
 * their driver by its library path.
 */
#include "support/settings.hpp"

#include "support/process.hpp"

namespace qbe_test {

std::string settings_file(const DatabaseSettings& s) {
  return "[database]\ndriver=" + s.driver + "\nserver=" + s.server + "\nport=" + s.port + "\ndatabase=" + s.database +
         "\nuid=" + s.uid + "\npwd=" + s.pwd + "\n";
}

std::string connection_string(const DatabaseSettings& s) {
  return "Driver=" + s.driver + ";Server=" + s.server + ";Port=" + s.port + ";Database=" + s.database +
         ";Uid=" + s.uid + ";Pwd=" + s.pwd + ";";
}

DatabaseSettings sqlite_settings(const std::string& path) {
  std::string driver = env_or_empty("QBE_ODBC_SQLITE_DRIVER");
  if (driver.empty()) driver = "/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so";
  // The braces follow the field order, so `path` becomes the database, and server, port, uid and
  // pwd stay empty.
  return {driver, "", "", path, "", ""};
}

}  // namespace qbe_test
