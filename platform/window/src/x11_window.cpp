/*
 * Gets the X display and window id behind an SDL window through SDL_GetWindowWMInfo, and gets an
 * empty pair for any other subsystem, so that each public function returns early or answers false
 * there. report_destruction stores the window's id in an atomic, marks it for the error handlers
 * and installs an SDL event filter. That filter passes every non-SDL_SYSWMEVENT event but drops
 * each SDL_SYSWMEVENT except that window's DestroyNotify. Only then does it enable SDL_SYSWMEVENT
 * delivery. The other functions edit the window's normal hints or push a made-up UnmapNotify onto
 * Xlib's queue.
 */
#include "x11_window.hpp"

#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <atomic>

#include "x11_errors.hpp"

namespace platform::window {
namespace {

struct X11Window {
  Display* display = nullptr;
  ::Window id = 0;
};

X11Window x11_window(SDL_Window* window) {
  SDL_SysWMinfo info;
  // SDL_GetWindowWMInfo reads the caller's version from info, so it must be filled in first.
  SDL_VERSION(&info.version);
  if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return {};
  return {info.info.x11.display, info.info.x11.window};
}

// The window whose DestroyNotify passes the filter; read on whichever thread
// pushes an event.
std::atomic<unsigned long> watched_window{0};

// The X window that an SDL_SYSWMEVENT reports destroyed; 0 for any other
// event.
unsigned long destroyed_window(const SDL_Event& event) {
  if (event.type != SDL_SYSWMEVENT || !event.syswm.msg || event.syswm.msg->subsystem != SDL_SYSWM_X11) return 0;
  const XEvent& x = event.syswm.msg->msg.x11.event;
  return x.type == DestroyNotify ? x.xdestroywindow.window : 0;
}

int keep_only_destruction(void*, SDL_Event* event) {
  if (event->type != SDL_SYSWMEVENT) return 1;
  const unsigned long destroyed = destroyed_window(*event);
  // While watched_window is still 0, the destroyed != 0 test drops every SDL_SYSWMEVENT.
  return destroyed != 0 && destroyed == watched_window.load() ? 1 : 0;
}

}  // namespace

void leave_position_to_window_manager(SDL_Window* window) {
  const X11Window w = x11_window(window);
  if (!w.display) return;
  XSizeHints* hints = XAllocSizeHints();
  if (!hints) return;
  long supplied = 0;
  if (XGetWMNormalHints(w.display, w.id, hints, &supplied)) {
    // Only the two position flags go; the other hints, such as PMinSize and PMaxSize, are written
    // back unchanged.
    hints->flags &= ~(USPosition | PPosition);
    XSetWMNormalHints(w.display, w.id, hints);
  }
  XFree(hints);
}

void report_destruction(SDL_Window* window) {
  const X11Window w = x11_window(window);
  if (!w.display) return;
  watched_window.store(w.id);
  expect_destruction_errors_for(w.id);
  // Installs the process's single SDL event filter, replacing any one set before.
  SDL_SetEventFilter(keep_only_destruction, nullptr);
  SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
}

bool is_destruction_of(const SDL_Event& event, SDL_Window* window) {
  const unsigned long destroyed = destroyed_window(event);
  return destroyed != 0 && destroyed == x11_window(window).id;
}

void never_wait_for_unmap(SDL_Window* window) {
  const X11Window w = x11_window(window);
  if (!w.display) return;
  XEvent unmap{};
  unmap.xunmap.type = UnmapNotify;
  unmap.xunmap.display = w.display;
  unmap.xunmap.event = w.id;
  unmap.xunmap.window = w.id;
  unmap.xunmap.from_configure = False;
  // XPutBackEvent puts the event at the head of the display's queue, ahead of anything already
  // read from the server.
  XPutBackEvent(w.display, &unmap);
}

}  // namespace platform::window
