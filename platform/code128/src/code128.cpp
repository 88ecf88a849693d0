/*
 * Encodes marker-annotated UTF-8 text as Code 128. encode() decodes one code point at a time, maps
 * it through the current code set to a symbol value, lets markers switch sets, and pairs digits in
 * code set C. It then appends the modulo-103 check symbol and expands every value and the stop
 * pattern into bar and space modules via pattern(). Any character that cannot be encoded stops
 * encoding with a Rejection holding reason, character, code-point index and current set, which
 * message() turns into one line.
 */
#include "platform/code128.hpp"

#include <array>
#include <cassert>
#include <cstdio>

#include "platform/utf8.hpp"

namespace platform::code128 {
namespace {

// Bar and space widths of each symbol value, bar first, as the Code 128
// standard lists them; the last entry is the stop character with its final bar.
constexpr std::array<std::string_view, 107> widths = {
    "212222", "222122", "222221", "121223", "121322", "131222", "122213",  "122312", "132212", "221213",  //  0
    "221312", "231212", "112232", "122132", "122231", "113222", "123122",  "123221", "223211", "221132",  // 10
    "221231", "213212", "223112", "312131", "311222", "321122", "321221",  "312212", "322112", "322211",  // 20
    "212123", "212321", "232121", "111323", "131123", "131321", "112313",  "132113", "132311", "211313",  // 30
    "231113", "231311", "112133", "112331", "132131", "113123", "113321",  "133121", "313121", "211331",  // 40
    "231131", "213113", "213311", "213131", "311123", "311321", "331121",  "312113", "312311", "332111",  // 50
    "314111", "221411", "431111", "111224", "111422", "121124", "121421",  "141122", "141221", "112214",  // 60
    "112412", "122114", "122411", "142112", "142211", "241211", "221114",  "413111", "241112", "134111",  // 70
    "111242", "121142", "121241", "114212", "124112", "124211", "411212",  "421112", "421211", "212141",  // 80
    "214121", "412121", "111143", "111341", "131141", "114113", "114311",  "411113", "411311", "113141",  // 90
    "114131", "311141", "411131", "211412", "211214", "211232", "2331112",                                // 100
};

// Symbol values of the function characters, set switches and start symbols.
constexpr std::uint8_t fnc1 = 102, fnc2 = 97, fnc3 = 96, shift = 98;
constexpr std::uint8_t code_a = 101, code_b = 100, code_c = 99;
constexpr std::uint8_t start_a = 103, start_b = 104, start_c = 105;

constexpr char32_t marker_a = 0x00C0, marker_b = 0x0181, marker_c = 0x0106;

// Returns the set a marker selects, or nothing for any other character.
std::optional<CodeSet> marker_set(char32_t c) {
  switch (c) {
    case marker_a:
      return CodeSet::A;
    case marker_b:
      return CodeSet::B;
    case marker_c:
      return CodeSet::C;
    default:
      return std::nullopt;
  }
}

// The symbol of a data or function character in code set A or B.
std::optional<std::uint8_t> symbol_in(CodeSet set, char32_t c) {
  switch (c) {
    case 0x0179:
      return fnc1;
    case 0x017A:
      return fnc2;
    case 0x017B:
      return fnc3;
    case 0x017C:
      return set == CodeSet::A ? code_a : code_b;  // FNC4 shares the value of the other set's CODE
    case 0x017D:
      return shift;
    default:
      break;
  }
  if (set == CodeSet::A) {
    // Code set A maps 0x20..0x5F to 0..63 and controls 0x00..0x1F to 64..95; e.g. 'A' (0x41) gives
    // 33.
    if (c >= 0x20 && c <= 0x5F) return static_cast<std::uint8_t>(c - 0x20);
    if (c <= 0x1F) return static_cast<std::uint8_t>(c + 64);
  } else {
    // Code set B maps 0x20..0x7E to 0..94, and U+00F7 to 95.
    if (c >= 0x20 && c <= 0x7E) return static_cast<std::uint8_t>(c - 0x20);
    if (c == 0x00F7) return 95;
  }
  return std::nullopt;
}

char set_letter(CodeSet set) { return set == CodeSet::A ? 'A' : set == CodeSet::B ? 'B' : 'C'; }

}  // namespace

std::vector<std::uint8_t> pattern(std::uint8_t value) {
  assert(value <= stop_value);
  std::vector<std::uint8_t> modules;
  std::uint8_t module = 1;
  for (char w : widths[value]) {
    // Each width digit appends that many modules of the current kind, then flips between bar and
    // space. So six widths summing to 11 give one symbol.
    modules.insert(modules.end(), static_cast<std::size_t>(w - '0'), module);
    module ^= 1;
  }
  return modules;
}

Result<Symbols, Rejection> encode(std::string_view text) {
  std::size_t position = 0;
  // Every rejection takes position as it stands, so position must already point at the offending
  // character.
  auto reject = [&](RejectReason reason, std::optional<char32_t> c, CodeSet set) {
    return Err{Rejection{reason, c, position, set}};
  };

  // Each of the three markers is two bytes of UTF-8, so a shorter text cannot start. A lone ASCII
  // byte is reported as the character; a lone non-ASCII byte has no code point.
  if (text.size() < 2) {
    std::optional<char32_t> c;
    if (!text.empty() && static_cast<unsigned char>(text[0]) < 0x80) c = static_cast<unsigned char>(text[0]);
    return reject(RejectReason::TooShort, c, CodeSet::A);
  }
  const auto first = utf8::decode_first(text);
  if (!first) return reject(RejectReason::InvalidUtf8, std::nullopt, CodeSet::A);
  const auto start_set = marker_set(first->code_point);
  if (!start_set) return reject(RejectReason::NoStartMarker, first->code_point, CodeSet::A);
  // The marker is index 0; data characters start at 1 because position is incremented before each
  // decode.
  text.remove_prefix(first->length);

  CodeSet set = *start_set;
  std::vector<std::uint8_t> values;
  values.push_back(set == CodeSet::A ? start_a : set == CodeSet::B ? start_b : start_c);
  std::optional<char32_t> held_digit;
  std::size_t held_position = 0;

  while (!text.empty()) {
    ++position;
    const auto decoded = utf8::decode_first(text);
    if (!decoded) return reject(RejectReason::InvalidUtf8, std::nullopt, set);
    const char32_t c = decoded->code_point;
    text.remove_prefix(decoded->length);

    if (const auto target = marker_set(c)) {
      // Checked before the same-set case, so any marker between two digits is reported as
      // MarkerWhileDigitHeld.
      if (held_digit) return reject(RejectReason::MarkerWhileDigitHeld, c, set);
      if (*target == set) return reject(RejectReason::MarkerOfCurrentSet, c, set);
      values.push_back(*target == CodeSet::A ? code_a : *target == CodeSet::B ? code_b : code_c);
      set = *target;
    } else if (set == CodeSet::C) {
      if (c >= U'0' && c <= U'9') {
        if (held_digit) {
          // Example: "4" then "7" give one symbol, 47.
          values.push_back(static_cast<std::uint8_t>((*held_digit - U'0') * 10 + (c - U'0')));
          held_digit.reset();
        } else {
          held_digit = c;
          // Kept so DigitHeldAtEnd points at the unpaired digit rather than at the end.
          held_position = position;
        }
      } else if (c == 0x0179) {
        // FNC1 goes out at once; a held digit waits for its partner behind it.
        values.push_back(fnc1);
      } else {
        return reject(RejectReason::NotInCodeSet, c, set);
      }
    } else if (const auto value = symbol_in(set, c)) {
      values.push_back(*value);
    } else {
      return reject(RejectReason::NotInCodeSet, c, set);
    }
  }
  if (held_digit) {
    position = held_position;
    return reject(RejectReason::DigitHeldAtEnd, held_digit, set);
  }

  // Weighted modulo-103 sum: the start symbol weighs 1, the i-th symbol after it i.
  std::uint64_t sum = values[0];
  for (std::size_t i = 1; i < values.size(); ++i) sum += values[i] * static_cast<std::uint64_t>(i);
  // Example: marker B then "A" sum to 104 + 33 × 1 = 137, and 137 % 103 = 34 is the check symbol.
  values.push_back(static_cast<std::uint8_t>(sum % 103));

  Symbols symbols;
  // 11 modules per symbol value plus 13 for the stop pattern.
  symbols.modules.reserve(values.size() * 11 + 13);
  for (auto v : values) {
    const auto p = pattern(v);
    symbols.modules.insert(symbols.modules.end(), p.begin(), p.end());
  }
  const auto stop = pattern(stop_value);
  symbols.modules.insert(symbols.modules.end(), stop.begin(), stop.end());
  symbols.values = std::move(values);
  return symbols;
}

std::string Rejection::message() const {
  // These two reasons may have no character, so they are answered before the character is read.
  if (reason == RejectReason::TooShort) return "the text is shorter than 2 bytes of UTF-8";
  if (reason == RejectReason::InvalidUtf8)
    return "the bytes at index " + std::to_string(position) + " are not valid UTF-8";
  assert(character);
  char buf[16];
  // At least four hex digits; code points above U+FFFF print more.
  std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(*character));
  std::string what = buf;
  // Control characters would garble the line; they are named by code point only.
  if (*character >= 0x20 && *character != 0x7F && !(*character >= 0x80 && *character < 0xA0)) {
    what += " \"";
    utf8::append(what, *character);
    what += '"';
  }
  what += " at index " + std::to_string(position);
  const std::string set = std::string("code set ") + set_letter(code_set);
  switch (reason) {
    case RejectReason::NoStartMarker:
      return what + " is not a start marker (U+00C0, U+0181 or U+0106)";
    case RejectReason::NotInCodeSet:
      return what + " is not in " + set;
    case RejectReason::MarkerOfCurrentSet:
      return what + " is the marker of the current " + set;
    case RejectReason::MarkerWhileDigitHeld:
      return what + " comes between the two digits of a pair in code set C";
    case RejectReason::DigitHeldAtEnd:
      return what + " is a digit without a partner at the end of the text in code set C";
    // Already answered above; listed so the switch names every reason.
    case RejectReason::TooShort:
    case RejectReason::InvalidUtf8:
      break;
  }
  return what;
}

}  // namespace platform::code128
