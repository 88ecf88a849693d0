// The UI plugin in an app without an event loop: the window context holds
// SDL's software renderer on a surface, and input goes in through the window
// layer's input resources.

#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "button_tree.hpp"
#include "platform/ui/ui_plugin.hpp"
#include "platform/window/window.hpp"
#include "support/sdl_surface.hpp"

namespace platform::ui {
namespace {

using app::Entity;

using qbe_test::Rgb;

using qbe_test::black;
using qbe_test::white;
constexpr Rgb button_blue{47, 149, 220};

constexpr int node_image = 2, node_button = 4, node_label = 5;

class UiWorld : public ::testing::Test {
 protected:
  void start(float scale) {
    const int w = static_cast<int>(std::lround(400 * scale)), h = static_cast<int>(std::lround(300 * scale));
    surface_.emplace(w, h);
    app_.add_plugins(UiPlugin{});
    app_.insert_resource(window::CursorPosition{});
    app_.insert_resource(surface_->window_context(scale));
    app_.add_systems(app::Schedule::Startup, "setup_button_tree", testing::setup_button_tree);
    app_.update();
  }
  void TearDown() override {
    app_.release();  // textures and renderer before the surface they draw into
  }
  app::World& world() { return app_.world(); }
  Entity node(std::size_t number) { return nodes_in_tree_order(world()).at(number - 1); }
  Box box(std::size_t number) { return world().get<ComputedNode>(node(number))->box; }
  static Size label() { return testing::test_font().measure(testing::label_text, testing::label_size, 1.0F).value(); }
  Rgb pixel(int x, int y) const { return surface_->pixel(x, y); }

  std::optional<qbe_test::TestSurface> surface_;  // outlives the app's renderer
  app::App app_;
};

TEST_F(UiWorld, LaysOutTheTreeInTreeOrder) {
  start(1.0F);
  ASSERT_EQ(nodes_in_tree_order(world()).size(), 5U);
  EXPECT_TRUE(world().has<UiImage>(node(node_image)));
  EXPECT_TRUE(world().has<Button>(node(node_button)));
  EXPECT_TRUE(world().has<Text>(node(node_label)));
  EXPECT_EQ(box(1), (Box{0, 0, 400, 300})) << "the root's percentages are of the window";
  EXPECT_EQ(box(node_image), testing::image_box);
  EXPECT_EQ(box(3), (Box{0, 100, 400, 85})) << "the row is as high as its button and its margin";
  EXPECT_EQ(box(node_button), testing::button_box);
  // A text node is as large as its text measures in its font, here centred
  // both ways in the button.
  const Box l = box(node_label);
  EXPECT_EQ(l.width, label().width);
  EXPECT_EQ(l.height, label().height);
  EXPECT_FLOAT_EQ(l.x + l.width / 2, 325);
  EXPECT_FLOAT_EQ(l.y + l.height / 2, 165);
  EXPECT_EQ(*world().get<Interaction>(node(node_button)), Interaction::None) << "a button starts with None";
  EXPECT_EQ(world().resource<app::Assets<Font>>()->size(), 1U);
  EXPECT_EQ(world().resource<app::Assets<Image>>()->size(), 1U);
}

TEST_F(UiWorld, DrawsWhereTheLayoutPutsThings) {
  start(1.0F);
  EXPECT_EQ(pixel(2, 2), white);
  EXPECT_EQ(pixel(5, 295), white);
  EXPECT_EQ(pixel(271, 146), button_blue);
  EXPECT_EQ(pixel(379, 184), button_blue);
  EXPECT_EQ(pixel(380, 160), white) << "20 px right margin";
  EXPECT_EQ(pixel(15, 50), black) << "first bar";
  EXPECT_EQ(pixel(25, 50), white) << "second column";
  EXPECT_EQ(pixel(205, 50), white) << "last column";
  EXPECT_EQ(pixel(211, 50), white) << "beside the image";
  int label_ink = 0;
  for (int y = 146; y < 184; ++y)
    for (int x = 271; x < 379; ++x) label_ink += pixel(x, y) == button_blue ? 0 : 1;
  EXPECT_GT(label_ink, 200);
}

TEST_F(UiWorld, SharpTextAtScaleOnePointFive) {
  start(1.5F);
  // Layout stays in logical pixels; the texts are measured at 1.5 and so
  // round slightly differently.
  EXPECT_EQ(box(1), (Box{0, 0, 400, 300}));
  EXPECT_EQ(box(node_button), testing::button_box);
  EXPECT_EQ(box(node_image), testing::image_box);
  EXPECT_EQ(pixel(406, 219), button_blue);
  EXPECT_EQ(pixel(15 + 7, 75), black) << "15 physical pixels per bar";
  EXPECT_EQ(pixel(15 + 22, 75), white);
  EXPECT_GT(surface_->ink_width({button_blue, white}, 405, 218, 570, 277), label().width * 1.4F)
      << "the label was rasterised at 38 px, not scaled up from 25";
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
  EXPECT_EQ(box(node_button).x, 370);

  world().get_mut<Style>(node(node_button))->width = Val::px(150);
  app_.update();
  EXPECT_EQ(box(node_button), (Box{330, 145, 150, 40}));
}

TEST_F(UiWorld, PressFromTheInputResources) {
  start(1.0F);
  world().resource<window::CursorPosition>()->position = app::Vec2{325, 165};  // on the label
  app_.update();
  EXPECT_EQ(*world().get<Interaction>(node(node_button)), Interaction::Hovered);
  world().send_event(window::MouseButtonInput{window::MouseButton::Left, true});
  app_.update();
  EXPECT_EQ(*world().get<Interaction>(node(node_button)), Interaction::Pressed);
}

}  // namespace
}  // namespace platform::ui
