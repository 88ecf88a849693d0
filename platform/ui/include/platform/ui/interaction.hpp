#pragma once
// Pointer interaction without the ECS: hit testing over boxes in tree order
// and the interaction state machine of one button.

#include <cstdint>
#include <optional>
#include <span>

#include "platform/ui/layout.hpp"

namespace platform::ui {

// A button's interaction state; a component. Pressed is "clicked".
enum class Interaction : std::uint8_t { None, Hovered, Pressed };

struct HitTarget {
  Box box;
  bool stops_pointer = false;  // buttons stop it; every other node lets it pass
};

// The topmost target under (x, y) that stops the pointer: targets are in tree
// (drawing) order, so later ones lie on top; targets that let the pointer
// pass are looked through. Nothing is clipped to its parent.
std::optional<std::size_t> hit_test(std::span<const HitTarget> targets, float x, float y);

// What one update saw of the pointer, for one button.
struct PointerInput {
  bool over = false;      // the button is the hit of the pointer's position
  bool pressed = false;   // the left button or a touch went down this update
  bool released = false;  // the left button or a touch went up this update
};

struct InteractionStep {
  Interaction state = Interaction::None;
  // A press and its release fell into one update: the press is shown for
  // this update and undone at the start of the next.
  bool reset_next_update = false;
};

// The next state of a button. A press over the button makes it Pressed; it
// stays Pressed, also when the pointer leaves, until the release, which makes
// it None, or Hovered when the pointer still rests over it.
InteractionStep step_interaction(Interaction current, bool reset_pending, PointerInput input);

}  // namespace platform::ui
