#pragma once
// Code 128 encoder. The text is UTF-8; its first character chooses the start
// code set and marker characters switch sets later on:
//   U+00C0 code set A, U+0181 code set B, U+0106 code set C,
//   U+0179 FNC1, U+017A FNC2, U+017B FNC3, U+017C FNC4, U+017D SHIFT.
// The encoder never switches or shifts on its own, so the symbols follow the
// text one for one (two digits per symbol in code set C).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.hpp"

namespace platform::code128 {

enum class CodeSet { A, B, C };

enum class RejectReason {
  TooShort,              // fewer than 2 bytes of UTF-8
  NoStartMarker,         // the first character is not one of the three set markers
  InvalidUtf8,           // the bytes at `position` are not well-formed UTF-8
  NotInCodeSet,          // the character has no symbol in the current code set
  MarkerOfCurrentSet,    // the marker of the code set that is already current
  MarkerWhileDigitHeld,  // a set marker in code set C between the two digits of a pair
  DigitHeldAtEnd,        // the text ends in code set C with half a digit pair
};

struct Rejection {
  RejectReason reason;
  // The rejected character; absent for an empty text and for invalid UTF-8.
  std::optional<char32_t> character;
  // Index of the character in the text, counted in characters (code points).
  std::size_t position;
  CodeSet code_set;  // the code set current at the rejection

  // One line, e.g. `U+0061 "a" at index 2 is not in code set A`.
  std::string message() const;
};

struct Symbols {
  // Symbol values from the start symbol to the check symbol.
  std::vector<std::uint8_t> values;
  // Modules left to right, 1 for a bar and 0 for a space: the values' patterns
  // and the stop pattern, without quiet zones.
  std::vector<std::uint8_t> modules;
};

// Encodes `text` into start symbol, data symbols, check symbol and stop pattern.
Result<Symbols, Rejection> encode(std::string_view text);

// The 11 modules of a symbol value 0..105, or the 13 of the stop pattern (106).
std::vector<std::uint8_t> pattern(std::uint8_t value);

inline constexpr std::uint8_t stop_value = 106;

}  // namespace platform::code128
