#include "platform/odbc.hpp"

namespace platform::odbc {
namespace {

constexpr OdbcApi real_table{
    &::SQLAllocHandle,   &::SQLSetEnvAttr, &::SQLSetConnectAttr, &::SQLSetStmtAttr, &::SQLDriverConnect,
    &::SQLBindParameter, &::SQLExecDirect, &::SQLNumResultCols,  &::SQLFetch,       &::SQLGetData,
    &::SQLGetDiagRec,    &::SQLDisconnect, &::SQLFreeHandle,
};

// ODBC work runs on the main thread only, so the table needs no lock.
const OdbcApi* current = &real_table;

}  // namespace

const OdbcApi& driver_manager() { return real_table; }

const OdbcApi& api() { return *current; }

ScopedApi::ScopedApi(const OdbcApi& table) : previous_(current) { current = &table; }

ScopedApi::~ScopedApi() { current = previous_; }

}  // namespace platform::odbc
