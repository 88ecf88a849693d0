#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cmath>
#include <string>

#include "platform/close_signals.hpp"
#include "platform/log.hpp"
#include "platform/window/window.hpp"
#include "window_creation.hpp"
#include "x11_errors.hpp"
#include "x11_window.hpp"

namespace platform::window {
namespace {

using Clock = std::chrono::steady_clock;
constexpr std::string_view log_category = "platform::window";

// Rounded up: a wait of 0.4 ms truncated to 0 turns the wait into a poll and
// the loop spins.
int ceil_ms(Clock::duration d) {
  if (d <= Clock::duration::zero()) return 0;
  const auto ms = std::chrono::ceil<std::chrono::milliseconds>(d).count();
  return static_cast<int>(std::min<long long>(ms, INT_MAX));
}

std::chrono::milliseconds mode_wait(const UpdateMode& m) {
  if (const auto* r = std::get_if<Reactive>(&m)) return r->wait;
  if (const auto* r = std::get_if<ReactiveLowPower>(&m)) return r->wait;
  return std::chrono::milliseconds::zero();
}

MouseButton mouse_button(Uint8 b) {
  switch (b) {
    case SDL_BUTTON_LEFT:
      return MouseButton::Left;
    case SDL_BUTTON_RIGHT:
      return MouseButton::Right;
    case SDL_BUTTON_MIDDLE:
      return MouseButton::Middle;
    default:
      return MouseButton::Other;
  }
}

// What one cycle's batch of events told the loop.
struct Cycle {
  bool window_event = false;     // an event for the window: the low-power mode updates for it
  bool close_requested = false;  // by the window manager or a close signal
  bool destroyed = false;        // another client destroyed the window
  bool timed_out = false;        // the wait ended by its time-out
};

// The event a close signal pushes to end SDL's wait at once. It carries
// nothing: the loop reads the signal flag after every batch.
std::atomic<Uint32> wake_up_event{0};

void push_wake_up() {
  SDL_Event event{};
  event.type = wake_up_event.load();
  SDL_PushEvent(&event);
}

// The close signals' wake-up belongs to the loop while it runs: SDL_Quit, when
// the world is released, must not meet a push from the signal thread.
class CloseSignalWakeUp {
 public:
  CloseSignalWakeUp() {
    if (wake_up_event.load() == 0) {
      const Uint32 type = SDL_RegisterEvents(1);
      wake_up_event.store(type == static_cast<Uint32>(-1) ? static_cast<Uint32>(SDL_USEREVENT) : type);
    }
    os::set_close_signal_wakeup(push_wake_up);
  }
  ~CloseSignalWakeUp() { os::set_close_signal_wakeup(nullptr); }
  CloseSignalWakeUp(const CloseSignalWakeUp&) = delete;
  CloseSignalWakeUp& operator=(const CloseSignalWakeUp&) = delete;
};

class EventLoop {
 public:
  explicit EventLoop(app::App& app) : app_(app), world_(app.world()) {
    world_.resource_or_insert<UpdateModeSettings>();
    world_.resource_or_insert<CursorPosition>();
    world_.register_event<RequestRedraw>();
    world_.register_event<WindowCloseRequested>();
    world_.register_event<WindowClosed>();
  }

  int run() {
    if (world_.resource<UpdateModeSettings>()->return_from_run)
      throw app::StartupError("the event loop cannot return to its caller: UpdateModeSettings::return_from_run is set");
    open_window();
    for (;;) {
      const Cycle cycle = take_events();
      handle_close(cycle);
      const UpdateModeSettings& settings = *world_.resource<UpdateModeSettings>();
      // A copy: a system may replace the settings during the update.
      const UpdateMode mode = focus_ ? settings.focused_mode : settings.unfocused_mode;
      const Clock::time_point now = Clock::now();
      if (wants_update(cycle, mode, now)) {
        if (update(now)) return 0;
      } else {
        redraw_ = false;
      }
      // Sleep until an event or the mode's wait after the last update, so
      // that events belonging to no window do not push the next update back.
      poll_ = redraw_ || std::holds_alternative<Continuous>(mode);
      deadline_ = last_update_ + mode_wait(mode);
    }
  }

