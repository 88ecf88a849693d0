#pragma once
// White space is exactly the 25 code points with the Unicode White_Space
// property; U+200B and U+FEFF are not among them. Bytes that are not
// well-formed UTF-8 are never white space.

#include <string_view>

namespace platform {

bool is_white_space(char32_t code_point);

// The text without white space at either end (a view into `text`).
std::string_view trim_white_space(std::string_view text);

// The text without white space at its end only.
std::string_view trim_white_space_end(std::string_view text);

}  // namespace platform
