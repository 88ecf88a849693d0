#include "platform/encoding.hpp"

#include <unicode/unistr.h>

#include <array>
#include <cstdint>
#include <optional>

#include "platform/utf8.hpp"

namespace platform::encoding {
namespace {

// The WHATWG index for windows-1252, bytes 0x80 to 0x9F; bytes 0xA0 to 0xFF are
// U+00A0 to U+00FF. The five bytes the code page leaves unassigned (0x81, 0x8D,
// 0x8F, 0x90, 0x9D) are the C1 controls of the same number, as in browsers.
// ICU's own "windows-1252" and "iso-8859-1" converters both differ from this
// index, which is why the table is written out here.
constexpr std::array<char16_t, 32> high_controls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88-8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98-9F
};

std::optional<unsigned char> windows_1252_byte(char32_t cp) {
  if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<unsigned char>(cp);
  for (std::size_t i = 0; i < high_controls.size(); ++i) {
    if (high_controls[i] == cp) return static_cast<unsigned char>(0x80 + i);
  }
  return std::nullopt;
}

bool is_ascii(std::string_view text) {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool is_ascii_white_space(char c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }

std::string decode_utf8(std::string_view bytes) {
  // ICU substitutes U+FFFD per maximal subpart, which is the Standard's rule.
  std::string out;
  icu::UnicodeString::fromUTF8(icu::StringPiece(bytes.data(), static_cast<int32_t>(bytes.size()))).toUTF8String(out);
  return out;
}

// The WHATWG UTF-16 decoder step by step: a lead surrogate not followed by a
// trail surrogate is one error and the unit after it is decoded afresh; at the
// end of the input a pending byte and a pending lead surrogate together are
// one error, not one each.
std::string decode_utf16(std::string_view bytes, bool big_endian) {
  constexpr char32_t replacement = 0xFFFD;
  std::string out;
  out.reserve(bytes.size());
  std::optional<char16_t> lead_surrogate;
  std::size_t i = 0;
  for (; i + 1 < bytes.size(); i += 2) {
    const auto a = static_cast<unsigned char>(bytes[i]);
    const auto b = static_cast<unsigned char>(bytes[i + 1]);
    const auto unit = static_cast<char16_t>(big_endian ? (a << 8) | b : (b << 8) | a);
    const bool is_lead = unit >= 0xD800 && unit <= 0xDBFF;
    const bool is_trail = unit >= 0xDC00 && unit <= 0xDFFF;
    if (lead_surrogate) {
      const char16_t lead = *lead_surrogate;
      lead_surrogate.reset();
      if (is_trail) {
        platform::utf8::append(out, 0x10000 + ((static_cast<char32_t>(lead) - 0xD800) << 10) + (unit - 0xDC00));
        continue;
      }
      platform::utf8::append(out, replacement);
    }
    if (is_lead) {
      lead_surrogate = unit;
    } else {
      platform::utf8::append(out, is_trail ? replacement : static_cast<char32_t>(unit));
    }
  }
  if (lead_surrogate || i < bytes.size()) platform::utf8::append(out, replacement);
  return out;
}

std::string decode_windows_1252(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x80) {
      out.push_back(c);
    } else if (b < 0xA0) {
      platform::utf8::append(out, high_controls[b - 0x80]);
    } else {
      platform::utf8::append(out, b);
    }
  }
  return out;
}

}  // namespace

std::optional<Encoding> for_label(std::string_view label) {
  while (!label.empty() && is_ascii_white_space(label.front())) label.remove_prefix(1);
  while (!label.empty() && is_ascii_white_space(label.back())) label.remove_suffix(1);
  std::string lower(label);
  for (char& c : lower) c = ascii_lower(c);

  struct Label {
    std::string_view name;
    Encoding encoding;
  };
  static constexpr Label labels[] = {
      {"unicode-1-1-utf-8", Encoding::Utf8},
      {"unicode11utf8", Encoding::Utf8},
      {"unicode20utf8", Encoding::Utf8},
      {"utf-8", Encoding::Utf8},
      {"utf8", Encoding::Utf8},
      {"x-unicode20utf8", Encoding::Utf8},
      {"ansi_x3.4-1968", Encoding::Windows1252},
      {"ascii", Encoding::Windows1252},
      {"cp1252", Encoding::Windows1252},
      {"cp819", Encoding::Windows1252},
      {"csisolatin1", Encoding::Windows1252},
      {"ibm819", Encoding::Windows1252},
      {"iso-8859-1", Encoding::Windows1252},
      {"iso-ir-100", Encoding::Windows1252},
      {"iso8859-1", Encoding::Windows1252},
      {"iso88591", Encoding::Windows1252},
      {"iso_8859-1", Encoding::Windows1252},
      {"iso_8859-1:1987", Encoding::Windows1252},
      {"l1", Encoding::Windows1252},
      {"latin1", Encoding::Windows1252},
      {"us-ascii", Encoding::Windows1252},
      {"windows-1252", Encoding::Windows1252},
      {"x-cp1252", Encoding::Windows1252},
      {"unicodefffe", Encoding::Utf16Be},
      {"utf-16be", Encoding::Utf16Be},
      {"csunicode", Encoding::Utf16Le},
      {"iso-10646-ucs-2", Encoding::Utf16Le},
      {"ucs-2", Encoding::Utf16Le},
      {"unicode", Encoding::Utf16Le},
      {"unicodefeff", Encoding::Utf16Le},
      {"utf-16", Encoding::Utf16Le},
      {"utf-16le", Encoding::Utf16Le},
  };
  for (const auto& l : labels) {
    if (l.name == lower) return l.encoding;
  }
  return std::nullopt;
}

std::string encode_windows_1252(std::string_view text) {
  if (is_ascii(text)) return std::string(text);
  std::string valid;
  if (!platform::utf8::is_valid(text)) {
    valid = decode_utf8(text);
    text = valid;
  }
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    const auto d = platform::utf8::decode_first(text);
    text.remove_prefix(d->length);
    if (const auto b = windows_1252_byte(d->code_point)) {
      out.push_back(static_cast<char>(*b));
    } else {
      out += "&#";
      out += std::to_string(static_cast<std::uint32_t>(d->code_point));
      out += ';';
    }
  }
  return out;
}

std::string decode(std::string_view bytes, Encoding encoding) {
  switch (encoding) {
    case Encoding::Utf8:
      return decode_utf8(bytes);
    case Encoding::Windows1252:
      return decode_windows_1252(bytes);
    case Encoding::Utf16Le:
      return decode_utf16(bytes, false);
    case Encoding::Utf16Be:
      return decode_utf16(bytes, true);
  }
  return {};
}

std::string decode_with_bom_sniffing(std::string_view bytes, Encoding fallback) {
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") return decode_utf8(bytes.substr(3));
  if (bytes.substr(0, 2) == "\xFF\xFE") return decode_utf16(bytes.substr(2), false);
  if (bytes.substr(0, 2) == "\xFE\xFF") return decode_utf16(bytes.substr(2), true);
  return decode(bytes, fallback);
}

}  // namespace platform::encoding
