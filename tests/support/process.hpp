#pragma once
// Starting the program as a child process with its output in files, and
// waiting for it with a deadline.

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "support/temp_folder.hpp"

namespace qbe_test {

struct ChildOptions {
  std::string executable;                // run by path, not looked up in PATH
  std::vector<std::string> arguments;    // argv, argument 0 included
  std::vector<std::string> environment;  // NAME=value, the whole environment
  std::string working_directory;
  std::string stdout_path;
  std::string stderr_path;
  // Starts the child with standard output and standard error closed.
  bool without_output = false;
  // The child's file-size limit in bytes (ulimit -f), or none set.
  std::optional<long long> file_size_limit = std::nullopt;
};

class Child {
 public:
  explicit Child(const ChildOptions& options);
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  // Kills a child that is still running, so a failed test leaves no window.
  ~Child();

  pid_t pid() const { return pid_; }
  // The exit status (128 + signal for a signal), or nothing when the child is
  // still running at the deadline.
  std::optional<int> wait_for_exit(std::chrono::milliseconds timeout);
  bool running();
  // The child's peak resident set in KiB, known once it has exited.
  std::optional<long> max_rss_kib() const { return max_rss_kib_; }

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
  std::optional<long> max_rss_kib_;
};

// The peak resident set of a running process (0: this one) in KiB, as
// /proc reports it; -1 when it cannot be read.
long peak_resident_kib(pid_t pid = 0);

// The environment variable's value or an empty text.
std::string env_or_empty(const char* name);

std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& content);
bool file_exists(const std::string& path);

}  // namespace qbe_test
