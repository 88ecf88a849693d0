#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <map>
#include <string>

#include "platform/log.hpp"
#include "platform/window/display.hpp"
#include "platform/window/window.hpp"
#include "x11_errors.hpp"

namespace platform::window {
namespace {

using Clock = std::chrono::steady_clock;
constexpr std::string_view log_category = "platform::window";

[[noreturn]] void fail(const std::string& what) { throw app::StartupError(what + ": " + SDL_GetError()); }

// Rounded up: a wait of 0.4 ms truncated to 0 turns the wait into a poll and
// the loop spins.
int ceil_ms(Clock::duration d) {
  if (d <= Clock::duration::zero()) return 0;
  const auto ms = std::chrono::ceil<std::chrono::milliseconds>(d).count();
  return static_cast<int>(std::min<long long>(ms, INT_MAX));
}

// The GL renderer string of a throw-away hidden context; empty without GL.
std::string probe_gl_renderer() {
  SDL_Window* probe = SDL_CreateWindow("", 0, 0, 1, 1, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  if (!probe) return {};
  std::string name;
  if (SDL_GLContext ctx = SDL_GL_CreateContext(probe)) {
    using GetString = const unsigned char* (*)(unsigned);
    constexpr unsigned gl_renderer = 0x1F01;
    if (auto get = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString")))
      if (const unsigned char* s = get(gl_renderer)) name = reinterpret_cast<const char*>(s);
    SDL_GL_DeleteContext(ctx);
  }
  SDL_DestroyWindow(probe);
  return name;
}

RendererBackend choose_backend(bool x11_dri) {
  if (auto forced = renderer_override()) return *forced;
  const std::string_view driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
  if (driver == "dummy" || driver == "offscreen" || (driver == "x11" && !x11_dri)) {
    log::info(log_category, "no hardware GL on this display: using the software renderer");
    return RendererBackend::Software;
  }
  const std::string gl = probe_gl_renderer();
  const RendererBackend b = is_software_gl_renderer(gl) ? RendererBackend::Software : RendererBackend::Gpu;
  if (log::enabled(log::Level::Info, log_category))
    log::info(log_category, "GL renderer \"" + gl + "\": using the " +
                                (b == RendererBackend::Gpu ? "GPU" : "software") + " renderer");
  return b;
}

bool wants_vsync(PresentMode m) { return m == PresentMode::AutoVsync || m == PresentMode::Fifo; }

WindowContext create_window(const Window& settings, app::Entity entity) {
  const bool x11 = std::string_view(SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "") == "x11";
  const X11DisplayFacts facts =
      x11 ? query_x11_display() : X11DisplayFacts{scale_factor_override().value_or(1.0f), false};
  const float scale = settings.resolution.scale_factor_override ? *settings.resolution.scale_factor_override
                                                                : facts.scale_factor;
  const float base = settings.resolution.base_scale_factor > 0 ? settings.resolution.base_scale_factor : 1.0f;
  const float logical_w = settings.resolution.width / base;
  const float logical_h = settings.resolution.height / base;
  const int physical_w = std::max(1, static_cast<int>(std::lround(logical_w * scale)));
  const int physical_h = std::max(1, static_cast<int>(std::lround(logical_h * scale)));

  const RendererBackend backend = choose_backend(facts.dri);
  if (backend == RendererBackend::Software) {
    // Without this SDL backs the window surface with a GL texture, which on
    // llvmpipe costs what the software renderer is chosen to save.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  }

  Uint32 flags = SDL_WINDOW_SHOWN;
  if (settings.resizable) flags |= SDL_WINDOW_RESIZABLE;
  if (!settings.decorations) flags |= SDL_WINDOW_BORDERLESS;
  if (settings.mode == WindowMode::BorderlessFullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  if (settings.mode == WindowMode::Fullscreen) flags |= SDL_WINDOW_FULLSCREEN;
  if (backend == RendererBackend::Gpu) flags |= SDL_WINDOW_OPENGL;
  const int x = settings.position ? static_cast<int>(settings.position->x) : SDL_WINDOWPOS_UNDEFINED;
  const int y = settings.position ? static_cast<int>(settings.position->y) : SDL_WINDOWPOS_UNDEFINED;
  if (settings.transparent) log::warn(log_category, "transparent windows are not supported; the window is opaque");

  SDL_Window* window = SDL_CreateWindow(settings.title.c_str(), x, y, physical_w, physical_h, flags);
  if (!window) fail("cannot create the window \"" + settings.title + "\"");
  WindowContext ctx(window, nullptr);
  ctx.entity = entity;

  const Uint32 vsync = wants_vsync(settings.present_mode) ? SDL_RENDERER_PRESENTVSYNC : 0;
  if (backend == RendererBackend::Gpu) {
    ctx.renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | vsync);
    if (!ctx.renderer) log::warn(log_category, std::string("no GPU renderer, using software: ") + SDL_GetError());
  }
  if (!ctx.renderer) {
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    ctx.renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE | vsync);
  }
  if (!ctx.renderer) fail("cannot create a renderer for the window \"" + settings.title + "\"");

  SDL_RendererInfo info{};
  SDL_GetRendererInfo(ctx.renderer, &info);
  ctx.renderer_name = info.name ? info.name : "";
  if (ctx.renderer_name.rfind("opengl", 0) == 0 && SDL_GL_GetCurrentContext()) {
    // The renderer leaves its context current; adaptive vsync (late frames
    // tear rather than wait) is the FIFO-relaxed analogue. Xvfb (Mesa
    // 22.3 GLX) refuses both -1 and 1; SDL then paces presents itself.
    if (settings.present_mode == PresentMode::AutoVsync && SDL_GL_SetSwapInterval(-1) == 0) {
    } else if (vsync) {
      SDL_GL_SetSwapInterval(1);
    } else if (settings.present_mode == PresentMode::AutoNoVsync || settings.present_mode == PresentMode::Immediate) {
      SDL_GL_SetSwapInterval(0);
    }
    ctx.swap_interval = SDL_GL_GetSwapInterval();
  }
  SDL_GetRendererInfo(ctx.renderer, &info);
  ctx.vsync = (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0;

  int w = physical_w, h = physical_h;
  SDL_GetWindowSize(window, &w, &h);
  ctx.scale_factor = scale;
  ctx.physical_width = w;
  ctx.physical_height = h;
  ctx.logical_width = static_cast<int>(std::lround(w / scale));
  ctx.logical_height = static_cast<int>(std::lround(h / scale));
  if (log::enabled(log::Level::Info, log_category))
    log::info(log_category, "window " + std::to_string(w) + "x" + std::to_string(h) + " at scale " +
                                std::to_string(scale) + ", renderer " + ctx.renderer_name + ", swap interval " +
                                std::to_string(ctx.swap_interval));
  return ctx;
}

std::chrono::milliseconds mode_wait(const UpdateMode& m) {
  if (const auto* r = std::get_if<Reactive>(&m)) return r->wait;
  if (const auto* r = std::get_if<ReactiveLowPower>(&m)) return r->wait;
  return std::chrono::milliseconds::zero();
}

MouseButton mouse_button(Uint8 b) {
  switch (b) {
    case SDL_BUTTON_LEFT: return MouseButton::Left;
    case SDL_BUTTON_RIGHT: return MouseButton::Right;
    case SDL_BUTTON_MIDDLE: return MouseButton::Middle;
    default: return MouseButton::Other;
  }
}

// The window-related part of one SDL event; window_event is false for events
// that belong to no window of ours.
struct Cycle {
  bool window_event = false;
  bool close_requested = false;
};

void handle_event(const SDL_Event& ev, app::World& world, WindowContext& ctx, Uint32 id, bool& focus, Cycle& cycle) {
  const auto logical = [&](float x, float y) { return Vec2{x / ctx.scale_factor, y / ctx.scale_factor}; };
  switch (ev.type) {
    case SDL_QUIT:  // SIGINT, SIGTERM
      cycle.close_requested = true;
      cycle.window_event = true;
      return;
    case SDL_WINDOWEVENT:
      if (ev.window.windowID != id) return;
      cycle.window_event = true;
      switch (ev.window.event) {
        case SDL_WINDOWEVENT_FOCUS_GAINED: focus = true; break;
        case SDL_WINDOWEVENT_FOCUS_LOST: focus = false; break;
        case SDL_WINDOWEVENT_CLOSE: cycle.close_requested = true; break;
        case SDL_WINDOWEVENT_LEAVE: world.resource<CursorPosition>()->position.reset(); break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
          ctx.physical_width = ev.window.data1;
          ctx.physical_height = ev.window.data2;
          ctx.logical_width = static_cast<int>(std::lround(ev.window.data1 / ctx.scale_factor));
          ctx.logical_height = static_cast<int>(std::lround(ev.window.data2 / ctx.scale_factor));
          ctx.resized_this_cycle = true;
          break;
        default: break;
      }
      return;
    case SDL_MOUSEMOTION:
      if (ev.motion.windowID != id) return;
      cycle.window_event = true;
      world.resource<CursorPosition>()->position = logical(static_cast<float>(ev.motion.x), static_cast<float>(ev.motion.y));
      return;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      if (ev.button.windowID != id) return;
      cycle.window_event = true;
      world.resource<CursorPosition>()->position = logical(static_cast<float>(ev.button.x), static_cast<float>(ev.button.y));
      world.send_event(MouseButtonInput{mouse_button(ev.button.button), ev.type == SDL_MOUSEBUTTONDOWN});
      return;
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
      if (ev.tfinger.windowID != id && ev.tfinger.windowID != 0) return;
      cycle.window_event = true;
      const TouchPhase phase = ev.type == SDL_FINGERDOWN ? TouchPhase::Started
                               : ev.type == SDL_FINGERUP ? TouchPhase::Ended
                                                         : TouchPhase::Moved;
      world.send_event(TouchInput{static_cast<std::uint64_t>(ev.tfinger.fingerId), phase,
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

}  // namespace

int run_event_loop(app::App&& app, bool close_when_requested, ExitCondition exit_condition) {
  const ReleaseOnConnectionLoss release_on_connection_loss(app);
  app::World& world = app.world();
  world.resource_or_insert<UpdateModeSettings>();
  world.resource_or_insert<CursorPosition>();
  world.register_event<RequestRedraw>();
  world.register_event<WindowCloseRequested>();
  world.register_event<WindowClosed>();

  std::vector<app::Entity> windows = world.entities_with<PrimaryWindow>();
  for (app::Entity e : world.entities_with<Window>())
    if (std::find(windows.begin(), windows.end(), e) == windows.end()) windows.push_back(e);
  if (windows.size() > 1) log::warn(log_category, "only the first window is opened");

  Uint32 id = 0;
  bool focus = false;
  if (!windows.empty() && world.get<Window>(windows.front())) {
    world.insert_resource(create_window(*world.get<Window>(windows.front()), windows.front()));
    id = SDL_GetWindowID(world.resource<WindowContext>()->window);
    focus = true;  // a new window starts focused
  }
  bool window_left = id != 0;
  bool exit_sent = false;

  bool first = true;
  bool redraw = false;
  bool poll = true;  // the first cycle must not sleep: its update is the first frame
  Clock::time_point last_update = Clock::now();
  Clock::time_point deadline = last_update;

  for (;;) {
    Cycle cycle;
    bool timed_out = false;
    WindowContext* ctx = world.resource<WindowContext>();
    WindowContext dummy;
    WindowContext& c = ctx ? *ctx : dummy;
    SDL_Event ev;
    int got = 0;
    if (poll) {
      got = SDL_PollEvent(&ev);
    } else {
      for (;;) {
        got = SDL_WaitEventTimeout(&ev, ceil_ms(deadline - Clock::now()));
        if (got) break;
        // SDL's tick clock truncates to whole ms, so its time-out may end up
        // to 1 ms before ours; an earlier empty return is not a time-out.
        if (Clock::now() + std::chrono::milliseconds(1) >= deadline) {
          timed_out = true;
          break;
        }
      }
    }
    while (got) {
      handle_event(ev, world, c, id, focus, cycle);
      got = SDL_PollEvent(&ev);
    }

    if (cycle.close_requested && window_left) {
      world.send_event(WindowCloseRequested{c.entity});
      if (close_when_requested) {
        // Hidden now, destroyed with the app: the renderer outlives every
        // texture a system may still hold.
        SDL_HideWindow(c.window);
        c.open = false;
        world.despawn_recursive(c.entity);
        world.send_event(WindowClosed{c.entity});
        window_left = false;
        focus = false;
      }
    }
    if (!window_left && !exit_sent && exit_condition != ExitCondition::DontExit) {
      log::info(log_category, "No windows are open, exiting");
      world.send_event(app::AppExit{});
      exit_sent = true;
    }

    c.focused = focus;
    const UpdateModeSettings& settings = *world.resource<UpdateModeSettings>();
    const UpdateMode& mode = focus ? settings.focused_mode : settings.unfocused_mode;
    const auto wait = mode_wait(mode);
    const Clock::time_point now = Clock::now();
    bool update = first || exit_sent || cycle.close_requested || !std::holds_alternative<ReactiveLowPower>(mode);
    if (!update)
      update = cycle.window_event || redraw || timed_out || now - last_update >= wait;

    if (update) {
      auto& redraws = world.resource_checked<app::Events<RequestRedraw>>();
      const auto before = redraws.total_sent();
      first = false;
      last_update = now;
      const bool exit = app.update();
      if (exit) break;
      redraw = world.resource<app::Events<RequestRedraw>>()->total_sent() != before;
      if (WindowContext* after = world.resource<WindowContext>()) after->resized_this_cycle = false;
    } else {
      redraw = false;
    }
    // Sleep until an event or the mode's wait after the last update, so that
    // events belonging to no window do not push the next update back.
    poll = redraw || std::holds_alternative<Continuous>(mode);
    deadline = last_update + wait;
  }
  return 0;
}

}  // namespace platform::window
