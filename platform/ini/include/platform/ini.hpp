#pragma once
// A small INI reader. Lines are cut at the first ";" or "#", trimmed of
// Unicode White_Space and skipped when empty. A line holding "[" anywhere is a
// section header naming the text between its first "[" and its last "]"; a
// line holding "=" is a key line split at its first "="; any other line is a
// key without a value. Section and key names are lower-cased with the full
// Unicode mapping; values keep their case. Later keys win, a repeated header
// continues its section, and a section exists only once a key is read in it.
// There is no quoting, escaping, continuation or byte-order-mark handling.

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
