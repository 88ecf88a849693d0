#include "sql/db_connection.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>

#include "platform/ini.hpp"
#include "platform/log.hpp"
#include "platform/os.hpp"
#include "sql/exe_folder.hpp"

namespace quorlith_barcode_extension::sql {
namespace {

constexpr SQLSMALLINT message_buffer_size = 1024;
constexpr std::array<std::string_view, 6> setting_keys = {"driver", "server", "port", "database", "uid", "pwd"};

// Record `number` of the handle; nothing when the handle has no such record.
// A driver manager answer other than success counts as "no record": there is
// nothing more that could be read from the handle.
std::optional<DbDiagnostic> diagnostic_record(SQLSMALLINT handle_type, SQLHANDLE handle, SQLSMALLINT number,
                                              platform::encoding::Encoding messages) {
  SQLCHAR state[6] = {};
  SQLINTEGER native = 0;
  SQLCHAR message[message_buffer_size] = {};
  SQLSMALLINT length = 0;
  const SQLRETURN code = platform::odbc::api().get_diag_rec(handle_type, handle, number, state, &native, message,
                                                            message_buffer_size, &length);
  if (code != SQL_SUCCESS && code != SQL_SUCCESS_WITH_INFO) return std::nullopt;

  const char* bytes = reinterpret_cast<const char*>(message);
  // A negative length says nothing about the text; what the driver wrote ends
  // at its terminating zero byte.
  std::size_t size = length < 0 ? ::strnlen(bytes, message_buffer_size - 1)
                                : std::min<std::size_t>(static_cast<std::size_t>(length), message_buffer_size - 1);
  // Some drivers pad their messages with zero bytes.
  const std::size_t cut = size;
  while (size > 0 && bytes[size - 1] == '\0') --size;
  // In a UTF-16 message a zero byte can be half of its last character ("i" is
  // 69 00 in UTF-16LE): only whole zero code units are padding.
  const std::string_view head(bytes, size);
  const bool utf16 = head.substr(0, 2) == "\xFF\xFE" || head.substr(0, 2) == "\xFE\xFF";
  if (utf16 && size % 2 == 1 && size < cut) ++size;

  DbDiagnostic record;
  record.sqlstate.assign(reinterpret_cast<const char*>(state), ::strnlen(reinterpret_cast<const char*>(state), 5));
  record.native_error = native;
  record.message = platform::encoding::decode_with_bom_sniffing(std::string_view(bytes, size), messages);
  return record;
}

// Logs records `from`, from + 1, … of the handle until it has no more.
void log_records(platform::log::Level level, SQLSMALLINT handle_type, SQLHANDLE handle, SQLSMALLINT from,
                 platform::encoding::Encoding messages) {
  for (SQLSMALLINT n = from; n > 0; ++n) {  // n > 0: stops at the SQLSMALLINT limit
    const auto record = diagnostic_record(handle_type, handle, n, messages);
    if (!record) return;
    platform::log::write(level, result_log, display_text(*record));
  }
}

SetupFailure setup_failure(std::string message) { return SetupFailure{std::move(message)}; }

void plain_failure_line(std::string_view message) noexcept {
  std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
}

// Database work runs on one thread, which installs the reporter before its
// first call: no lock.
ReleaseFailureReporter release_failure_reporter = &plain_failure_line;

}  // namespace

platform::Result<ConnectionSettings, SetupFailure> read_connection_settings(const std::string& path) {
  auto document = platform::ini::read_file(path);
  if (!document) return platform::Err{setup_failure(document.error())};
  auto section = document.value().find("database");
  if (section == document.value().end()) {
    return platform::Err{setup_failure("settings file " + path + " has no section [database]")};
  }
  std::array<std::string, setting_keys.size()> values;
  for (std::size_t i = 0; i < setting_keys.size(); ++i) {
    const auto key = section->second.find(std::string(setting_keys[i]));
    if (key == section->second.end()) {
      return platform::Err{
          setup_failure("settings file " + path + ": section [database] has no key " + std::string(setting_keys[i]))};
    }
    if (!key->second) {
      return platform::Err{setup_failure("settings file " + path + ": key " + std::string(setting_keys[i]) +
                                         " in section [database] has no value")};
    }
    values[i] = std::move(*key->second);  // the document is this call's own: moved, not copied
  }
  return ConnectionSettings{std::move(values[0]), std::move(values[1]), std::move(values[2]),
                            std::move(values[3]), std::move(values[4]), std::move(values[5])};
}

std::size_t connection_string_size(const ConnectionSettings& s) {
  return std::string_view("Driver=;Server=;Port=;Database=;Uid=;Pwd=;").size() + s.driver.size() + s.server.size() +
         s.port.size() + s.database.size() + s.uid.size() + s.pwd.size();
}

std::string connection_string(const ConnectionSettings& s) {
  return "Driver=" + s.driver + ";Server=" + s.server + ";Port=" + s.port + ";Database=" + s.database +
         ";Uid=" + s.uid + ";Pwd=" + s.pwd + ";";
}

DbDiagnostic fallback_diagnostic() { return DbDiagnostic{"HY000", -1, "No SQL-driver error information available."}; }

DbDiagnostic first_diagnostic(SQLSMALLINT handle_type, SQLHANDLE handle, platform::encoding::Encoding messages) {
  auto record = diagnostic_record(handle_type, handle, 1, messages);
  return record ? std::move(*record) : fallback_diagnostic();
}

platform::Result<platform::Ok, DbDiagnostic> check_sql_return(SQLRETURN code, SQLSMALLINT handle_type, SQLHANDLE handle,
                                                              platform::encoding::Encoding messages) {
  if (code == SQL_SUCCESS) return platform::Ok{};
  if (code == SQL_SUCCESS_WITH_INFO) {
    log_records(platform::log::Level::Warn, handle_type, handle, 1, messages);
    return platform::Ok{};
  }
  // SQL_ERROR, and the codes no step here expects (SQL_INVALID_HANDLE,
  // SQL_NEED_DATA, SQL_STILL_EXECUTING, SQL_NO_DATA where it means nothing):
  // the step fails with what the handle can tell.
  if (code != SQL_ERROR) {
    platform::log::error(result_log, "ODBC call returned the unexpected code " + std::to_string(code));
  }
  DbDiagnostic first = first_diagnostic(handle_type, handle, messages);
  platform::log::error(result_log, display_text(first));
  log_records(platform::log::Level::Error, handle_type, handle, 2, messages);
  return platform::Err{std::move(first)};
}

void release_handle(ReleaseStep step, SQLSMALLINT handle_type, SQLHANDLE handle,
                    platform::encoding::Encoding messages) {
  const auto& odbc = platform::odbc::api();
  const bool disconnect = step == ReleaseStep::Disconnect;
  const SQLRETURN code = disconnect ? odbc.disconnect(handle) : odbc.free_handle(handle_type, handle);
  if (code == SQL_SUCCESS) return;
  // A disconnect may come with a note; a statement's SQL_SUCCESS_WITH_INFO
  // has freed it, leaving nothing to ask or to do.
  if (code == SQL_SUCCESS_WITH_INFO && (disconnect || handle_type == SQL_HANDLE_STMT)) return;
  // Only after SQL_ERROR is the handle known to be still there to ask.
  const DbDiagnostic record =
      code == SQL_ERROR ? first_diagnostic(handle_type, handle, messages) : fallback_diagnostic();
  platform::log::error(release_log, "Error freeing handle: " + display_text(record));
  if (!disconnect && handle_type == SQL_HANDLE_STMT && code == SQL_ERROR) return;
  const char* call = disconnect                       ? "SQLDisconnect"
                     : handle_type == SQL_HANDLE_STMT ? "SQLFreeHandle(SQL_HANDLE_STMT)"
                     : handle_type == SQL_HANDLE_DBC  ? "SQLFreeHandle(SQL_HANDLE_DBC)"
                                                      : "SQLFreeHandle(SQL_HANDLE_ENV)";
  release_failure_reporter(std::string("ODBC release failed: ") + call + " returned " +
                           std::to_string(static_cast<int>(code)) + ": " + display_text(record));
}

void free_handle(SQLSMALLINT handle_type, SQLHANDLE handle) noexcept {
  // A handle that could not be freed is not tried again: a statement goes
  // with its connection, and for the others nothing better is left to do.
  release_handle(ReleaseStep::Free, handle_type, handle, platform::encoding::Encoding::Utf8);
}

void set_release_failure_reporter(ReleaseFailureReporter reporter) {
  release_failure_reporter = reporter ? reporter : &plain_failure_line;
}

BoundedWait::BoundedWait(DbConnection& db, std::chrono::seconds bound)
    : db_(db), bound_(bound), cut_before_(db.server_deadline ? db.server_deadline->sockets_cut() : 0) {
  if (db_.server_deadline) db_.server_deadline->arm(bound + std::chrono::seconds(1));
}

BoundedWait::~BoundedWait() {
  if (!db_.server_deadline) return;
  db_.server_deadline->disarm();
  if (db_.server_deadline->sockets_cut() > cut_before_) {
    platform::log::error(result_log, "the database server gave no answer within " + std::to_string(bound_.count()) +
                                         " s: the connection to it was shut down");
  }
}

void accept_attribute_answer(SQLRETURN code, SQLSMALLINT handle_type, SQLHANDLE handle,
                             platform::encoding::Encoding messages) {
  if (code == SQL_SUCCESS) return;
  if (code != SQL_SUCCESS_WITH_INFO) {
    platform::log::info(result_log, "the driver refused a time-out (return code " + std::to_string(code) +
                                        "); the connection's own bound applies");
  }
  log_records(platform::log::Level::Info, handle_type, handle, 1, messages);
}

DbConnection::DbConnection(DbConnection&& other) noexcept
    : server_deadline(std::move(other.server_deadline)),
      environment(std::move(other.environment)),
      connection(std::move(other.connection)),
      connected(std::exchange(other.connected, false)),
      db_encoding(other.db_encoding),
      os_encoding(other.os_encoding) {}

DbConnection::~DbConnection() {
  // The handles free themselves after this, the connection before the
  // environment; only the disconnect is this object's own step.
  if (connection && connected) {
    const BoundedWait wait(*this, statement_timeout);
    release_handle(ReleaseStep::Disconnect, SQL_HANDLE_DBC, connection.get(), os_encoding);
  }
}

ConnectionOutcome open_db_connection() { return open_db_connection(&exe_folder); }

ConnectionOutcome open_db_connection(const FolderLookup& settings_folder) {
  const auto& odbc = platform::odbc::api();
  DbConnection db;
  const auto os_encoding = platform::encoding::for_label("utf-8");
  const auto db_encoding = platform::encoding::for_label("iso-8859-1");
  db.os_encoding = *os_encoding;
  db.db_encoding = *db_encoding;

  // Before anything of the call opens a socket: the sockets open now are
  // not the connection's.
  db.server_deadline = std::make_unique<platform::os::SocketDeadline>();

  const SQLRETURN env_code = db.environment.allocate(SQL_NULL_HANDLE);
  if (env_code == SQL_SUCCESS_WITH_INFO) {
    if (platform::log::enabled(platform::log::Level::Warn, environment_log)) {
      platform::log::warn(environment_log,
                          display_text(first_diagnostic(SQL_HANDLE_ENV, db.environment.get(), db.os_encoding)));
    }
  } else if (env_code != SQL_SUCCESS) {
    return setup_failure("couldn't allocate the ODBC environment: SQLAllocHandle returned " + std::to_string(env_code));
  }
  // The driver manager answers ODBC 2 behaviour otherwise; the outcome is of
  // no use, since nothing could be done about a refusal.
  odbc.set_env_attr(db.environment.get(), SQL_ATTR_ODBC_VERSION,
                    reinterpret_cast<SQLPOINTER>(static_cast<std::intptr_t>(SQL_OV_ODBC3)), 0);

  const auto folder = settings_folder();
  if (!folder) return setup_failure("couldn't find the executable's folder: " + folder.error());

  std::string text;
  std::size_t text_size = 0;
  {
    auto settings = read_connection_settings(platform::os::path_in_folder(folder.value(), settings_file_name));
    if (!settings) return std::move(settings).error();
    // Measured first: a settings file with a huge value is refused without
    // a second copy of it.
    text_size = connection_string_size(settings.value());
    if (text_size <= connection_string_limit) text = connection_string(settings.value());
  }

  const SQLRETURN dbc_code = db.connection.allocate(db.environment.get());
  if (auto ok = check_sql_return(dbc_code, SQL_HANDLE_ENV, db.environment.get(), db.os_encoding); !ok) {
    return std::move(ok).error();
  }

  if (text_size > connection_string_limit) {
    return setup_failure("the connection string is " + std::to_string(text_size) +
                         " bytes long, more than the limit of " + std::to_string(connection_string_limit) + " bytes");
  }
  // Both before connecting: some drivers take the connection time-out only
  // then.
  accept_attribute_answer(odbc.set_connect_attr(db.connection.get(), SQL_ATTR_LOGIN_TIMEOUT,
                                                reinterpret_cast<SQLPOINTER>(login_timeout.count()), 0),
                          SQL_HANDLE_DBC, db.connection.get(), db.os_encoding);
  accept_attribute_answer(odbc.set_connect_attr(db.connection.get(), SQL_ATTR_CONNECTION_TIMEOUT,
                                                reinterpret_cast<SQLPOINTER>(statement_timeout.count()), 0),
                          SQL_HANDLE_DBC, db.connection.get(), db.os_encoding);
  SQLSMALLINT written = 0;
  SQLRETURN connect_code = SQL_ERROR;
  {
    const BoundedWait wait(db, login_timeout);
    connect_code =
        odbc.driver_connect(db.connection.get(), nullptr, reinterpret_cast<SQLCHAR*>(text.data()),
                            static_cast<SQLSMALLINT>(text.size()), nullptr, 0, &written, SQL_DRIVER_NOPROMPT);
  }
  if (auto ok = check_sql_return(connect_code, SQL_HANDLE_DBC, db.connection.get(), db.os_encoding); !ok) {
    return std::move(ok).error();
  }
  db.connected = true;
  return db;
}

void close_db_connection(DbConnection&& connection) { DbConnection released(std::move(connection)); }

}  // namespace quorlith_barcode_extension::sql
