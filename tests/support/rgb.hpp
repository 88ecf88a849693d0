#pragma once
// One pixel's colour as the tests compare it, read from an SDL surface, an
// SDL renderer's ARGB8888 read-back or an X screenshot.

#include <cstdint>
#include <cstdlib>
#include <ostream>

namespace qbe_test {

struct Rgb {
  std::uint8_t r, g, b;

  friend bool operator==(const Rgb&, const Rgb&) = default;
  // Within `tolerance` on each channel: for screens that dither or blend.
  bool near(Rgb o, int tolerance = 12) const {
    return std::abs(r - o.r) <= tolerance && std::abs(g - o.g) <= tolerance && std::abs(b - o.b) <= tolerance;
  }
  friend void PrintTo(const Rgb& c, std::ostream* os) {
    *os << "(" << int{c.r} << ", " << int{c.g} << ", " << int{c.b} << ")";
  }
};

inline constexpr Rgb white{255, 255, 255};
inline constexpr Rgb black{0, 0, 0};

// A 32-bit ARGB8888 pixel, alpha dropped.
inline Rgb rgb_of_argb8888(std::uint32_t p) {
  return {static_cast<std::uint8_t>((p >> 16) & 0xFF), static_cast<std::uint8_t>((p >> 8) & 0xFF),
          static_cast<std::uint8_t>(p & 0xFF)};
}

}  // namespace qbe_test
