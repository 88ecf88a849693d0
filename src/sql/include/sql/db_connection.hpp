#pragma once
// How each call gets a connection of its own and gives it back: reading the
// settings file, building the connection string, the environment and
// connection handles, reading what a driver says about a failed call, and
// the one way every ODBC answer is judged (go on, or fail with its record).

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

#include "platform/encoding.hpp"
#include "platform/odbc.hpp"
#include "platform/result.hpp"
#include "sql/execute_query.hpp"

namespace platform::os {
class SocketDeadline;
}

namespace quorlith_barcode_extension::sql {

// How long a wait on the server may take: generous for a slow server that
// works, bounded for one that has stopped answering.
inline constexpr std::chrono::seconds login_timeout{15};
inline constexpr std::chrono::seconds statement_timeout{30};

inline constexpr std::string_view settings_file_name = "quorlith_barcode_extension.ini";
inline constexpr std::size_t connection_string_limit = 32767;  // SQLDriverConnect's length is a SQLSMALLINT

// Log categories of the ODBC layer.
inline constexpr std::string_view environment_log = "odbc::environment";
inline constexpr std::string_view result_log = "odbc::result";
inline constexpr std::string_view release_log = "odbc::release";

// The six values of section [database], as read (trimmed, case kept).
struct ConnectionSettings {
  std::string driver;
  std::string server;
  std::string port;
  std::string database;
  std::string uid;
  std::string pwd;
};

// Reads the settings file at `path` afresh.
platform::Result<ConnectionSettings, SetupFailure> read_connection_settings(const std::string& path);

// "Driver=…;Server=…;Port=…;Database=…;Uid=…;Pwd=…;" with the values verbatim.
std::string connection_string(const ConnectionSettings& settings);
// Its length in bytes, without building it.
std::size_t connection_string_size(const ConnectionSettings& settings);

// The record that stands in when a handle holds none.
DbDiagnostic fallback_diagnostic();

// Diagnostic record 1 of the handle, or the fallback record; its message
// decoded with `messages` (the connection's os_encoding) after a byte-order
// mark check.
DbDiagnostic first_diagnostic(SQLSMALLINT handle_type, SQLHANDLE handle, platform::encoding::Encoding messages);

// Lets the step go on for SQL_SUCCESS, and for SQL_SUCCESS_WITH_INFO after
// logging the handle's records as warnings; ends it with the handle's first
// record (all records logged as errors) for SQL_ERROR and for any code the
// step has no use for. For SQLAllocHandle, pass the input handle.
platform::Result<platform::Ok, DbDiagnostic> check_sql_return(SQLRETURN code, SQLSMALLINT handle_type, SQLHANDLE handle,
                                                              platform::encoding::Encoding messages);

enum class ReleaseStep { Disconnect, Free };

// The one way a handle is released: SQLDisconnect on a connection, or
// SQLFreeHandle. A failure becomes an error line under release_log,
// "Error freeing handle: " and the handle's record (the fallback record when
// the handle may be gone). Any failure but a statement's SQL_ERROR, whose
// outcome is settled, also goes to the installed ReleaseFailureReporter with
// the call and its return code.
void release_handle(ReleaseStep step, SQLSMALLINT handle_type, SQLHANDLE handle, platform::encoding::Encoding messages);

// Frees a handle through release_handle; what the handles below do at the end
// of their scope. Diagnostic messages are UTF-8, the os_encoding of every
// connection.
void free_handle(SQLSMALLINT handle_type, SQLHANDLE handle) noexcept;

using EnvHandle = platform::odbc::Handle<SQL_HANDLE_ENV, &free_handle>;
using DbcHandle = platform::odbc::Handle<SQL_HANDLE_DBC, &free_handle>;
using StmtHandle = platform::odbc::Handle<SQL_HANDLE_STMT, &free_handle>;

// An environment (ODBC 3 declared) and a connection handle on it, connected
// once open_db_connection has returned it. Releases what it holds, in reverse
// order, when destroyed; close_db_connection is that release.
class DbConnection {
 public:
  DbConnection() = default;
  DbConnection(DbConnection&& other) noexcept;
  DbConnection& operator=(DbConnection&&) = delete;
  ~DbConnection();

  // Ends a wait on a server that does not answer where the driver keeps no
  // time-out of its own (BoundedWait).
  std::unique_ptr<platform::os::SocketDeadline> server_deadline;
  // Declared in the order of their making, so released in reverse: the
  // connection (disconnected first, by the destructor), then the environment.
  EnvHandle environment;
  DbcHandle connection;
  bool connected = false;
  platform::encoding::Encoding db_encoding = platform::encoding::Encoding::Windows1252;
  platform::encoding::Encoding os_encoding = platform::encoding::Encoding::Utf8;
};

using ConnectionOutcome = std::variant<DbConnection, DbDiagnostic, SetupFailure>;

// Where the settings file is looked for.
using FolderLookup = std::function<platform::Result<std::string, std::string>()>;

// Opens the connection named by the settings file beside the executable. On
// failure everything acquired has been released already.
ConnectionOutcome open_db_connection();
// The same with the settings file in the folder that `settings_folder` gives.
ConnectionOutcome open_db_connection(const FolderLookup& settings_folder);

// One wait on the server, bounded twice: by the driver's own time-out where
// it keeps the one asked for, and, a second later, for drivers that ignore
// it, by shutting down the connection's socket, which ends the wait with the
// driver's diagnostic for a lost connection.
class BoundedWait {
 public:
  BoundedWait(DbConnection& db, std::chrono::seconds bound);
  BoundedWait(const BoundedWait&) = delete;
  BoundedWait& operator=(const BoundedWait&) = delete;
  ~BoundedWait();

 private:
  DbConnection& db_;
  std::chrono::seconds bound_;
  int cut_before_;
};

// The answer to a request for a time-out attribute: a driver that changes
// the value or refuses it is left to BoundedWait, which the program expects
// of some drivers, so its records are logged at info level only.
void accept_attribute_answer(SQLRETURN code, SQLSMALLINT handle_type, SQLHANDLE handle,
                             platform::encoding::Encoding messages);

// Disconnects and frees the connection, then frees the environment.
void close_db_connection(DbConnection&& connection);

}  // namespace quorlith_barcode_extension::sql
