#include "sql/query_statement.hpp"

#include <unistd.h>

#include <cstdint>
#include <cstdio>

#include "platform/encoding.hpp"
#include "platform/log.hpp"
#include "platform/os.hpp"

namespace quorlith_barcode_extension::sql {
namespace {

// Ends a step on a driver answer that the calls here do not allow for: the
// step fails with what the handle can tell, as for SQL_ERROR.
DbDiagnostic unexpected_answer(const std::string& what, SQLSMALLINT handle_type, SQLHANDLE handle,
                               platform::encoding::Encoding messages) {
  platform::log::error(result_log, what);
  auto failed = check_sql_return(SQL_ERROR, handle_type, handle, messages);
  return std::move(failed).error();
}

QueryOutcome run_statement(DbConnection& db, std::string_view statement_text, std::string_view session_id) {
  const auto& odbc = platform::odbc::api();
  // From the statement's allocation to its release.
  const BoundedWait wait(db, statement_timeout);
  QueryStatement statement;

  const SQLRETURN alloc_code = statement.handle.allocate(db.connection.get());
  if (auto ok = check_sql_return(alloc_code, SQL_HANDLE_DBC, db.connection.get(), db.os_encoding); !ok) {
    return std::move(ok).error();
  }
  SQLHANDLE stmt = statement.handle.get();
  statement.db_encoding = db.db_encoding;
  statement.os_encoding = db.os_encoding;
  accept_attribute_answer(
      odbc.set_stmt_attr(stmt, SQL_ATTR_QUERY_TIMEOUT, reinterpret_cast<SQLPOINTER>(statement_timeout.count()), 0),
      SQL_HANDLE_STMT, stmt, db.os_encoding);
  statement.session_id = encode_database_text(session_id, db.db_encoding);
  statement.session_id_length = static_cast<SQLLEN>(statement.session_id.size());
  const SQLRETURN bind_code =
      odbc.bind_parameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR,
                          statement.session_id.empty() ? 1 : static_cast<SQLULEN>(statement.session_id.size()), 0,
                          statement.session_id.data(), statement.session_id_length, &statement.session_id_length);
  if (auto ok = check_sql_return(bind_code, SQL_HANDLE_STMT, stmt, db.os_encoding); !ok) return std::move(ok).error();

  std::string text = encode_database_text(statement_text, db.db_encoding);
  if (text.size() > static_cast<std::size_t>(INT32_MAX)) {
    return SetupFailure{"the statement text is " + std::to_string(text.size()) +
                        " bytes long in the database encoding, more than the limit of 2147483647 bytes"};
  }
  const SQLRETURN exec_code =
      odbc.exec_direct(stmt, reinterpret_cast<SQLCHAR*>(text.data()), static_cast<SQLINTEGER>(text.size()));
  bool no_data = exec_code == SQL_NO_DATA;
  if (!no_data) {
    if (auto ok = check_sql_return(exec_code, SQL_HANDLE_STMT, stmt, db.os_encoding); !ok) return std::move(ok).error();
    SQLSMALLINT count = 0;
    const SQLRETURN count_code = odbc.num_result_cols(stmt, &count);
    if (auto ok = check_sql_return(count_code, SQL_HANDLE_STMT, stmt, db.os_encoding); !ok)
      return std::move(ok).error();
    no_data = count < 1;
  }
  if (no_data) {
    write_no_data_line();
    return QueryRows{};
  }

  SQLSMALLINT columns = 0;
  const SQLRETURN columns_code = odbc.num_result_cols(stmt, &columns);
  if (auto ok = check_sql_return(columns_code, SQL_HANDLE_STMT, stmt, db.os_encoding); !ok)
    return std::move(ok).error();

