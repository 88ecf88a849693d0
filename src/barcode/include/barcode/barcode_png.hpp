#pragma once
// The session's IntNr as the PNG image of a Code 128 barcode.

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/code128.hpp"
#include "platform/png.hpp"
#include "platform/result.hpp"

namespace quorlith_barcode_extension {

// Why no image came about: the encoder refused a character of int_nr (its
// position counts the characters of int_nr, from 0), or libpng failed.
struct BarcodeFailure {
  std::variant<platform::code128::Rejection, platform::png::WriteFailure> cause;

  // One line naming the character as U+XXXX, its index in IntNr and the reason.
  std::string message() const;
};

// U+00C0 followed by int_nr, encoded from START A, one pixel per module and 80
// rows high, black bars on white, as one PNG stream. Never returns an empty or
// partial image.
platform::Result<std::vector<std::uint8_t>, BarcodeFailure> make_barcode_png(std::string_view int_nr);

}  // namespace quorlith_barcode_extension
