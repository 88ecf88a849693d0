#pragma once
// Input as the event loop hands it to systems: resources and events written
// each cycle before PreUpdate, positions in logical pixels.

#include <cstdint>
#include <optional>

#include "platform/app/entity.hpp"

namespace platform::window {

using app::Vec2;

// Resource: where the pointer is over the primary window; nullopt when it is
// outside.
struct CursorPosition {
  std::optional<Vec2> position;
};

enum class MouseButton { Left, Right, Middle, Other };

// Event.
struct MouseButtonInput {
  MouseButton button;
  bool pressed;
};

enum class TouchPhase { Started, Moved, Ended, Canceled };

// Event.
struct TouchInput {
  std::uint64_t id;
  TouchPhase phase;
  Vec2 position;
};

// Event: a system that has more to show than this frame (an animation, say)
// sends it, and the loop polls rather than waits, so that the next update
// follows at once in every mode.
struct RequestRedraw {};

// Event: the window manager or a close signal asked this window to close;
// the loop closes it in the same cycle, before the update that sees this.
struct WindowCloseRequested {
  app::Entity window;
};

// Event: the window was closed and its entity despawned.
struct WindowClosed {
  app::Entity window;
};

}  // namespace platform::window
