#pragma once
// The frame an app's window shows, read back from its renderer before it is
// presented, for tests that run the real event loop on an X display.

#include <SDL.h>

#include <cstdint>
#include <vector>

#include "platform/app/app.hpp"
#include "platform/window/window.hpp"
#include "support/rgb.hpp"

namespace qbe_test {

// A resource of the app under test.
struct CapturedFrame {
  int width = 0, height = 0;
  std::vector<std::uint32_t> pixels;  // ARGB8888; empty when the read-back failed
  int updates = 0;
  Rgb at(int x, int y) const { return rgb_of_argb8888(pixels[static_cast<std::size_t>(y * width + x)]); }
  // The pixels of the box [left, right) x [top, bottom), in logical pixels at
  // `scale`, that are not `ground`: what is drawn on it, such as a label.
  int ink_in(int left, int top, int right, int bottom, float scale, Rgb ground) const {
    int ink = 0;
    for (int y = static_cast<int>(top * scale); y < static_cast<int>(bottom * scale); ++y)
      for (int x = static_cast<int>(left * scale); x < static_cast<int>(right * scale); ++x)
        ink += at(x, y) == ground ? 0 : 1;
    return ink;
  }
};

// Added to PostUpdate after the UI plugin, so the frame is drawn and not yet
// presented: reads back the third update's frame (the first have laid out
// and loaded what they show) and ends the app.
inline void capture_third_frame(platform::app::World& world) {
  CapturedFrame& frame = *world.resource<CapturedFrame>();
  if (++frame.updates < 3) return;
  const platform::window::WindowContext& ctx = *world.resource<platform::window::WindowContext>();
  frame.width = ctx.physical_width;
  frame.height = ctx.physical_height;
  frame.pixels.assign(static_cast<std::size_t>(frame.width * frame.height), 0);
  if (SDL_RenderReadPixels(ctx.renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, frame.pixels.data(), frame.width * 4) !=
      0) {
    frame.pixels.clear();
  }
  world.send_event(platform::app::AppExit{});
}

}  // namespace qbe_test
