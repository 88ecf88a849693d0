/*
 * Decodes and encodes UTF-8 by hand. decode_first reads one sequence from its lead byte and
 * continuation bytes and rejects anything not well-formed. is_valid walks a text sequence by
 * sequence through decode_first, and append writes the shortest form of a code point.
 */
#include "platform/utf8.hpp"

namespace platform::utf8 {

std::optional<Decoded> decode_first(std::string_view text) {
  if (text.empty()) return std::nullopt;
  const auto b0 = static_cast<unsigned char>(text[0]);
  if (b0 < 0x80) return Decoded{b0, 1};
  std::size_t length = 0;
  char32_t cp = 0;
  char32_t min = 0;
  // The lead byte gives the sequence length and its payload bits. min is the smallest code point
  // that needs this length, so C0 80, which gives 0 in two bytes, is refused as overlong.
  if ((b0 & 0xE0) == 0xC0) {
    length = 2, cp = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    length = 3, cp = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    length = 4, cp = b0 & 0x07, min = 0x10000;
  } else {
    // Continuation bytes 80 to BF, and lead bytes F8 and above, start no sequence.
    return std::nullopt;
  }
  if (text.size() < length) return std::nullopt;
  for (std::size_t i = 1; i < length; ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    if ((b & 0xC0) != 0x80) return std::nullopt;
    cp = (cp << 6) | (b & 0x3F);
  }
  // F4 90 80 80 decodes to 0x110000 and is refused; ED A0 80 gives the surrogate 0xD800 and is
  // refused too.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
  return Decoded{cp, length};
}

bool is_valid(std::string_view text) {
  while (!text.empty()) {
    const auto d = decode_first(text);
    if (!d) return false;
    text.remove_prefix(d->length);
  }
  return true;
}

// Each branch covers the range that one sequence length can hold; U+00DF becomes C3 9F.
void append(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

}  // namespace platform::utf8