  QueryRows rows;
  for (;;) {
    const SQLRETURN fetch_code = odbc.fetch(stmt);
    if (fetch_code == SQL_NO_DATA) break;
    if (auto ok = check_sql_return(fetch_code, SQL_HANDLE_STMT, stmt, db.os_encoding); !ok)
      return std::move(ok).error();
    std::vector<char> row_buffer(row_buffer_start, '\0');
    QueryRow row;
    row.reserve(columns > 0 ? static_cast<std::size_t>(columns) : 0);
    for (SQLSMALLINT c = 1; c <= columns; ++c) {
      auto value = read_column_value(statement, static_cast<std::uint16_t>(c), row_buffer);
      if (!value) return std::move(value).error();
      row.push_back(std::move(value).value());
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace

std::string encode_database_text(std::string_view text, platform::encoding::Encoding encoding) {
  // The connection's label gives windows-1252; UTF-8 is the one other
  // encoding a text can be sent in as it is.
  if (encoding == platform::encoding::Encoding::Windows1252) return platform::encoding::encode_windows_1252(text);
  return std::string(text);
}

std::string decode_database_text(std::string_view bytes, platform::encoding::Encoding encoding) {
  return platform::encoding::decode_with_bom_sniffing(bytes, encoding);
}

platform::Result<QueryValue, DbDiagnostic> read_column_value(QueryStatement& statement, std::uint16_t column,
                                                             std::vector<char>& row_buffer) {
  const auto& odbc = platform::odbc::api();
  SQLHANDLE stmt = statement.handle.get();
  std::size_t position = 0;
  for (;;) {
    const std::size_t length = row_buffer.size();
    const std::size_t offered = length - position;
    SQLLEN indicator = 0;
    const SQLRETURN code =
        odbc.get_data(stmt, column, SQL_C_CHAR, row_buffer.data() + position, static_cast<SQLLEN>(offered), &indicator);
    const auto complete = [&]() -> QueryValue {
      return decode_database_text(std::string_view(row_buffer.data(), position + static_cast<std::size_t>(indicator)),
                                  statement.db_encoding);
    };
    if (code == SQL_SUCCESS) {
      if (indicator == SQL_NULL_DATA) return QueryValue{};
      // SQL_SUCCESS means the rest fitted, zero byte included; a driver that
      // claims more (or cannot tell) would hand over a cut value.
      if (indicator < 0 || static_cast<std::size_t>(indicator) >= offered) {
        return platform::Err{unexpected_answer("SQLGetData returned SQL_SUCCESS with the length indicator " +
                                                   std::to_string(indicator) + " for " + std::to_string(offered) +
                                                   " bytes offered",
                                               SQL_HANDLE_STMT, stmt, statement.os_encoding)};
      }
      return complete();
    }
    if (code == SQL_SUCCESS_WITH_INFO) {
      if (indicator == SQL_NO_TOTAL) {
        row_buffer.resize(2 * length, '\0');
        position = length - 1;  // over the zero byte that ended this part
        continue;
      }
      if (indicator >= 0 && static_cast<std::size_t>(indicator) >= offered) {
        row_buffer.resize(position + static_cast<std::size_t>(indicator) + 1, '\0');
        position = length - 1;
        continue;
      }
      // The value is complete: only now are the call's records warnings
      // rather than the expected truncation notes.
      (void)check_sql_return(code, SQL_HANDLE_STMT, stmt, statement.os_encoding);
      if (indicator == SQL_NULL_DATA) return QueryValue{};
      if (indicator < 0) {
        return platform::Err{unexpected_answer("SQLGetData returned the length indicator " + std::to_string(indicator),
                                               SQL_HANDLE_STMT, stmt, statement.os_encoding)};
      }
      return complete();
    }
    // SQL_ERROR, and SQL_NO_DATA or anything else, which a column read once
    // to its end never gives.
    auto failed = check_sql_return(code, SQL_HANDLE_STMT, stmt, statement.os_encoding);
    return platform::Err{std::move(failed).error()};
  }
}

void write_no_data_line() {
  std::fflush(stdout);
  // No standard output (EBADF), a reader that has gone (EPIPE: main ignores
  // SIGPIPE), a full or failing device: the line is dropped and the
  // statement still succeeded.
  (void)platform::os::write_all(STDOUT_FILENO, no_data_line);
}

QueryOutcome execute_query(std::string_view statement_text, std::string_view session_id,
                           const FolderLookup& settings_folder) {
  ConnectionOutcome opened = open_db_connection(settings_folder);
  if (auto* diagnostic = std::get_if<DbDiagnostic>(&opened)) return std::move(*diagnostic);
  if (auto* failure = std::get_if<SetupFailure>(&opened)) return std::move(*failure);
  DbConnection& db = std::get<DbConnection>(opened);
  // The statement is released inside run_statement, before the connection.
  QueryOutcome outcome = run_statement(db, statement_text, session_id);
  close_db_connection(std::move(db));
  return outcome;
}

}  // namespace quorlith_barcode_extension::sql
