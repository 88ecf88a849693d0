/*
 * Tests the Code 128 encoder. encode takes UTF-8 text whose first character must be a start marker
 * for code set A, B or C. It returns either the symbol values and the bar/space module sequence,
 * or an error giving the reason, the character, its code-point index and the code set then in
 * force. The encoding cases check the values from start symbol through check symbol, and they
 * rebuild the expected modules from pattern of each value plus stop_value. The pattern tests pin
 * the symbol table itself, and the rejection cases check every field of the error and the exact
 * one-line message.
 */
#include "platform/code128.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

using platform::code128::CodeSet;
using platform::code128::encode;
using platform::code128::pattern;
using platform::code128::RejectReason;

// Writes '1' for any nonzero module and '0' otherwise, so a failing comparison prints as two
// readable bar patterns.
std::string modules_text(const std::vector<std::uint8_t>& modules) {
  std::string s;
  for (auto m : modules) s += m ? '1' : '0';
  return s;
}

struct EncodeCase {
  const char* name;
  std::string text;
  std::vector<std::uint8_t> values;  // start symbol to check symbol
  std::size_t width;                 // number of modules
  // gtest prints a test parameter through PrintTo; printing only the name keeps failure output to
  // the case's label instead of its raw fields.
  friend void PrintTo(const EncodeCase& c, std::ostream* os) { *os << c.name; }
};

class Encoding : public testing::TestWithParam<EncodeCase> {};

TEST_P(Encoding, EmitsSymbolsCheckAndStop) {
  const auto& c = GetParam();
  // In code set C two digits make one value, so a lone digit is held until its partner comes. In
  // Fnc1WhileDigitHeld, the FNC1 (102) that follows "1" is emitted before the pair 12. SHIFT
  // leaves lookup in the current set: 'a' after SHIFT in B is still 65, while in A it is rejected.
  const auto r = encode(c.text);
  // ASSERT ends the test on failure, so the dereferences of r below run only on success; on
  // failure the error's message is printed.
  ASSERT_TRUE(r.has_value()) << r.error().message();
  // The last value is the check symbol: the start value plus each later value times its position,
  // modulo 103. For Digits: 103 + 17·1 + 18·2 + 19·3 + 20·4 + 21·5 = 398, and 398 mod 103 = 89.
  EXPECT_EQ(r->values, c.values);
  // Every symbol is 11 modules and the stop is 13, so the width is 11 per value plus 13. For
  // Digits that is 7 values, 77 + 13 = 90; StartAlone gives 22 + 13 = 35.
  EXPECT_EQ(r->modules.size(), c.width);

  // The modules must be exactly the pattern of each value in order, then the stop pattern, with
  // nothing between symbols.
  std::vector<std::uint8_t> expected;
  for (auto v : c.values) {
    const auto p = pattern(v);
    expected.insert(expected.end(), p.begin(), p.end());
  }
  const auto stop = pattern(platform::code128::stop_value);
  expected.insert(expected.end(), stop.begin(), stop.end());
  // Comparing as text makes a mismatch show both full module strings instead of byte vectors.
  EXPECT_EQ(modules_text(r->modules), modules_text(expected));
}

