#pragma once
// A database server of its own for a test that stops it, started by the same
// script that scripts/test uses (scripts/services/<name>), so that freezing
// it or reading its log touches no other test.

#include <map>
#include <memory>
#include <string>

#include "support/process.hpp"

namespace qbe_test {

// The driver manager reads its driver list once per process, so a test that
// starts several servers uses one list for the whole run: the system's, with
// psqlodbc's log files off and the entry the PostgreSQL service names
// (QBE_ODBC_PG_DRIVER_NAME). Sets ODBCSYSINI to it on the first call, which
// must come before the process's first ODBC call; programs the test starts
// get the same ODBCSYSINI.
const std::string& driver_list_folder();
// The PostgreSQL driver's entry in that list.
inline constexpr const char* kPostgresDriverName = "qbe-postgresql-ansi";

class ServerInstance {
 public:
  // Starts scripts/services/`service` ("mariadb", "postgresql", or "xvfb" for
  // a display with its window manager) in a fresh folder. Nothing, with the
  // reason in `why`, when it does not come up.
  static std::unique_ptr<ServerInstance> start(const std::string& service, std::string& why);
  ServerInstance(const ServerInstance&) = delete;
  ServerInstance& operator=(const ServerInstance&) = delete;
  // Resumes a frozen server, then stops it.
  ~ServerInstance();

  // A KEY=VALUE line the service printed ("" when it printed none).
  std::string value(const std::string& key) const;
  // The server's own log so far.
  std::string log() const;
  // SIGSTOP to the server and every process it started; returns once all of
  // their threads are stopped. resume() sends SIGCONT.
  void freeze();
  void resume();

 private:
  ServerInstance(std::string service, std::string pid_file, std::string log_file);
  std::string service_;
  TempFolder folder_;
  std::string pid_file_, log_file_;
  std::map<std::string, std::string> values_;
  bool frozen_ = false;
};

}  // namespace qbe_test
