#pragma once
// The program's own messages and files for what it cannot do.

#include <string>
#include <string_view>

#include "platform/result.hpp"

namespace quorlith_barcode_extension {

// `text` in double quotes, with control characters, quotes, backslashes and
// bytes that are not UTF-8 written as escapes, so that any value fits on one
// line and its exact bytes can be read back.
std::string quoted(std::string_view text);

// Writes one line "quorlith_barcode_extension: <message>" to stderr; line
// breaks inside `message` are escaped so it stays one line.
void report_failure(std::string_view message) noexcept;

// Makes `text` the whole content of `folder`/`file_name` (nothing added),
// replacing an earlier file whole or, on failure, not at all; the reason on
// failure.
platform::Result<platform::Ok, std::string> write_error_file(std::string_view folder, std::string_view file_name,
                                                             std::string_view text);

}  // namespace quorlith_barcode_extension