// "\u00C0" starts code set A, "\u0181" B and "\u0106" C; U+0179..U+017D are FNC1, FNC2, FNC3, FNC4, SHIFT.
INSTANTIATE_TEST_SUITE_P(
    , Encoding,
    testing::Values(EncodeCase{"Digits",
                               "\u00C0"
                               "12345",
                               {103, 17, 18, 19, 20, 21, 89},
                               90},
                    EncodeCase{"StartAlone", "\u00C0", {103, 0}, 35},
                    EncodeCase{"Zero",
                               "\u00C0"
                               "0",
                               {103, 16, 16},
                               46},
                    EncodeCase{"TrailingSpaceKept",
                               "\u00C0"
                               "12 ",
                               {103, 17, 18, 0, 53},
                               68},
                    EncodeCase{"TabIsControlInA", "\u00C0\t", {103, 73, 73}, 46},
                    EncodeCase{"LettersAndPunctuation",
                               "\u00C0"
                               "AB-7",
                               {103, 33, 34, 13, 23, 26},
                               79},
                    EncodeCase{"CodeCPairs",
                               "\u00C0"
                               "1\u0106"
                               "2345",
                               {103, 17, 99, 23, 45, 52},
                               79},
                    EncodeCase{"Fnc1WhileDigitHeld",
                               "\u00C0\u0106"
                               "1\u0179"
                               "2",
                               {103, 99, 102, 12, 30},
                               68},
                    EncodeCase{"CodeBLowerCase",
                               "\u00C0\u0181"
                               "ab",
                               {103, 100, 65, 66, 16},
                               68},
                    EncodeCase{"StartB",
                               "\u0181"
                               "a",
                               {104, 65, 66},
                               46},
                    EncodeCase{"StartC",
                               "\u0106"
                               "12",
                               {105, 12, 14},
                               46},
                    EncodeCase{"DivisionSignIsValue95InB", "\u0181\u00F7", {104, 95, 96}, 46},
                    EncodeCase{"Fnc4DiffersBySet", "\u00C0\u017C\u0181\u017C", {103, 101, 100, 100, 86}, 68},
                    EncodeCase{"FunctionsInA", "\u00C0\u0179\u017A\u017B\u017D", {103, 102, 97, 96, 98, 49}, 79},
                    EncodeCase{"ShiftDoesNotChangeLookup",
                               "\u0181\u017D"
                               "a",
                               {104, 98, 65, 23},
                               57},
                    EncodeCase{"BackToAFromC",
                               "\u0106"
                               "12\u00C0"
                               "A",
                               {105, 12, 101, 33, 6},
                               68},
                    EncodeCase{"ControlCharacters",
                               "\u00C0"
                               "\x1F"
                               "_",
                               {103, 95, 63, 15},
                               57}),
    [](const auto& i) { return std::string(i.param.name); });

TEST(Patterns, StartAAndStopAreTheStandardOnes) {
  EXPECT_EQ(modules_text(pattern(103)), "11010000100");  // START A
  EXPECT_EQ(modules_text(pattern(17)), "10011100110");   // "1" in code set A
  EXPECT_EQ(modules_text(pattern(89)), "11011011110");   // 89, widths 212141
  // The stop pattern is 13 modules, two more than any other symbol, and it ends in a bar rather
  // than a space.
  EXPECT_EQ(modules_text(pattern(platform::code128::stop_value)), "1100011101011");
}

TEST(Patterns, EverySymbolIsElevenModulesFromBarToSpaceAndUnique) {
  std::set<std::string> seen;
  // Values 0 to 105 cover every data, code-switch and start symbol; the 13-module stop would fail
  // the size check and is tested above instead.
  for (int v = 0; v <= 105; ++v) {
    const auto p = modules_text(pattern(static_cast<std::uint8_t>(v)));
    ASSERT_EQ(p.size(), 11u) << v;
    EXPECT_EQ(p.front(), '1') << v;
    EXPECT_EQ(p.back(), '0') << v;
    // Three bars: three runs of ones.
    int bars = 0;
    // A bar begins where a '1' opens the pattern or follows a '0', so counting those starts counts
    // bars.
    for (std::size_t i = 0; i < p.size(); ++i) bars += p[i] == '1' && (i == 0 || p[i - 1] == '0');
    EXPECT_EQ(bars, 3) << v;
    // set insert reports false for a pattern already seen, so any two values sharing one pattern
    // fail here.
    EXPECT_TRUE(seen.insert(p).second) << v;
  }
}

struct RejectCase {
  const char* name;
  std::string text;
  RejectReason reason;
  // Empty when there is no character to name, as for invalid UTF-8 and empty input.
  std::optional<char32_t> character;
  // Counts code points, not bytes. In DigitHeldAtEnd the leftover '4' is at index 5, although the
  // two-byte markers before it put it at byte 7.
  std::size_t position;
  // Errors found before any start marker is read, such as TooShort and NoStartMarker, report code
  // set A.
  CodeSet code_set;
  friend void PrintTo(const RejectCase& c, std::ostream* os) { *os << c.name; }
};

class Rejecting : public testing::TestWithParam<RejectCase> {};

TEST_P(Rejecting, NamesCharacterPositionAndReason) {
  const auto& c = GetParam();
  const auto r = encode(c.text);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().reason, c.reason);
  EXPECT_EQ(r.error().character, c.character);
  EXPECT_EQ(r.error().position, c.position);
  EXPECT_EQ(r.error().code_set, c.code_set);
  EXPECT_FALSE(r.error().message().empty());
  EXPECT_EQ(r.error().message().find('\n'), std::string::npos);
}

