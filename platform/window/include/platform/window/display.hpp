#pragma once
// What the event loop learns about the display before it makes a window: the
// scale factor and the renderer back end.

#include <optional>
#include <string_view>

namespace platform::window {

// What one short connection of our own tells about the X display before the
// window exists (SDL gives no access to its connection before that, and the
// window's size depends on the factor).
struct X11DisplayFacts {
  // The desktop's scale factor as X11 toolkits read it: Xft.dpi / 96, 1.0
  // when absent or without a connection. QBE_SCALE_FACTOR (a positive
  // number) overrides it.
  float scale_factor = 1.0f;
  // Whether the server offers DRI2 or DRI3. Without either (Xvfb, for one)
  // Mesa can only rasterise in software, and finding that out by making a
  // GL context costs about as much as the GL renderer saves (~115 ms,
  // ~60 MiB).
  bool dri = false;
};
X11DisplayFacts query_x11_display();
// QBE_SCALE_FACTOR when it is a positive number.
std::optional<float> scale_factor_override();
// Parses a positive finite factor; nullopt otherwise.
std::optional<float> parse_scale_factor(std::string_view text);
// Xft.dpi / 96 from a resource database string (as XResourceManagerString
// gives it); nullopt without a usable Xft.dpi.
std::optional<float> scale_factor_from_resources(const char* resource_string);

enum class RendererBackend { Gpu, Software };
// QBE_RENDERER=gpu|software; nullopt when unset or unknown.
std::optional<RendererBackend> renderer_override();
// True for GL renderer strings of software rasterisers (llvmpipe, softpipe,
// swrast) and for an empty string (no GL).
bool is_software_gl_renderer(std::string_view gl_renderer);

}  // namespace platform::window
