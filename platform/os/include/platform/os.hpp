#pragma once
// The few facilities that differ between Windows and POSIX, each behind one
// function so that a Windows form can sit beside the POSIX one.

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.hpp"

namespace platform::os {

// Where the running executable lives, absolute and with links resolved by the
// kernel (on Linux /proc/self/exe), never derived from argv[0] or the working
// folder, which a launcher controls; or why it cannot be told.
Result<std::string, std::string> executable_path();

// The process's command line as one text, in the form Windows hands it out:
// on Windows GetCommandLineW converted to UTF-8 (an unpaired surrogate is kept
// as its three-byte form, which is not valid UTF-8, so a caller that checks
// its arguments sees the fault); on POSIX the arguments the process was given
// (from /proc/self/cmdline), joined by quote_command_line. Empty when the
// arguments cannot be read.
std::string command_line();

// Joins arguments into a command line that the Windows splitting rules
// (argument 0 without backslash escapes, quotes and backslashes as
// CommandLineToArgvW treats them from argument 1 on) split back into exactly
// these arguments. The one exception: argument 0 cannot carry a double quote
// under those rules, so any it holds are left out.
std::string quote_command_line(const std::vector<std::string>& arguments);

// Puts /dev/null on each of the descriptors 0, 1 and 2 that is closed, so
// that the next file or socket the process opens cannot take the place of
// standard input, output or error. Call before anything else opens one.
Result<Ok, std::string> ensure_standard_descriptors();

// From now on a write that the kernel refuses by a signal fails with an
// error instead: EPIPE rather than SIGPIPE for a pipe or socket whose other
// end has gone, EFBIG rather than SIGXFSZ for a file past the process's size
// limit (ulimit -f). In every thread and every library (the X connection,
// the drivers' sockets, standard output, the error files), so each takes its
// own error path. Call first in main, before any thread starts. The setting
// would pass to a program started by exec; none is.
void ignore_write_failure_signals();

enum class WriteOutcome { Written, BrokenPipe, Failed };

// Writes all of `bytes` to `fd`, retrying after interruptions and short
// writes. A reader that has gone away gives BrokenPipe, and leaves the
// process running once ignore_write_failure_signals has been called; other
// failures (errno tells which) give Failed.
WriteOutcome write_all(int fd, std::string_view bytes);

// A bound on a blocking wait inside a library that talks to a peer over a
// socket and has no time-out of its own: armed, and not disarmed in time, it
// shuts down every socket that the process opened after the object was made,
// so that the library's wait ends as for a lost connection. The watch runs
// on a thread of its own while the object lives.
class SocketDeadline {
 public:
  // Notes the sockets open now: those are never touched.
  SocketDeadline();
  SocketDeadline(const SocketDeadline&) = delete;
  SocketDeadline& operator=(const SocketDeadline&) = delete;
  ~SocketDeadline();

  // Sets the deadline `after` from now, in place of an earlier one.
  void arm(std::chrono::milliseconds after);
  void disarm();
  // How many sockets a passed deadline has shut down so far.
  int sockets_cut() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// The path separator used to join a folder and a file name.
inline constexpr char path_separator = '/';

// The folder part of an executable's path: what stands before its last
// separator, or "/" for a file in the root; a message for a path that names
// no folder or is not UTF-8 text.
Result<std::string, std::string> folder_of_path(const std::string& path);

// `folder` and `file_name` joined by the path separator.
std::string path_in_folder(const std::string& folder, std::string_view file_name);

}  // namespace platform::os
