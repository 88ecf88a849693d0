#include "x11_errors.hpp"

#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/app/app.hpp"
#include "platform/log.hpp"

namespace platform::window {
namespace {

constexpr std::string_view log_category = "platform::window";

app::App* app_to_release = nullptr;
bool connection_lost = false;
unsigned long own_window = 0;

// Names from Xlib's local error database: no protocol request is made, as an
// error handler must not.
std::string request_name(Display* display, int major) {
  char name[128] = {};
  const std::string number = std::to_string(major);
  XGetErrorDatabaseText(display, "XRequest", number.c_str(), "", name, sizeof name);
  return *name ? std::string(name) : "request " + number;
}

int on_protocol_error(Display* display, XErrorEvent* error) {
  const bool expected = own_window != 0 && error->resourceid == own_window &&
                        (error->error_code == BadWindow || error->error_code == BadDrawable);
  const log::Level level = expected ? log::Level::Info : log::Level::Warn;
  if (log::enabled(level, log_category)) {
    char text[256] = {};
    XGetErrorText(display, error->error_code, text, sizeof text);
    char resource[32];
    std::snprintf(resource, sizeof resource, "0x%lx", error->resourceid);
    log::write(level, log_category,
               std::string("X error ignored: ") + text + " in " + request_name(display, error->request_code) +
                   ", resource " + resource);
  }
  return 0;
}

int on_connection_lost(Display* display) {
  // A second connection failing while the world is released: Xlib ends the
  // process when this returns, and the line is out already.
  if (connection_lost) return 0;
  connection_lost = true;
  const char* name = display ? DisplayString(display) : nullptr;
  std::fprintf(stderr, "error: lost the connection to the X display %s\n", name && *name ? name : "(unknown)");
  std::fflush(stderr);
  // Never returns into Xlib or the system it was called from, so the world
  // may go while their frames still refer to it.
  if (app::App* app = app_to_release) {
    app_to_release = nullptr;
    app->release();
  }
  std::fflush(stdout);
  std::exit(1);
}

}  // namespace

void install_x11_error_handlers() {
  XSetErrorHandler(on_protocol_error);
  XSetIOErrorHandler(on_connection_lost);
}

ReleaseOnConnectionLoss::ReleaseOnConnectionLoss(app::App& app) { app_to_release = &app; }
ReleaseOnConnectionLoss::~ReleaseOnConnectionLoss() { app_to_release = nullptr; }

bool x11_connection_lost() { return connection_lost; }

void expect_destruction_errors_for(unsigned long window) { own_window = window; }

}  // namespace platform::window
