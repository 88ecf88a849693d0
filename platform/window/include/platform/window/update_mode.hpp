#pragma once
// When the event loop runs an update.
//   Continuous: every cycle, without sleeping.
//   Reactive{wait}: at the end of every cycle; the loop sleeps until an OS
//     event or `wait` after the last update.
//   ReactiveLowPower{wait}: only after an event for one of the app's windows,
//     a redraw requested by the previous update, or `wait` since the last
//     update; sleeps the same way.
// The focused mode applies while any window has the focus, else the
// unfocused mode; chosen afresh every cycle.

#include <chrono>
#include <variant>

namespace platform::window {

struct Continuous {};
struct Reactive {
  std::chrono::milliseconds wait;
};
struct ReactiveLowPower {
  std::chrono::milliseconds wait;
};
using UpdateMode = std::variant<Continuous, Reactive, ReactiveLowPower>;

// Resource; WindowPlugin installs the continuous default.
struct UpdateModeSettings {
  UpdateMode focused_mode = Continuous{};
  UpdateMode unfocused_mode = Continuous{};
  // Whether App::run returns to its caller when the loop ends. It never
  // does: the loop refuses true as a StartupError rather than ignore it.
  bool return_from_run = false;
};

}  // namespace platform::window
