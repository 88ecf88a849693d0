/*
 * Tests the encoding functions against the WHATWG Encoding Standard: windows-1252 in both
 * directions, byte-order-mark sniffing, U+FFFD replacement in UTF-8 and UTF-16, and label lookup.
 * Each decoding case passes bytes and a fallback to decode_with_bom_sniffing, so the mark cases
 * also show that a found mark overrides the fallback. Each encoding case passes UTF-8 text to
 * encode_windows_1252 and expects bytes or decimal character references.
 */
#include "platform/encoding.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using platform::encoding::Encoding;

// Every byte decodes to one character and encodes back to itself: the table
// and the encoder agree over the whole code page.
TEST(Windows1252, EveryByteRoundTrips) {
  // All 256 bytes round-trip, including 0x00 and the five unassigned bytes. Those decode to C1
  // controls that the table maps back to the same byte, whereas U+0080 itself would come back as a
  // reference.
  for (int b = 0; b < 256; ++b) {
    // The length-and-char constructor makes byte 0 a one-byte string rather than an empty one.
    const std::string byte(1, static_cast<char>(b));
    const std::string text = platform::encoding::decode(byte, Encoding::Windows1252);
    EXPECT_EQ(platform::encoding::encode_windows_1252(text), byte) << "byte " << b;
  }
}

struct DecodeCase {
  const char* name;
  std::string bytes;
  // Used only when the bytes start with no mark; the mark cases pass Windows1252 to show that the
  // mark decides.
  Encoding fallback;
  std::string text;
  friend void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.name; }
};

class Decoding : public testing::TestWithParam<DecodeCase> {};

TEST_P(Decoding, SniffsMarkThenDecodes) {
  EXPECT_EQ(platform::encoding::decode_with_bom_sniffing(GetParam().bytes, GetParam().fallback), GetParam().text);
}

// A mark is stripped once, so a second UTF-8 mark decodes to U+FEFF. In UTF-16 a lone lead
// surrogate is one U+FFFD and the unit after it is decoded afresh. A lead surrogate still pending
// together with an odd last byte is one U+FFFD, not two. In Utf8MaximalSubparts the truncated F0
// 9F 98 gives one U+FFFD, C0 80 gives two, and the surrogate encoding ED A0 80 gives three, five
// after the x.
INSTANTIATE_TEST_SUITE_P(
    , Decoding,
    testing::Values(DecodeCase{"Empty", "", Encoding::Windows1252, ""},
                    DecodeCase{"AsciiUnchanged", "abc", Encoding::Windows1252, "abc"},
                    DecodeCase{"EAcute", "\xE9", Encoding::Windows1252, "\u00E9"},
                    DecodeCase{"Euro", "\x80", Encoding::Windows1252, "\u20AC"},
                    DecodeCase{"UnassignedBytesAreC1Controls", "\x81\x8D\x8F\x90\x9D", Encoding::Windows1252,
                               "\u0081\u008D\u008F\u0090\u009D"},
                    DecodeCase{"HighRange", "\xA0\xFF\x9F", Encoding::Windows1252, "\u00A0\u00FF\u0178"},
                    DecodeCase{"ZeroByteKept", std::string("a\0b", 3), Encoding::Windows1252, std::string("a\0b", 3)},
                    DecodeCase{"Utf8MarkDropped",
                               "\xEF\xBB\xBF"
                               "abc",
                               Encoding::Windows1252, "abc"},
                    DecodeCase{"Utf8AfterMark", "\xEF\xBB\xBF\xC3\xA9", Encoding::Windows1252, "\u00E9"},
                    DecodeCase{"SecondMarkKept", "\xEF\xBB\xBF\xEF\xBB\xBF", Encoding::Windows1252, "\uFEFF"},
                    DecodeCase{"Utf16LeMark",
                               std::string("\xFF\xFE"
                                           "a\0",
                                           4),
                               Encoding::Windows1252, "a"},
                    DecodeCase{"Utf16BeMark", std::string("\xFE\xFF\0a", 4), Encoding::Windows1252, "a"},
                    DecodeCase{"Utf16LeOddByte",
                               "\xFF\xFE"
                               "a",
                               Encoding::Windows1252, "\uFFFD"},
                    DecodeCase{"Utf16LeSurrogatePair", std::string("\xFF\xFE\x3D\xD8\x00\xDE", 6),
                               Encoding::Windows1252, "\U0001F600"},
                    DecodeCase{"Utf16LeLoneSurrogate",
                               std::string("\xFF\xFE\x3D\xD8"
                                           "a\0",
                                           6),
                               Encoding::Windows1252, "\uFFFDa"},
                    DecodeCase{"Utf16BeLoneSurrogateThenOddByte",
                               std::string("\xFE\xFF\xD8\x00"
                                           "A",
                                           5),
                               Encoding::Windows1252, "\uFFFD"},
                    DecodeCase{"Utf16BeLoneSurrogateAtEnd", std::string("\xFE\xFF\0a\xDB\xFF", 6),
                               Encoding::Windows1252, "a\uFFFD"},
                    DecodeCase{"Utf16BeLoneTrailSurrogate", std::string("\xFE\xFF\xDC\x00\0a", 6),
                               Encoding::Windows1252, "\uFFFDa"},
                    DecodeCase{"Utf16BeTwoLeadSurrogatesThenTrail", std::string("\xFE\xFF\xD8\x00\xD8\x3D\xDE\x00", 8),
                               Encoding::Windows1252, "\uFFFD\U0001F600"},
                    DecodeCase{"Utf8FallbackValid", "\xC3\xA4", Encoding::Utf8, "\u00E4"},
                    DecodeCase{"Utf8FallbackMarkless1252Byte", "M\xE4h", Encoding::Utf8, "M\uFFFDh"},
                    DecodeCase{"Utf8TruncatedAtEnd", "ab\xE2\x82", Encoding::Utf8, "ab\uFFFD"},
                    DecodeCase{"Utf8MaximalSubparts",
                               "\xF0\x9F\x98"
                               "x\xC0\x80\xED\xA0\x80",
                               Encoding::Utf8, "\uFFFDx\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD"},
                    DecodeCase{"Utf8MarkNotSniffedWhenAbsent", "\xBB\xBF", Encoding::Utf8, "\uFFFD\uFFFD"}),
    [](const auto& i) { return std::string(i.param.name); });

