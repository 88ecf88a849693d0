#pragma once
// A small INI reader, as forgiving as the settings files it serves: each line
// is cut at its first ";" or "#" and trimmed of Unicode White_Space; blank
// lines are skipped. A "[" anywhere makes the line a header, named by what
// lies between its first "[" and last "]". Otherwise the first "=" splits
// name from value, and a line with no "=" is a name alone (no value). Names
// are lower-cased with the full Unicode mapping so that "[Database]" and
// "[database]" are one section; values are kept as written. A later key
// replaces an earlier one, a header seen again reopens its section, and a
// header with no key under it leaves no section behind. Nothing is quoted,
// escaped or continued, and a byte-order mark is ordinary text.

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform/result.hpp"

namespace platform::ini {

using Section = std::map<std::string, std::optional<std::string>>;
using Document = std::map<std::string, Section>;

// The section in which keys above the first header land.
inline constexpr std::string_view default_section = "default";

// Parses UTF-8 text (not checked here). Errors read "line N:P: <what>", N the
// zero-based line, P the byte position of the offending "[" or "=" in the
// trimmed line.
Result<Document, std::string> parse(std::string_view text);

// Reads the whole file, checks it is UTF-8 and parses it. Errors: "couldn't
// open <path>: <reason>", "couldn't read <path>: <reason>" (the reason "stream
// did not contain valid UTF-8" for other text), or those of parse.
Result<Document, std::string> read_file(const std::string& path);

// Full Unicode lower-casing (root locale, final sigma included) of UTF-8 text.
std::string to_lower(std::string_view text);

}  // namespace platform::ini
