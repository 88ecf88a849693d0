#pragma once
// When the event loop runs an update. Continuous never sleeps, for content
// that moves; the reactive modes leave an idle window costing nothing
// between wake-ups, and differ in which wake-ups end in an update:
//   Reactive{wait}: every one. The loop sleeps until the next OS event of
//     any kind, and for at most `wait` counted from the last update.
//   ReactiveLowPower{wait}: only those that concern the app's own window:
//     its events, a RequestRedraw from the last update, or `wait` passing.
//     Events of the whole display (a keyboard mapping change, raw device
//     motion) are read and slept on, and do not move the time-out.
// focused_mode holds while the app's window has the focus, unfocused_mode
// otherwise; the loop reads the settings again after each batch of events,
// so settings that a system replaces apply from the next batch on.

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
