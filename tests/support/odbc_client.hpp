#pragma once
// A plain ODBC client for the tests' own look at the database: set-up and
// checks go through the same drivers as the program, but not its code.

#include <optional>
#include <string>
#include <vector>

namespace qbe_test {

using Rows = std::vector<std::vector<std::optional<std::string>>>;

class OdbcClient {
 public:
  // Connects with a full connection string; throws with the diagnostic.
  explicit OdbcClient(const std::string& connection_string);
  OdbcClient(const OdbcClient&) = delete;
  OdbcClient& operator=(const OdbcClient&) = delete;
  ~OdbcClient();

  // Runs a statement; throws with the diagnostic on failure.
  void exec(const std::string& statement);
  // Runs a query; values as the driver's character data, NULL as nothing.
  Rows query(const std::string& statement);

 private:
  void* env_ = nullptr;
  void* dbc_ = nullptr;
};

// Runs the statements on a connection of its own, in order, results
// discarded; the first failure (connecting included) comes back as its
// diagnostic text, nothing when all ran.
std::optional<std::string> run_statements(const std::string& connection_string,
                                          const std::vector<std::string>& statements);

// The keys of the tables Session and SessionDaten, each sorted, as
// "Session: 17 18\nSessionDaten: 17 17 18\n": what "unchanged" and
// "deleted" compare. A table that cannot be read shows as "Session: (none)".
std::string session_keys(OdbcClient& client);

}  // namespace qbe_test