// The marker of the set already in force is rejected even right after the start, and a set marker
// arriving while a digit is held has its own reason. SHIFT and FNC2 are not in code set C, though
// FNC1 is accepted there. A single character is too short even when valid, and FNC1 first counts
// as no start marker.
INSTANTIATE_TEST_SUITE_P(
    , Rejecting,
    testing::Values(
        RejectCase{"DigitHeldAtEnd",
                   "\u00C0"
                   "1\u0106"
                   "234",
                   RejectReason::DigitHeldAtEnd, U'4', 5, CodeSet::C},
        RejectCase{"LowerCaseInA",
                   "\u00C0"
                   "12a4",
                   RejectReason::NotInCodeSet, U'a', 3, CodeSet::A},
        RejectCase{"UmlautInA", "\u00C0\u00C4", RejectReason::NotInCodeSet, U'\u00C4', 1, CodeSet::A},
        RejectCase{"MarkerAInA",
                   "\u00C0"
                   "12\u00C0",
                   RejectReason::MarkerOfCurrentSet, U'\u00C0', 3, CodeSet::A},
        RejectCase{"MarkerAFirstInA", "\u00C0\u00C0", RejectReason::MarkerOfCurrentSet, U'\u00C0', 1, CodeSet::A},
        RejectCase{"MarkerBInB", "\u0181\u0181", RejectReason::MarkerOfCurrentSet, U'\u0181', 1, CodeSet::B},
        RejectCase{"MarkerCInC", "\u0106\u0106", RejectReason::MarkerOfCurrentSet, U'\u0106', 1, CodeSet::C},
        RejectCase{"MarkerWhileDigitHeld",
                   "\u00C0\u0106"
                   "1\u0181"
                   "2",
                   RejectReason::MarkerWhileDigitHeld, U'\u0181', 3, CodeSet::C},
        RejectCase{"LetterInC",
                   "\u0106"
                   "1A",
                   RejectReason::NotInCodeSet, U'A', 2, CodeSet::C},
        RejectCase{"ShiftInC", "\u0106\u017D", RejectReason::NotInCodeSet, U'\u017D', 1, CodeSet::C},
        RejectCase{"Fnc2InC", "\u0106\u017A", RejectReason::NotInCodeSet, U'\u017A', 1, CodeSet::C},
        RejectCase{"DeleteInB", "\u0181\x7F", RejectReason::NotInCodeSet, U'\x7F', 1, CodeSet::B},
        RejectCase{"LowerCaseAfterShiftInA",
                   "\u00C0\u017D"
                   "a",
                   RejectReason::NotInCodeSet, U'a', 2, CodeSet::A},
        RejectCase{"InvalidByte",
                   "\u00C0"
                   "1\xFF",
                   RejectReason::InvalidUtf8, std::nullopt, 2, CodeSet::A},
        RejectCase{"TruncatedSequence", "\u00C0\xC3", RejectReason::InvalidUtf8, std::nullopt, 1, CodeSet::A},
        RejectCase{"Empty", "", RejectReason::TooShort, std::nullopt, 0, CodeSet::A},
        RejectCase{"OneByte", "A", RejectReason::TooShort, U'A', 0, CodeSet::A},
        RejectCase{"NoStartMarker", "AB", RejectReason::NoStartMarker, U'A', 0, CodeSet::A},
        RejectCase{"Fnc1First",
                   "\u0179"
                   "1",
                   RejectReason::NoStartMarker, U'\u0179', 0, CodeSet::A}),
    [](const auto& i) { return std::string(i.param.name); });

// The message gives "U+" with four hex digits, the character in quotes, "at index" with the
// code-point index, then the reason and the code set.
TEST(RejectionMessage, NamesCodePointIndexAndReason) {
  EXPECT_EQ(encode("\u00C0"
                   "12a4")
                .error()
                .message(),
            "U+0061 \"a\" at index 3 is not in code set A");
  // The tab at index 1 is encoded normally; the second A marker at index 2 is the one reported.
  EXPECT_EQ(encode("\u00C0\t\u00C0").error().message(),
            "U+00C0 \"\u00C0\" at index 2 is the marker of the current code set A");
  // DEL is named by code point alone, with no quoted character after it.
  EXPECT_EQ(encode("\u0181\x7F").error().message(), "U+007F at index 1 is not in code set B");
}

}  // namespace
