/*
 * Builds the databases the end-to-end tests run against and the tests' own connections to them.
 * Each TestDatabase renders one DatabaseSettings value twice: as the program's settings file and
 * as the test's ODBC connection string, so both sides reach the same database. backends() holds
 * one factory per kind. Server-backed factories read host, port and account from the environment.
 * They then either empty the one shared database or create a uniquely named one. Sessions 17 and
 * 18 are seeded through the test's own client, and fresh_session_keys reconnects before reading
 * them back.
 */
#include "support/databases.hpp"

#include <unistd.h>

#include "support/process.hpp"
#include "support/program.hpp"
#include "support/server_instance.hpp"
#include "support/settings.hpp"

namespace qbe_test {

// Connects lazily, so a database object can exist, and its settings be written, before anything
// connects. After close_client() the next call opens a new connection.
OdbcClient& TestDatabase::client() {
  if (!client_) client_ = std::make_unique<OdbcClient>(connection_string());
  return *client_;
}

namespace {

// The program's runs name the driver as a user's settings file does, by the
// entry Debian's libsqliteodbc registers, so that the look-up in the driver
// list is under test too.
DatabaseSettings sqlite_by_name(const std::string& path) {
  DatabaseSettings s = sqlite_settings(path);
  // Replaces only the driver field of sqlite_settings' result with the registered name; every
  // other field stays as sqlite_settings made it.
  s.driver = "SQLite3";
  return s;
}

}  // namespace

// The settings file and the connection string both come from the same sqlite_by_name value, so
// they name the same file and driver.
std::string SqliteDatabase::settings() const { return settings_file(sqlite_by_name(path_)); }
std::string SqliteDatabase::connection_string() const { return qbe_test::connection_string(sqlite_by_name(path_)); }
// A RAISE(ABORT) inside a BEFORE DELETE trigger fails the whole DELETE statement. The table name
// goes into both the trigger name and the message: for Session, trigger block_Session raises
// 'Session is locked'.
std::vector<std::string> SqliteDatabase::block_deletes(const std::string& table) const {
  return {"CREATE TRIGGER block_" + table + " BEFORE DELETE ON " + table + " BEGIN SELECT RAISE(ABORT, '" + table +
          " is locked'); END"};
}

// Only driver, host and port are required; user and password may come back empty and the settings
// are still returned.
std::optional<ServerSettings> server_settings(const std::function<std::string(const std::string&)>& value,
                                              const std::string& prefix, const std::string& driver_key,
                                              const std::string& admin_database) {
  // Keys are the prefix plus a fixed suffix, so prefix QBE_PG_ reads QBE_PG_HOST, QBE_PG_PORT and
  // so on, while the driver key is looked up whole.
  ServerSettings s{value(driver_key),      value(prefix + "HOST"),     value(prefix + "PORT"),
                   value(prefix + "USER"), value(prefix + "PASSWORD"), admin_database};
  if (s.driver.empty() || s.host.empty() || s.port.empty()) return std::nullopt;
  return s;
}

// Keeps the server's driver, host, port and account and swaps in `database`; admin_database does
// not carry over.
DatabaseSettings database_on(const ServerSettings& s, const std::string& database) {
  return {s.driver, s.host, s.port, database, s.user, s.password};
}

std::string server_connection(const ServerSettings& s, const std::string& database) {
  return qbe_test::connection_string(database_on(s, database));
}

std::string ServerDatabase::settings() const { return settings_file(database_on(server_, name_)); }
std::string ServerDatabase::connection_string() const { return server_connection(server_, name_); }

// SQLSTATE 45000 is the class for user-defined errors, so the first row a DELETE touches aborts
// the statement with this message.
std::vector<std::string> MariaDbDatabase::block_deletes(const std::string& table) const {
  return {"CREATE TRIGGER block_" + table + " BEFORE DELETE ON " + table +
          " FOR EACH ROW SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = '" + table + " is locked'"};
}

// PostgreSQL triggers call a function, so two statements run in order: the plpgsql function, then
// the row trigger executing it. CREATE OR REPLACE lets the function be created again without an
// error.
std::vector<std::string> PostgresDatabase::block_deletes(const std::string& table) const {
  return {"CREATE OR REPLACE FUNCTION block_" + table +
              "() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN RAISE EXCEPTION '" + table + " is locked'; END $$",
          "CREATE TRIGGER block_" + table + " BEFORE DELETE ON " + table + " FOR EACH ROW EXECUTE FUNCTION block_" +
              table + "()"};
}

// Reads settings from a started ServerInstance instead of the environment. Any service other than
// "mariadb" is treated as PostgreSQL, and the driver key read here is QBE_ODBC_PG_DRIVER_NAME.
std::unique_ptr<TestDatabase> instance_database(const std::string& service, const ServerInstance& s) {
  const auto value = [&](const std::string& key) { return s.value(key); };
  if (service == "mariadb") {
    const auto settings = server_settings(value, "QBE_MARIADB_", "QBE_ODBC_MARIADB_DRIVER", "");
    if (!settings) return nullptr;
    return std::make_unique<MariaDbDatabase>(*settings, s.value("QBE_MARIADB_DATABASE"));
  }
  const auto settings = server_settings(value, "QBE_PG_", "QBE_ODBC_PG_DRIVER_NAME", "");
  if (!settings) return nullptr;
  return std::make_unique<PostgresDatabase>(*settings, s.value("QBE_PG_DATABASE"));
}

// `server` is filled for the caller, who must keep it alive as long as the returned database. On
// failure the result is null and `why` holds either ServerInstance::start's reason or the
// missing-settings message.
std::unique_ptr<TestDatabase> sessions_on_instance(const std::string& service, std::unique_ptr<ServerInstance>& server,
                                                   std::string& why) {
  server = ServerInstance::start(service, why);
  if (!server) return nullptr;
  driver_list_folder();
  auto db = instance_database(service, *server);
  if (!db) {
    why = service + " named no driver, host or port";
    return nullptr;
  }
  // Seeding goes through the test's own client, so this is also where that connection is first
  // opened; a connect failure throws from here.
  create_sessions_17_and_18(db->client());
  return db;
}

// Drops the cached connection first, so the keys are read over a new connection rather than one
// opened before the program ran.
std::string fresh_session_keys(TestDatabase& db) {
  db.close_client();
  return session_keys(db.client());
}

namespace {

std::string from_env(const std::string& name) { return env_or_empty(name.c_str()); }

// The pid plus a per-process counter keeps names distinct across test processes side by side and
// across calls in one process: pid 4321, second call, suffix "_a" gives qbe_e2e_4321_2_a.
std::string unique_name(const std::string& suffix) {
  static int counter = 0;
  return "qbe_e2e_" + std::to_string(::getpid()) + "_" + std::to_string(++counter) + suffix;
}

}  // namespace

// Built once on first call; each entry's create runs per test and returns null when the server's
// settings are missing.
const std::vector<Backend>& backends() {
  static const std::vector<Backend> all = {
      {"SQLite", true,
       [](const TempFolder& folder, const std::string& suffix) -> std::unique_ptr<TestDatabase> {
         return std::make_unique<SqliteDatabase>(folder / ("sessions" + suffix + ".db"));
       }},
      {"MariaDB", false,
       [](const TempFolder&, const std::string&) -> std::unique_ptr<TestDatabase> {
         // The account owns one database only; the tests using it run one
         // at a time (they share the display lock).
         const std::string name = from_env("QBE_MARIADB_DATABASE");
         auto server = server_settings(from_env, "QBE_MARIADB_", "QBE_ODBC_MARIADB_DRIVER", name);
         // A described server without QBE_MARIADB_DATABASE still yields null.
         if (!server || name.empty()) return nullptr;
         OdbcClient c(server_connection(*server, name));
         // Emptying stands in for creating: both tables are dropped so create_sessions_17_and_18
         // can create them again, and IF EXISTS keeps a first run from failing.
         c.exec("DROP TABLE IF EXISTS Session");
         c.exec("DROP TABLE IF EXISTS SessionDaten");
         return std::make_unique<MariaDbDatabase>(*server, name);
       }},
      {"PostgreSQL", true,
       [](const TempFolder&, const std::string& suffix) -> std::unique_ptr<TestDatabase> {
         // The admin database "postgres" is where CREATE DATABASE is issued, since the new
         // database does not exist yet to connect to.
         auto server = server_settings(from_env, "QBE_PG_", "QBE_ODBC_PG_DRIVER", "postgres");
         if (!server) return nullptr;
         // The driver by its entry in the tests' own driver list, which
         // keeps psqlodbc from writing log files (a driver given by path has
         // no entry to turn them off in).
         driver_list_folder();
         // The environment's driver value only decides whether the backend is present; the
         // connection itself uses the entry name.
         server->driver = kPostgresDriverName;
         const std::string name = unique_name(suffix);
         // The admin client is a temporary, disconnected at the end of this statement before the
         // new database is used.
         OdbcClient(server_connection(*server, server->admin_database)).exec("CREATE DATABASE " + name);
         return std::make_unique<PostgresDatabase>(*server, name);
       }},
  };
  return all;
}

// Creates the tables itself, so it needs a database without them, either fresh or emptied as for
// MariaDB. Session 17 gets two identical SessionDaten rows, which is why kSessionsUntouched reads
// "SessionDaten: 17 17 18".
void create_sessions_17_and_18(OdbcClient& c) {
  c.exec("CREATE TABLE Session (SessionID INTEGER)");
  c.exec("CREATE TABLE SessionDaten (SessionID INTEGER, Kennung VARCHAR(100), IntNr VARCHAR(100))");
  for (const char* s : {"INSERT INTO Session (SessionID) VALUES (17)", "INSERT INTO Session (SessionID) VALUES (18)",
                        "INSERT INTO SessionDaten (SessionID, Kennung, IntNr) VALUES (17, 'Kuhn', '12345')",
                        "INSERT INTO SessionDaten (SessionID, Kennung, IntNr) VALUES (17, 'Kuhn', '12345')",
                        "INSERT INTO SessionDaten (SessionID, Kennung, IntNr) VALUES (18, 'Other', '54321')"}) {
    c.exec(s);
  }
}

}  // namespace qbe_test
