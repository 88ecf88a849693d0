#pragma once
// PNG encoding of 8-bit RGBA pixels. The stream holds IHDR (colour type 6,
// bit depth 8, not interlaced), IDAT and IEND and no other chunk; every row is
// filtered with Sub and deflated at a fast level.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/result.hpp"

namespace platform::png {

struct Rgba {
  std::uint8_t r, g, b, a;
  friend bool operator==(const Rgba&, const Rgba&) = default;
};

// Pixels in rows from top to bottom, four bytes each in the order red, green,
// blue, alpha.
class RgbaBuffer {
 public:
  // A width × height buffer of transparent black pixels.
  static RgbaBuffer create(std::uint32_t width, std::uint32_t height);

  // x below width() and y below height().
  void set(std::uint32_t x, std::uint32_t y, Rgba colour);
  Rgba get(std::uint32_t x, std::uint32_t y) const;

  std::uint32_t width() const { return width_; }
  std::uint32_t height() const { return height_; }
  // Row y, 4 × width() bytes.
  const std::uint8_t* row(std::uint32_t y) const;

 private:
  RgbaBuffer(std::uint32_t width, std::uint32_t height);
  std::uint32_t width_;
  std::uint32_t height_;
  std::vector<std::uint8_t> bytes_;
};

struct WriteFailure {
  std::string message;  // libpng's own text, e.g. "Image width is zero in IHDR"
};

// One complete PNG stream, from the signature to the end of IEND.
Result<std::vector<std::uint8_t>, WriteFailure> write(const RgbaBuffer& pixels);

}  // namespace platform::png
