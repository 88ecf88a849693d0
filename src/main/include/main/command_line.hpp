#pragma once
// The program's reading of its command line: the Windows splitting rules and
// the session id taken from argument 1.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorlith_barcode_extension {

// Splits a command line as Windows does for a program's arguments: argument 0
// without backslash escapes, the rest with CommandLineToArgvW's quote and
// backslash rules. An empty line yields `program_path()` alone. The bytes are
// split as they are; checking that each argument is valid text is the
// caller's step.
std::vector<std::string> split_command_line(std::string_view line, const std::function<std::string()>& program_path);

// The session id in argument 1: the text between the first and the second "="
// of its first "&"-piece, verbatim. Nothing when that piece holds no "=".
std::optional<std::string> session_id_from(std::string_view argument);

}  // namespace quorlith_barcode_extension
