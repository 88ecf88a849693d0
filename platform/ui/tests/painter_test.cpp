#include "platform/ui/painter.hpp"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/process.hpp"
#include "support/sdl_surface.hpp"
#include "support/text.hpp"
#include "test_font.hpp"

namespace platform::ui {
namespace {

using qbe_test::peak_resident_kib;
using qbe_test::repeated;
using qbe_test::Rgb;

using qbe_test::black;
using qbe_test::white;
constexpr Rgb button_blue{47, 149, 220};

// Draws into a surface through SDL's software renderer: the same SDL_Renderer
// calls as on screen, with pixels the test can read directly.
class PainterTest : public ::testing::Test {
 protected:
  void open(int width, int height) {
    surface_.emplace(width, height);
    renderer_ = surface_->make_renderer();
    painter_ = std::make_unique<Painter>(renderer_);
  }
  void TearDown() override {
    painter_.reset();
    if (renderer_) SDL_DestroyRenderer(renderer_);
  }
  Rgb pixel(int x, int y) const { return surface_->pixel(x, y); }
  int count_not(Rgb ground, int x0, int y0, int x1, int y1) const {
    return surface_->count_not(ground, x0, y0, x1, y1);
  }

  std::optional<qbe_test::TestSurface> surface_;
  SDL_Renderer* renderer_ = nullptr;
  std::unique_ptr<Painter> painter_;
};

// 20 columns of 1 pixel, black and white by turns, 80 rows.
Image bars() {
  Image image{20, 80, std::vector<std::uint8_t>(20 * 80 * 4), false};
  for (std::uint32_t y = 0; y < 80; ++y)
    for (std::uint32_t x = 0; x < 20; ++x) {
      const std::uint8_t v = x % 2 == 0 ? 0 : 255;
      std::uint8_t* p = &image.rgba[(y * 20 + x) * 4];
      p[0] = p[1] = p[2] = v;
      p[3] = 255;
    }
  return image;
}

Box text_box(float x, float y, const char* text, float size) {
  const Size measured = testing::test_font().measure(text, size, 1.0F).value();
  return {x, y, measured.width, measured.height};
}

TEST_F(PainterTest, FillsARectOverExactlyItsBox) {
  open(200, 100);
  painter_->draw(std::vector<DrawCommand>{{1, {0, 0, 200, 100}, DrawRect{Color::WHITE}},
                                          {2, {30, 20, 110, 40}, DrawRect{Color::hex("2f95dc").value()}}},
                 1.0F);
  EXPECT_EQ(pixel(2, 2), white) << "the ground";
  EXPECT_EQ(pixel(30, 20), button_blue) << "first pixel";
  EXPECT_EQ(pixel(139, 59), button_blue) << "last pixel";
  EXPECT_EQ(pixel(140, 40), white) << "right and bottom edges are open";
  EXPECT_EQ(pixel(80, 60), white);
  EXPECT_EQ(pixel(29, 40), white);
  EXPECT_EQ(pixel(80, 19), white);
}

TEST_F(PainterTest, DrawsTextInsideItsBox) {
  open(400, 130);
  const Box box = text_box(25.5F, 10, "KN-4711", 90);
  painter_->draw(std::vector<DrawCommand>{{1, {0, 0, 400, 130}, DrawRect{Color::WHITE}},
                                          {2, box, DrawText{&testing::test_font(), "KN-4711", 90, Color::BLACK}}},
                 1.0F);
  const int left = static_cast<int>(box.x), right = static_cast<int>(box.x + box.width) + 1;
  const int bottom = static_cast<int>(box.y + box.height);
  EXPECT_GT(count_not(white, left, 10, right, bottom), 2000);
  EXPECT_EQ(count_not(white, 0, 0, left, 130), 0) << "nothing left of the box";
  EXPECT_EQ(count_not(white, right, 0, 400, 130), 0) << "nothing right of it";
}

TEST_F(PainterTest, DrawsTextBelowAZeroHeightBox) {
  open(200, 80);
  painter_->draw(
      std::vector<DrawCommand>{{1, {0, 0, 200, 80}, DrawRect{Color::WHITE}},
                               {2, {15, 20, 170, 0}, DrawText{&testing::test_font(), "1234567890", 30, Color::BLACK}}},
      1.0F);
  EXPECT_GT(count_not(white, 15, 20, 185, 56), 300) << "nothing clips it";
}

TEST_F(PainterTest, StretchesAnImageOverItsBox) {
  open(200, 60);
  const Image image = bars();
  painter_->draw(std::vector<DrawCommand>{{1, {0, 0, 200, 60}, DrawRect{Color::WHITE}},
                                          {2, {20, 10, 100, 40}, DrawImage{&image, Color::WHITE}}},
                 1.0F);
  // 20 columns in 100 px: every other 5-px column black, across the full 40 px.
  for (int column = 0; column < 20; ++column) {
    SCOPED_TRACE(column);
    const Rgb expected = column % 2 == 0 ? black : white;
    for (int x = 20 + column * 5; x < 25 + column * 5; ++x) {
      EXPECT_EQ(pixel(x, 10), expected) << x;
      EXPECT_EQ(pixel(x, 49), expected) << x;
    }
  }
  EXPECT_EQ(count_not(white, 0, 0, 20, 60), 0) << "nothing left of the box";
  EXPECT_EQ(count_not(white, 120, 0, 200, 60), 0) << "nothing right of it";
  EXPECT_EQ(count_not(white, 0, 0, 200, 10), 0) << "nothing above it";
  EXPECT_EQ(count_not(white, 0, 50, 200, 60), 0) << "nothing below it";
}

// In the order given: a white label on a blue rect keeps its glyphs inside its
// own box, with only blue around it.
TEST_F(PainterTest, DrawsLaterCommandsOverEarlierOnes) {
  open(200, 60);
  const Box label = text_box(40.5F, 15, "Übernehmen", 25);
  painter_->draw(std::vector<DrawCommand>{{1, {0, 0, 200, 60}, DrawRect{Color::hex("2f95dc").value()}},
                                          {2, label, DrawText{&testing::test_font(), "Übernehmen", 25, Color::WHITE}}},
                 1.0F);
  const int top = static_cast<int>(label.y), bottom = static_cast<int>(label.y + label.height);
  EXPECT_GT(count_not(button_blue, 41, top, 200, bottom), 200);
  EXPECT_EQ(count_not(button_blue, 0, 0, 200, top - 1), 0);
  EXPECT_EQ(count_not(button_blue, 0, bottom + 1, 200, 60), 0);
}

TEST_F(PainterTest, TintMultipliesTheImage) {
  open(40, 20);
  Image image{1, 1, {255, 255, 255, 255}, false};
  painter_->draw(std::vector<DrawCommand>{{1, {0, 0, 40, 20}, DrawRect{Color::WHITE}},
                                          {2, {0, 0, 20, 20}, DrawImage{&image, Color{1, 0, 0, 1}}},
                                          {3, {20, 0, 20, 20}, DrawImage{&image, Color{1, 1, 1, 0}}}},
                 1.0F);
  EXPECT_EQ(pixel(10, 10), (Rgb{255, 0, 0}));
  EXPECT_EQ(pixel(30, 10), white) << "zero alpha leaves the ground";
}

TEST_F(PainterTest, ScalesLogicalToPhysicalAndKeepsTextSharp) {
  open(600, 450);
  const Image image = bars();
  const Box label = text_box(20.5F, 25, "Übernehmen", 25);
  painter_->draw(std::vector<DrawCommand>{{1, {0, 0, 400, 300}, DrawRect{Color::WHITE}},
                                          {2, {20, 20, 160, 40}, DrawRect{Color::hex("2f95dc").value()}},
                                          {3, label, DrawText{&testing::test_font(), "Übernehmen", 25, Color::WHITE}},
                                          {4, {100, 126, 200, 80}, DrawImage{&image, Color::WHITE}}},
                 1.5F);
  EXPECT_EQ(pixel(31, 31), button_blue);  // 20.7 logical
  EXPECT_EQ(pixel(28, 28), white);
  EXPECT_EQ(pixel(100 * 3 / 2 + 7, 200), black) << "first bar, 15 physical px wide";
  EXPECT_EQ(pixel(100 * 3 / 2 + 22, 200), white);
  // The label was rasterised at 38 px: its ink spans half as much again as
  // its logical width.
  EXPECT_GT(surface_->ink_width({button_blue}, 30, 30, 270, 90), label.width * 1.4F);
}

// `columns` columns of 1 pixel, black and white by turns starting with black,
// `rows` rows.
Image stripes(std::uint32_t columns, std::uint32_t rows) {
  Image image{columns, rows, std::vector<std::uint8_t>(std::size_t{columns} * rows * 4), false};
  for (std::uint32_t y = 0; y < rows; ++y)
    for (std::uint32_t x = 0; x < columns; ++x) {
      std::uint8_t* p = &image.rgba[(std::size_t{y} * columns + x) * 4];
      p[0] = p[1] = p[2] = x % 2 == 0 ? 0 : 255;
      p[3] = 255;
    }
  return image;
}

struct WholePixelCase {
  const char* name;
  std::uint32_t columns;
  float scale;
  int per_column;  // physical pixels per texture column; 0: stretched
  int left;        // the first drawn pixel, relative to the box
  friend void PrintTo(const WholePixelCase& c, std::ostream* os) { *os << c.name; }
};

class WholePixelColumns : public PainterTest, public ::testing::WithParamInterface<WholePixelCase> {};

// A 200 x 80 logical box at (100, 126) on a white ground: the stripes are
// found again run by run in every row.
TEST_P(WholePixelColumns, EveryColumnTheSameWholeWidthCentred) {
  const WholePixelCase& c = GetParam();
  const int box_x = static_cast<int>(100 * c.scale), box_y = static_cast<int>(126 * c.scale);
  const int box_w = static_cast<int>(200 * c.scale), box_h = static_cast<int>(80 * c.scale);
  open(static_cast<int>(400 * c.scale), static_cast<int>(300 * c.scale));
  const Image image = stripes(c.columns, 80);
  auto draw = [&](ImageScaling scaling) {
    painter_->draw(std::vector<DrawCommand>{{1, {0, 0, 400, 300}, DrawRect{Color::WHITE}},
                                            {5, {100, 126, 200, 80}, DrawImage{&image, Color::WHITE, scaling}}},
                   c.scale);
  };
  draw(ImageScaling::WholePixelColumns);

  if (c.per_column == 0) {
    // No whole width fits: the same pixels as the stretched drawing.
    std::vector<Rgb> whole;
    for (int y = box_y; y < box_y + box_h; ++y)
      for (int x = box_x - 2; x < box_x + box_w + 2; ++x) whole.push_back(pixel(x, y));
    draw(ImageScaling::Stretch);
    std::size_t i = 0;
    for (int y = box_y; y < box_y + box_h; ++y)
      for (int x = box_x - 2; x < box_x + box_w + 2; ++x, ++i) ASSERT_EQ(pixel(x, y), whole[i]) << x << "," << y;
    return;
  }
  const int left = box_x + c.left;
  const int right = left + c.per_column * static_cast<int>(c.columns);
  for (int y : {box_y, box_y + box_h / 2, box_y + box_h - 1}) {
    SCOPED_TRACE(y);
    EXPECT_EQ(count_not(white, box_x, y, left, y + 1), 0) << "white left of the bars";
    EXPECT_EQ(count_not(white, right, y, box_x + box_w, y + 1), 0) << "white right of the bars";
    for (int x = left; x < right; ++x) {
      const int column = (x - left) / c.per_column;
      ASSERT_EQ(pixel(x, y), column % 2 == 0 ? black : white) << "x " << x << ", column " << column;
    }
  }
  EXPECT_EQ(count_not(white, box_x, box_y - 1, box_x + box_w, box_y), 0) << "nothing above the box";
  EXPECT_EQ(count_not(white, box_x, box_y + box_h, box_x + box_w, box_y + box_h + 1), 0) << "nothing below it";
  // Centred: the two margins differ by a pixel at most.
  EXPECT_LE(std::abs((left - box_x) - (box_x + box_w - right)), 1);
}

INSTANTIATE_TEST_SUITE_P(
    , WholePixelColumns,
    ::testing::Values(WholePixelCase{"Seven", 7, 1.0F, 28, 2}, WholePixelCase{"FortySix", 46, 1.0F, 4, 8},
                      WholePixelCase{"Ninety", 90, 1.0F, 2, 10}, WholePixelCase{"OneHundredTwelve", 112, 1.0F, 1, 44},
                      WholePixelCase{"TwoHundred", 200, 1.0F, 1, 0}, WholePixelCase{"TwoHundredOne", 201, 1.0F, 0, 0},
                      WholePixelCase{"NinetyAtOneAndAHalf", 90, 1.5F, 3, 15},
                      WholePixelCase{"OneHundredEightyNineAtOneAndAHalf", 189, 1.5F, 1, 55},
                      WholePixelCase{"ThreeHundredAtOneAndAHalf", 300, 1.5F, 1, 0},
                      WholePixelCase{"ThreeHundredOneAtOneAndAHalf", 301, 1.5F, 0, 0}),
    [](const auto& i) { return std::string(i.param.name); });

TEST_F(PainterTest, ReusesTexturesAndDropsThoseNoLongerDrawn) {
  open(400, 300);
  const Image image = bars();
  std::vector<DrawCommand> commands{
      {1, {0, 0, 400, 300}, DrawRect{Color::WHITE}},
      {2, {20, 20, 200, 40}, DrawText{&testing::test_font(), "KN-4711", 30, Color::BLACK}},
      {3, {100, 126, 200, 80}, DrawImage{&image, Color::WHITE}}};
  painter_->draw(commands, 1.0F);
  painter_->draw(commands, 1.0F);
  EXPECT_EQ(pixel(105, 150), black);
  commands.pop_back();  // the image
  painter_->draw(commands, 1.0F);
  EXPECT_EQ(pixel(105, 150), white);
  EXPECT_GT(count_not(white, 20, 20, 220, 60), 100) << "the text's texture stays in use";
}

// A surface and a software renderer drawing into it, for a reference drawing
// next to the one under test.
struct Target {
  Target(int width, int height)
      : surface(width, height), renderer(surface.make_renderer()), painter(std::make_unique<Painter>(renderer)) {}
  ~Target() {
    painter.reset();
    SDL_DestroyRenderer(renderer);
  }
  Rgb at(int x, int y) const { return surface.pixel(x, y); }
  qbe_test::TestSurface surface;
  SDL_Renderer* renderer;
  std::unique_ptr<Painter> painter;
};

struct VisibleCase {
  const char* name;
  std::string text;
  float font_size;
  float scale;
  float box_x;  // logical; the box is as wide as the text, as the layout makes it
  // Whether every pixel is the whole line's: no kerning leaves the pen at a
  // fraction of a pixel where the visible part begins.
  bool exact = true;
  friend void PrintTo(const VisibleCase& c, std::ostream* os) { *os << c.name; }
};

class PainterVisibleText : public ::testing::TestWithParam<VisibleCase> {};

// The window shows the pixels of the whole line's render, blitted onto the
// white ground at the text's place and clipped by the window's edges; where
// kerning leaves the pen at a fraction of a pixel, a glyph of a part of the
// line may land a column off, no more.
TEST_P(PainterVisibleText, ShowsWhatTheWholeLineShows) {
  const VisibleCase& c = GetParam();
  const Font* font = &testing::test_font();
  auto size = font->measure(c.text, c.font_size, c.scale);
  ASSERT_TRUE(size.has_value()) << size.error();
  const int window_w = static_cast<int>(400 * c.scale), window_h = static_cast<int>(130 * c.scale);
  const std::vector<DrawCommand> commands{
      {1, {0, 0, 400, 130}, DrawRect{Color::WHITE}},
      {3, {c.box_x, 10, size->width, size->height}, DrawText{font, c.text, c.font_size, Color::BLACK}}};
  Target window(window_w, window_h);
  ASSERT_TRUE(window.painter) << SDL_GetError();
  window.painter->draw(commands, c.scale);

  Target reference(window_w, window_h);
  SDL_FillRect(reference.surface.get(), nullptr, 0xFFFFFFFF);
  auto whole = font->render(c.text, c.font_size, c.scale, Color::BLACK);
  ASSERT_TRUE(whole.has_value()) << whole.error();
  SDL_SetSurfaceBlendMode(whole->surface.get(), SDL_BLENDMODE_BLEND);
  SDL_Rect at{static_cast<int>(std::lround(c.box_x * c.scale)) + whole->x,
              static_cast<int>(std::lround(10 * c.scale)) + whole->y, 0, 0};
  ASSERT_EQ(SDL_BlitSurface(whole->surface.get(), nullptr, reference.surface.get(), &at), 0) << SDL_GetError();

  auto near = [&](const Target& a, const Target& b, int x, int y) {
    for (int dx = -1; dx <= 1; ++dx)
      if (x + dx >= 0 && x + dx < window_w && a.at(x, y) == b.at(x + dx, y)) return true;
    return false;
  };
  auto compare = [&] {
    int differing = 0, off = 0, ink = 0;
    for (int y = 0; y < window_h; ++y)
      for (int x = 0; x < window_w; ++x) {
        differing += window.at(x, y) != reference.at(x, y);
        // Not at the window's edges: the column beside is outside it.
        if (x > 0 && x + 1 < window_w) off += !near(window, reference, x, y) || !near(reference, window, x, y);
        ink += window.at(x, y).b < 128;
      }
    EXPECT_EQ(off, 0) << "pixels not within a column of the whole line's";
    if (c.exact) {
      EXPECT_EQ(differing, 0);
    }
    EXPECT_GT(ink, 500) << "text inside the window";
  };
  compare();
  // Drawn again from the cached texture: the same.
  window.painter->draw(commands, c.scale);
  compare();
}

INSTANTIATE_TEST_SUITE_P(
    , PainterVisibleText,
    ::testing::Values(VisibleCase{"Fits", "KN-4711 AV", 90, 1, 5},
                      VisibleCase{"AboveAndBelowTheLine", "\u00C5\u00C9\u00CE A\tB", 30, 1, 5},
                      VisibleCase{"AboveAndBelowTheLineClipped", "\u00C5\u00C9\u00CE A\tB gjpqy", 90, 1, -60.5F},
                      VisibleCase{"ClippedAtTheLeft", "AVATAR Tokyo 4711", 90, 1, -300.5F},
                      VisibleCase{"ClippedAtTheRight", "AVATAR Tokyo 4711", 90, 1, 150},
                      VisibleCase{"ClippedAtBothEdges", "P.J. AVATAR Tokyo WAVE", 90, 1, -250, false},
                      VisibleCase{"ClippedAtBothEdgesAtOneAndAHalf", "P.J. AVATAR Tokyo WAVE", 90, 1.5F, -250.5F,
                                  false},
                      VisibleCase{"LongText", repeated("KN-4711 AVATAR ", 20), 90, 1, -4321.5F},
                      VisibleCase{"LongNumber", repeated("0123456789", 60), 30, 1.5F, -2000}),
    [](const auto& info) { return std::string(info.param.name); });

// A 10,000-character line, centred as the layout centres it, is half a
// million pixels wide: drawn whole it took hundreds of MiB.
TEST_F(PainterTest, ALineFarWiderThanTheWindowCostsOnlyWhatIsVisible) {
  open(400, 300);
  const Font* font = &testing::test_font();
  const std::string text = repeated("KN-", 3333) + "K";
  auto size = font->measure(text, 90, 1);
  ASSERT_TRUE(size.has_value());
  ASSERT_GT(size->width, 100000);
  const long before = peak_resident_kib();
  painter_->draw(
      std::vector<DrawCommand>{
          {1, {0, 0, 400, 300}, DrawRect{Color::WHITE}},
          {3, {200 - size->width / 2, 10, size->width, size->height}, DrawText{font, text, 90, Color::BLACK}}},
      1.0F);
  const long grown = peak_resident_kib() - before;
  std::cout << "  peak resident set grew by " << grown << " KiB drawing the line\n";
  EXPECT_LT(grown, 20 * 1024);
  EXPECT_GT(count_not(white, 0, 10, 400, 116), 3000) << "the middle of the line is drawn";
  EXPECT_EQ(count_not(white, 0, 116, 400, 300), 0);
}

}  // namespace
}  // namespace platform::ui
