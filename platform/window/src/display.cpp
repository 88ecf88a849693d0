#include "platform/window/display.hpp"

#include <X11/Xlib.h>
#include <X11/Xresource.h>

#include <cmath>
#include <cstdlib>
#include <string>

namespace platform::window {

std::optional<float> parse_scale_factor(std::string_view text) {
  const std::string s(text);
  if (s.empty()) return std::nullopt;
  char* end = nullptr;
  const double v = std::strtod(s.c_str(), &end);
  if (end != s.c_str() + s.size() || !std::isfinite(v) || v <= 0) return std::nullopt;
  return static_cast<float>(v);
}

std::optional<float> scale_factor_from_resources(const char* resource_string) {
  if (!resource_string) return std::nullopt;
  XrmInitialize();
  XrmDatabase db = XrmGetStringDatabase(resource_string);
  if (!db) return std::nullopt;
  std::optional<float> out;
  char* type = nullptr;
  XrmValue value{};
  if (XrmGetResource(db, "Xft.dpi", "Xft.Dpi", &type, &value) && value.addr) {
    if (auto dpi = parse_scale_factor(static_cast<const char*>(value.addr)))
      out = *dpi / 96.0f;
  }
  XrmDestroyDatabase(db);
  return out;
}

float display_scale_factor() {
  if (const char* env = std::getenv("QBE_SCALE_FACTOR"); env && *env) {
    if (auto f = parse_scale_factor(env)) return *f;
  }
  // A connection of our own: SDL gives no access to its display before a
  // window exists, and the window's size depends on the factor.
  Display* display = XOpenDisplay(nullptr);
  if (!display) return 1.0f;
  const auto factor = scale_factor_from_resources(XResourceManagerString(display));
  XCloseDisplay(display);
  return factor.value_or(1.0f);
}

bool x11_server_has_dri() {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return false;
  int opcode = 0, event = 0, error = 0;
  const bool dri = XQueryExtension(display, "DRI3", &opcode, &event, &error) ||
                   XQueryExtension(display, "DRI2", &opcode, &event, &error);
  XCloseDisplay(display);
  return dri;
}

std::optional<RendererBackend> renderer_override() {
  const char* env = std::getenv("QBE_RENDERER");
  if (!env) return std::nullopt;
  const std::string_view v(env);
  if (v == "gpu") return RendererBackend::Gpu;
  if (v == "software") return RendererBackend::Software;
  return std::nullopt;
}

bool is_software_gl_renderer(std::string_view gl_renderer) {
  if (gl_renderer.empty()) return true;
  for (std::string_view soft : {"llvmpipe", "softpipe", "swrast", "Software Rasterizer"})
    if (gl_renderer.find(soft) != std::string_view::npos) return true;
  return false;
}

}  // namespace platform::window