 private:
  void open_window() {
    std::vector<app::Entity> windows = world_.entities_with<PrimaryWindow>();
    for (app::Entity e : world_.entities_with<Window>())
      if (std::find(windows.begin(), windows.end(), e) == windows.end()) windows.push_back(e);
    if (windows.size() > 1) log::warn(log_category, "only the first window is opened");
    if (windows.empty() || !world_.get<Window>(windows.front())) return;
    world_.insert_resource(create_window(*world_.get<Window>(windows.front()), windows.front()));
    window_id_ = SDL_GetWindowID(world_.resource<WindowContext>()->window);
    focus_ = true;  // a new window starts focused
  }

  Cycle take_events() {
    Cycle cycle;
    // A close signal noted before its wake-up could reach SDL's queue must
    // not wait for the mode's time-out.
    const bool signalled = !signal_seen_ && os::close_signal_received();
    SDL_Event event;
    int got = poll_ || signalled ? SDL_PollEvent(&event) : wait_for_event(event, cycle.timed_out);
    WindowContext* ctx = world_.resource<WindowContext>();
    for (; got; got = SDL_PollEvent(&event)) dispatch(event, ctx, cycle);
    if (!signal_seen_ && os::close_signal_received()) {
      signal_seen_ = true;
      cycle.close_requested = true;
      cycle.window_event = true;
    }
    return cycle;
  }

  int wait_for_event(SDL_Event& event, bool& timed_out) const {
    for (;;) {
      if (SDL_WaitEventTimeout(&event, ceil_ms(deadline_ - Clock::now()))) return 1;
      // SDL's tick clock truncates to whole ms, so its time-out may end up
      // to 1 ms before ours; an earlier empty return is not a time-out.
      if (Clock::now() + std::chrono::milliseconds(1) >= deadline_) {
        timed_out = true;
        return 0;
      }
    }
  }

  void dispatch(const SDL_Event& ev, WindowContext* ctx, Cycle& cycle) {
    if (ev.type == SDL_QUIT) {
      cycle.close_requested = true;
      cycle.window_event = true;
      return;
    }
    if (!ctx || window_id_ == 0) return;
    if (is_destruction_of(ev, ctx->window)) {
      cycle.destroyed = true;
      cycle.window_event = true;
      return;
    }
    handle_window_event(ev, *ctx, cycle);
  }

  void handle_window_event(const SDL_Event& ev, WindowContext& ctx, Cycle& cycle) {
    const Uint32 id = window_id_;
    const auto logical = [&](float x, float y) { return Vec2{x / ctx.scale_factor, y / ctx.scale_factor}; };
    switch (ev.type) {
      case SDL_WINDOWEVENT:
        if (ev.window.windowID != id) return;
        cycle.window_event = true;
        switch (ev.window.event) {
          case SDL_WINDOWEVENT_FOCUS_GAINED:
            focus_ = true;
            break;
          case SDL_WINDOWEVENT_FOCUS_LOST:
            focus_ = false;
            break;
          case SDL_WINDOWEVENT_CLOSE:
            cycle.close_requested = true;
            break;
          case SDL_WINDOWEVENT_LEAVE:
            world_.resource<CursorPosition>()->position.reset();
            break;
          case SDL_WINDOWEVENT_SIZE_CHANGED:
            ctx.physical_width = ev.window.data1;
            ctx.physical_height = ev.window.data2;
            ctx.logical_width = static_cast<int>(std::lround(ev.window.data1 / ctx.scale_factor));
            ctx.logical_height = static_cast<int>(std::lround(ev.window.data2 / ctx.scale_factor));
            break;
          default:
            break;
        }
        return;
      case SDL_MOUSEMOTION:
        if (ev.motion.windowID != id) return;
        cycle.window_event = true;
        world_.resource<CursorPosition>()->position =
            logical(static_cast<float>(ev.motion.x), static_cast<float>(ev.motion.y));
        return;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP:
        if (ev.button.windowID != id) return;
        cycle.window_event = true;
        world_.resource<CursorPosition>()->position =
            logical(static_cast<float>(ev.button.x), static_cast<float>(ev.button.y));
        world_.send_event(MouseButtonInput{mouse_button(ev.button.button), ev.type == SDL_MOUSEBUTTONDOWN});
        return;
      case SDL_FINGERDOWN:
      case SDL_FINGERMOTION:
      case SDL_FINGERUP: {
        if (ev.tfinger.windowID != id && ev.tfinger.windowID != 0) return;
        cycle.window_event = true;
        const TouchPhase phase = ev.type == SDL_FINGERDOWN ? TouchPhase::Started
                                 : ev.type == SDL_FINGERUP ? TouchPhase::Ended
                                                           : TouchPhase::Moved;
        world_.send_event(TouchInput{static_cast<std::uint64_t>(ev.tfinger.fingerId), phase,
                                     Vec2{ev.tfinger.x * static_cast<float>(ctx.logical_width),
                                          ev.tfinger.y * static_cast<float>(ctx.logical_height)}});
        return;
      }
      case SDL_KEYDOWN:
      case SDL_KEYUP:
        if (ev.key.windowID == id) cycle.window_event = true;
        return;
      case SDL_TEXTINPUT:
        if (ev.text.windowID == id) cycle.window_event = true;
        return;
      case SDL_MOUSEWHEEL:
        if (ev.wheel.windowID == id) cycle.window_event = true;
        return;
      default:
        return;
    }
  }

