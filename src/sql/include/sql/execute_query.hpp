#pragma once
// The program's only door to the database. Each call runs a statement whose
// one "?" marker takes the session id, on a connection opened for that call
// from the settings file beside the executable and closed before it returns:
// nothing is kept from one call to the next.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quorlith_barcode_extension::sql {

// What a driver said about a failed call: its SQLSTATE, native code and
// message.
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
// the marker. Gives every row as text, in the order the driver hands them
// out; no rows, after printing "Query executed, no data returned", for a
// statement such as a DELETE that has no result set (a SELECT matching
// nothing prints nothing); or what the driver said about the first call
// that failed.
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
