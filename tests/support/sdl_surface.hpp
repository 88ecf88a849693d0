#pragma once
// A surface that SDL's software renderer draws into with the same
// SDL_Renderer calls as on screen, and the pixels the tests read back from it.

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <stdexcept>
#include <string>

#include "platform/window/context.hpp"
#include "support/rgb.hpp"

namespace qbe_test {

class TestSurface {
 public:
  TestSurface(int width, int height)
      : surface_(SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888)) {
    if (surface_ == nullptr) throw std::runtime_error(std::string("no surface: ") + SDL_GetError());
  }
  TestSurface(const TestSurface&) = delete;
  TestSurface& operator=(const TestSurface&) = delete;
  // Free it only after the renderers drawing into it.
  ~TestSurface() { SDL_FreeSurface(surface_); }

  SDL_Surface* get() const { return surface_; }

  // A software renderer that draws into the surface; the caller owns it.
  SDL_Renderer* make_renderer() {
    SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(surface_);
    if (renderer == nullptr) throw std::runtime_error(std::string("no software renderer: ") + SDL_GetError());
    return renderer;
  }

  // A window context whose renderer draws into the surface, as a window of
  // the surface's size divided by `scale` at that scale factor would: the UI
  // plugin lays out and draws into it without a window or a display.
  platform::window::WindowContext window_context(float scale) {
    platform::window::WindowContext ctx(nullptr, make_renderer());
    ctx.scale_factor = scale;
    ctx.physical_width = surface_->w;
    ctx.physical_height = surface_->h;
    ctx.logical_width = static_cast<int>(std::lround(surface_->w / scale));
    ctx.logical_height = static_cast<int>(std::lround(surface_->h / scale));
    return ctx;
  }

  Rgb pixel(int x, int y) const {
    const auto* row =
        reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(surface_->pixels) + y * surface_->pitch);
    return rgb_of_argb8888(row[x]);
  }
  // Pixels in the physical rectangle [x0, x1) x [y0, y1) that differ from `ground`.
  int count_not(Rgb ground, int x0, int y0, int x1, int y1) const {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) n += pixel(x, y) == ground ? 0 : 1;
    return n;
  }
  // From the leftmost to the rightmost column in [x0, x1) x [y0, y1) with a
  // pixel of none of the `grounds`: how wide text was drawn; 0 for none.
  int ink_width(std::initializer_list<Rgb> grounds, int x0, int y0, int x1, int y1) const {
    int leftmost = x1, rightmost = x0 - 1;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x)
        if (std::find(grounds.begin(), grounds.end(), pixel(x, y)) == grounds.end()) {
          leftmost = std::min(leftmost, x);
          rightmost = std::max(rightmost, x);
        }
    return rightmost < leftmost ? 0 : rightmost - leftmost;
  }

 private:
  SDL_Surface* surface_;
};

}  // namespace qbe_test
