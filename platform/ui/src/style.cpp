/*
 * Parses colour text of six or eight hexadecimal digits, with an optional leading '#', into float
 * channels from 0 to 1, and turns a float channel back into a byte for drawing.
 */
#include "platform/ui/style.hpp"

#include <cmath>

namespace platform::ui {
namespace {

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

platform::Result<Color, std::string> Color::hex(std::string_view text) {
  std::string_view digits = text;
  if (!digits.empty() && digits.front() == '#') digits.remove_prefix(1);
  if (digits.size() != 6 && digits.size() != 8)
    return platform::Err{"colour text \"" + std::string(text) + "\" is not rrggbb or rrggbbaa"};
  float channel[4] = {0, 0, 0, 1};
  // Only the pairs present are read, so rrggbb leaves alpha at 1; for "#2f95dc" red is 0x2f = 47,
  // and 47 / 255 gives about 0.184.
  for (std::size_t i = 0; i < digits.size() / 2; ++i) {
    const int high = hex_digit(digits[2 * i]);
    const int low = hex_digit(digits[2 * i + 1]);
    if (high < 0 || low < 0)
      return platform::Err{"colour text \"" + std::string(text) + "\" has a character that is not a hexadecimal digit"};
    channel[i] = static_cast<float>(high * 16 + low) / 255.0F;
  }
  return Color{channel[0], channel[1], channel[2], channel[3]};
}

std::uint8_t to_byte(float component) {
  if (!(component > 0)) return 0;  // also NaN
  if (component >= 1) return 255;
  // Values strictly between 0 and 1 round to the nearest byte: 0.5 gives 127.5, which rounds to
  // 128.
  return static_cast<std::uint8_t>(std::lround(component * 255.0F));
}

}  // namespace platform::ui
