/*
 * Compares is_white_space with ICU over all code points. Both trims are then checked on ASCII
 * blanks, multi-byte white space, look-alikes that are not white space, and bytes that are not
 * valid UTF-8.
 */
#include "platform/white_space.hpp"

#include <gtest/gtest.h>
#include <unicode/uchar.h>

#include <string>

#include "platform/utf8.hpp"

namespace {

// The hand-written table must be exactly ICU's White_Space set, over every
// code point, so that trimming here agrees with the lower-casing and decoding
// done through ICU elsewhere.
TEST(WhiteSpace, TableMatchesUnicodeProperty) {
  int count = 0;
  for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
    const bool icu = u_hasBinaryProperty(static_cast<UChar32>(cp), UCHAR_WHITE_SPACE);
    // ASSERT stops at the first mismatch, so an error in the table reports one code point instead
    // of thousands of failures.
    ASSERT_EQ(platform::is_white_space(cp), icu) << "U+" << std::hex << static_cast<unsigned>(cp);
    count += icu;
  }
  EXPECT_EQ(count, 25);
}

struct TrimCase {
  const char* name;
  std::string input;
  std::string both;
  std::string end;
  friend void PrintTo(const TrimCase& c, std::ostream* os) { *os << c.name; }
};

class Trimming : public testing::TestWithParam<TrimCase> {};

TEST_P(Trimming, TrimsOnlyWhiteSpace) {
  EXPECT_EQ(platform::trim_white_space(GetParam().input), GetParam().both);
  EXPECT_EQ(platform::trim_white_space_end(GetParam().input), GetParam().end);
}

// In the last case a lone A0 byte and a truncated C2 are not white space, so they stop both trims
// even though U+00A0 itself is white space.
INSTANTIATE_TEST_SUITE_P(
    , Trimming,
    testing::Values(TrimCase{"Empty", "", "", ""}, TrimCase{"AllBlank", " \t\n", "", ""},
                    TrimCase{"Blanks", "  a b  ", "a b", "  a b"},
                    TrimCase{"NoBreakSpaceAndIdeographic", "\u00A0x\u3000", "x", "\u00A0x"},
                    TrimCase{"NextLineAndLineSeparator", "\u0085x\u2028", "x", "\u0085x"},
                    TrimCase{"ZeroWidthSpaceIsKept", "\u200Bx\u200B", "\u200Bx\u200B", "\u200Bx\u200B"},
                    TrimCase{"ByteOrderMarkIsKept", "\uFEFFx ", "\uFEFFx", "\uFEFFx"},
                    TrimCase{"InvalidBytesAreNotWhiteSpace", "\xA0 x \xC2", "\xA0 x \xC2", "\xA0 x \xC2"}),
    [](const auto& i) { return std::string(i.param.name); });

}  // namespace
