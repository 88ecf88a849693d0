#include "platform/odbc.hpp"

namespace platform::odbc {
namespace {

constexpr OdbcApi real_table{
    &::SQLAllocHandle,   &::SQLSetEnvAttr, &::SQLSetConnectAttr, &::SQLSetStmtAttr, &::SQLDriverConnect,
    &::SQLBindParameter, &::SQLExecDirect, &::SQLNumResultCols,  &::SQLFetch,       &::SQLGetData,
    &::SQLGetDiagRec,    &::SQLDisconnect, &::SQLFreeHandle,     &::SQLCancel,
};

// The table is chosen on the main thread, before any call that another
// thread could cancel, and not changed while one runs: it needs no lock.
const OdbcApi* current = &real_table;

}  // namespace

const OdbcApi& driver_manager() { return real_table; }

const OdbcApi& api() { return *current; }

ScopedApi::ScopedApi(const OdbcApi& table) : previous_(current) { current = &table; }

ScopedApi::~ScopedApi() { current = previous_; }

}  // namespace platform::odbc