  void handle_close(const Cycle& cycle) {
    WindowContext* ctx = world_.resource<WindowContext>();
    if (window_id_ != 0 && ctx) {
      if (cycle.destroyed) {
        close_window(*ctx, /*destroyed=*/true);
      } else if (cycle.close_requested) {
        world_.send_event(WindowCloseRequested{ctx->entity});
        close_window(*ctx, /*destroyed=*/false);
      }
    }
    if (window_id_ == 0 && !exit_sent_) {
      log::info(log_category, "No windows are open, exiting");
      world_.send_event(app::AppExit{});
      exit_sent_ = true;
    }
    if (ctx) ctx->focused = focus_;
  }

  // The SDL window stays until the app is released, so that the renderer
  // outlives every texture a system may still hold: hidden when closed, left
  // alone when another client destroyed it. Either way SDL's hiding, now or
  // when it is freed, must not wait on a window that may be gone.
  void close_window(WindowContext& ctx, bool destroyed) {
    never_wait_for_unmap(ctx.window);
    if (!destroyed) SDL_HideWindow(ctx.window);
    ctx.open = false;
    world_.despawn_recursive(ctx.entity);
    world_.send_event(WindowClosed{ctx.entity});
    window_id_ = 0;
    focus_ = false;
  }

  bool wants_update(const Cycle& cycle, const UpdateMode& mode, Clock::time_point now) const {
    if (first_ || exit_sent_ || cycle.close_requested || cycle.destroyed) return true;
    if (!std::holds_alternative<ReactiveLowPower>(mode)) return true;
    return cycle.window_event || redraw_ || cycle.timed_out || now - last_update_ >= mode_wait(mode);
  }

  // One update; true when it sent AppExit.
  bool update(Clock::time_point now) {
    const auto before = world_.resource_checked<app::Events<RequestRedraw>>().total_sent();
    first_ = false;
    last_update_ = now;
    if (app_.update()) return true;
    redraw_ = world_.resource<app::Events<RequestRedraw>>()->total_sent() != before;
    return false;
  }

  app::App& app_;
  app::World& world_;
  Uint32 window_id_ = 0;  // 0 while no window is open
  bool focus_ = false;
  bool signal_seen_ = false;
  bool exit_sent_ = false;
  bool first_ = true;
  bool redraw_ = false;
  bool poll_ = true;  // the first cycle must not sleep: its update is the first frame
  Clock::time_point last_update_ = Clock::now();
  Clock::time_point deadline_ = last_update_;
};

}  // namespace

int run_event_loop(app::App&& app) {
  const ReleaseOnConnectionLoss release_on_connection_loss(app);
  const CloseSignalWakeUp close_signal_wake_up;
  return EventLoop(app).run();
}

}  // namespace platform::window
