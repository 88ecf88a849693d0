#pragma once
// Images decoded from bytes into RGBA with 8 bits per channel. The format is
// chosen by name, never guessed from the bytes.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.hpp"

namespace platform::ui {

class ImageFormat {
 public:
  enum class Kind : std::uint8_t { Png, Unknown };

  // "png" in any case; any other extension gives an Unknown format that
  // from_buffer refuses by name.
  static ImageFormat from_extension(std::string_view extension);

  Kind kind() const { return kind_; }
  const std::string& extension() const { return extension_; }

 private:
  ImageFormat(Kind kind, std::string extension) : kind_(kind), extension_(std::move(extension)) {}
  Kind kind_;
  std::string extension_;
};

// How an image fills the box it is drawn into.
enum class ImageScaling : std::uint8_t {
  // The whole texture stretched to the box on both axes.
  Stretch,
  // For hard-edged images whose columns must stay equally wide, such as bars
  // a reader measures: every texture column is drawn the same whole number of
  // physical pixels wide, the largest that fits, and the result is centred
  // horizontally in the box; vertically it fills the box. A texture with more
  // columns than the box has physical pixels is stretched as above.
  WholePixelColumns,
};

struct Image {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;  // width * height * 4 bytes, rows top to bottom
  // Whether the values are sRGB-encoded colour. Decoding never converts:
  // with false the bytes are taken as linear data, exactly as stored.
  bool srgb = false;

  // Decodes `bytes` in `format`. Palette, grey, 16-bit and alpha-less images
  // are expanded to 8-bit RGBA; gamma and colour-profile chunks are ignored.
  static platform::Result<Image, std::string> from_buffer(std::span<const std::uint8_t> bytes,
                                                          const ImageFormat& format, bool srgb = false);
};

}  // namespace platform::ui
