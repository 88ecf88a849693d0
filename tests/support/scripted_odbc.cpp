/*
 * Implements a table of ODBC entry points that records each call as a line of text in the current
 * Script. Each call then runs the script's hook when one is set, or forwards to the real driver
 * manager. Constructing a ScriptedOdbc resets one static Script, points `current` at it and hands
 * the table to platform::odbc::ScopedApi for the object's lifetime; destruction clears `current`.
 * The entry points need `current` set, so they must only be reached while a ScriptedOdbc exists.
 * serve_records makes diagnostic records come from the script, per handle type, instead of from
 * the driver.
 */
#include "support/scripted_odbc.hpp"

#include <algorithm>
#include <cstring>

namespace qbe_test {
namespace {

// Set only while a ScriptedOdbc exists, and every recorder writes through it.
Script* current = nullptr;

// Handle types other than the three named are printed as "?".
const char* type_name(SQLSMALLINT t) {
  switch (t) {
    case SQL_HANDLE_ENV:
      return "ENV";
    case SQL_HANDLE_DBC:
      return "DBC";
    case SQL_HANDLE_STMT:
      return "STMT";
  }
  return "?";
}

void record(std::string call) { current->calls.push_back(std::move(call)); }

SQLRETURN alloc_handle(SQLSMALLINT type, SQLHANDLE input, SQLHANDLE* output) {
  // The call is recorded before the hook runs, so a hook that fails still leaves its call in the
  // log.
  record(std::string("SQLAllocHandle(") + type_name(type) + ")");
  if (current->alloc_handle) return current->alloc_handle(type, input, output);
  return ScriptedOdbc::real().alloc_handle(type, input, output);
}

SQLRETURN set_env_attr(SQLHENV env, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER length) {
  record("SQLSetEnvAttr");
  // The value pointer is printed as an integer because ODBC passes integer attribute values in the
  // pointer. Environment attributes have no hook, and the last call replaces env_attribute.
  current->env_attribute = "attribute=" + std::to_string(attribute) +
                           " value=" + std::to_string(reinterpret_cast<std::intptr_t>(value)) +
                           " length=" + std::to_string(length);
  return ScriptedOdbc::real().set_env_attr(env, attribute, value, length);
}

// The three timeouts are named; any other attribute appears as its number.
std::string attribute_name(SQLINTEGER attribute) {
  switch (attribute) {
    case SQL_ATTR_LOGIN_TIMEOUT:
      return "LOGIN_TIMEOUT";
    case SQL_ATTR_CONNECTION_TIMEOUT:
      return "CONNECTION_TIMEOUT";
    case SQL_ATTR_QUERY_TIMEOUT:
      return "QUERY_TIMEOUT";
  }
  return std::to_string(attribute);
}

SQLRETURN set_connect_attr(SQLHDBC dbc, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER length) {
  record("SQLSetConnectAttr(" + attribute_name(attribute) + "=" +
         std::to_string(reinterpret_cast<std::intptr_t>(value)) + ")");
  // The hook gets the handle, attribute and value, but not the length.
  if (current->set_connect_attr) return current->set_connect_attr(dbc, attribute, value);
  return ScriptedOdbc::real().set_connect_attr(dbc, attribute, value, length);
}

SQLRETURN set_stmt_attr(SQLHSTMT stmt, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER length) {
  record("SQLSetStmtAttr(" + attribute_name(attribute) + "=" + std::to_string(reinterpret_cast<std::intptr_t>(value)) +
         ")");
  if (current->set_stmt_attr) return current->set_stmt_attr(stmt, attribute, value);
  return ScriptedOdbc::real().set_stmt_attr(stmt, attribute, value, length);
}

SQLRETURN driver_connect(SQLHDBC dbc, SQLHWND window, SQLCHAR* in, SQLSMALLINT in_length, SQLCHAR* out,
                         SQLSMALLINT out_size, SQLSMALLINT* out_length, SQLUSMALLINT completion) {
  record("SQLDriverConnect");
  // Keeps exactly in_length bytes, and a later connect replaces them.
  current->connection_string.assign(reinterpret_cast<char*>(in), static_cast<std::size_t>(in_length));
  // Only a no-prompt connect is expected, with no window, no output buffer and out_length pointing
  // at a preset zero. Anything else adds an extra log entry that tests can look for, and the call
  // still goes ahead.
  const bool expected_arguments = window == nullptr && out == nullptr && out_size == 0 && out_length != nullptr &&
                                  *out_length == 0 && completion == SQL_DRIVER_NOPROMPT;
  if (!expected_arguments) record("SQLDriverConnect arguments differ");
  if (current->driver_connect) return current->driver_connect(dbc, in, in_length);
  return ScriptedOdbc::real().driver_connect(dbc, window, in, in_length, out, out_size, out_length, completion);
}

SQLRETURN bind_parameter(SQLHSTMT stmt, SQLUSMALLINT number, SQLSMALLINT io, SQLSMALLINT c_type, SQLSMALLINT sql_type,
                         SQLULEN size, SQLSMALLINT digits, SQLPOINTER value, SQLLEN buffer_length, SQLLEN* indicator) {
  record("SQLBindParameter");
  // Each field that matches input, char or varchar prints its name and otherwise "?", so one
  // string comparison checks them all. The indicator's value is read at bind time.
  current->bind_arguments = std::to_string(number) + (io == SQL_PARAM_INPUT ? " input" : " ?") +
                            (c_type == SQL_C_CHAR ? " char" : " ?") + (sql_type == SQL_VARCHAR ? " varchar" : " ?") +
                            " size=" + std::to_string(size) + " digits=" + std::to_string(digits) +
                            " buffer=" + std::to_string(buffer_length) + " indicator=" + std::to_string(*indicator);
  // Copies all buffer_length bytes, including any bytes past the text.
  current->bound_value.assign(static_cast<char*>(value), static_cast<std::size_t>(buffer_length));
  // Binding has no hook and is always forwarded.
  return ScriptedOdbc::real().bind_parameter(stmt, number, io, c_type, sql_type, size, digits, value, buffer_length,
                                             indicator);
}

SQLRETURN exec_direct(SQLHSTMT stmt, SQLCHAR* text, SQLINTEGER length) {
  record("SQLExecDirect");
  current->statement_text.assign(reinterpret_cast<char*>(text), static_cast<std::size_t>(length));
  if (current->exec_direct) return current->exec_direct(stmt, text, length);
  return ScriptedOdbc::real().exec_direct(stmt, text, length);
}

SQLRETURN num_result_cols(SQLHSTMT stmt, SQLSMALLINT* count) {
  record("SQLNumResultCols");
  // The caller must zero the count before the call, and a non-zero value is logged.
  if (*count != 0) record("SQLNumResultCols count not preset");
  if (current->num_result_cols) return current->num_result_cols(stmt, count);
  return ScriptedOdbc::real().num_result_cols(stmt, count);
}

SQLRETURN fetch(SQLHSTMT stmt) {
  record("SQLFetch");
  if (current->fetch) return current->fetch(stmt);
  return ScriptedOdbc::real().fetch(stmt);
}

SQLRETURN get_data(SQLHSTMT stmt, SQLUSMALLINT column, SQLSMALLINT c_type, SQLPOINTER buffer, SQLLEN size,
                   SQLLEN* indicator) {
  record("SQLGetData(" + std::to_string(column) + ", " + std::to_string(size) + ")");
  // Anything other than SQL_C_CHAR, or an indicator not preset to 0, is logged as differing; the
  // call still proceeds.
  if (c_type != SQL_C_CHAR || *indicator != 0) record("SQLGetData arguments differ");
  if (current->get_data) return current->get_data(stmt, column, buffer, size, indicator);
  return ScriptedOdbc::real().get_data(stmt, column, c_type, buffer, size, indicator);
}

SQLRETURN get_diag_rec(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT number, SQLCHAR* state, SQLINTEGER* native,
                       SQLCHAR* message, SQLSMALLINT size, SQLSMALLINT* length) {
  record(std::string("SQLGetDiagRec(") + type_name(type) + ", " + std::to_string(number) + ")");
  // The per-type flag decides, not whether records exist: once a type is served, an empty list
  // answers every request with SQL_NO_DATA.
  const bool scripted = (type == SQL_HANDLE_ENV && current->script_env_records) ||
                        (type == SQL_HANDLE_DBC && current->script_dbc_records) ||
                        (type == SQL_HANDLE_STMT && current->script_stmt_records);
  if (!scripted) return ScriptedOdbc::real().get_diag_rec(type, handle, number, state, native, message, size, length);
  // Any type other than ENV and DBC reads the statement records, matching serve_records' default
  // branch.
  const auto& records = type == SQL_HANDLE_ENV   ? current->env_records
                        : type == SQL_HANDLE_DBC ? current->dbc_records
                                                 : current->stmt_records;
  // Record numbers start at 1; 0, negative numbers or numbers past the end return SQL_NO_DATA and
  // leave the outputs untouched.
  if (number < 1 || static_cast<std::size_t>(number) > records.size()) return SQL_NO_DATA;
  const ScriptedRecord& r = records[static_cast<std::size_t>(number - 1)];
  // Copies at most 6 bytes: a five-character state with its zero byte.
  std::memcpy(state, r.sqlstate.c_str(), std::min<std::size_t>(r.sqlstate.size() + 1, 6));
  *native = r.native_error;
  // As a driver does: as much as fits, a zero byte, and the full length.
  const std::size_t fits = std::min<std::size_t>(r.message.size(), static_cast<std::size_t>(size - 1));
  std::memcpy(message, r.message.data(), fits);
  message[fits] = 0;
  *length = r.reported_length.value_or(static_cast<SQLSMALLINT>(r.message.size()));
  return fits < r.message.size() ? SQL_SUCCESS_WITH_INFO : SQL_SUCCESS;
}

SQLRETURN disconnect(SQLHDBC dbc) {
  record("SQLDisconnect");
  if (current->disconnect) return current->disconnect(dbc);
  return ScriptedOdbc::real().disconnect(dbc);
}

SQLRETURN free_handle(SQLSMALLINT type, SQLHANDLE handle) {
  record(std::string("SQLFreeHandle(") + type_name(type) + ")");
  if (current->free_handle) return current->free_handle(type, handle);
  return ScriptedOdbc::real().free_handle(type, handle);
}

// Initialized by position, so the entries must stay in OdbcApi's member order.
constexpr platform::odbc::OdbcApi stand_in{
    &alloc_handle,    &set_env_attr, &set_connect_attr, &set_stmt_attr, &driver_connect, &bind_parameter, &exec_direct,
    &num_result_cols, &fetch,        &get_data,         &get_diag_rec,  &disconnect,     &free_handle,
};

// A function-local static, so every ScriptedOdbc reuses the same object. Assigning a fresh Script
// clears the hooks, records and call log left by an earlier test.
Script& fresh_script() {
  static Script script;
  script = Script{};
  current = &script;
  return script;
}

}  // namespace

// The comma operator runs fresh_script before scope_ receives the table, so `current` is set
// before any entry point can be called.
ScriptedOdbc::ScriptedOdbc() : scope_((fresh_script(), stand_in)) {}

// The Script itself survives with the last run's contents, but script() needs a live instance
// because it dereferences `current`.
ScriptedOdbc::~ScriptedOdbc() { current = nullptr; }

Script& ScriptedOdbc::script() const { return *current; }

// Setting the flag makes even an empty list replace the driver's records. Any handle type besides
// ENV and DBC sets the statement records.
void serve_records(Script& script, SQLSMALLINT handle_type, std::vector<ScriptedRecord> records) {
  switch (handle_type) {
    case SQL_HANDLE_ENV:
      script.env_records = std::move(records);
      script.script_env_records = true;
      break;
    case SQL_HANDLE_DBC:
      script.dbc_records = std::move(records);
      script.script_dbc_records = true;
      break;
    default:
      script.stmt_records = std::move(records);
      script.script_stmt_records = true;
      break;
  }
}

}  // namespace qbe_test
