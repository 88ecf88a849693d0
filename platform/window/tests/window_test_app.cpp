// A small app for the window tests, run as a child process under a display.
// Prints what the tests check, one line each, flushed at once:
//   window <x11 id> <physical w>x<h> logical <w>x<h> scale <s> renderer <name> interval <n> vsync <0|1>
//   startup
//   update <ms since the loop began> focused <0|1>
//   released                      (from a resource's destructor)
// Arguments: [--focused MODE] [--unfocused MODE] [--resizable] [--redraw N]
//            [--fail-in-update] [--bad-x-request] [--return-from-run]
//            with MODE continuous | reactive:MS | lowpower:MS.
// --bad-x-request: at start-up, a request on a window that does not exist,
// on SDL's own connection, waited for; prints "bad x request made".

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/app/log_plugin.hpp"
#include "platform/close_signals.hpp"
#include "platform/window/window.hpp"

namespace {

using namespace platform;
using namespace std::chrono;

window::UpdateMode parse_mode(std::string_view s) {
  const auto colon = s.find(':');
  const auto kind = s.substr(0, colon);
  const milliseconds wait(colon == std::string_view::npos ? 0 : std::stoi(std::string(s.substr(colon + 1))));
  if (kind == "reactive") return window::Reactive{wait};
  if (kind == "lowpower") return window::ReactiveLowPower{wait};
  return window::Continuous{};
}

struct Start {
  steady_clock::time_point at = steady_clock::now();
};

struct Released {
  bool live = true;
  Released() = default;
  Released(Released&& o) noexcept : live(std::exchange(o.live, false)) {}
  ~Released() {
    if (live) {
      std::printf("released\n");
      std::fflush(stdout);
    }
  }
};

struct Redraws {
  int left = 0;
};

}  // namespace

int main(int argc, char** argv) {
  // As a program does: close signals close the window once it has something
  // to release.
  platform::os::take_close_signals();
  platform::os::defer_close_signals();
  window::UpdateModeSettings modes;
  window::WindowSettings settings;
  settings.title = "Ferrowyn Tolvane";
  settings.resolution = {400, 300};
  settings.resizable = false;
  settings.present_mode = window::PresentMode::AutoVsync;
  bool fail_in_update = false;
  bool bad_x_request = false;
  int redraws = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    if (a == "--focused" && i + 1 < argc)
      modes.focused_mode = parse_mode(argv[++i]);
    else if (a == "--unfocused" && i + 1 < argc)
      modes.unfocused_mode = parse_mode(argv[++i]);
    else if (a == "--resizable")
      settings.resizable = true;
    else if (a == "--redraw" && i + 1 < argc)
      redraws = std::stoi(argv[++i]);
    else if (a == "--fail-in-update")
      fail_in_update = true;
    else if (a == "--bad-x-request")
      bad_x_request = true;
    else if (a == "--return-from-run")
      modes.return_from_run = true;
  }

  app::App app;
  app.add_plugins(app::LogPlugin{}, window::WindowPlugin{settings});
  app.insert_resource(modes);
  app.insert_resource(Released{});
  app.insert_resource(Redraws{redraws});
  app.add_systems(app::Schedule::Startup, "startup",
                  [bad_x_request](const window::WindowContext& ctx, app::Commands& commands) {
                    SDL_SysWMinfo info;
                    SDL_VERSION(&info.version);
                    unsigned long xid = 0;
                    if (SDL_GetWindowWMInfo(ctx.window, &info) && info.subsystem == SDL_SYSWM_X11)
                      xid = info.info.x11.window;
                    std::printf("window %lu %dx%d logical %dx%d scale %g renderer %s interval %d vsync %d\nstartup\n",
                                xid, ctx.physical_width, ctx.physical_height, ctx.logical_width, ctx.logical_height,
                                ctx.scale_factor, ctx.renderer_name.c_str(), ctx.swap_interval, ctx.vsync ? 1 : 0);
                    std::fflush(stdout);
                    if (bad_x_request && xid) {
                      // The highest id of this client's range: never handed out this early.
                      XMapWindow(info.info.x11.display, xid | 0x1fffff);
                      XSync(info.info.x11.display, False);
                      std::printf("bad x request made\n");
                      std::fflush(stdout);
                    }
                    commands.insert_resource(Start{});
                  });
  app.add_systems(app::Schedule::Update, "count",
                  [fail_in_update](const window::WindowContext& ctx, const Start* start, Redraws& r,
                                   app::EventWriter<window::RequestRedraw> redraw) {
                    const auto ms = start ? duration_cast<milliseconds>(steady_clock::now() - start->at).count() : 0;
                    std::printf("update %lld focused %d\n", static_cast<long long>(ms), ctx.focused ? 1 : 0);
                    std::fflush(stdout);
                    if (r.left > 0) {
                      --r.left;
                      redraw.send({});
                    }
                    if (fail_in_update && start) throw std::runtime_error("failure inside an update");
                  });
  app.add_systems(app::Schedule::Last, "present", [](const window::WindowContext& ctx) {
    if (!ctx.open) return;
    SDL_SetRenderDrawColor(ctx.renderer, 255, 255, 255, 255);
    SDL_RenderClear(ctx.renderer);
    SDL_RenderPresent(ctx.renderer);
  });
  std::move(app).run();
}
