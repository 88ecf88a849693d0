/*
 * Wraps the ODBC C API in a client. The constructor allocates the environment and connection
 * handles and connects. Each exec or query uses a statement handle of its own that lives only for
 * that call. The destructor disconnects and frees both handles. Failures become std::runtime_error
 * carrying the first diagnostic record. run_statements and session_keys build on the client for
 * one-shot set-up and for the comparison text the tests check.
 */
#include "support/odbc_client.hpp"

#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <sstream>
#include <stdexcept>

namespace qbe_test {
namespace {

// Reads only the first diagnostic record; the state is five characters plus a terminator, and a
// longer message is cut to the buffer.
std::string diagnostic(SQLSMALLINT type, SQLHANDLE handle) {
  SQLCHAR state[6] = {};
  SQLINTEGER native = 0;
  SQLCHAR message[1024] = {};
  SQLSMALLINT length = 0;
  if (SQL_SUCCEEDED(SQLGetDiagRec(type, handle, 1, state, &native, message, sizeof message, &length))) {
    return std::string(reinterpret_cast<char*>(state)) + ": " + reinterpret_cast<char*>(message);
  }
  return "no diagnostic";
}

class Statement {
 public:
  // On failure the diagnostic comes from the connection handle, since no statement handle exists.
  explicit Statement(SQLHDBC dbc) {
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &h_))) {
      throw std::runtime_error("statement: " + diagnostic(SQL_HANDLE_DBC, dbc));
    }
  }
  // Freeing the statement handle also discards its results, so each call leaves the connection
  // ready for the next.
  ~Statement() { SQLFreeHandle(SQL_HANDLE_STMT, h_); }
  SQLHSTMT get() const { return h_; }

 private:
  SQLHSTMT h_ = nullptr;
};

}  // namespace

OdbcClient::OdbcClient(const std::string& connection_string) {
  SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env_);
  // The ODBC 3 version must be set on the environment before a connection handle can be allocated
  // from it.
  SQLSetEnvAttr(env_, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  SQLAllocHandle(SQL_HANDLE_DBC, env_, &dbc_);
  const SQLRETURN rc =
      SQLDriverConnect(dbc_, nullptr, reinterpret_cast<SQLCHAR*>(const_cast<char*>(connection_string.c_str())), SQL_NTS,
                       nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT);
  // Freed here because the destructor does not run when the constructor throws.
  if (!SQL_SUCCEEDED(rc)) {
    const std::string why = diagnostic(SQL_HANDLE_DBC, dbc_);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
    SQLFreeHandle(SQL_HANDLE_ENV, env_);
    throw std::runtime_error("connect " + connection_string + ": " + why);
  }
}

OdbcClient::~OdbcClient() {
  SQLDisconnect(dbc_);
  SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
  SQLFreeHandle(SQL_HANDLE_ENV, env_);
}

void OdbcClient::exec(const std::string& statement) {
  Statement stmt(dbc_);
  const SQLRETURN rc =
      SQLExecDirect(stmt.get(), reinterpret_cast<SQLCHAR*>(const_cast<char*>(statement.c_str())), SQL_NTS);
  // SQL_NO_DATA counts as success: a searched UPDATE or DELETE that matches no rows returns it.
  if (!SQL_SUCCEEDED(rc) && rc != SQL_NO_DATA) {
    throw std::runtime_error(statement + ": " + diagnostic(SQL_HANDLE_STMT, stmt.get()));
  }
}

Rows OdbcClient::query(const std::string& statement) {
  Statement stmt(dbc_);
  if (!SQL_SUCCEEDED(
          SQLExecDirect(stmt.get(), reinterpret_cast<SQLCHAR*>(const_cast<char*>(statement.c_str())), SQL_NTS))) {
    throw std::runtime_error(statement + ": " + diagnostic(SQL_HANDLE_STMT, stmt.get()));
  }
  SQLSMALLINT columns = 0;
  SQLNumResultCols(stmt.get(), &columns);
  Rows rows;
  while (SQL_SUCCEEDED(SQLFetch(stmt.get()))) {
    auto& row = rows.emplace_back();
    for (SQLUSMALLINT c = 1; c <= static_cast<SQLUSMALLINT>(columns); ++c) {
      char buffer[4096];
      SQLLEN indicator = 0;
      // Every column is fetched as character data whatever its type, so numbers come back as their
      // text.
      SQLGetData(stmt.get(), c, SQL_C_CHAR, buffer, sizeof buffer, &indicator);
      if (indicator == SQL_NULL_DATA) {
        row.emplace_back();
      } else {
        row.emplace_back(std::string(buffer));
      }
    }
  }
  return rows;
}

// The client lives only inside the try, so the connection is closed before returning; the first
// statement that throws stops the rest.
std::optional<std::string> run_statements(const std::string& connection_string,
                                          const std::vector<std::string>& statements) {
  try {
    OdbcClient client(connection_string);
    for (const auto& statement : statements) client.exec(statement);
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return std::nullopt;
}

std::string session_keys(OdbcClient& client) {
  std::ostringstream out;
  for (const char* table : {"Session", "SessionDaten"}) {
    out << table << ":";
    Rows rows;
    try {
      rows = client.query(std::string("SELECT SessionID FROM ") + table);
    } catch (const std::exception&) {
      out << " (none)\n";
      continue;
    }
    std::vector<std::string> keys;
    for (auto& row : rows) keys.push_back(row[0].value_or("NULL"));
    // Sorting makes the text independent of row order: rows 18, 17 give "Session: 17 18". A NULL
    // key prints as NULL.
    std::sort(keys.begin(), keys.end());
    for (auto& k : keys) out << " " << k;
    out << "\n";
  }
  return out.str();
}

}  // namespace qbe_test
