#pragma once

#include <string>
#include <string_view>

#include "platform/result.hpp"

namespace quorlith_barcode_extension::sql {

// The running executable's path without its last component (the root keeps
// its separator), or a message saying why it cannot be had.
platform::Result<std::string, std::string> exe_folder();

// The folder part of an executable's path: without its last component, the
// root keeping its separator; a message for a path without a folder.
platform::Result<std::string, std::string> folder_of_path(const std::string& path);

// `folder` and `file_name` joined by the path separator.
std::string path_in_folder(const std::string& folder, std::string_view file_name);

}  // namespace quorlith_barcode_extension::sql
