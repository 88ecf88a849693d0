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

// What an owner does to let a handle go: SQLFreeHandle with whatever
// checking and reporting it wants. It runs in a destructor, so it never
// throws.
using ReleaseFunction = void (*)(SQLSMALLINT type, SQLHANDLE handle) noexcept;

// Owns one ODBC handle of the given type. The destructor hands a handle still
// held to `Release`, once, whatever way the owner's scope ends; the order of
// several handles is the reverse of their declaration, as for any member or
// local.
template <SQLSMALLINT Type, ReleaseFunction Release>
class Handle {
 public:
  Handle() = default;
  Handle(Handle&& other) noexcept : h_(std::exchange(other.h_, nullptr)) {}
  Handle& operator=(Handle&&) = delete;
  ~Handle() {
    if (h_) Release(Type, h_);
  }

  static constexpr SQLSMALLINT type = Type;

  // SQLAllocHandle for this type on `input`, into this empty handle. An
  // allocation that fails leaves nothing held, whatever the call wrote.
  SQLRETURN allocate(SQLHANDLE input) {
    const SQLRETURN code = api().alloc_handle(Type, input, &h_);
    if (code != SQL_SUCCESS && code != SQL_SUCCESS_WITH_INFO) h_ = nullptr;
    return code;
  }
  SQLHANDLE get() const { return h_; }
  explicit operator bool() const { return h_ != nullptr; }

 private:
  SQLHANDLE h_ = nullptr;  // not SQL_NULL_HANDLE: unixODBC defines that as 0L
};

}  // namespace platform::odbc
