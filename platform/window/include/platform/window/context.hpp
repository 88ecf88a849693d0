#pragma once
// The primary window as systems see it: resource inserted by the event loop
// when it creates the OS window, before the first update.
//
// The renderer draws in physical pixels (no render scale is set): multiply
// logical positions by scale_factor, so text can be rasterised sharply.
//
// Textures belong to the renderer: SDL_DestroyRenderer frees them. A resource
// that holds SDL_Texture pointers must be released before this one, that is
// inserted after it (from a system, not from a plugin's build), or hold no
// textures past the renderer.

#include <string>

#include "platform/app/entity.hpp"

struct SDL_Window;
struct SDL_Renderer;

namespace platform::window {

class WindowContext {
 public:
  WindowContext() = default;
  WindowContext(SDL_Window* window, SDL_Renderer* renderer);
  WindowContext(WindowContext&& o) noexcept;
  WindowContext& operator=(WindowContext&&) = delete;
  // Destroys the renderer, then the window.
  ~WindowContext();

  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  app::Entity entity;
  float scale_factor = 1.0f;  // physical / logical
  int logical_width = 0;
  int logical_height = 0;
  int physical_width = 0;
  int physical_height = 0;
  bool focused = true;
  // False once the window was closed; the window is hidden then and the
  // renderer kept until the app is released.
  bool open = true;
  // SDL's renderer name ("opengl", "software", …), and the GL swap interval
  // in force (-1 adaptive, 1 vsync, 0 none; 0 too on non-GL back ends).
  std::string renderer_name;
  int swap_interval = 0;
  bool vsync = false;
};

}  // namespace platform::window
