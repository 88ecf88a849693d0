#include "platform/ui/layout.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <sstream>
#include <string>

#include "test_font.hpp"

namespace platform::ui {
namespace {

void PrintTo(const Box& b, std::ostream* os) { *os << "(" << b.x << ", " << b.y << ", " << b.width << " x " << b.height << ")"; }

// Layout works in floats; a thousandth of a pixel is far below what can show.
::testing::AssertionResult near(const Box& actual, const Box& expected) {
  const float tolerance = 1e-3F;
  if (std::fabs(actual.x - expected.x) < tolerance && std::fabs(actual.y - expected.y) < tolerance &&
      std::fabs(actual.width - expected.width) < tolerance && std::fabs(actual.height - expected.height) < tolerance) {
    return ::testing::AssertionSuccess();
  }
  std::ostringstream os;
  os << "box ";
  PrintTo(actual, &os);
  os << ", expected ";
  PrintTo(expected, &os);
  return ::testing::AssertionFailure() << os.str();
}

LayoutNode node(Style style, std::vector<std::size_t> children = {}) { return LayoutNode{style, std::nullopt, std::move(children)}; }
LayoutNode leaf(Style style, Size content) { return LayoutNode{style, content, {}}; }
LayoutNode text_leaf(std::string_view text, float font_size) {
  auto size = testing::test_font().measure(text, font_size, 1.0F);
  EXPECT_TRUE(size.has_value());
  return leaf(Style{}, size.has_value() ? size.value() : Size{});
}

// The window content: a white column with the Kennung row, the barcode row
// (the number's text a child of the barcode, 100 px below its top) and the
// button row, at 400 x 300 with texts measured in the real font.
std::vector<LayoutNode> window_content(std::string_view kennung, std::string_view int_nr) {
  return {
      node({.width = Val::percent(100), .height = Val::percent(100), .flex_direction = FlexDirection::Column}, {1, 3, 6}),
      node({.width = Val::percent(100), .margin = {.top = Val::px(10)}, .justify_content = JustifyContent::Center}, {2}),
      text_leaf(kennung, 90),
      node({.width = Val::percent(100), .justify_content = JustifyContent::Center}, {4}),
      node({.width = Val::percent(50), .height = Val::px(80), .margin = UiRect::all(Val::px(10)),
            .justify_content = JustifyContent::Center},
           {5}),
      [&] {
        LayoutNode n = text_leaf(int_nr, 30);
        n.style.margin.top = Val::px(100);
        return n;
      }(),
      node({.width = Val::percent(100), .justify_content = JustifyContent::End}, {7}),
      node({.width = Val::px(110), .height = Val::px(40), .margin = {.right = Val::px(20), .top = Val::px(45)},
            .justify_content = JustifyContent::Center, .align_items = AlignItems::Center},
           {8}),
      text_leaf("Schließen", 25),
  };
}

TEST(WindowContentLayout, NineNodesAt400x300) {
  // Roboto Regular: "KN-4711" at 90 px is 349 x 106, "1234567890" at 30 px
  // 170 x 36, "Schließen" at 25 px 109 x 30.
  const std::vector<LayoutNode> tree = window_content("KN-4711", "1234567890");
  const std::vector<Box> boxes = compute_layout(tree, 0, {400, 300});
  struct Expected {
    const char* node;
    Box box;
  };
  const Expected expected[] = {
      {"1 root column", {0, 0, 400, 300}},
      {"2 first row", {0, 10, 400, 106}},
      {"3 kennung text, centred", {25.5F, 10, 349, 106}},
      {"4 second row", {0, 116, 400, 100}},
      {"5 barcode, half the width, 10 px margins", {100, 126, 200, 80}},
      // Stretched to the barcode's 80 px less its 100 px top margin, which
      // floors at 0; the text is drawn from the box's top all the same.
      {"6 int_nr text, 100 px below the barcode's top", {115, 226, 170, 0}},
      {"7 third row", {0, 216, 400, 85}},
      // The rows add up to 301 px: their content-based minimum sizes keep them
      // from shrinking, so the button's last pixel row overflows the root.
      {"8 button at the end, 20 px from the right, 45 px down", {270, 261, 110, 40}},
      {"9 label centred both ways", {270.5F, 266, 109, 30}},
  };
  ASSERT_EQ(boxes.size(), std::size(expected));
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    SCOPED_TRACE(expected[i].node);
    EXPECT_TRUE(near(boxes[i], expected[i].box));
  }
}

TEST(WindowContentLayout, BarcodeKeepsHalfTheWidthWhateverItsText) {
  const std::vector<Box> boxes = compute_layout(window_content("X", "12345678901234567890"), 0, {400, 300});
  EXPECT_TRUE(near(boxes[4], Box{100, 126, 200, 80}));
  // The longer number overflows the barcode's box on both sides, centred.
  EXPECT_FLOAT_EQ(boxes[5].x + boxes[5].width / 2, 200);
  EXPECT_GT(boxes[5].width, 200);
}

struct LayoutCase {
  const char* name;
  std::vector<LayoutNode> nodes;
  Size viewport;
  std::vector<Box> expected;
  friend void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }
};

class FlexLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(FlexLayout, ComputesBoxes) {
  const LayoutCase& c = GetParam();
  const std::vector<Box> boxes = compute_layout(c.nodes, 0, c.viewport);
  ASSERT_EQ(boxes.size(), c.expected.size());
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    SCOPED_TRACE("node " + std::to_string(i));
    EXPECT_TRUE(near(boxes[i], c.expected[i]));
  }
}

const Style column{.width = Val::percent(100), .height = Val::percent(100), .flex_direction = FlexDirection::Column};

INSTANTIATE_TEST_SUITE_P(
    , FlexLayout,
    ::testing::Values(
        LayoutCase{"PercentOfParentOnEachAxis",
                   {node({.width = Val::px(200), .height = Val::px(100)}, {1}),
                    node({.width = Val::percent(25), .height = Val::percent(50)})},
                   {400, 300},
                   {{0, 0, 200, 100}, {0, 0, 50, 50}}},
        LayoutCase{"PercentOfAutoHeightIsAuto",
                   {node({.width = Val::px(200)}, {1}), leaf({.height = Val::percent(50)}, {30, 20})},
                   {400, 300},
                   {{0, 0, 200, 20}, {0, 0, 30, 20}}},
        LayoutCase{"RootPercentOfWindowAndMargins",
                   {node({.width = Val::percent(50), .height = Val::percent(50), .margin = {.left = Val::px(5), .top = Val::px(7)}})},
                   {400, 300},
                   {{5, 7, 200, 150}}},
        LayoutCase{"MarginsOnAllSidesInRow",
                   {node({.width = Val::px(300), .height = Val::px(100)}, {1, 2}),
                    leaf({.margin = UiRect::all(Val::px(10))}, {40, 20}),
                    leaf({.margin = {.left = Val::px(5), .top = Val::px(3)}}, {40, 20})},
                   {400, 300},
                   // Stretched across: 100 less the vertical margins.
                   {{0, 0, 300, 100}, {10, 10, 40, 80}, {65, 3, 40, 97}}},
        LayoutCase{"AutoSizeFromContent",
                   {node({.flex_direction = FlexDirection::Column}, {1, 2}), leaf({}, {40, 20}),
                    leaf({.margin = {.top = Val::px(4)}}, {60, 10})},
                   {400, 300},
                   // The auto-width column takes its widest child; the root is a row item
                   // of nothing, so its own width comes from its content too.
                   {{0, 0, 60, 34}, {0, 0, 60, 20}, {0, 24, 60, 10}}},
        LayoutCase{"JustifyFlexStartCenterEnd",
                   {node(column, {1, 3, 5}), node({.justify_content = JustifyContent::FlexStart}, {2}), leaf({}, {40, 10}),
                    node({.justify_content = JustifyContent::Center}, {4}), leaf({}, {40, 10}),
                    node({.justify_content = JustifyContent::End}, {6}), leaf({}, {40, 10})},
                   {400, 300},
                   {{0, 0, 400, 300},
                    {0, 0, 400, 10},
                    {0, 0, 40, 10},
                    {0, 10, 400, 10},
                    {180, 10, 40, 10},
                    {0, 20, 400, 10},
                    {360, 20, 40, 10}}},
        LayoutCase{"JustifySpaceBetweenAroundEvenly",
                   {node(column, {1, 4, 7}), node({.justify_content = JustifyContent::SpaceBetween}, {2, 3}),
                    leaf({}, {100, 10}), leaf({}, {100, 10}), node({.justify_content = JustifyContent::SpaceAround}, {5, 6}),
                    leaf({}, {100, 10}), leaf({}, {100, 10}), node({.justify_content = JustifyContent::SpaceEvenly}, {8, 9}),
                    leaf({}, {100, 10}), leaf({}, {100, 10})},
                   {400, 300},
                   {{0, 0, 400, 300},
                    {0, 0, 400, 10}, {0, 0, 100, 10}, {300, 0, 100, 10},
                    {0, 10, 400, 10}, {50, 10, 100, 10}, {250, 10, 100, 10},
                    {0, 20, 400, 10}, {200.0F / 3, 20, 100, 10}, {400.0F / 3 + 100, 20, 100, 10}}},
        LayoutCase{"AlignItemsStretchCenterStartEnd",
                   {node({.width = Val::px(400), .height = Val::px(100)}, {1, 2, 3, 4}),
                    node({.flex_direction = FlexDirection::Column, .align_items = AlignItems::Stretch}, {5}),
                    node({.height = Val::px(100), .align_items = AlignItems::Center}, {6}),
                    node({.height = Val::px(100), .align_items = AlignItems::Start}, {7}),
                    node({.height = Val::px(100), .align_items = AlignItems::End}, {8}),
                    leaf({}, {30, 20}), leaf({}, {30, 20}), leaf({}, {30, 20}), leaf({}, {30, 20})},
                   {400, 300},
                   {{0, 0, 400, 100}, {0, 0, 30, 100}, {30, 0, 30, 100}, {60, 0, 30, 100}, {90, 0, 30, 100},
                    {0, 0, 30, 20}, {30, 40, 30, 20}, {60, 0, 30, 20}, {90, 80, 30, 20}}},
        LayoutCase{"ChildOverflowsBelowItsParent",
                   {node({.width = Val::px(200), .height = Val::px(50), .justify_content = JustifyContent::Center}, {1}),
                    leaf({.margin = {.top = Val::px(70)}}, {40, 30})},
                   {400, 300},
                   {{0, 0, 200, 50}, {80, 70, 40, 0}}},
        LayoutCase{"FixedHeightChildOverflowsBelow",
                   {node({.width = Val::px(200), .height = Val::px(50), .align_items = AlignItems::Start}, {1}),
                    leaf({.height = Val::px(30), .margin = {.top = Val::px(40)}}, {40, 0})},
                   {400, 300},
                   {{0, 0, 200, 50}, {0, 40, 40, 30}}},
        LayoutCase{"ShrinkProportionalToBaseSize",
                   {node({.width = Val::px(300), .height = Val::px(10)}, {1, 2}), node({.width = Val::px(200)}),
                    node({.width = Val::px(400)})},
                   {400, 300},
                   // 300 px too much, taken 1 : 2; empty nodes have no content minimum.
                   {{0, 0, 300, 10}, {0, 0, 100, 10}, {100, 0, 200, 10}}},
        LayoutCase{"ShrinkStopsAtContentMinimum",
                   {node({.width = Val::px(100), .height = Val::px(10)}, {1, 2}), node({.width = Val::px(100)}, {3}),
                    node({.width = Val::px(100)}), leaf({}, {80, 10})},
                   {400, 300},
                   // The first keeps its 80 px content; the second takes the rest of the shrink.
                   {{0, 0, 100, 10}, {0, 0, 80, 10}, {80, 0, 20, 10}, {0, 0, 80, 10}}},
        LayoutCase{"GrowDistributesFreeSpace",
                   {node({.width = Val::px(300), .height = Val::px(10)}, {1, 2}), node({.width = Val::px(50), .flex_grow = 1}),
                    node({.width = Val::px(50), .flex_grow = 3})},
                   {400, 300},
                   {{0, 0, 300, 10}, {0, 0, 100, 10}, {100, 0, 200, 10}}},
        LayoutCase{"CenterOverflowsBothSides",
                   {node({.width = Val::px(100), .height = Val::px(10), .justify_content = JustifyContent::Center}, {1}),
                    leaf({}, {160, 10})},
                   {400, 300},
                   {{0, 0, 100, 10}, {-30, 0, 160, 10}}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace platform::ui
