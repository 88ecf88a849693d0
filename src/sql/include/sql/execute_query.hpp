#pragma once
// The program's one way into the database: one statement with the session id
// bound as its one parameter, on a connection of its own that is opened from
// the settings file beside the executable and closed before returning.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quorlith_barcode_extension::sql {

// One diagnostic record of an ODBC handle.
struct DbDiagnostic {
  std::string sqlstate;  // five characters
  std::int32_t native_error;
  std::string message;
};

// "State: <sqlstate>, Native error: <native_error>, Message: <message>", no line end.
std::string display_text(const DbDiagnostic& diagnostic);

// Absent for SQL NULL.
using QueryValue = std::optional<std::string>;
using QueryRow = std::vector<QueryValue>;
using QueryRows = std::vector<QueryRow>;

// A problem with the settings file, the executable's folder, the ODBC
// environment or a length limit: no database diagnostic exists for it. The
// message names what failed and the value involved.
struct SetupFailure {
  std::string message;
};

using QueryOutcome = std::variant<QueryRows, DbDiagnostic, SetupFailure>;

// Runs `statement_text` (holding one "?" marker) with `session_id` bound to
// the marker. All rows as text in result order; empty rows, after the line
// "Query executed, no data returned" on standard output, for a statement
// without a result set; or the first diagnostic record of the failing call.
QueryOutcome execute_query(std::string_view statement_text, std::string_view session_id);

// Tells a failed handle release, a message without a line end, which is all
// the trace it leaves: the call's result is formed before the release. The
// program installs its own failure line, since this layer knows nothing of
// how the program's lines look; until then the message is written to
// standard error as a line of its own.
using ReleaseFailureReporter = void (*)(std::string_view message) noexcept;
// Installs `reporter` (null: the plain line again). Call before the first
// execute_query, on the thread that runs them.
void set_release_failure_reporter(ReleaseFailureReporter reporter);

}  // namespace quorlith_barcode_extension::sql
