/*
 * Finds the box under the pointer and steps a button's Interaction from one pointer input.
 * hit_test scans from the end, so in drawing order the topmost box that stops the pointer wins.
 */
#include "platform/ui/interaction.hpp"

namespace platform::ui {

std::optional<std::size_t> hit_test(std::span<const HitTarget> targets, float x, float y) {
  for (std::size_t i = targets.size(); i-- > 0;) {
    if (targets[i].stops_pointer && targets[i].box.contains(x, y)) return i;
  }
  return std::nullopt;
}

InteractionStep step_interaction(Interaction current, bool reset_pending, PointerInput input) {
  Interaction state = current;
  if (reset_pending && state == Interaction::Pressed) state = Interaction::None;
  if (input.released && state == Interaction::Pressed) state = Interaction::None;
  if (input.over) {
    // A press over the target wins whatever the earlier state; the returned flag tells whether the
    // same input also released.
    if (input.pressed) return {Interaction::Pressed, input.released};
    if (state == Interaction::None) state = Interaction::Hovered;
  } else if (state != Interaction::Pressed) {
    state = Interaction::None;
  }
  return {state, false};
}

}  // namespace platform::ui
