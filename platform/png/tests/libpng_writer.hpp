#pragma once
// Writes small PNG streams of any colour type and depth through libpng
// itself, for the decoder tests: the stream the reader is given is then not
// only what the library's own writer makes.

#include <png.h>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <vector>

namespace platform::png::testing {

struct PngSpec {
  std::uint32_t width, height;
  int color_type;  // PNG_COLOR_TYPE_*
  int bit_depth;
  std::vector<std::uint8_t> pixels;  // packed rows as stored
  std::vector<png_color> palette;
  std::optional<double> gamma;  // a gAMA chunk
};

inline std::vector<std::uint8_t> write_png(const PngSpec& spec) {
  std::vector<std::uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    throw std::runtime_error("test PNG not written");
  }
  png_set_write_fn(
      png, &out,
      [](png_structp p, png_bytep data, png_size_t n) {
        auto* v = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(p));
        v->insert(v->end(), data, data + n);
      },
      nullptr);
  png_set_IHDR(png, info, spec.width, spec.height, spec.bit_depth, spec.color_type, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (!spec.palette.empty()) png_set_PLTE(png, info, spec.palette.data(), static_cast<int>(spec.palette.size()));
  if (spec.gamma) png_set_gAMA(png, info, *spec.gamma);
  png_write_info(png, info);
  const std::size_t stride = spec.pixels.size() / spec.height;
  for (std::uint32_t y = 0; y < spec.height; ++y) {
    png_write_row(png, const_cast<png_bytep>(spec.pixels.data() + y * stride));
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

}  // namespace platform::png::testing
