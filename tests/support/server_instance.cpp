/*
 * Starts and stops a test service by running its shell script from QBE_SERVICES_DIR, keeps the
 * key=value lines the script prints, and can pause a running server and its direct children with
 * SIGSTOP. start runs the script's start command into the instance's temporary folder, and the
 * destructor resumes any paused processes and runs the stop command. freeze and resume find the
 * processes through the service's PID file and /proc. driver_list_folder writes a driver list once
 * per process and points ODBCSYSINI at it.
 */
#include "support/server_instance.hpp"

#include <dirent.h>
#include <signal.h>
#include <sys/types.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>
#include <utility>
#include <vector>

namespace qbe_test {
namespace {

std::string script(const std::string& service) { return std::string(QBE_SERVICES_DIR) + "/" + service; }

// The field after the command name in /proc/<pid>/stat: the process state,
// then the parent's PID.
bool read_stat(const std::string& path, char& state, pid_t& parent) {
  std::ifstream in(path);
  std::string line;
  if (!std::getline(in, line)) return false;
  // The command name is in parentheses and may itself hold spaces or ')', so parsing starts after
  // the last ')'. Example: "42 (a b) S 1 ..." gives state 'S' and parent 1.
  const auto close = line.rfind(')');
  if (close == std::string::npos) return false;
  std::istringstream rest(line.substr(close + 1));
  return static_cast<bool>(rest >> state >> parent);
}

std::vector<pid_t> children_of(pid_t parent) {
  std::vector<pid_t> out;
  DIR* proc = ::opendir("/proc");
  if (proc == nullptr) return out;
  while (const dirent* entry = ::readdir(proc)) {
    char* end = nullptr;
    const long pid = std::strtol(entry->d_name, &end, 10);
    // Only all-digit entries are processes; names such as "self" fail the end check. A process
    // that vanished before its stat file was read is skipped.
    if (*end != '\0' || pid <= 0) continue;
    char state = 0;
    pid_t ppid = 0;
    if (read_stat("/proc/" + std::string(entry->d_name) + "/stat", state, ppid) && ppid == parent) {
      out.push_back(static_cast<pid_t>(pid));
    }
  }
  ::closedir(proc);
  return out;
}

bool all_threads_stopped(pid_t pid) {
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  DIR* dir = ::opendir(tasks.c_str());
  // A process that is gone counts as stopped, so freeze does not wait on it forever.
  if (dir == nullptr) return true;  // gone
  bool stopped = true;
  while (const dirent* entry = ::readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    char state = 0;
    pid_t ppid = 0;
    // kill returns before the stop has reached every thread, so each thread is checked for 'T'
    // (stopped) or 't' (tracing stop). A thread whose stat file cannot be read does not hold up
    // the wait.
    if (read_stat(tasks + "/" + entry->d_name + "/stat", state, ppid) && state != 'T' && state != 't') stopped = false;
  }
  ::closedir(dir);
  return stopped;
}

}  // namespace

const std::string& driver_list_folder() {
  static TempFolder folder;
  // Function-local statics: the list is written and the variable set only on the first call, and
  // later calls return the same path.
  static const bool written = [] {
    std::string entries = read_file("/etc/odbcinst.ini");
    // The replacement has the same length, and the search restarts from the beginning each time;
    // it ends because replaced text no longer matches.
    for (std::size_t at; (at = entries.find("CommLog=1")) != std::string::npos;) entries.replace(at, 9, "CommLog=0");
    std::string driver = env_or_empty("QBE_ODBC_PG_DRIVER");
    if (driver.empty()) driver = "/usr/lib/x86_64-linux-gnu/odbc/psqlodbca.so";
    write_file(folder / "odbcinst.ini",
               entries + "\n[" + kPostgresDriverName + "]\nDriver=" + driver + "\nDebug=0\nCommLog=0\n");
    ::setenv("ODBCSYSINI", folder.path().c_str(), 1);
    return true;
  }();
  (void)written;
  return folder.path();
}

ServerInstance::ServerInstance(std::string service, std::string pid_file, std::string log_file)
    : service_(std::move(service)), pid_file_(folder_ / pid_file), log_file_(folder_ / log_file) {}

std::unique_ptr<ServerInstance> ServerInstance::start(const std::string& service, std::string& why) {
  // Where each service keeps its process ID and its log.
  const auto [pid_file, log_file] = service == "mariadb" ? std::pair("mariadbd.pid", "mariadbd.log")
                                    : service == "xvfb"  ? std::pair("xvfb.pid", "xvfb.log")
                                                         : std::pair("postgres.pid", "postgres.log");
  std::unique_ptr<ServerInstance> server(new ServerInstance(service, pid_file, log_file));
  const std::string output = server->folder_ / "service.env";
  // Paths are wrapped in single quotes. The script's output goes to service.env and its error
  // output to service.err.
  const std::string command = "'" + script(service) + "' start '" + server->folder_.path() + "' >'" + output + "' 2>'" +
                              (server->folder_ / "service.err") + "'";
  if (std::system(command.c_str()) != 0) {
    why = service + " did not start: " + read_file(server->folder_ / "service.err");
    // Returning drops `server`, so its destructor runs the stop command for a half-started
    // service.
    return nullptr;
  }
  std::istringstream lines(read_file(output));
  for (std::string line; std::getline(lines, line);) {
    // Splits at the first '=', so a value may itself contain '='. Lines without '=' are ignored,
    // and a repeated key keeps its last value.
    if (const auto eq = line.find('='); eq != std::string::npos)
      server->values_[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return server;
}

ServerInstance::~ServerInstance() {
  // A stopped server could not act on the stop command, so it is resumed first. The stop command's
  // output and exit status are ignored.
  resume();
  const std::string command = "'" + script(service_) + "' stop '" + folder_.path() + "' >/dev/null 2>&1";
  (void)std::system(command.c_str());
}

std::string ServerInstance::value(const std::string& key) const {
  const auto found = values_.find(key);
  return found == values_.end() ? "" : found->second;
}

std::string ServerInstance::log() const { return read_file(log_file_); }

void ServerInstance::freeze() {
  // An unreadable or non-numeric PID file gives 0, and then nothing is stopped.
  const pid_t server = static_cast<pid_t>(std::atol(read_file(pid_file_).c_str()));
  if (server <= 0) return;
  // The server first, so that it starts no process while its children stop.
  ::kill(server, SIGSTOP);
  std::vector<pid_t> all = {server};
  // Children are looked up only after the server has stopped, and only direct children are
  // included.
  for (pid_t child : children_of(server)) {
    ::kill(child, SIGSTOP);
    all.push_back(child);
  }
  // Set before the wait, so resume and the destructor continue these processes even if the wait is
  // interrupted.
  frozen_ = true;
  for (pid_t pid : all) {
    while (!all_threads_stopped(pid)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

void ServerInstance::resume() {
  if (!frozen_) return;
  // Children are found again from /proc and continued before the server, the reverse of freeze's
  // order.
  const pid_t server = static_cast<pid_t>(std::atol(read_file(pid_file_).c_str()));
  if (server <= 0) return;
  for (pid_t child : children_of(server)) ::kill(child, SIGCONT);
  ::kill(server, SIGCONT);
  frozen_ = false;
}

}  // namespace qbe_test
