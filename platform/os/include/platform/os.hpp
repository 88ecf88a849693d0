#pragma once
// The few facilities that differ between Windows and POSIX, each behind one
// function so that a Windows form can sit beside the POSIX one.

#include <string>

#include "platform/result.hpp"

namespace platform::os {

// The full path of the running executable as the operating system reports it
// (on Linux the target of /proc/self/exe), or a message saying why it cannot
// be had.
Result<std::string, std::string> executable_path();

// The path separator used to join a folder and a file name.
inline constexpr char path_separator = '/';

}  // namespace platform::os
