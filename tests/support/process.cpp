/*
 * Starts and watches the processes tests run. Child spawns with posix_spawn, redirects the
 * standard streams and optionally caps file size. wait_for_exit reaps the child and records its
 * exit status and peak memory once. A Child not yet reaped is killed and waited for when
 * destroyed. The other helpers read peak memory from /proc and do small environment and file reads
 * and writes.
 */
#include "support/process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>

namespace qbe_test {
namespace {

// The pointers point into `texts`, which must outlive the spawn unchanged; the trailing null ends
// the array as exec expects.
std::vector<char*> c_strings(std::vector<std::string>& texts) {
  std::vector<char*> out;
  for (auto& t : texts) out.push_back(t.data());
  out.push_back(nullptr);
  return out;
}

}  // namespace

Child::Child(const ChildOptions& options) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Standard input always reads /dev/null, so a child that reads input sees end of file at once.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (options.without_output) {
    posix_spawn_file_actions_addclose(&actions, 1);
    posix_spawn_file_actions_addclose(&actions, 2);
  } else {
    posix_spawn_file_actions_addopen(&actions, 1, options.stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, options.stderr_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  }
  if (!options.working_directory.empty()) {
    posix_spawn_file_actions_addchdir_np(&actions, options.working_directory.c_str());
  }
  // Copied because c_strings needs mutable strings and `options` is const.
  std::vector<std::string> argv = options.arguments;
  std::vector<std::string> envp = options.environment;
  auto argv_c = c_strings(argv);
  auto envp_c = c_strings(envp);
  // posix_spawn has no limit of its own to set: the child inherits this
  // process's for the moment of the spawn.
  rlimit own{};
  // The cap applies only when asked for and the current limits could be read. The hard limit is
  // kept as it was.
  const bool limited = options.file_size_limit && ::getrlimit(RLIMIT_FSIZE, &own) == 0;
  if (limited) {
    const rlimit child{static_cast<rlim_t>(*options.file_size_limit), own.rlim_max};
    ::setrlimit(RLIMIT_FSIZE, &child);
  }
  const int rc = posix_spawn(&pid_, options.executable.c_str(), &actions, nullptr, argv_c.data(), envp_c.data());
  // Restored right after the spawn, so only the child keeps the cap and this process is not
  // limited.
  if (limited) ::setrlimit(RLIMIT_FSIZE, &own);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn reports failure by its return value; the file actions are destroyed before
  // throwing.
  if (rc != 0) throw std::runtime_error("cannot start " + options.executable);
}

Child::~Child() {
  // Not killed once wait_for_exit has recorded a status, since the child was already reaped.
  if (!status_ && pid_ > 0) {
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
}

std::optional<int> Child::wait_for_exit(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!status_) {
    int status = 0;
    struct rusage usage {};
    const pid_t r = ::wait4(pid_, &status, WNOHANG, &usage);
    if (r == pid_) {
      // A death by signal maps as in a shell: SIGKILL (9) gives 137.
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      max_rss_kib_ = usage.ru_maxrss;
      break;
    }
    // A zero timeout still polls once, which is how running() checks without sleeping.
    if (std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return status_;
}

bool Child::running() { return !wait_for_exit(std::chrono::milliseconds(0)); }

long peak_resident_kib(pid_t pid) {
  std::ifstream status("/proc/" + (pid == 0 ? std::string("self") : std::to_string(pid)) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    // VmHWM is the peak resident set in kB; stol skips the spaces after the label. pid 0 reads
    // this process. The result is -1 when the file or line is missing.
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

std::string env_or_empty(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
  if (!out) throw std::runtime_error("cannot write " + path);
}

bool file_exists(const std::string& path) { return std::filesystem::exists(path); }

}  // namespace qbe_test
