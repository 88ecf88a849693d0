#include "ui/embedded_font.hpp"

// The font file is pulled in by the assembler (QBE_FONT_FILE is its absolute
// path as a string literal, set by the build), so no generated source holds
// 168 kB of numbers.

__asm__(
    ".section .rodata\n"
    ".balign 16\n"
    "qbe_embedded_font_begin:\n"
    ".incbin \"" QBE_FONT_FILE
    "\"\n"
    "qbe_embedded_font_end:\n"
    ".previous\n");

extern "C" {
extern const std::uint8_t qbe_embedded_font_begin[];
extern const std::uint8_t qbe_embedded_font_end[];
}

namespace quorlith_barcode_extension::ui {

std::span<const std::uint8_t> embedded_font() {
  return {qbe_embedded_font_begin, static_cast<std::size_t>(qbe_embedded_font_end - qbe_embedded_font_begin)};
}

}  // namespace quorlith_barcode_extension::ui
