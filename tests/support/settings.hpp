#pragma once
// The program's settings file as the tests write it, and the connection
// string a test's own client opens the same database with: one writer for
// every test, so that a change to the file's form is made once.

#include <string>

namespace qbe_test {

// The six values of section [database], in the file's order: the tests'
// own account of the file, apart from the program's reading of it.
struct DatabaseSettings {
  std::string driver, server, port, database, uid, pwd;
};

// The settings file's text: the header and the six keys, one per line.
std::string settings_file(const DatabaseSettings& s);

// "Driver=…;Server=…;Port=…;Database=…;Uid=…;Pwd=…;" for the test's own
// connection, built here rather than by the code under test.
std::string connection_string(const DatabaseSettings& s);

// The SQLite ODBC driver, given by its library's path (QBE_ODBC_SQLITE_DRIVER
// or Debian's), with its database file at `path`. By path, it needs no entry
// in a driver list, which some tests point elsewhere.
DatabaseSettings sqlite_settings(const std::string& path);

}  // namespace qbe_test
