#pragma once
// Small UTF-8 helpers for code that must not depend on ICU.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace platform::utf8 {

// One decoded code point and the number of bytes it took.
struct Decoded {
  char32_t code_point;
  std::size_t length;
};

// Decodes the well-formed UTF-8 sequence at the start of `text`; nothing for an
// empty text or a malformed, overlong, surrogate or truncated sequence.
std::optional<Decoded> decode_first(std::string_view text);

// True when the whole text is well-formed UTF-8.
bool is_valid(std::string_view text);

// Appends the UTF-8 form of `code_point` (which must be a scalar value).
void append(std::string& out, char32_t code_point);

}  // namespace platform::utf8
