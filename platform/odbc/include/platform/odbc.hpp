#pragma once
// The thin layer over the ODBC driver manager (unixODBC here, odbc32 on
// Windows). Every ODBC call of the program goes through the table that api()
// returns, so that a test can put a scripted stand-in in front of the real
// driver manager for faults no real driver produces. Only the narrow (ANSI)
// functions are in the table: text crosses as bytes.

#include <sql.h>
#include <sqlext.h>

#include <utility>

namespace platform::odbc {

struct OdbcApi {
  decltype(&::SQLAllocHandle) alloc_handle;
  decltype(&::SQLSetEnvAttr) set_env_attr;
  decltype(&::SQLSetConnectAttr) set_connect_attr;
  decltype(&::SQLSetStmtAttr) set_stmt_attr;
  decltype(&::SQLDriverConnect) driver_connect;
  decltype(&::SQLBindParameter) bind_parameter;
  decltype(&::SQLExecDirect) exec_direct;
  decltype(&::SQLNumResultCols) num_result_cols;
  decltype(&::SQLFetch) fetch;
  decltype(&::SQLGetData) get_data;
  decltype(&::SQLGetDiagRec) get_diag_rec;
  decltype(&::SQLDisconnect) disconnect;
  decltype(&::SQLFreeHandle) free_handle;
  // The one call made from another thread, on a statement that a call on
  // the calling thread is running.
  decltype(&::SQLCancel) cancel;
};

// The driver manager's own functions.
const OdbcApi& driver_manager();

// The table in use: the driver manager's unless a ScopedApi is alive.
const OdbcApi& api();

// Puts `table` in use for its lifetime, then restores the previous table.
// For tests; the table must outlive the object.
class ScopedApi {
 public:
  explicit ScopedApi(const OdbcApi& table);
  ScopedApi(const ScopedApi&) = delete;
  ScopedApi& operator=(const ScopedApi&) = delete;
  ~ScopedApi();

 private:
  const OdbcApi* previous_;
};

// Owns one ODBC handle of the given type. The owner normally releases the
// handle itself, in the order and with the checks it needs, and then calls
// forget(); the destructor frees a handle still held (an early exit by
// exception) without looking at the outcome.
template <SQLSMALLINT Type>
class Handle {
 public:
  Handle() = default;
  Handle(Handle&& other) noexcept : h_(std::exchange(other.h_, nullptr)) {}
  Handle& operator=(Handle&&) = delete;
  ~Handle() {
    if (h_) api().free_handle(Type, h_);
  }

  static constexpr SQLSMALLINT type = Type;
  SQLHANDLE get() const { return h_; }
  explicit operator bool() const { return h_ != nullptr; }
  // Where SQLAllocHandle writes the new handle.
  SQLHANDLE* out() { return &h_; }
  // Drops the handle without freeing it: after a failed allocation, or once
  // the owner has freed it (or given up on freeing it).
  void forget() { h_ = nullptr; }

 private:
  SQLHANDLE h_ = nullptr;  // not SQL_NULL_HANDLE: unixODBC defines that as 0L
};

using EnvHandle = Handle<SQL_HANDLE_ENV>;
using DbcHandle = Handle<SQL_HANDLE_DBC>;
using StmtHandle = Handle<SQL_HANDLE_STMT>;

}  // namespace platform::odbc
