/*
 * Gathers display facts before any window exists. The scale factor comes from a valid
 * QBE_SCALE_FACTOR, otherwise from Xft.dpi in the server's resource string read over a short Xlib
 * connection, otherwise 1. That same connection checks for DRI3 or DRI2. parse_scale_factor
 * validates both the environment and the resource values.
 */
#include "platform/window/display.hpp"

#include <X11/Xlib.h>
#include <X11/Xresource.h>

#include <cmath>
#include <cstdlib>
#include <string>

namespace platform::window {

std::optional<float> parse_scale_factor(std::string_view text) {
  // strtod needs a terminated string, which the view does not guarantee.
  const std::string s(text);
  if (s.empty()) return std::nullopt;
  char* end = nullptr;
  const double v = std::strtod(s.c_str(), &end);
  // The whole text must be consumed: "1.5x", "0", "-2" and "inf" are all rejected.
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
    // For example, Xft.dpi 144 gives 144 / 96 = 1.5. A malformed or non-positive dpi leaves the
    // result empty.
    if (auto dpi = parse_scale_factor(static_cast<const char*>(value.addr))) out = *dpi / 96.0f;
  }
  XrmDestroyDatabase(db);
  return out;
}

std::optional<float> scale_factor_override() {
  const char* env = std::getenv("QBE_SCALE_FACTOR");
  // An empty variable is treated as unset.
  return env && *env ? parse_scale_factor(env) : std::nullopt;
}

X11DisplayFacts query_x11_display() {
  X11DisplayFacts facts;
  const auto forced = scale_factor_override();
  // The override is applied before connecting, so it holds even when no display opens.
  if (forced) facts.scale_factor = *forced;
  Display* display = XOpenDisplay(nullptr);
  if (!display) return facts;
  // The resources are read only without an override. A missing Xft.dpi falls back to 1.
  if (!forced) facts.scale_factor = scale_factor_from_resources(XResourceManagerString(display)).value_or(1.0f);
  int opcode = 0, event = 0, error = 0;
  facts.dri = XQueryExtension(display, "DRI3", &opcode, &event, &error) ||
              XQueryExtension(display, "DRI2", &opcode, &event, &error);
  XCloseDisplay(display);
  return facts;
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
  // An empty string means there is no GL at all, which counts as software.
  if (gl_renderer.empty()) return true;
  for (std::string_view soft : {"llvmpipe", "softpipe", "swrast", "Software Rasterizer"})
    if (gl_renderer.find(soft) != std::string_view::npos) return true;
  return false;
}

}  // namespace platform::window
