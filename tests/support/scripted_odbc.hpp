#pragma once
// A stand-in in front of the real driver manager, for the faults that real
// drivers do not produce. Every call is forwarded to the driver manager
// unless the script has a hook for it, and every call is recorded, so that
// tests see the exact calls, arguments and release order.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/odbc.hpp"

namespace qbe_test {

// One diagnostic record as a driver would hand it out.
struct ScriptedRecord {
  std::string sqlstate;
  SQLINTEGER native_error;
  std::string message;  // bytes
  // The text length reported; the message's own length when not given.
  std::optional<SQLSMALLINT> reported_length = std::nullopt;
};

struct Script {
  std::function<SQLRETURN(SQLSMALLINT, SQLHANDLE, SQLHANDLE*)> alloc_handle;
  std::function<SQLRETURN(SQLHDBC, SQLINTEGER, SQLPOINTER)> set_connect_attr;
  std::function<SQLRETURN(SQLHSTMT, SQLINTEGER, SQLPOINTER)> set_stmt_attr;
  std::function<SQLRETURN(SQLHDBC, SQLCHAR*, SQLSMALLINT)> driver_connect;
  std::function<SQLRETURN(SQLHSTMT, SQLCHAR*, SQLINTEGER)> exec_direct;
  std::function<SQLRETURN(SQLHSTMT, SQLSMALLINT*)> num_result_cols;
  std::function<SQLRETURN(SQLHSTMT)> fetch;
  std::function<SQLRETURN(SQLHSTMT, SQLUSMALLINT, SQLPOINTER, SQLLEN, SQLLEN*)> get_data;
  std::function<SQLRETURN(SQLHDBC)> disconnect;
  std::function<SQLRETURN(SQLSMALLINT, SQLHANDLE)> free_handle;
  // Records served for a handle type in place of the driver's (none: forwarded).
  std::vector<ScriptedRecord> env_records, dbc_records, stmt_records;
  bool script_env_records = false, script_dbc_records = false, script_stmt_records = false;

  // "SQLAllocHandle(STMT)", "SQLSetStmtAttr(QUERY_TIMEOUT=30)", "SQLGetData(1, 512)", ...
  std::vector<std::string> calls;
  // Argument details of the calls that take text or a bound value.
  std::string connection_string;
  std::string statement_text;
  std::string bound_value;
  std::string bind_arguments;  // "1 input char varchar size=N digits=0 buffer=N indicator=N"
  std::string env_attribute;   // "attribute=200 value=3 length=0"
};

// Puts the stand-in in use for its lifetime with a fresh script.
class ScriptedOdbc {
 public:
  ScriptedOdbc();
  ~ScriptedOdbc();
  Script& script() const;
  // The real driver manager, for hooks that forward after all.
  static const platform::odbc::OdbcApi& real() { return platform::odbc::driver_manager(); }

 private:
  platform::odbc::ScopedApi scope_;
};

// Sets the script's records for `handle_type` to `records`.
void serve_records(Script& script, SQLSMALLINT handle_type, std::vector<ScriptedRecord> records);

}  // namespace qbe_test
