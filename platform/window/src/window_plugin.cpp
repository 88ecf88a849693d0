#include <SDL.h>
#include <sys/stat.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "platform/window/window.hpp"
#include "x11_errors.hpp"

namespace platform::window {
namespace {

// Shuts SDL down when the world is released; inserted before anything that
// holds SDL objects, so it goes last.
struct SdlVideo {
  static constexpr std::string_view type_path = "platform::window::SdlVideo";
  bool live = true;
  SdlVideo() = default;
  SdlVideo(SdlVideo&& o) noexcept : live(std::exchange(o.live, false)) {}
  SdlVideo& operator=(SdlVideo&&) = delete;
  ~SdlVideo() {
    if (live && !x11_connection_lost()) SDL_Quit();
  }
};

// SDL 2.26 with no display named tries Wayland, whose library prints a line
// of its own about XDG_RUNTIME_DIR, then falls back to offscreen: say so
// first, in one line. A driver named in SDL_VIDEODRIVER is left to SDL.
std::optional<std::string> missing_display() {
  const auto set = [](const char* name) {
    const char* v = std::getenv(name);
    return v && *v;
  };
  if (set("DISPLAY") || set("WAYLAND_DISPLAY")) return std::nullopt;
  const char* hint = SDL_GetHint(SDL_HINT_VIDEODRIVER);  // or SDL_VIDEODRIVER
  if (hint && *hint) return std::nullopt;
  return "no display: DISPLAY is not set";
}

// Without a session bus libdbus "autolaunches" one for SDL's D-Bus set-up in
// SDL_Init: a fork of dbus-launch (~6 ms here) and, where dbus-x11 is
// installed, a bus daemon that outlives the program. A bus made that way has
// none of the services SDL looks for (screensaver, input method), so an
// address that fails at once loses nothing. libdbus's own order: the
// variable, then $XDG_RUNTIME_DIR/bus.
void refuse_session_bus_autolaunch() {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address && *address) return;
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
    struct stat st {};
    if (stat((std::string(runtime) + "/bus").c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) return;
  }
  setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
}

// Xlib parses the locale's whole Compose table when SDL_Init opens the input
// method (~9 ms under C.UTF-8). The window takes no text input, so composed
// characters go nowhere; the user's setting is back once SDL_Init is done.
class NoComposeTableDuringInit {
 public:
  NoComposeTableDuringInit() {
    if (const char* v = std::getenv(name)) previous_ = v;
    setenv(name, "/dev/null", 1);
  }
  ~NoComposeTableDuringInit() {
    if (previous_)
      setenv(name, previous_->c_str(), 1);
    else
      unsetenv(name);
  }
  NoComposeTableDuringInit(const NoComposeTableDuringInit&) = delete;
  NoComposeTableDuringInit& operator=(const NoComposeTableDuringInit&) = delete;

 private:
  static constexpr const char* name = "XCOMPOSEFILE";
  std::optional<std::string> previous_;
};

}  // namespace

void WindowPlugin::build(app::App& app) {
  if (auto why = missing_display()) throw app::StartupError(*why);
  install_x11_error_handlers();
  // A window's close request arrives as its own event, so SDL must not add a
  // quit of its own to it. Close signals reach the loop through
  // platform::os: SDL's handlers would set a flag that a loop about to sleep
  // misses until its time-out.
  SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
  SDL_SetHintWithPriority(SDL_HINT_NO_SIGNAL_HANDLERS, "1", SDL_HINT_OVERRIDE);
  // SDL drops a press that comes within a few ms of the focus change the
  // window manager makes for that very click: a click into the unfocused
  // window would be lost. Both hints are set over SDL's environment
  // variables of the same names.
  SDL_SetHintWithPriority(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1", SDL_HINT_OVERRIDE);
  SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
  // SDL inhibits the screensaver (and with it the screen lock) while a window
  // is open, which suits games; a window that shows static content must let
  // the desktop lock as usual.
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  refuse_session_bus_autolaunch();
  int init = 0;
  {
    const NoComposeTableDuringInit no_compose;
    init = SDL_Init(SDL_INIT_VIDEO);
  }
  if (init != 0) {
    const std::string why = SDL_GetError();
    SDL_Quit();
    throw app::StartupError("SDL_Init(SDL_INIT_VIDEO) failed: " + why);
  }
  // With no display SDL 2.26 falls back to its offscreen driver and "opens"
  // windows nobody can see or close; take such a driver only when named.
  const std::string_view driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
  const char* asked = SDL_GetHint(SDL_HINT_VIDEODRIVER);
  if ((driver == "offscreen" || driver == "dummy") &&
      (asked == nullptr || std::string_view(asked).find(driver) == std::string_view::npos)) {
    SDL_Quit();
    throw app::StartupError("no display to open a window on (SDL found only its " + std::string(driver) +
                            " video driver)");
  }
  app.insert_resource(SdlVideo{});
  if (primary_window) app.world().spawn(Window{*primary_window}, PrimaryWindow{});
  app.insert_resource(UpdateModeSettings{});
  app.insert_resource(CursorPosition{});
  app.add_event<MouseButtonInput>();
  app.add_event<TouchInput>();
  app.add_event<RequestRedraw>();
  app.add_event<WindowCloseRequested>();
  app.add_event<WindowClosed>();
  app.set_runner([](app::App&& a) { return run_event_loop(std::move(a)); });
}

}  // namespace platform::window
