/*
 * Turns encoded image bytes into an Image. from_extension maps a file extension to a format kind,
 * and from_buffer dispatches on that kind: PNG bytes go to the PNG reader, whose size and pixels
 * move into the result with the caller's srgb flag, and an unknown kind gives an error naming the
 * extension.
 */
#include "platform/ui/image.hpp"

#include <algorithm>

#include "platform/png.hpp"

namespace platform::ui {
namespace {

platform::Result<Image, std::string> decode_png(std::span<const std::uint8_t> bytes, bool srgb) {
  auto decoded = platform::png::read(bytes);
  if (!decoded) return platform::Err{"PNG does not decode: " + decoded.error().message};
  Image image;
  image.width = decoded.value().width;
  image.height = decoded.value().height;
  image.rgba = std::move(decoded.value().rgba);
  image.srgb = srgb;
  return image;
}

}  // namespace

ImageFormat ImageFormat::from_extension(std::string_view extension) {
  std::string lower(extension);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; });
  // Only ASCII letters are lowered, so "PNG" matches too; the extension is kept as given, for the
  // error message.
  return ImageFormat(lower == "png" ? Kind::Png : Kind::Unknown, std::string(extension));
}

platform::Result<Image, std::string> Image::from_buffer(std::span<const std::uint8_t> bytes, const ImageFormat& format,
                                                        bool srgb) {
  switch (format.kind()) {
    case ImageFormat::Kind::Png:
      return decode_png(bytes, srgb);
    case ImageFormat::Kind::Unknown:
      break;
  }
  return platform::Err{"image format \"" + format.extension() + "\" is not supported"};
}

}  // namespace platform::ui
