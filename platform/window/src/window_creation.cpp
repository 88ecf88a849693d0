#include "window_creation.hpp"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>

#include "platform/log.hpp"
#include "platform/window/display.hpp"
#include "x11_window.hpp"

namespace platform::window {
namespace {

constexpr std::string_view log_category = "platform::window";

[[noreturn]] void fail(const std::string& what) { throw app::StartupError(what + ": " + SDL_GetError()); }

std::string_view video_driver() { return SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : ""; }

// On X11 one short connection of our own; other drivers offer nothing to ask
// before a window exists.
X11DisplayFacts display_facts() {
  if (video_driver() == "x11") return query_x11_display();
  return X11DisplayFacts{scale_factor_override().value_or(1.0f), false};
}

float scale_factor_for(const WindowResolution& resolution, const X11DisplayFacts& facts) {
  return resolution.scale_factor_override ? *resolution.scale_factor_override : facts.scale_factor;
}

struct PhysicalSize {
  int width = 0, height = 0;
};

// The logical size (the resolution over its base factor) at `scale`,
// rounded to whole pixels, at least one.
PhysicalSize physical_size(const WindowResolution& resolution, float scale) {
  const float base = resolution.base_scale_factor > 0 ? resolution.base_scale_factor : 1.0f;
  const auto pixels = [&](float size) { return std::max(1, static_cast<int>(std::lround(size / base * scale))); };
  return {pixels(resolution.width), pixels(resolution.height)};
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
  const std::string_view driver = video_driver();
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

// Without this SDL backs the window surface with a GL texture, which on
// llvmpipe costs what the software renderer is chosen to save.
void keep_window_surface_off_gl() { SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0"); }

// Hidden until its position is the window manager's to choose, and mapped
// only once the X11 workarounds are in place.
WindowContext open_os_window(const Window& settings, RendererBackend backend, PhysicalSize size) {
  Uint32 flags = SDL_WINDOW_HIDDEN;
  if (settings.resizable) flags |= SDL_WINDOW_RESIZABLE;
  if (backend == RendererBackend::Gpu) flags |= SDL_WINDOW_OPENGL;
  SDL_Window* window = SDL_CreateWindow(settings.title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                        size.width, size.height, flags);
  if (!window) fail("cannot create the window \"" + settings.title + "\"");
  WindowContext ctx(window, nullptr);
  leave_position_to_window_manager(window);
  report_destruction(window);
  SDL_ShowWindow(window);
  return ctx;
}

bool wants_vsync(PresentMode m) { return m == PresentMode::AutoVsync || m == PresentMode::Fifo; }

// The GPU renderer where chosen and SDL can make one, else the software one.
void create_renderer(WindowContext& ctx, RendererBackend backend, const Window& settings) {
  const Uint32 vsync = wants_vsync(settings.present_mode) ? SDL_RENDERER_PRESENTVSYNC : 0;
  if (backend == RendererBackend::Gpu) {
    ctx.renderer = SDL_CreateRenderer(ctx.window, -1, SDL_RENDERER_ACCELERATED | vsync);
    if (!ctx.renderer) log::warn(log_category, std::string("no GPU renderer, using software: ") + SDL_GetError());
  }
  if (!ctx.renderer) {
    keep_window_surface_off_gl();
    ctx.renderer = SDL_CreateRenderer(ctx.window, -1, SDL_RENDERER_SOFTWARE | vsync);
  }
  if (!ctx.renderer) fail("cannot create a renderer for the window \"" + settings.title + "\"");
  SDL_RendererInfo info{};
  SDL_GetRendererInfo(ctx.renderer, &info);
  ctx.renderer_name = info.name ? info.name : "";
}

// The renderer leaves its GL context current; adaptive vsync (late frames
// tear rather than wait) is the FIFO-relaxed analogue. Xvfb (Mesa 22.3 GLX)
// refuses both -1 and 1; SDL then paces presents itself.
void set_swap_interval(PresentMode mode) {
  const bool adaptive = mode == PresentMode::AutoVsync && SDL_GL_SetSwapInterval(-1) == 0;
  if (adaptive) return;
  if (wants_vsync(mode)) {
    SDL_GL_SetSwapInterval(1);
  } else if (mode == PresentMode::AutoNoVsync || mode == PresentMode::Immediate) {
    SDL_GL_SetSwapInterval(0);
  }
}

// The swap interval is GL's alone; what the renderer reports afterwards is
// what presents will do.
void apply_present_mode(WindowContext& ctx, PresentMode mode) {
  if (ctx.renderer_name.rfind("opengl", 0) == 0 && SDL_GL_GetCurrentContext()) {
    set_swap_interval(mode);
    ctx.swap_interval = SDL_GL_GetSwapInterval();
  }
  SDL_RendererInfo info{};
  SDL_GetRendererInfo(ctx.renderer, &info);
  ctx.vsync = (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0;
}

// The client area as the window got it, in both units.
void measure_client_area(WindowContext& ctx, float scale, PhysicalSize asked) {
  int w = asked.width, h = asked.height;
  SDL_GetWindowSize(ctx.window, &w, &h);
  ctx.scale_factor = scale;
  ctx.physical_width = w;
  ctx.physical_height = h;
  ctx.logical_width = static_cast<int>(std::lround(w / scale));
  ctx.logical_height = static_cast<int>(std::lround(h / scale));
}

void log_window(const WindowContext& ctx) {
  if (!log::enabled(log::Level::Info, log_category)) return;
  log::info(log_category, "window " + std::to_string(ctx.physical_width) + "x" + std::to_string(ctx.physical_height) +
                              " at scale " + std::to_string(ctx.scale_factor) + ", renderer " + ctx.renderer_name +
                              ", swap interval " + std::to_string(ctx.swap_interval));
}

}  // namespace

WindowContext create_window(const Window& settings, app::Entity entity) {
  const X11DisplayFacts facts = display_facts();
  const float scale = scale_factor_for(settings.resolution, facts);
  const PhysicalSize size = physical_size(settings.resolution, scale);
  const RendererBackend backend = choose_backend(facts.dri);
  if (backend == RendererBackend::Software) keep_window_surface_off_gl();
  WindowContext ctx = open_os_window(settings, backend, size);
  ctx.entity = entity;
  create_renderer(ctx, backend, settings);
  apply_present_mode(ctx, settings.present_mode);
  measure_client_area(ctx, scale, size);
  log_window(ctx);
  return ctx;
}

}  // namespace platform::window
