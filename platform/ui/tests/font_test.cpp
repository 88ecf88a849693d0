#include "platform/ui/font.hpp"

#include <SDL.h>
#include <SDL_ttf.h>
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/text.hpp"
#include "support/ttf_face.hpp"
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

TEST(Font, SharpSIsTheFontsOwnGlyphAndNoSystemFontIsInvolved) {
  const Font& font = testing::test_font();
  const std::vector<std::uint8_t> bytes = testing::test_font_bytes();
  EXPECT_EQ(bytes.size(), 168260U);
  const qbe_test::TtfFace own(bytes, 25);
  EXPECT_TRUE(TTF_GlyphIsProvided32(own.get(), U'ß'));
  EXPECT_FALSE(TTF_GlyphIsProvided32(own.get(), U'\u4E00'))
      << "Roboto has no CJK: a fallback would have to come from elsewhere";
  EXPECT_GT(own.metrics(U'ß').advance, 0);

  // Every glyph is the one in the bytes: pixel for pixel what SDL2_ttf draws
  // from them, the missing CJK one too (the font's own empty box, no
  // fallback from the system).
  for (const char* text : {"ß", "Schließen", "x\u4E00y"}) {
    SCOPED_TRACE(text);
    auto drawn = font.render(text, 25, 1.0F, Color::WHITE);
    ASSERT_TRUE(drawn.has_value()) << drawn.error();
    SDL_Surface* expected = TTF_RenderUTF8_Blended(own.get(), text, SDL_Color{255, 255, 255, 255});
    ASSERT_NE(expected, nullptr) << TTF_GetError();
    EXPECT_EQ(argb_pixels(drawn->surface.get()), argb_pixels(expected));
    SDL_FreeSurface(expected);
  }
  auto label = font.render("Schließen", 25, 1.0F, Color::WHITE);
  auto sharp_s = font.render("ß", 25, 1.0F, Color::WHITE);
  ASSERT_TRUE(label.has_value() && sharp_s.has_value());
  EXPECT_GT(opaque_pixels(sharp_s->surface.get()), 20) << "the glyph has ink, not an empty box";
  EXPECT_GT(opaque_pixels(label->surface.get()), opaque_pixels(sharp_s->surface.get()));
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
    auto line = font.render(c.text, c.size, 1.0F, Color::BLACK);
    ASSERT_TRUE(line.has_value());
    EXPECT_EQ(line->surface->w, static_cast<int>(c.expected.width)) << "drawn exactly as measured";
    EXPECT_EQ(line->surface->h, static_cast<int>(c.expected.height));
    EXPECT_EQ(line->x, 0);
    EXPECT_EQ(line->y, 0);
  }
}

// The first row from the top, in the line's rows, with any coverage in the
// columns of the line's first glyph, or nullopt.
std::optional<int> first_glyph_top(const RenderedLine& line, const qbe_test::TtfFace::Metrics& first) {
  const std::vector<Uint32> pixels = argb_pixels(line.surface.get());
  const int w = line.surface->w;
  const int start = std::max(0, -first.minx);  // where the pen starts: left of it only the first glyph reaches
  const int x0 = start + first.minx, x1 = std::min(w, start + std::min(first.maxx, first.advance));
  for (int y = 0; y < line.surface->h; ++y)
    for (int x = x0; x < x1; ++x)
      if ((pixels[static_cast<std::size_t>(y) * w + x] >> 24) != 0) return line.y + y;
  return std::nullopt;
}

struct LineCase {
  const char* text;
  char32_t first;  // its first character
  friend void PrintTo(const LineCase& c, std::ostream* os) { *os << c.text; }
};

