#include "platform/white_space.hpp"

#include "platform/utf8.hpp"

namespace platform {

bool is_white_space(char32_t cp) {
  switch (cp) {
    case 0x09:
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x20:
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
      return true;
    default:
      return cp >= 0x2000 && cp <= 0x200A;
  }
}

std::string_view trim_white_space_end(std::string_view text) {
  // Decoding runs forwards: a backward walk would have to re-validate each
  // sequence anyway, and the texts trimmed here are short.
  std::size_t keep = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const auto d = utf8::decode_first(text.substr(pos));
    const std::size_t length = d ? d->length : 1;
    pos += length;
    if (!d || !is_white_space(d->code_point)) keep = pos;
  }
  return text.substr(0, keep);
}

std::string_view trim_white_space(std::string_view text) {
  while (!text.empty()) {
    const auto d = utf8::decode_first(text);
    if (!d || !is_white_space(d->code_point)) break;
    text.remove_prefix(d->length);
  }
  return trim_white_space_end(text);
}

}  // namespace platform
