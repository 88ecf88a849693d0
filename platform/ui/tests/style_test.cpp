/*
 * Checks Color::hex against a table of cases. A valid string decodes in pairs, red first, into
 * fractions of 255. A leading hash is accepted, and an alpha pair is optional; without it the
 * colour is opaque. A malformed string gives an error that names the text. A separate test pins
 * the exact float fractions for one colour.
 */
#include "platform/ui/style.hpp"

#include <gtest/gtest.h>

#include <string>

namespace platform::ui {
namespace {

// One table row; r, g, b and a are checked only when ok is true, so failing rows leave them zero.
struct HexCase {
  const char* name;
  const char* text;
  bool ok;
  std::uint8_t r, g, b, a;
  // Lets gtest print a case by its name rather than its raw bytes.
  friend void PrintTo(const HexCase& c, std::ostream* os) { *os << c.name; }
};

class ColorHex : public ::testing::TestWithParam<HexCase> {};

TEST_P(ColorHex, DecodesPairsRedFirst) {
  const HexCase& c = GetParam();
  auto color = Color::hex(c.text);
  ASSERT_EQ(color.has_value(), c.ok) << (color.has_value() ? "" : color.error());
  if (!c.ok) {
    EXPECT_NE(color.error().find(c.text), std::string::npos) << "the error names the text";
    return;
  }
  // to_byte turns each fraction back into 0..255 for comparison with the table.
  EXPECT_EQ(to_byte(color->r), c.r);
  EXPECT_EQ(to_byte(color->g), c.g);
  EXPECT_EQ(to_byte(color->b), c.b);
  EXPECT_EQ(to_byte(color->a), c.a);
}

// The lambda gives each instantiated test its case name, for example ButtonBlue.
INSTANTIATE_TEST_SUITE_P(, ColorHex,
                         ::testing::Values(HexCase{"ButtonBlue", "2f95dc", true, 47, 149, 220, 255},
                                           HexCase{"UpperCase", "2F95DC", true, 47, 149, 220, 255},
                                           HexCase{"LeadingHash", "#ffffff", true, 255, 255, 255, 255},
                                           HexCase{"WithAlpha", "00000080", true, 0, 0, 0, 128},
                                           HexCase{"TooShort", "2f95d", false, 0, 0, 0, 0},
                                           HexCase{"NotHex", "2f95dg", false, 0, 0, 0, 0},
                                           HexCase{"Empty", "", false, 0, 0, 0, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ColorHexFractions, ButtonBlueIsExactlyTheFractions) {
  const Color c = Color::hex("2f95dc").value();
  // EXPECT_FLOAT_EQ allows only a few ULPs, so each channel must decode to exactly byte / 255, for
  // example 0x2f = 47 gives 47/255.
  EXPECT_FLOAT_EQ(c.r, 47.0F / 255);
  EXPECT_FLOAT_EQ(c.g, 149.0F / 255);
  EXPECT_FLOAT_EQ(c.b, 220.0F / 255);
  EXPECT_FLOAT_EQ(c.a, 1);
}

}  // namespace
}  // namespace platform::ui