struct EncodeCase {
  const char* name;
  std::string text;
  std::string bytes;
  friend void PrintTo(const EncodeCase& c, std::ostream* os) { *os << c.name; }
};

// Named Encoding1252 because Encoding already names the enum brought in by the using-declaration
// above.
class Encoding1252 : public testing::TestWithParam<EncodeCase> {};

TEST_P(Encoding1252, WritesBytesOrReferences) {
  EXPECT_EQ(platform::encoding::encode_windows_1252(GetParam().text), GetParam().bytes);
}

// A character with a windows-1252 byte is written as that byte, others as "&#", decimal, ";".
// U+0080 and U+0082 have no byte because 0x80 and 0x82 hold U+20AC and U+201A, so they become
// &#128; and &#130;. Default-ignorable characters are kept, not dropped, and the malformed C3
// before "(" becomes U+FFFD, written &#65533;.
INSTANTIATE_TEST_SUITE_P(, Encoding1252,
                         testing::Values(EncodeCase{"Ascii", "SELECT ? -- 'x'", "SELECT ? -- 'x'"},
                                         EncodeCase{"Latin1", "\u00E9\u00FF\u00A0", "\xE9\xFF\xA0"},
                                         EncodeCase{"HighTable", "\u20AC\u0160\u0178", "\x80\x8A\x9F"},
                                         EncodeCase{"C1ControlsInTable", "\u0081\u009D", "\x81\x9D"},
                                         EncodeCase{"C1ControlsOutsideTable", "\u0080\u0082", "&#128;&#130;"},
                                         EncodeCase{"OutsideCodePage", "a\u0151b\u2603", "a&#337;b&#9731;"},
                                         EncodeCase{"Astral", "\U0001F600", "&#128512;"},
                                         EncodeCase{"DefaultIgnorableKept", "\u200B\uFEFF\u00AD",
                                                    "&#8203;&#65279;\xAD"},
                                         EncodeCase{"MalformedInputIsReplacement", "\xC3(", "&#65533;("}),
                         [](const auto& i) { return std::string(i.param.name); });

// Labels match after trimming ASCII white space and ignoring ASCII case. "utf-16" names the
// little-endian form, and an unknown or empty label gives nothing.
TEST(Labels, NamesFromTheStandard) {
  EXPECT_EQ(platform::encoding::for_label("iso-8859-1"), Encoding::Windows1252);
  EXPECT_EQ(platform::encoding::for_label(" Latin1\t"), Encoding::Windows1252);
  EXPECT_EQ(platform::encoding::for_label("utf-8"), Encoding::Utf8);
  EXPECT_EQ(platform::encoding::for_label("UTF8"), Encoding::Utf8);
  EXPECT_EQ(platform::encoding::for_label("utf-16"), Encoding::Utf16Le);
  EXPECT_EQ(platform::encoding::for_label("utf-16be"), Encoding::Utf16Be);
  EXPECT_EQ(platform::encoding::for_label("koi8-r"), std::nullopt);
  EXPECT_EQ(platform::encoding::for_label(""), std::nullopt);
}

}  // namespace
