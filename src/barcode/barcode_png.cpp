/*
 * Builds a PNG barcode for an IntNr: a start marker is put before the text, the result is encoded
 * as Code 128, each module becomes a full-height pixel column, and the image is written as PNG.
 * Encoding and writing failures are both wrapped in BarcodeFailure, and message() chooses its
 * prefix by the kind of cause it holds.
 */
#include "barcode/barcode_png.hpp"

#include <cassert>

namespace quorlith_barcode_extension {
namespace {

constexpr std::string_view start_in_code_set_a = "\u00C0";
constexpr std::uint32_t barcode_height = 80;
constexpr platform::png::Rgba bar{0, 0, 0, 255};
constexpr platform::png::Rgba space{255, 255, 255, 255};

}  // namespace

platform::Result<std::vector<std::uint8_t>, BarcodeFailure> make_barcode_png(std::string_view int_nr) {
  std::string text(start_in_code_set_a);
  text += int_nr;
  auto encoded = platform::code128::encode(text);
  if (!encoded) {
    auto rejection = std::move(encoded).error();
    // The start marker itself is never refused, so every rejection lies in int_nr.
    assert(rejection.position >= 1);
    // Shifts the position so it counts from the start of int_nr, not from the prefixed text.
    rejection.position -= 1;
    return platform::Err{BarcodeFailure{std::move(rejection)}};
  }

  const auto& modules = encoded->modules;
  // One pixel per module, so 95 modules give a 95x80 image.
  const auto width = static_cast<std::uint32_t>(modules.size());
  auto pixels = platform::png::RgbaBuffer::create(width, barcode_height);
  for (std::uint32_t y = 0; y < barcode_height; ++y)
    for (std::uint32_t x = 0; x < width; ++x) pixels.set(x, y, modules[x] ? bar : space);

  auto png = platform::png::write(pixels);
  if (!png) return platform::Err{BarcodeFailure{std::move(png).error()}};
  return std::move(png).value();
}

std::string BarcodeFailure::message() const {
  if (const auto* rejection = std::get_if<platform::code128::Rejection>(&cause))
    return "IntNr cannot be encoded as Code 128: " + rejection->message();
  return "The barcode image cannot be written as PNG: " + std::get<platform::png::WriteFailure>(cause).message;
}

}  // namespace quorlith_barcode_extension
