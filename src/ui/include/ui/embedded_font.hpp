#pragma once
// The Roboto Regular font, carried inside the executable so that the window
// looks the same whatever fonts the machine has.

#include <cstdint>
#include <span>

namespace quorlith_barcode_extension::ui {

// The 168,260 bytes of Roboto-Regular.ttf as built into the program.
std::span<const std::uint8_t> embedded_font();

}  // namespace quorlith_barcode_extension::ui