// Whatever glyphs a line holds, its height is the font's line and its glyphs
// sit on the one baseline: a glyph above the line (the tall accents, the
// replacement character) is drawn above the line's top, one below it below
// the line's bottom, none moves the others.
TEST(Font, EveryLineIsTheFontsLineWithItsBaselineAtOneDepth) {
  const Font& font = testing::test_font();
  const LineCase cases[] = {{"Muster", U'M'},
                            {"M\u00FCller", U'M'},
                            {"A\tB", U'A'},
                            {"\u00C5\u00C9\u00CE", U'\u00C5'},
                            {"\u01FA\u00C5", U'\u01FA'},
                            {"gjpqy", U'g'},
                            {"j\uFFFD", U'j'}};
  for (auto [size, scale] : {std::pair{90.0F, 1.0F}, {90.0F, 1.5F}, {30.0F, 1.0F}, {25.0F, 1.5F}}) {
    const qbe_test::TtfFace own(testing::test_font_bytes(), Font::pixel_size(size, scale));
    SCOPED_TRACE(std::to_string(size) + " px at " + std::to_string(scale));
    auto empty = font.extent("", size, scale);
    ASSERT_TRUE(empty.has_value());
    EXPECT_EQ(empty.value(), (PixelExtent{0, own.height()})) << "an empty text has the line's height";
    for (const LineCase& c : cases) {
      SCOPED_TRACE(c.text);
      auto extent = font.extent(c.text, size, scale);
      ASSERT_TRUE(extent.has_value()) << extent.error();
      EXPECT_EQ(extent->height, own.height());
      auto measured = font.measure(c.text, size, scale);
      ASSERT_TRUE(measured.has_value());
      EXPECT_FLOAT_EQ(measured->height * scale, static_cast<float>(own.height()));

      auto line = font.render(c.text, size, scale, Color::BLACK);
      ASSERT_TRUE(line.has_value()) << line.error();
      EXPECT_EQ(line->surface->w, extent->width);
      const qbe_test::TtfFace::Metrics first = own.metrics(c.first);
      EXPECT_EQ(first_glyph_top(*line, first), std::optional<int>(own.ascent() - first.maxy))
          << "the first glyph's top lies as far above the baseline as the font says";
      EXPECT_LE(line->y, 0);
      EXPECT_GE(line->y + line->surface->h, own.height()) << "the surface reaches at least the line's bottom";
    }
  }
}

TEST(Font, RasterisesAtThePhysicalSize) {
  const Font& font = testing::test_font();
  EXPECT_EQ(Font::pixel_size(25, 1.5F), 38);
  auto logical = font.measure("Schließen", 25, 1.5F);
  ASSERT_TRUE(logical.has_value());
  auto line = font.render("Schließen", 25, 1.5F, Color::WHITE);
  ASSERT_TRUE(line.has_value());
  EXPECT_FLOAT_EQ(logical->width * 1.5F, static_cast<float>(line->surface->w));
  EXPECT_FLOAT_EQ(logical->height * 1.5F, static_cast<float>(line->surface->h));
  EXPECT_GT(line->surface->w, 109 * 1.4);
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
  EXPECT_TRUE(target.render("S", 25, 1, Color::BLACK).has_value());
  // NOLINTBEGIN(bugprone-use-after-move): a moved-from font is safe and has no face
  EXPECT_FALSE(moved.render("S", 25, 1, Color::BLACK).has_value());
  EXPECT_FALSE(moved.measure("S", 25, 1).has_value());
  // NOLINTEND(bugprone-use-after-move)
  EXPECT_FALSE(target.render("", 25, 1, Color::BLACK).has_value());
  auto size = target.measure("", 25, 1);
  ASSERT_TRUE(size.has_value());
  EXPECT_EQ(size->width, 0);
  EXPECT_EQ(size->height, target.measure("S", 25, 1)->height);
}

// A line's coverage in the line's own columns and rows, 0 outside its surface.
class Coverage {
 public:
  explicit Coverage(const RenderedLine& line)
      : pixels_(argb_pixels(line.surface.get())), x_(line.x), y_(line.y), w_(line.surface->w), h_(line.surface->h) {}
  int at(int x, int y) const {
    x -= x_;
    y -= y_;
    if (x < 0 || y < 0 || x >= w_ || y >= h_) return 0;
    return static_cast<int>(pixels_[static_cast<std::size_t>(y) * w_ + x] >> 24);
  }
  int top() const { return y_; }
  int bottom() const { return y_ + h_; }

 private:
  std::vector<Uint32> pixels_;
  int x_, y_, w_, h_;
};

struct ColumnsCase {
  const char* name;
  std::string text;
  float size;
  float scale;
  // Whether every pixel lands exactly where the whole line has it: no
  // kerning leaves the pen at a fraction of a pixel.
  bool exact;
  friend void PrintTo(const ColumnsCase& c, std::ostream* os) { *os << c.name; }
};

class RenderColumns : public ::testing::TestWithParam<ColumnsCase> {};

