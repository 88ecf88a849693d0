// The UI plugin in an app without an event loop: the window context holds
// SDL's software renderer on a surface, and input goes in through the window
// layer's input resources.

#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>

#include "platform/ui/ui_plugin.hpp"
#include "platform/window/window.hpp"
#include "support/rgb.hpp"
#include "window_content.hpp"

namespace platform::ui {
namespace {

using app::Entity;

using qbe_test::Rgb;

constexpr Rgb white{255, 255, 255};
constexpr Rgb black{0, 0, 0};
constexpr Rgb button_blue{47, 149, 220};

class UiWorld : public ::testing::Test {
 protected:
  void start(float scale) {
    const int w = static_cast<int>(std::lround(400 * scale)), h = static_cast<int>(std::lround(300 * scale));
    surface_ = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    ASSERT_NE(surface_, nullptr) << SDL_GetError();
    SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(surface_);
    ASSERT_NE(renderer, nullptr) << SDL_GetError();
    app_.add_plugins(UiPlugin{});
    app_.insert_resource(window::CursorPosition{});
    window::WindowContext ctx(nullptr, renderer);
    ctx.scale_factor = scale;
    ctx.logical_width = 400;
    ctx.logical_height = 300;
    ctx.physical_width = w;
    ctx.physical_height = h;
    app_.insert_resource(std::move(ctx));
    app_.insert_resource(testing::WindowContentTexts{});
    app_.add_systems(app::Schedule::Startup, "setup_window_content", testing::setup_window_content);
    app_.update();
  }
  void TearDown() override {
    app_.release();  // textures and renderer before the surface they draw into
    if (surface_) SDL_FreeSurface(surface_);
  }
  app::World& world() { return app_.world(); }
  Entity node(std::size_t number) { return nodes_in_tree_order(world()).at(number - 1); }
  Box box(std::size_t number) { return world().get<ComputedNode>(node(number))->box; }
  Rgb pixel(int x, int y) const {
    const auto* row = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(surface_->pixels) + y * surface_->pitch);
    return qbe_test::rgb_of_argb8888(row[x]);
  }

  app::App app_;
  SDL_Surface* surface_ = nullptr;
};

TEST_F(UiWorld, LaysOutTheNineNodesInTreeOrder) {
  start(1.0F);
  ASSERT_EQ(nodes_in_tree_order(world()).size(), 9U);
  EXPECT_TRUE(world().has<Text>(node(3)));
  EXPECT_TRUE(world().has<UiImage>(node(5)));
  EXPECT_TRUE(world().has<Button>(node(8)));
  const Box expected[] = {{0, 0, 400, 300},   {0, 10, 400, 106},     {25.5F, 10, 349, 106},
                          {0, 116, 400, 100}, {100, 126, 200, 80},   {115, 226, 170, 0},
                          {0, 216, 400, 85},  {270, 261, 110, 40},   {270.5F, 266, 109, 30}};
  for (std::size_t i = 0; i < 9; ++i) {
    SCOPED_TRACE("node " + std::to_string(i + 1));
    EXPECT_EQ(box(i + 1), expected[i]);
  }
  EXPECT_EQ(*world().get<Interaction>(node(8)), Interaction::None) << "a button starts with None";
  EXPECT_EQ(world().resource<app::Assets<Font>>()->size(), 1U);
  EXPECT_EQ(world().resource<app::Assets<Image>>()->size(), 1U);
}

TEST_F(UiWorld, DrawsWhereTheLayoutPutsThings) {
  start(1.0F);
  EXPECT_EQ(pixel(2, 2), white);
  EXPECT_EQ(pixel(5, 295), white);
  EXPECT_EQ(pixel(271, 262), button_blue);
  EXPECT_EQ(pixel(379, 299), button_blue);
  EXPECT_EQ(pixel(105, 150), black) << "first bar";
  EXPECT_EQ(pixel(115, 150), white) << "second column";
  EXPECT_EQ(pixel(295, 150), white) << "last column";
  int label_ink = 0, kennung_ink = 0;
  for (int y = 266; y < 296; ++y)
    for (int x = 271; x < 379; ++x) label_ink += pixel(x, y) == button_blue ? 0 : 1;
  for (int y = 10; y < 116; ++y)
    for (int x = 26; x < 374; ++x) kennung_ink += pixel(x, y) == white ? 0 : 1;
  EXPECT_GT(label_ink, 200);
  EXPECT_GT(kennung_ink, 2000);
}

TEST_F(UiWorld, SharpTextAtScaleOnePointFive) {
  start(1.5F);
  // Layout stays in logical pixels; the texts are measured at 1.5 and so
  // round slightly differently.
  EXPECT_EQ(box(1), (Box{0, 0, 400, 300}));
  EXPECT_EQ(box(8).width, 110);
  EXPECT_EQ(box(5), (Box{100, box(5).y, 200, 80}));
  EXPECT_EQ(pixel(406, 400), button_blue);
  EXPECT_EQ(pixel(150 + 7, 200), black) << "15 physical pixels per bar";
  EXPECT_EQ(pixel(150 + 22, 200), white);
  int leftmost = 600, rightmost = -1;
  for (int y = 395; y < 450; ++y)
    for (int x = 405; x < 570; ++x)
      if (pixel(x, y) != button_blue && pixel(x, y) != white) {
        leftmost = std::min(leftmost, x);
        rightmost = std::max(rightmost, x);
      }
  EXPECT_GT(rightmost - leftmost, 150) << "the label was rasterised at 38 px, not scaled up from 25";
}

TEST_F(UiWorld, RelaysOutOnlyWhenWindowOrContentChanged) {
  start(1.0F);
  // A box the layout would never compute: it stays while nothing changes.
  const Box planted{1, 2, 3, 4};
  world().insert(node(1), ComputedNode{planted});
  app_.update();
  app_.update();
  EXPECT_EQ(box(1), planted);

  world().resource<window::WindowContext>()->logical_width = 500;
  app_.update();
  EXPECT_EQ(box(1), (Box{0, 0, 500, 300}));
  EXPECT_EQ(box(8).x, 370);

  world().get_mut<Style>(node(8))->width = Val::px(150);
  app_.update();
  EXPECT_EQ(box(8), (Box{330, 261, 150, 40}));
}

TEST_F(UiWorld, PressFromTheInputResources) {
  start(1.0F);
  world().resource<window::CursorPosition>()->position = app::Vec2{325, 281};  // on the label
  app_.update();
  EXPECT_EQ(*world().get<Interaction>(node(8)), Interaction::Hovered);
  world().send_event(window::MouseButtonInput{window::MouseButton::Left, true});
  app_.update();
  EXPECT_EQ(*world().get<Interaction>(node(8)), Interaction::Pressed);
}

}  // namespace
}  // namespace platform::ui
