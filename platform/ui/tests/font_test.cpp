#include "platform/ui/font.hpp"

#include <SDL.h>
#include <SDL_ttf.h>
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "test_font.hpp"

namespace platform::ui {
namespace {

bool process_maps_mention(std::string_view needle) {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line)) {
    if (line.find(needle) != std::string::npos) return true;
  }
  return false;
}

int opaque_pixels(SDL_Surface* surface) {
  SDL_Surface* argb = SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_ARGB8888, 0);
  int count = 0;
  for (int y = 0; y < argb->h; ++y) {
    const auto* row = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(argb->pixels) + y * argb->pitch);
    for (int x = 0; x < argb->w; ++x) count += (row[x] >> 24) > 128 ? 1 : 0;
  }
  SDL_FreeSurface(argb);
  return count;
}

TEST(Font, SharpSIsTheFontsOwnGlyphAndNoSystemFontIsInvolved) {
  const Font& font = testing::test_font();
  EXPECT_EQ(font.byte_size(), 168260U);
  EXPECT_TRUE(font.provides_glyph(U'ß'));
  EXPECT_FALSE(font.provides_glyph(U'\u4E00')) << "Roboto has no CJK: a fallback would have to come from elsewhere";
  int minx = 0, maxx = 0, miny = 0, maxy = 0, advance = 0;
  ASSERT_EQ(TTF_GlyphMetrics32(font.face(25), U'ß', &minx, &maxx, &miny, &maxy, &advance), 0);
  EXPECT_GT(advance, 0);

  auto label = font.render("Schließen", 25, 1.0F, Color::WHITE);
  ASSERT_TRUE(label.has_value()) << label.error();
  auto sharp_s = font.render("ß", 25, 1.0F, Color::WHITE);
  ASSERT_TRUE(sharp_s.has_value()) << sharp_s.error();
  EXPECT_GT(opaque_pixels(sharp_s.value().get()), 20) << "the glyph has ink, not an empty box";
  EXPECT_GT(opaque_pixels(label.value().get()), opaque_pixels(sharp_s.value().get()));
  // Everything came from the bytes: no font configuration library was loaded.
  EXPECT_FALSE(process_maps_mention("libfontconfig"));
}

TEST(Font, MeasuresFromFontMetrics) {
  const Font& font = testing::test_font();
  struct Case {
    const char* text;
    float size;
    Size expected;
  };
  const Case cases[] = {{"KN-4711", 90, {349, 106}}, {"1234567890", 30, {170, 36}}, {"Schließen", 25, {109, 30}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto size = font.measure(c.text, c.size, 1.0F);
    ASSERT_TRUE(size.has_value()) << size.error();
    EXPECT_EQ(size.value(), c.expected);
    auto surface = font.render(c.text, c.size, 1.0F, Color::BLACK);
    ASSERT_TRUE(surface.has_value());
    EXPECT_EQ(surface.value()->w, static_cast<int>(c.expected.width)) << "drawn exactly as measured";
    EXPECT_EQ(surface.value()->h, static_cast<int>(c.expected.height));
  }
}

TEST(Font, RasterisesAtThePhysicalSize) {
  const Font& font = testing::test_font();
  EXPECT_EQ(Font::pixel_size(25, 1.5F), 38);
  auto logical = font.measure("Schließen", 25, 1.5F);
  ASSERT_TRUE(logical.has_value());
  auto surface = font.render("Schließen", 25, 1.5F, Color::WHITE);
  ASSERT_TRUE(surface.has_value());
  EXPECT_FLOAT_EQ(logical->width * 1.5F, static_cast<float>(surface.value()->w));
  EXPECT_FLOAT_EQ(logical->height * 1.5F, static_cast<float>(surface.value()->h));
  EXPECT_GT(surface.value()->w, 109 * 1.4);
}

TEST(Font, BytesThatAreNoFontAreAnError) {
  auto empty = Font::from_bytes({});
  ASSERT_FALSE(empty.has_value());
  EXPECT_NE(empty.error().find("font does not decode"), std::string::npos);
  auto junk = Font::from_bytes(std::vector<std::uint8_t>(1000, 0x41));
  ASSERT_FALSE(junk.has_value());
  EXPECT_NE(junk.error().find("font does not decode"), std::string::npos);
  auto truncated = testing::test_font_bytes();
  truncated.resize(100);
  EXPECT_FALSE(Font::from_bytes(truncated).has_value());
}

TEST(Font, OutlivesItsMovesAndEmptyTextHasNoPixels) {
  auto decoded = Font::from_bytes(testing::test_font_bytes());
  ASSERT_TRUE(decoded.has_value());
  Font moved = std::move(decoded).value();
  Font target = std::move(moved);
  EXPECT_TRUE(target.provides_glyph(U'S'));
  EXPECT_FALSE(moved.provides_glyph(U'S'));  // NOLINT(bugprone-use-after-move): moved-from is safe and empty
  EXPECT_FALSE(target.render("", 25, 1, Color::BLACK).has_value());
  auto width = target.measure("", 25, 1);
  ASSERT_TRUE(width.has_value());
  EXPECT_EQ(width->width, 0);
}

}  // namespace
}  // namespace platform::ui
