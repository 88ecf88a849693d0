#include "support/databases.hpp"

#include <unistd.h>

#include "support/process.hpp"
#include "support/program.hpp"
#include "support/server_instance.hpp"
#include "support/settings.hpp"

namespace qbe_test {

OdbcClient& TestDatabase::client() {
  if (!client_) client_ = std::make_unique<OdbcClient>(connection_string());
  return *client_;
}

std::string SqliteDatabase::settings() const { return settings_file(sqlite_settings(path_)); }
std::string SqliteDatabase::connection_string() const { return qbe_test::connection_string(sqlite_settings(path_)); }
std::vector<std::string> SqliteDatabase::block_deletes(const std::string& table) const {
  return {"CREATE TRIGGER block_" + table + " BEFORE DELETE ON " + table + " BEGIN SELECT RAISE(ABORT, '" + table +
          " is locked'); END"};
}

std::optional<ServerSettings> server_settings(const std::function<std::string(const std::string&)>& value,
                                              const std::string& prefix, const std::string& driver_key,
                                              const std::string& admin_database) {
  ServerSettings s{value(driver_key),      value(prefix + "HOST"),     value(prefix + "PORT"),
                   value(prefix + "USER"), value(prefix + "PASSWORD"), admin_database};
  if (s.driver.empty() || s.host.empty() || s.port.empty()) return std::nullopt;
  return s;
}

DatabaseSettings database_on(const ServerSettings& s, const std::string& database) {
  return {s.driver, s.host, s.port, database, s.user, s.password};
}

std::string server_connection(const ServerSettings& s, const std::string& database) {
  return qbe_test::connection_string(database_on(s, database));
}

std::string ServerDatabase::settings() const { return settings_file(database_on(server_, name_)); }
std::string ServerDatabase::connection_string() const { return server_connection(server_, name_); }

std::vector<std::string> MariaDbDatabase::block_deletes(const std::string& table) const {
  return {"CREATE TRIGGER block_" + table + " BEFORE DELETE ON " + table +
          " FOR EACH ROW SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = '" + table + " is locked'"};
}

std::vector<std::string> PostgresDatabase::block_deletes(const std::string& table) const {
  return {"CREATE OR REPLACE FUNCTION block_" + table +
              "() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN RAISE EXCEPTION '" + table + " is locked'; END $$",
          "CREATE TRIGGER block_" + table + " BEFORE DELETE ON " + table + " FOR EACH ROW EXECUTE FUNCTION block_" +
              table + "()"};
}

namespace {

std::string from_env(const std::string& name) { return env_or_empty(name.c_str()); }

std::string unique_name(const std::string& suffix) {
  static int counter = 0;
  return "qbe_e2e_" + std::to_string(::getpid()) + "_" + std::to_string(++counter) + suffix;
}

}  // namespace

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
         if (!server || name.empty()) return nullptr;
         OdbcClient c(server_connection(*server, name));
         c.exec("DROP TABLE IF EXISTS Session");
         c.exec("DROP TABLE IF EXISTS SessionDaten");
         return std::make_unique<MariaDbDatabase>(*server, name);
       }},
      {"PostgreSQL", true,
       [](const TempFolder&, const std::string& suffix) -> std::unique_ptr<TestDatabase> {
         auto server = server_settings(from_env, "QBE_PG_", "QBE_ODBC_PG_DRIVER", "postgres");
         if (!server) return nullptr;
         // The driver by its entry in the tests' own driver list, which
         // keeps psqlodbc from writing log files (a driver given by path has
         // no entry to turn them off in).
         driver_list_folder();
         server->driver = kPostgresDriverName;
         const std::string name = unique_name(suffix);
         OdbcClient(server_connection(*server, server->admin_database)).exec("CREATE DATABASE " + name);
         return std::make_unique<PostgresDatabase>(*server, name);
       }},
  };
  return all;
}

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
