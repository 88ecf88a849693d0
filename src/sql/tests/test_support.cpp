#include "test_support.hpp"

#include <sql.h>
#include <sqlext.h>
#include <stdlib.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <stdexcept>

namespace qbe_test {

TempFolder::TempFolder() {
  char pattern[] = "/tmp/qbe_sql_XXXXXX";
  if (::mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempFolder::~TempFolder() { std::system(("rm -rf '" + path_ + "'").c_str()); }

std::string TempFolder::write(std::string_view name, std::string_view content) const {
  const std::string p = file(name);
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  return p;
}

quorlith_barcode_extension::sql::FolderLookup TempFolder::lookup() const {
  return [p = path_]() -> platform::Result<std::string, std::string> { return p; };
}

std::string settings_text(const quorlith_barcode_extension::sql::ConnectionSettings& s) {
  return "[database]\ndriver=" + s.driver + "\nserver=" + s.server + "\nport=" + s.port + "\ndatabase=" +
         s.database + "\nuid=" + s.uid + "\npwd=" + s.pwd + "\n";
}

namespace {
std::string diag_text(SQLSMALLINT type, SQLHANDLE h) {
  SQLCHAR state[6] = {};
  SQLINTEGER native = 0;
  SQLCHAR msg[1024] = {};
  SQLSMALLINT len = 0;
  if (!SQL_SUCCEEDED(::SQLGetDiagRec(type, h, 1, state, &native, msg, sizeof msg, &len))) return "no record";
  return std::string(reinterpret_cast<char*>(state)) + " " + std::to_string(native) + " " +
         reinterpret_cast<char*>(msg);
}
}  // namespace

platform::Result<platform::Ok, std::string> run_direct(const std::string& connection_string,
                                                       const std::vector<std::string>& statements) {
  SQLHENV env = nullptr;
  SQLHDBC dbc = nullptr;
  ::SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
  ::SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  ::SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
  std::string cs = connection_string;
  std::string failure;
  if (!SQL_SUCCEEDED(::SQLDriverConnect(dbc, nullptr, reinterpret_cast<SQLCHAR*>(cs.data()),
                                        static_cast<SQLSMALLINT>(cs.size()), nullptr, 0, nullptr,
                                        SQL_DRIVER_NOPROMPT))) {
    failure = "connect: " + diag_text(SQL_HANDLE_DBC, dbc);
  } else {
    for (const auto& s : statements) {
      SQLHSTMT stmt = nullptr;
      ::SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
      std::string text = s;
      const SQLRETURN rc =
          ::SQLExecDirect(stmt, reinterpret_cast<SQLCHAR*>(text.data()), static_cast<SQLINTEGER>(text.size()));
      if (!SQL_SUCCEEDED(rc) && rc != SQL_NO_DATA) failure = s + ": " + diag_text(SQL_HANDLE_STMT, stmt);
      ::SQLFreeHandle(SQL_HANDLE_STMT, stmt);
      if (!failure.empty()) break;
    }
    ::SQLDisconnect(dbc);
  }
  ::SQLFreeHandle(SQL_HANDLE_DBC, dbc);
  ::SQLFreeHandle(SQL_HANDLE_ENV, env);
  if (!failure.empty()) return platform::Err{failure};
  return platform::Ok{};
}

namespace {
std::vector<LogLine>& captured() {
  static std::vector<LogLine> lines;
  return lines;
}

class KeepingSink : public platform::log::Sink {
 public:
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

}  // namespace qbe_test

namespace qbe_test {

quorlith_barcode_extension::sql::ConnectionSettings sqlite_settings(const TempFolder& folder) {
  const char* driver = std::getenv("QBE_ODBC_SQLITE_DRIVER");
  return {driver && *driver ? driver : "/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so", "", "", folder.file("test.db"),
          "", ""};
}

}  // namespace qbe_test
