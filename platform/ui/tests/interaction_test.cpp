/*
 * Checks two functions. hit_test gives the index of the topmost HitTarget under a point whose flag
 * stops the pointer: later targets lie on top, each box hits on its own without clipping to an
 * earlier one, and the right edge is outside. step_interaction moves an Interaction state by one
 * update's PointerInput and a pending reset.
 */
#include "platform/ui/interaction.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace platform::ui {
namespace {

// The button spans x 270 to 380 and y 261 to 301. The label over it has a false flag, so at (300,
// 280) the search passes it and lands on the button, index 1.
TEST(HitTest, TopmostTargetThatStopsThePointer) {
  const std::vector<HitTarget> targets = {
      {{0, 0, 400, 300}, false},    // root
      {{270, 261, 110, 40}, true},  // button
      {{270, 266, 109, 30}, false}  // its label, on top
  };
  EXPECT_EQ(hit_test(targets, 300, 280), std::optional<std::size_t>(1)) << "the label lets the pointer pass";
  EXPECT_EQ(hit_test(targets, 272, 263), std::optional<std::size_t>(1));
  EXPECT_EQ(hit_test(targets, 100, 100), std::nullopt);
  // 380 is 270 + 110, one past the button's last column.
  EXPECT_EQ(hit_test(targets, 380, 280), std::nullopt) << "the right edge is outside";
  const std::vector<HitTarget> stacked = {{{0, 0, 100, 100}, true}, {{50, 50, 100, 100}, true}};
  EXPECT_EQ(hit_test(stacked, 60, 60), std::optional<std::size_t>(1)) << "later in tree order lies on top";
  EXPECT_EQ(hit_test(stacked, 10, 10), std::optional<std::size_t>(0));
  EXPECT_EQ(hit_test(stacked, 140, 140), std::optional<std::size_t>(1)) << "outside the parent box still hits";
}

// One update: the current state, whether a reset is pending, and the pointer input, whose three
// flags read, by the case names, as over the target, pressed and released in this update.
struct StepCase {
  const char* name;
  Interaction current;
  bool reset_pending;
  PointerInput input;
  Interaction expected;
  bool reset_next = false;
  friend void PrintTo(const StepCase& c, std::ostream* os) { *os << c.name; }
};

class InteractionStepTest : public ::testing::TestWithParam<StepCase> {};

TEST_P(InteractionStepTest, NextState) {
  const StepCase& c = GetParam();
  const InteractionStep step = step_interaction(c.current, c.reset_pending, c.input);
  EXPECT_EQ(step.state, c.expected);
  EXPECT_EQ(step.reset_next_update, c.reset_next);
}

using I = Interaction;
// A press and a release in one update still give Pressed but ask for a reset. On the next update,
// with the reset pending, Pressed becomes Hovered if the pointer is over the target and None if
// not.
INSTANTIATE_TEST_SUITE_P(
    , InteractionStepTest,
    ::testing::Values(StepCase{"RestingOverHovers", I::None, false, {true, false, false}, I::Hovered},
                      StepCase{"LeavingUnhovers", I::Hovered, false, {false, false, false}, I::None},
                      StepCase{"PressOverPresses", I::Hovered, false, {true, true, false}, I::Pressed},
                      StepCase{"PressOutsideDoesNothing", I::None, false, {false, true, false}, I::None},
                      StepCase{"HeldStaysPressed", I::Pressed, false, {true, false, false}, I::Pressed},
                      StepCase{"HeldAndLeftStaysPressed", I::Pressed, false, {false, false, false}, I::Pressed},
                      StepCase{"ReleaseOutsideNone", I::Pressed, false, {false, false, true}, I::None},
                      StepCase{"ReleaseOverRestsHovered", I::Pressed, false, {true, false, true}, I::Hovered},
                      StepCase{"PressAndReleaseInOneUpdate", I::Hovered, false, {true, true, true}, I::Pressed, true},
                      StepCase{"ResetAfterTap", I::Pressed, true, {true, false, false}, I::Hovered},
                      StepCase{"ResetAfterTapAway", I::Pressed, true, {false, false, false}, I::None}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace platform::ui
