#include "platform/ui/painter.hpp"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "support/rgb.hpp"
#include "test_font.hpp"

namespace platform::ui {
namespace {

using qbe_test::Rgb;

constexpr Rgb white{255, 255, 255};
constexpr Rgb black{0, 0, 0};
constexpr Rgb button_blue{47, 149, 220};

// Draws into a surface through SDL's software renderer: the same SDL_Renderer
// calls as on screen, with pixels the test can read directly.
class PainterTest : public ::testing::Test {
 protected:
  void open(int width, int height) {
    surface_ = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
    ASSERT_NE(surface_, nullptr) << SDL_GetError();
    renderer_ = SDL_CreateSoftwareRenderer(surface_);
    ASSERT_NE(renderer_, nullptr) << SDL_GetError();
    painter_ = std::make_unique<Painter>(renderer_);
  }
  void TearDown() override {
    painter_.reset();
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (surface_) SDL_FreeSurface(surface_);
  }
  Rgb pixel(int x, int y) const {
    const auto* row = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(surface_->pixels) + y * surface_->pitch);
    return qbe_test::rgb_of_argb8888(row[x]);
  }
  // Pixels in the physical rectangle [x0, x1) x [y0, y1) that differ from `ground`.
  int count_not(Rgb ground, int x0, int y0, int x1, int y1) const {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) n += pixel(x, y) == ground ? 0 : 1;
    return n;
  }

  SDL_Surface* surface_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  std::unique_ptr<Painter> painter_;
};

// 20 columns of 1 pixel, black and white by turns, 80 rows: scaled into a
// 200-px box each column is 10 px wide.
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

std::vector<DrawCommand> window_content(const Image& barcode) {
  const Font* font = &testing::test_font();
  const Color blue = Color::hex("2f95dc").value();
  // The boxes the layout computes for this content at 400 x 300.
  return {
      {1, {0, 0, 400, 300}, DrawRect{Color::WHITE}},
      {3, {25.5F, 10, 349, 106}, DrawText{font, "KN-4711", 90, Color::BLACK}},
      {5, {100, 126, 200, 80}, DrawImage{&barcode, Color::WHITE}},
      {6, {115, 226, 170, 0}, DrawText{font, "1234567890", 30, Color::BLACK}},
      {8, {270, 261, 110, 40}, DrawRect{blue}},
      {9, {270.5F, 266, 109, 30}, DrawText{font, "Schließen", 25, Color::WHITE}},
  };
}

TEST_F(PainterTest, DrawsTheWindowContentWhereTheLayoutPutsIt) {
  open(400, 300);
  const Image barcode = bars();
  painter_->draw(window_content(barcode), 1.0F);

  EXPECT_EQ(pixel(2, 2), white) << "white ground";
  EXPECT_EQ(pixel(379, 299), button_blue) << "the button reaches the bottom row";
  EXPECT_EQ(pixel(399, 299), white);
  EXPECT_EQ(pixel(5, 250), white);
  EXPECT_EQ(pixel(271, 262), button_blue);
  EXPECT_EQ(pixel(378, 299), button_blue);
  EXPECT_EQ(pixel(380, 280), white) << "20 px right margin";
  // Kennung: ink inside its box, nothing but white beside it in the first row.
  EXPECT_GT(count_not(white, 26, 10, 374, 116), 2000);
  EXPECT_EQ(count_not(white, 0, 0, 25, 116), 0);
  EXPECT_EQ(count_not(white, 375, 0, 400, 116), 0);
  // The bars: every other 10-px column black, across the full 80 px.
  for (int column = 0; column < 20; ++column) {
    SCOPED_TRACE(column);
    const Rgb expected = column % 2 == 0 ? black : white;
    EXPECT_EQ(pixel(100 + column * 10 + 5, 127), expected);
    EXPECT_EQ(pixel(100 + column * 10 + 5, 205), expected);
  }
  EXPECT_EQ(pixel(99, 150), white);
  EXPECT_EQ(pixel(300, 150), white);
  // The number is drawn below its zero-height box: nothing clips it.
  EXPECT_GT(count_not(white, 115, 226, 285, 262), 300);
  // Label: white glyphs inside the label box, only blue around it.
  EXPECT_GT(count_not(button_blue, 271, 266, 380, 296), 200);
  EXPECT_EQ(count_not(button_blue, 270, 261, 380, 265), 0);
  EXPECT_EQ(count_not(button_blue, 270, 297, 380, 300), 0);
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
  const Image barcode = bars();
  painter_->draw(window_content(barcode), 1.5F);
  EXPECT_EQ(pixel(406, 392), button_blue);  // 271 x 261.5 logical
  EXPECT_EQ(pixel(100 * 3 / 2 + 7, 200), black) << "first bar, 15 physical px wide";
  EXPECT_EQ(pixel(100 * 3 / 2 + 22, 200), white);
  // The label was rasterised at 38 px: its ink spans far more than 109 px.
  int leftmost = 600, rightmost = -1;
  for (int y = 399; y < 444; ++y)
    for (int x = 405; x < 570; ++x)
      if (pixel(x, y) != button_blue) {
        leftmost = std::min(leftmost, x);
        rightmost = std::max(rightmost, x);
      }
  EXPECT_GT(rightmost - leftmost, 150);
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

// A 200 x 80 logical box at (100, 126) on a white ground, as the window's
// barcode box lies: the stripes are found again run by run in every row.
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
  const Image barcode = bars();
  auto commands = window_content(barcode);
  painter_->draw(commands, 1.0F);
  painter_->draw(commands, 1.0F);
  EXPECT_EQ(pixel(105, 150), black);
  commands.erase(commands.begin() + 2);  // the image
  painter_->draw(commands, 1.0F);
  EXPECT_EQ(pixel(105, 150), white);
}

}  // namespace
}  // namespace platform::ui
