#pragma once
// The statement half of execute_query: the statement handle with its bound
// session id, the database text encoding and the reading of column values.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/encoding.hpp"
#include "platform/odbc.hpp"
#include "platform/result.hpp"
#include "sql/db_connection.hpp"
#include "sql/execute_query.hpp"

namespace quorlith_barcode_extension::sql {

inline constexpr std::string_view no_data_line = "Query executed, no data returned\n";
inline constexpr std::size_t row_buffer_start = 512;

// The statement of one call. The driver keeps the addresses of the bound bytes
// and of their length until SQLExecDirect returns, so the object never moves.
// Its handle frees itself (logging a failure) when the object goes.
struct QueryStatement {
  QueryStatement() = default;
  QueryStatement(const QueryStatement&) = delete;
  QueryStatement& operator=(const QueryStatement&) = delete;

  StmtHandle handle;
  std::string session_id;  // encoded, no terminating zero byte
  SQLLEN session_id_length = 0;
  // The connection's two encodings: of the statement text, the session id
  // and the column values, and of the diagnostic messages.
  platform::encoding::Encoding db_encoding = platform::encoding::Encoding::Windows1252;
  platform::encoding::Encoding os_encoding = platform::encoding::Encoding::Utf8;
};

// Text in the database encoding `encoding` (windows-1252: ASCII text as it
// is, other text with the characters it cannot hold as "&#<decimal>;"; UTF-8:
// as it is).
std::string encode_database_text(std::string_view text, platform::encoding::Encoding encoding);

// Column bytes as text: UTF-8 or UTF-16 after a byte-order mark (dropped),
// `encoding` otherwise; malformed sequences become U+FFFD.
std::string decode_database_text(std::string_view bytes, platform::encoding::Encoding encoding);

// Reads column `column` of the current row into `row_buffer`, growing it as
// the value needs (to the reported size, or doubling when the driver cannot
// tell the size). Absent for SQL NULL.
platform::Result<QueryValue, DbDiagnostic> read_column_value(QueryStatement& statement, std::uint16_t column,
                                                             std::vector<char>& row_buffer);

// Writes the no-data line to standard output in one piece. A missing or
// closed standard output or a reader that has gone away drops the line
// without a signal or an error.
void write_no_data_line();

// execute_query with the settings file looked for in the folder that
// `settings_folder` gives; execute_query itself passes exe_folder.
QueryOutcome execute_query(std::string_view statement_text, std::string_view session_id,
                           const FolderLookup& settings_folder);

}  // namespace quorlith_barcode_extension::sql
