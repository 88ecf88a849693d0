#pragma once
// PNG encoding of 8-bit RGBA pixels, and decoding of any PNG into them. The
// written stream holds IHDR (colour type 6, bit depth 8, not interlaced), IDAT
// and IEND and no other chunk; every row is filtered with Sub and deflated at
// a fast level.

#include <cstdint>
#include <span>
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

struct DecodedImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;  // width * height * 4 bytes, rows top to bottom
};

struct ReadFailure {
  std::string message;  // e.g. "no PNG signature", or libpng's own text
};

// Decodes one PNG stream. Palette, grey, 16-bit and alpha-less images are
// expanded to 8-bit RGBA; the stored sample values are kept as they are
// (gamma and colour-profile chunks are ignored).
Result<DecodedImage, ReadFailure> read(std::span<const std::uint8_t> bytes);

}  // namespace platform::png