// Every column range gives the pixels of the whole line's render in the
// line's own rows and columns, including where glyphs reach left of the
// pen's start or above the line, and at the ends; where kerning has left the
// pen at a fraction of a pixel a glyph may land one column off, no more.
TEST_P(RenderColumns, AreThePixelsOfTheWholeLine) {
  const ColumnsCase& c = GetParam();
  const Font& font = testing::test_font();
  auto whole = font.render(c.text, c.size, c.scale, Color::BLACK);
  ASSERT_TRUE(whole.has_value()) << whole.error();
  const int w = whole->surface->w;
  auto extent = font.extent(c.text, c.size, c.scale);
  ASSERT_TRUE(extent.has_value());
  EXPECT_EQ(extent->width, w);
  const Coverage expected(whole.value());

  const std::pair<int, int> ranges[] = {{0, w},    {-40, w + 40},     {w / 3, w / 3 + 400}, {1, w - 1},
                                        {-25, 60}, {w - 70, w + 300}, {w / 2, w / 2 + 1}};
  for (auto [from, to] : ranges) {
    SCOPED_TRACE("columns " + std::to_string(from) + " to " + std::to_string(to) + " of " + std::to_string(w));
    auto part = font.render_columns(c.text, c.size, c.scale, Color::BLACK, from, to);
    ASSERT_TRUE(part.has_value()) << part.error();
    const int first = std::max(from, 0), last = std::min(to, w);
    ASSERT_EQ(part->surface->w, last - first);
    ASSERT_EQ(part->x, first);
    EXPECT_GE(part->y + part->surface->h, extent->height) << "the part reaches the line's bottom";
    const Coverage got(part.value());
    // Each pixel of either is found in the other in the same row, in the
    // same column or (kerning) the one beside it.
    auto near = [](const Coverage& a, const Coverage& b, int x, int y, int lo, int hi) {
      for (int dx = -1; dx <= 1; ++dx)
        if (x + dx >= lo && x + dx < hi && a.at(x, y) == b.at(x + dx, y)) return true;
      return false;
    };
    int differing = 0, off = 0, ink = 0;
    for (int y = std::min(expected.top(), got.top()); y < std::max(expected.bottom(), got.bottom()); ++y)
      for (int x = first; x < last; ++x) {
        ink += expected.at(x, y) > 0;
        differing += got.at(x, y) != expected.at(x, y);
        off += !near(got, expected, x, y, 0, w);
        // At the part's edges only the other way: the column beside is not in it.
        if (x > first && x + 1 < last) off += !near(expected, got, x, y, first, last);
      }
    EXPECT_EQ(off, 0) << "pixels not within a column of the whole line's";
    if (c.exact) {
      EXPECT_EQ(differing, 0);
    }
    if (last - first > 30) {
      EXPECT_GT(ink, 0) << "the columns hold glyphs";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(, RenderColumns,
                         ::testing::Values(ColumnsCase{"Kennung", "KN-4711", 90, 1, true},
                                           ColumnsCase{"KerningPairs", "AVATAR Tokyo WAVE, P.J. Yvonne", 90, 1, false},
                                           ColumnsCase{"NegativeLeftBearingFirst", "jot fj", 90, 1, true},
                                           ColumnsCase{"AboveTheLine", "\u01FAngstr\u00F6m \u1EAA \u00C5", 90, 1, true},
                                           // The part's glyphs reach less far above the line than the whole line's.
                                           ColumnsCase{"AboveTheLineOnlyAtTheEnds",
                                                       "\u00C5" + repeated("KN-4711 ", 6) + "\u01FA", 90, 1, true},
                                           ColumnsCase{"AtOneAndAHalf", "Schlie\u00DFen AVATAR", 25, 1.5F, false},
                                           ColumnsCase{"ControlCharacters",
                                                       std::string("A\0B\x01"
                                                                   "C\tD\r\n",
                                                                   10),
                                                       30, 1, true},
                                           ColumnsCase{"NoGlyphInTheFont", "x\u4E00y\u0301z", 30, 1, true},
                                           ColumnsCase{"LongLine", repeated("KN-4711 AVATAR Tokyo ", 12), 90, 1, false},
                                           ColumnsCase{"LongNumber", repeated("1234567890", 60), 30, 1.5F, true},
                                           ColumnsCase{"CombiningMarks", repeated("q\u0303\u0323 ", 40), 90, 1, true}),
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
  EXPECT_EQ(argb_pixels(drawn->surface.get()), argb_pixels(expected->surface.get()));
  EXPECT_EQ(drawn->y, expected->y);
  EXPECT_GT(opaque_pixels(drawn->surface.get()), opaque_pixels(font.render("AB", 30, 1, Color::BLACK)->surface.get()))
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
