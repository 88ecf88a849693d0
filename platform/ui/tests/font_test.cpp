#include "platform/ui/font.hpp"

#include <SDL.h>
#include <SDL_ttf.h>
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "support/text.hpp"
#include "test_font.hpp"

namespace platform::ui {
namespace {

using qbe_test::repeated;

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

// ARGB pixels of `surface`, converted if it is in another format.
std::vector<Uint32> argb_pixels(SDL_Surface* surface) {
  SDL_Surface* argb = SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_ARGB8888, 0);
  std::vector<Uint32> pixels(static_cast<std::size_t>(argb->w) * argb->h);
  for (int y = 0; y < argb->h; ++y) {
    const auto* row = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(argb->pixels) + y * argb->pitch);
    std::copy(row, row + argb->w, pixels.begin() + static_cast<std::ptrdiff_t>(y) * argb->w);
  }
  SDL_FreeSurface(argb);
  return pixels;
}

struct ColumnsCase {
  const char* name;
  std::string text;
  float size;
  float scale;
  friend void PrintTo(const ColumnsCase& c, std::ostream* os) { *os << c.name; }
};

class RenderColumns : public ::testing::TestWithParam<ColumnsCase> {};

// Every column range gives exactly the pixels of the whole line's render,
// including where kerning has left the pen at a fraction of a pixel, where
// glyphs reach left of the pen's start or above the ascent, and at the ends.
TEST_P(RenderColumns, AreThePixelsOfTheWholeLine) {
  const ColumnsCase& c = GetParam();
  const Font& font = testing::test_font();
  auto whole = font.render(c.text, c.size, c.scale, Color::BLACK);
  ASSERT_TRUE(whole.has_value()) << whole.error();
  const int w = whole.value()->w, h = whole.value()->h;
  auto extent = font.extent(c.text, c.size, c.scale);
  ASSERT_TRUE(extent.has_value());
  EXPECT_EQ(extent.value(), (PixelExtent{w, h}));
  const std::vector<Uint32> expected = argb_pixels(whole.value().get());

  const std::pair<int, int> ranges[] = {{0, w},    {-40, w + 40},     {w / 3, w / 3 + 400}, {1, w - 1},
                                        {-25, 60}, {w - 70, w + 300}, {w / 2, w / 2 + 1}};
  for (auto [from, to] : ranges) {
    SCOPED_TRACE("columns " + std::to_string(from) + " to " + std::to_string(to) + " of " + std::to_string(w));
    auto part = font.render_columns(c.text, c.size, c.scale, Color::BLACK, from, to);
    ASSERT_TRUE(part.has_value()) << part.error();
    const int first = std::max(from, 0), last = std::min(to, w);
    ASSERT_EQ(part.value()->w, last - first);
    ASSERT_EQ(part.value()->h, h);
    const std::vector<Uint32> got = argb_pixels(part.value().get());
    int differing = 0;
    for (int y = 0; y < h; ++y)
      for (int x = first; x < last; ++x)
        differing += got[static_cast<std::size_t>(y) * (last - first) + (x - first)] !=
                     expected[static_cast<std::size_t>(y) * w + x];
    EXPECT_EQ(differing, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(, RenderColumns,
                         ::testing::Values(ColumnsCase{"Kennung", "KN-4711", 90, 1},
                                           ColumnsCase{"KerningPairs", "AVATAR Tokyo WAVE, P.J. Yvonne", 90, 1},
                                           ColumnsCase{"NegativeLeftBearingFirst", "jot fj", 90, 1},
                                           ColumnsCase{"AboveTheAscent", "\u01FAngstr\u00F6m \u1EAA \u00C5", 90, 1},
                                           ColumnsCase{"AtOneAndAHalf", "Schlie\u00DFen AVATAR", 25, 1.5F},
                                           ColumnsCase{"ControlCharacters",
                                                       std::string("A\0B\x01"
                                                                   "C\tD\r\n",
                                                                   10),
                                                       30, 1},
                                           ColumnsCase{"NoGlyphInTheFont", "x\u4E00y\u0301z", 30, 1},
                                           ColumnsCase{"LongLine", repeated("KN-4711 AVATAR Tokyo ", 12), 90, 1},
                                           ColumnsCase{"LongNumber", repeated("1234567890", 60), 30, 1.5F}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Font, ControlCharactersAreDrawnNotTheEndOfTheText) {
  const Font& font = testing::test_font();
  const std::string with_nul("A\0B", 3);
  auto whole = font.measure(with_nul, 30, 1);
  auto replaced = font.measure("A\uFFFDB", 30, 1);
  auto cut = font.measure("A", 30, 1);
  ASSERT_TRUE(whole.has_value() && replaced.has_value() && cut.has_value());
  EXPECT_EQ(whole.value(), replaced.value()) << "U+0000 measures as U+FFFD";
  EXPECT_GT(whole->width, cut->width + 20) << "the text goes on after U+0000";
  for (char control = 1; control < 0x20; ++control) {
    SCOPED_TRACE(static_cast<int>(control));
    auto measured = font.measure(std::string("A") + control + "B", 30, 1);
    ASSERT_TRUE(measured.has_value());
    EXPECT_EQ(measured.value(), replaced.value());
  }
  auto drawn = font.render(with_nul, 30, 1, Color::BLACK);
  auto expected = font.render("A\uFFFDB", 30, 1, Color::BLACK);
  ASSERT_TRUE(drawn.has_value() && expected.has_value());
  EXPECT_EQ(argb_pixels(drawn.value().get()), argb_pixels(expected.value().get()));
  EXPECT_GT(opaque_pixels(drawn.value().get()), opaque_pixels(font.render("AB", 30, 1, Color::BLACK).value().get()))
      << "the replacement has ink";
}

TEST(Font, NoColumnsIsAnError) {
  const Font& font = testing::test_font();
  EXPECT_FALSE(font.render_columns("KN-4711", 90, 1, Color::BLACK, 10, 10).has_value());
  EXPECT_FALSE(font.render_columns("KN-4711", 90, 1, Color::BLACK, 5000, 5400).has_value());
  EXPECT_FALSE(font.render_columns("", 90, 1, Color::BLACK, 0, 400).has_value());
}

}  // namespace
}  // namespace platform::ui
