#pragma once
// Window settings, the window components and the window plugin, whose runner
// is the SDL2 event loop. Including this header gives the whole of
// platform::window.

#include <optional>
#include <string>
#include <string_view>

#include "platform/app/app.hpp"
#include "platform/window/context.hpp"
#include "platform/window/input.hpp"
#include "platform/window/update_mode.hpp"

namespace platform::window {

// AutoVsync: vsync, adaptive (late frames tear instead of waiting) where the
// GL back end accepts it. AutoNoVsync and Immediate: no vsync. Fifo: vsync.
enum class PresentMode { AutoVsync, AutoNoVsync, Fifo, Immediate };

// A window is windowed, decorated with the system's title bar and borders,
// opaque, and placed by the window manager.
//
// width × height at base_scale_factor are the logical size (width /
// base_scale_factor); the window is created at logical × the display's scale
// factor, or × scale_factor_override when set.
struct WindowResolution {
  float width = 1280;
  float height = 720;
  float base_scale_factor = 1.0f;
  std::optional<float> scale_factor_override = std::nullopt;
};

struct WindowSettings {
  std::string title = "app";
  WindowResolution resolution{};
  bool resizable = true;
  PresentMode present_mode = PresentMode::Fifo;
};

// Component of a window's entity: its settings.
struct Window : WindowSettings {};
// Marker component of the primary window's entity.
struct PrimaryWindow {};

// build(): SDL_Init(SDL_INIT_VIDEO) (failure → app::StartupError naming
// SDL_GetError), the primary window's entity (Window + PrimaryWindow), the
// default UpdateModeSettings (continuous), the input resources and events,
// and the runner. The OS window and its renderer are made by the runner once
// the loop starts; systems reach them through the WindowContext resource from
// the first update on.
// Before SDL_Init: with neither DISPLAY nor WAYLAND_DISPLAY (nor a driver in
// SDL_VIDEODRIVER) it fails with "no display: DISPLAY is not set"; it
// installs Xlib error handlers (protocol errors logged, a lost connection
// releases the world and exits 1); without a session bus it sets
// DBUS_SESSION_BUS_ADDRESS=disabled: so that libdbus launches none; and it
// keeps Xlib from parsing a Compose table (the window takes no text input).
// SDL installs no signal handlers: a program that wants SIGTERM, SIGINT and
// SIGHUP to close the window takes them with platform::os's
// take_close_signals and defers them; otherwise they end the process.
class WindowPlugin : public app::Plugin {
 public:
  std::optional<WindowSettings> primary_window = WindowSettings{};

  WindowPlugin() = default;
  explicit WindowPlugin(std::optional<WindowSettings> primary) : primary_window(std::move(primary)) {}

  void build(app::App& app) override;
  std::string_view name() const override { return "platform::window::WindowPlugin"; }
};

// Runs the event loop on the calling (main) thread until AppExit; returns
// the loop's status (0). Installed as the runner by WindowPlugin. Creating
// the OS window or its renderer can fail, and the loop cannot return to
// App::run's caller (return_from_run set): both throw app::StartupError
// (App::run then releases the world, writes the error line and exits with
// status 1).
// A window is closed by a close request (WindowCloseRequested is sent
// first), by a close signal that platform::os noted (see close_signals.hpp;
// the signal's wake-up ends the loop's wait at once), and by another X
// client destroying it. Each closed window is despawned, WindowClosed sent,
// and one update runs without it; with the last one gone the loop sends
// AppExit in that same update.
int run_event_loop(app::App&& app);

}  // namespace platform::window
