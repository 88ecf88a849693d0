// The window's content as setup_ui builds it, laid out and drawn by the UI
// plugin in an app without an event loop: the window context holds SDL's
// software renderer on a surface the test reads back.

#include "ui/setup_ui.hpp"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <tuple>

#include "platform/ui/ui_plugin.hpp"
#include "platform/window/window.hpp"
#include "support/sdl_surface.hpp"
#include "support/ttf_face.hpp"
#include "test_record.hpp"
#include "ui/embedded_font.hpp"

namespace quorlith_barcode_extension::ui {
namespace {

using namespace platform::ui;
using platform::app::Entity;
using qbe_test::Rgb;

using qbe_test::black;
using qbe_test::white;
constexpr Rgb button_blue{47, 149, 220};

class SetupUi : public ::testing::Test {
 protected:
  void start(float scale, DataResource&& record = testing::record()) {
    const int w = static_cast<int>(std::lround(400 * scale)), h = static_cast<int>(std::lround(300 * scale));
    surface_.emplace(w, h);
    app_.add_plugins(UiPlugin{});
    app_.insert_resource(platform::window::CursorPosition{});
    app_.insert_resource(surface_->window_context(scale));
    app_.insert_resource(std::move(record));
    app_.add_systems(platform::app::Schedule::Startup, "setup_ui", setup_ui);
    app_.update();
  }
  void TearDown() override {
    app_.release();  // textures and renderer before the surface they draw into
  }
  platform::app::World& world() { return app_.world(); }
  Entity node(std::size_t number) { return nodes_in_tree_order(world()).at(number - 1); }
  Box box(std::size_t number) { return world().get<ComputedNode>(node(number))->box; }
  Rgb pixel(int x, int y) const { return surface_->pixel(x, y); }
  int count_not(Rgb ground, int x0, int y0, int x1, int y1) const {
    return surface_->count_not(ground, x0, y0, x1, y1);
  }

