#pragma once
// The databases the end-to-end tests run the program against: one fresh
// database per test, reached by the program through its settings file and by
// the test through its own connection; one kind of them per backend.

#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "support/odbc_client.hpp"
#include "support/settings.hpp"
#include "support/temp_folder.hpp"

namespace qbe_test {

class TestDatabase {
 public:
  virtual ~TestDatabase() = default;
  // The six settings for the program's settings file.
  virtual std::string settings() const = 0;
  virtual std::string connection_string() const = 0;
  // A statement that makes every DELETE on `table` fail.
  virtual std::vector<std::string> block_deletes(const std::string& table) const = 0;
  // The Kennung literal with a non-ASCII letter, as this database holds it.
  virtual std::string kennung_literal() const = 0;
  virtual std::string text_type() const = 0;
  // Whether a text column can be joined with a numeric one without a cast.
  virtual bool compares_text_with_numbers() const { return true; }

  // The test's own connection, opened on first use.
  OdbcClient& client();
  // The next client() connects afresh (a server frozen under the old one).
  void close_client() { client_.reset(); }

 private:
  std::unique_ptr<OdbcClient> client_;
};

class SqliteDatabase : public TestDatabase {
 public:
  explicit SqliteDatabase(std::string path) : path_(std::move(path)) {}
  std::string settings() const override;
  std::string connection_string() const override;
  std::vector<std::string> block_deletes(const std::string& table) const override;
  // windows-1252 bytes, as the program's databases hold their text.
  std::string kennung_literal() const override { return "CAST(X'4DFC6C6C6572' AS TEXT)"; }
  std::string text_type() const override { return "TEXT"; }

 private:
  std::string path_;
};

struct ServerSettings {
  std::string driver, host, port, user, password, admin_database;
};

// The server's settings from `value` (the environment scripts/test gives, or
// what a server of a test's own printed): <prefix>HOST, PORT, USER, PASSWORD
// and the driver from `driver_key`; nothing when driver, host or port is missing.
std::optional<ServerSettings> server_settings(const std::function<std::string(const std::string&)>& value,
                                              const std::string& prefix, const std::string& driver_key,
                                              const std::string& admin_database);
// The settings for `database` on that server, and the test's own connection
// string for them.
DatabaseSettings database_on(const ServerSettings& s, const std::string& database);
std::string server_connection(const ServerSettings& s, const std::string& database);

// A database on one of the test servers, reached through the server's settings.
class ServerDatabase : public TestDatabase {
 public:
  ServerDatabase(ServerSettings server, std::string name) : server_(std::move(server)), name_(std::move(name)) {}
  std::string settings() const override;
  std::string connection_string() const override;

 private:
  ServerSettings server_;
  std::string name_;
};

class MariaDbDatabase : public ServerDatabase {
 public:
  using ServerDatabase::ServerDatabase;
  std::vector<std::string> block_deletes(const std::string& table) const override;
  std::string kennung_literal() const override { return "'Kuhn'"; }
  std::string text_type() const override { return "VARCHAR(100)"; }
};

class PostgresDatabase : public ServerDatabase {
 public:
  using ServerDatabase::ServerDatabase;
  std::vector<std::string> block_deletes(const std::string& table) const override;
  std::string kennung_literal() const override { return "'Kuhn'"; }
  std::string text_type() const override { return "VARCHAR(100)"; }
  bool compares_text_with_numbers() const override { return false; }
};

// A kind of database, able to make fresh, empty databases of that kind.
struct Backend {
  const char* name;
  // False where the test account may not create databases: every "fresh"
  // database is then the one test database, emptied first.
  bool separate_databases;
  friend void PrintTo(const Backend& b, std::ostream* os) { *os << b.name; }
  // Nothing when the server is not there (the test then skips or fails).
  std::function<std::unique_ptr<TestDatabase>(const TempFolder&, const std::string& suffix)> create;
};

// SQLite, MariaDB and PostgreSQL, the servers those scripts/test started.
const std::vector<Backend>& backends();

// Two sessions: 17 with two SessionDaten rows, and 18, which must survive
// the deletion of 17.
void create_sessions_17_and_18(OdbcClient& client);
inline const std::string kSessionsUntouched = "Session: 17 18\nSessionDaten: 17 17 18\n";
inline const std::string kSession17Deleted = "Session: 18\nSessionDaten: 18\n";

}  // namespace qbe_test
