/*
 * Owns the SDL window and renderer. The move constructor takes both pointers and nulls them in the
 * source, so only one instance destroys them. The renderer is destroyed before the window, and
 * both are left alone once the X connection is lost.
 */
#include "platform/window/context.hpp"

#include <SDL.h>

#include <utility>

#include "x11_errors.hpp"

namespace platform::window {

WindowContext::WindowContext(SDL_Window* w, SDL_Renderer* r) : window(w), renderer(r) {}

WindowContext::WindowContext(WindowContext&& o) noexcept
    : window(std::exchange(o.window, nullptr)),
      renderer(std::exchange(o.renderer, nullptr)),
      entity(o.entity),
      scale_factor(o.scale_factor),
      logical_width(o.logical_width),
      logical_height(o.logical_height),
      physical_width(o.physical_width),
      physical_height(o.physical_height),
      focused(o.focused),
      open(o.open),
      renderer_name(std::move(o.renderer_name)),
      swap_interval(o.swap_interval),
      vsync(o.vsync) {}

WindowContext::~WindowContext() {
  // The process ends right after; the server is gone with what it held.
  if (x11_connection_lost()) return;
  if (renderer) SDL_DestroyRenderer(renderer);
  if (window) SDL_DestroyWindow(window);
}

}  // namespace platform::window
