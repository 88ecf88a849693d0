#pragma once

#include <string>

#include "platform/result.hpp"

namespace quorlith_barcode_extension::sql {

// The folder holding the running executable, where the program keeps its
// settings and error files ("/" for a file in the root), or a message saying
// why it cannot be had.
platform::Result<std::string, std::string> exe_folder();

}  // namespace quorlith_barcode_extension::sql
