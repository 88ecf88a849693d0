#pragma once
// The font the tests measure and draw with: the repository's Roboto Regular,
// read by path (the program embeds the same bytes).

#include <fstream>
#include <iterator>
#include <vector>

#include "platform/ui/font.hpp"

namespace platform::ui::testing {

inline std::vector<std::uint8_t> test_font_bytes() {
  std::ifstream in(QBE_TEST_FONT_PATH, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// One font for the whole test binary.
inline const Font& test_font() {
  static Font font = [] {
    auto decoded = Font::from_bytes(test_font_bytes());
    if (!decoded.has_value()) throw std::runtime_error(decoded.error());
    return std::move(decoded).value();
  }();
  return font;
}

}  // namespace platform::ui::testing