  std::optional<qbe_test::TestSurface> surface_;  // outlives the app's renderer
  platform::app::App app_;
};

TEST_F(SetupUi, LaysOutTheNineNodesInTreeOrder) {
  start(1.0F);
  ASSERT_EQ(nodes_in_tree_order(world()).size(), 9U);
  EXPECT_TRUE(world().has<Text>(node(3)));
  EXPECT_TRUE(world().has<UiImage>(node(5)));
  EXPECT_TRUE(world().has<Button>(node(8)));
  // Roboto Regular: "KN-4711" at 90 px is 349 x 106, "1234567890" at 30 px
  // 170 x 36, "Schließen" at 25 px 109 x 30.
  struct Expected {
    const char* node;
    Box box;
  };
  const Expected expected[] = {
      {"1 root column", {0, 0, 400, 300}},
      {"2 Kennung row", {0, 10, 400, 106}},
      {"3 Kennung text, centred", {25.5F, 10, 349, 106}},
      {"4 barcode row", {0, 116, 400, 100}},
      {"5 barcode, half the width, 10 px margins", {100, 126, 200, 80}},
      // Stretched to the barcode's 80 px less its 100 px top margin, which
      // floors at 0; the text is drawn from the box's top all the same.
      {"6 IntNr text, 100 px below the barcode's top", {115, 226, 170, 0}},
      {"7 button row", {0, 216, 400, 85}},
      // The rows add up to 301 px: their content-based minimum sizes keep them
      // from shrinking, so the button's last pixel row overflows the root.
      {"8 button at the end, 20 px from the right, 45 px down", {270, 261, 110, 40}},
      {"9 label centred both ways", {270.5F, 266, 109, 30}},
  };
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(expected[i].node);
    EXPECT_EQ(box(i + 1), expected[i].box);
  }
  EXPECT_EQ(*world().get<Interaction>(node(8)), Interaction::None) << "a button starts with None";
  EXPECT_EQ(world().resource<platform::app::Assets<Font>>()->size(), 1U);
  EXPECT_EQ(world().resource<platform::app::Assets<Image>>()->size(), 1U);
}

TEST_F(SetupUi, BarcodeKeepsHalfTheWidthWhateverItsText) {
  start(1.0F, testing::record("X", "12345678901234567890"));
  EXPECT_EQ(box(5), (Box{100, 126, 200, 80}));
  // The longer number overflows the barcode's box on both sides, centred.
  EXPECT_FLOAT_EQ(box(6).x + box(6).width / 2, 200);
  EXPECT_GT(box(6).width, 200);
}

TEST_F(SetupUi, DrawsWhereTheLayoutPutsThings) {
  start(1.0F);
  EXPECT_EQ(pixel(2, 2), white) << "white ground";
  EXPECT_EQ(pixel(5, 250), white);
  EXPECT_EQ(pixel(5, 295), white);
  EXPECT_EQ(pixel(271, 262), button_blue);
  EXPECT_EQ(pixel(379, 299), button_blue) << "the button reaches the bottom row";
  EXPECT_EQ(pixel(378, 299), button_blue);
  EXPECT_EQ(pixel(399, 299), white);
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
  EXPECT_GT(count_not(button_blue, 271, 266, 379, 296), 200);
  EXPECT_EQ(count_not(button_blue, 270, 261, 380, 265), 0);
  EXPECT_EQ(count_not(button_blue, 270, 297, 380, 300), 0);
}

TEST_F(SetupUi, SharpTextAtScaleOnePointFive) {
  start(1.5F);
  // Layout stays in logical pixels; the texts are measured at 1.5 and so
  // round slightly differently.
  EXPECT_EQ(box(1), (Box{0, 0, 400, 300}));
  EXPECT_EQ(box(8).width, 110);
  EXPECT_EQ(box(5), (Box{100, box(5).y, 200, 80}));
  EXPECT_EQ(pixel(406, 400), button_blue);
  EXPECT_EQ(pixel(150 + 7, 200), black) << "15 physical pixels per bar";
  EXPECT_EQ(pixel(150 + 22, 200), white);
  EXPECT_GT(surface_->ink_width({button_blue, white}, 405, 395, 570, 450), 150)
      << "the label was rasterised at 38 px, not scaled up from 25";
}

struct KennungCase {
  const char* name;
  std::string kennung;
  char32_t first;  // its first character, U'\0' for none
  friend void PrintTo(const KennungCase& c, std::ostream* os) { *os << c.name; }
};

class KennungRow : public SetupUi, public ::testing::WithParamInterface<std::tuple<KennungCase, float>> {};

// Whatever glyphs the Kennung holds, its row is the font's line: the barcode
// and the button stay where they are, and its glyphs sit on the one baseline
// (a glyph taller than the line is drawn beyond it, not cut off). A tab, a
// control character, shows as U+FFFD, which reaches above and below the line.
TEST_P(KennungRow, IsTheFontsLineWhateverItsGlyphs) {
  const auto& [c, scale] = GetParam();
  start(scale, testing::record(c.kennung));
  EXPECT_EQ(box(5), (Box{100, 126, 200, 80})) << "the barcode";
  EXPECT_EQ(box(8), (Box{270, 261, 110, 40})) << "the button";
  EXPECT_EQ(box(3).y, 10);
  EXPECT_EQ(box(3).height, 106) << "the font's line at 90 px";
  EXPECT_FLOAT_EQ(box(3).x + box(3).width / 2, 200) << "centred";
  auto physical = [&](float logical) { return static_cast<int>(std::lround(logical * scale)); };
  EXPECT_GT(count_not(button_blue, physical(271), physical(266), physical(379), physical(296)), 150 * scale * scale)
      << "the label is drawn in the button";
  EXPECT_EQ(pixel(physical(271), physical(299)), button_blue) << "the button reaches the window's last row";

  const int barcode_top = physical(126);
  if (c.first == U'\0') {
    EXPECT_EQ(count_not(white, 0, 0, physical(400), barcode_top), 0) << "nothing drawn above the barcode";
    return;
  }
  // The first glyph's top lies as far above the baseline as the font says.
  const qbe_test::TtfFace own(embedded_font(), Font::pixel_size(90, scale));
  const int baseline = physical(10) + own.ascent();
  const qbe_test::TtfFace::Metrics first = own.metrics(c.first);
  const int pen = physical(box(3).x) + std::max(0, -first.minx);
  const int x0 = pen + first.minx, x1 = pen + std::min(first.maxx, first.advance);
  std::optional<int> top;
  for (int y = 0; y < barcode_top && !top; ++y)
    if (count_not(white, x0, y, x1, y + 1) > 0) top = y;
  EXPECT_EQ(top, std::optional<int>(baseline - first.maxy)) << "the first glyph's top, " << baseline << " the baseline";
}

INSTANTIATE_TEST_SUITE_P(
    , KennungRow,
    ::testing::Combine(::testing::Values(KennungCase{"Muster", "Muster", U'M'},
                                         KennungCase{"Mueller", "M\u00FCller", U'M'}, KennungCase{"Tab", "A\tB", U'A'},
                                         KennungCase{"TallAccents", "\u00C5\u00C9\u00CE", U'\u00C5'},
                                         KennungCase{"Descenders", "gjpqy", U'g'}, KennungCase{"Empty", "", U'\0'}),
                       ::testing::Values(1.0F, 1.5F)),
    [](const auto& info) {
      return std::string(std::get<0>(info.param).name) + (std::get<1>(info.param) == 1.0F ? "AtOne" : "AtOneAndAHalf");
    });

}  // namespace
}  // namespace quorlith_barcode_extension::ui
