/*
 * Checks compute_layout, which lays out a flat vector of LayoutNode, each a style, an optional
 * content size and the indices of its children, from root index 0 within a viewport. It returns
 * one Box per node in the same order. Boxes are absolute: a child's box already includes its
 * parent's offset. Each parameterised case gives nodes, viewport and expected boxes, compared
 * field by field within a thousandth of a pixel.
 */
#include "platform/ui/layout.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <sstream>
#include <string>

namespace platform::ui {
namespace {

// Lets gtest and near print a box as its position and size.
void PrintTo(const Box& b, std::ostream* os) {
  *os << "(" << b.x << ", " << b.y << ", " << b.width << " x " << b.height << ")";
}

// Layout works in floats; a thousandth of a pixel is far below what can show.
::testing::AssertionResult near(const Box& actual, const Box& expected) {
  // Each of x, y, width and height must lie within this of the expected value; on failure the
  // message shows both boxes.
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

// A node without content size: its size comes only from its style and its children.
LayoutNode node(Style style, std::vector<std::size_t> children = {}) {
  return LayoutNode{style, std::nullopt, std::move(children)};
}
// A leaf: a content size and no children.
LayoutNode leaf(Style style, Size content) { return LayoutNode{style, content, {}}; }
// Children are indices into nodes, node 0 is the root, and expected holds one box per node in that
// same order.
struct LayoutCase {
  const char* name;
  std::vector<LayoutNode> nodes;
  // What the root's percent sizes refer to: 50 % of 400 × 300 gives 200 × 150.
  Size viewport;
  std::vector<Box> expected;
  friend void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }
};

// Some traces: in MarginsOnAllSidesInRow the second leaf starts at 10 + 40 + 10 + 5 = 65. In
// ChildOverflowsBelowItsParent a stretched leaf whose 70-px top margin exceeds its 50-px parent
// gets height 0 at y 70, centred at (200 − 40) / 2 = 80. In PercentWidthIsNotWidenedByWiderContent
// a 200-px box centred in 400 sits at 100, and its 300-px leaf, centred in it, sits at 100 − 50 =
// 50.
class FlexLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(FlexLayout, ComputesBoxes) {
  const LayoutCase& c = GetParam();
  // 0 names the root node.
  const std::vector<Box> boxes = compute_layout(c.nodes, 0, c.viewport);
  // Checked first so that the indexing below stays within both vectors.
  ASSERT_EQ(boxes.size(), c.expected.size());
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    SCOPED_TRACE("node " + std::to_string(i));
    EXPECT_TRUE(near(boxes[i], c.expected[i]));
  }
}

// A root that fills the viewport and stacks its rows down it; each row stretches to 400 across and
// takes its 10-px height from its leaf. Center puts a 40-px leaf at (400 − 40) / 2 = 180 and End
// at 360. With two 100-px leaves, the 200 free px give SpaceBetween 0 and 300, SpaceAround 50 a
// side and so 50 and 250, and SpaceEvenly three gaps of 200 / 3.
const Style column{.width = Val::percent(100), .height = Val::percent(100), .flex_direction = FlexDirection::Column};

// 25 % of 200 and 50 % of 100 give 50 × 50, while a percent of an auto height counts as auto, so
// the leaf keeps 20. In a 100-px row, Center puts a 20-px leaf at 40 and End at 80. Grow shares
// 200 free px 1 : 3, giving 50 + 50 and 50 + 150. Shrinking two 100-px items by 100 would take 50
// each, but the first stops at its 80-px content, so the second gives up the other 80. End places
// the box at 400 − 20 − 110 = 270. Center overflows at (100 − 160) / 2 = −30.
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
                   {node({.width = Val::percent(50),
                          .height = Val::percent(50),
                          .margin = {.left = Val::px(5), .top = Val::px(7)}})},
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
                   {node(column, {1, 3, 5}), node({.justify_content = JustifyContent::FlexStart}, {2}),
                    leaf({}, {40, 10}), node({.justify_content = JustifyContent::Center}, {4}), leaf({}, {40, 10}),
                    node({.justify_content = JustifyContent::End}, {6}), leaf({}, {40, 10})},
                   {400, 300},
                   {{0, 0, 400, 300},
                    {0, 0, 400, 10},
                    {0, 0, 40, 10},
                    {0, 10, 400, 10},
                    {180, 10, 40, 10},
                    {0, 20, 400, 10},
                    {360, 20, 40, 10}}},
        LayoutCase{
            "JustifySpaceBetweenAroundEvenly",
            {node(column, {1, 4, 7}),
             node({.justify_content = JustifyContent::SpaceBetween}, {2, 3}), leaf({}, {100, 10}), leaf({}, {100, 10}),
             node({.justify_content = JustifyContent::SpaceAround}, {5, 6}), leaf({}, {100, 10}), leaf({}, {100, 10}),
             node({.justify_content = JustifyContent::SpaceEvenly}, {8, 9}), leaf({}, {100, 10}), leaf({}, {100, 10})},
            {400, 300},
            {{0, 0, 400, 300},
             {0, 0, 400, 10},
             {0, 0, 100, 10},
             {300, 0, 100, 10},
             {0, 10, 400, 10},
             {50, 10, 100, 10},
             {250, 10, 100, 10},
             {0, 20, 400, 10},
             {200.0F / 3, 20, 100, 10},
             {400.0F / 3 + 100, 20, 100, 10}}},
        LayoutCase{"AlignItemsStretchCenterStartEnd",
                   {node({.width = Val::px(400), .height = Val::px(100)}, {1, 2, 3, 4}),
                    node({.flex_direction = FlexDirection::Column, .align_items = AlignItems::Stretch}, {5}),
                    node({.height = Val::px(100), .align_items = AlignItems::Center}, {6}),
                    node({.height = Val::px(100), .align_items = AlignItems::Start}, {7}),
                    node({.height = Val::px(100), .align_items = AlignItems::End}, {8}), leaf({}, {30, 20}),
                    leaf({}, {30, 20}), leaf({}, {30, 20}), leaf({}, {30, 20})},
                   {400, 300},
                   {{0, 0, 400, 100},
                    {0, 0, 30, 100},
                    {30, 0, 30, 100},
                    {60, 0, 30, 100},
                    {90, 0, 30, 100},
                    {0, 0, 30, 20},
                    {30, 40, 30, 20},
                    {60, 0, 30, 20},
                    {90, 80, 30, 20}}},
        LayoutCase{
            "ChildOverflowsBelowItsParent",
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
                   {node({.width = Val::px(300), .height = Val::px(10)}, {1, 2}),
                    node({.width = Val::px(50), .flex_grow = 1}), node({.width = Val::px(50), .flex_grow = 3})},
                   {400, 300},
                   {{0, 0, 300, 10}, {0, 0, 100, 10}, {100, 0, 200, 10}}},
        LayoutCase{"ColumnRowsOverflowWhenTheirContentDoes",
                   {node(column, {1, 3}), node({.width = Val::percent(100), .margin = {.top = Val::px(10)}}, {2}),
                    leaf({}, {40, 50}), node({.width = Val::percent(100)}, {4}),
                    leaf({.margin = {.top = Val::px(15)}}, {40, 30})},
                   {100, 100},
                   // 10 + 50 + 45 px of rows in a 100-px column: their content-based
                   // minimum sizes keep them from shrinking, and the last row's
                   // bottom overflows the column.
                   {{0, 0, 100, 100}, {0, 10, 100, 50}, {0, 10, 40, 50}, {0, 60, 100, 45}, {0, 75, 40, 30}}},
        LayoutCase{"EndKeepsTheMarginOnTheRight",
                   {node({.width = Val::px(400), .height = Val::px(100), .justify_content = JustifyContent::End}, {1}),
                    node({.width = Val::px(110),
                          .height = Val::px(40),
                          .margin = {.right = Val::px(20), .top = Val::px(45)}})},
                   {400, 300},
                   {{0, 0, 400, 100}, {270, 45, 110, 40}}},
        LayoutCase{
            "PercentWidthIsNotWidenedByWiderContent",
            {node({.width = Val::px(400), .height = Val::px(100), .justify_content = JustifyContent::Center}, {1}),
             node({.width = Val::percent(50), .height = Val::px(80), .justify_content = JustifyContent::Center}, {2}),
             leaf({}, {300, 10})},
            {400, 300},
            // The content overflows its 200-px parent by 50 px on each side.
            {{0, 0, 400, 100}, {100, 0, 200, 80}, {50, 0, 300, 80}}},
        LayoutCase{
            "CenterOverflowsBothSides",
            {node({.width = Val::px(100), .height = Val::px(10), .justify_content = JustifyContent::Center}, {1}),
             leaf({}, {160, 10})},
            {400, 300},
            {{0, 0, 100, 10}, {-30, 0, 160, 10}}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace platform::ui
