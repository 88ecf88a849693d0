#pragma once

#include <string>

#include "platform/result.hpp"

namespace quorlith_barcode_extension::sql {

// The running executable's path without its last component (the root keeps
// its separator), or a message saying why it cannot be had.
platform::Result<std::string, std::string> exe_folder();

}  // namespace quorlith_barcode_extension::sql
