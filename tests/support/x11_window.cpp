/*
 * Wraps one Xlib connection for the tests. It finds a client's window by _NET_WM_PID or by
 * WM_NAME, walking the window tree depth first and polling until a deadline. It reads a window's
 * title, size, size hints and pixels, and drives the pointer, buttons and focus through XTest.
 * Every method goes through the single Display opened in the constructor and closed in the
 * destructor. Steps that must reach the server before the next one end with XSync; input events
 * end with XFlush.
 */
#include "support/x11_window.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <thread>

namespace qbe_test {
namespace {

// display_ is kept as void* so that the header needs no Xlib; this turns it back into a Display.
Display* dpy(void* d) { return static_cast<Display*>(d); }

// Reads one 32-bit CARDINAL from a window property. With only_if_exists set, XInternAtom yields
// None when no client has created the atom, and then no window can carry it. A missing property,
// another type or another format all give nothing.
std::optional<unsigned long> cardinal_property(Display* d, Window w, const char* name) {
  Atom atom = XInternAtom(d, name, True);
  if (atom == None) return std::nullopt;
  Atom type;
  int format;
  unsigned long items, after;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(d, w, atom, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after, &data) != Success) {
    return std::nullopt;
  }
  std::optional<unsigned long> value;
  // Xlib hands format-32 property data back as longs, which is why an unsigned long is read here.
  if (data != nullptr && items == 1 && format == 32) value = *reinterpret_cast<unsigned long*>(data);
  if (data) XFree(data);
  return value;
}

// Searches depth first, each parent before its children, and returns the first window that matches
// and is viewable. A match that is not viewable still has its children searched. A window that
// vanishes during the walk ends only its own branch.
template <class Match>
std::optional<Window> search(Display* d, Window w, const Match& match) {
  if (match(w)) {
    XWindowAttributes attributes;
    if (XGetWindowAttributes(d, w, &attributes) && attributes.map_state == IsViewable) return w;
  }
  Window root, parent;
  Window* children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(d, w, &root, &parent, &children, &count)) return std::nullopt;
  std::optional<Window> found;
  for (unsigned int i = 0; i < count && !found; ++i) found = search(d, children[i], match);
  if (children) XFree(children);
  return found;
}

// Returning 0 swallows every protocol error, such as BadWindow from a window destroyed during the
// walk. The handler is set for the whole process, not only for this display.
int ignore_errors(Display*, XErrorEvent*) { return 0; }

}  // namespace

void Screenshot::write_pgm(const std::string& path, int x0, int y0, int w, int h, int pad) const {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) throw std::runtime_error("cannot write " + path);
  // Binary greymap header with the padded size: w=10, h=5 and pad=2 give 14 by 9.
  std::fprintf(f, "P5\n%d %d\n255\n", w + 2 * pad, h + 2 * pad);
  for (int y = -pad; y < h + pad; ++y) {
    for (int x = -pad; x < w + pad; ++x) {
      unsigned char grey = 255;
      if (x >= 0 && y >= 0 && x < w && y < h) {
        const Rgb p = at(x0 + x, y0 + y);
        // A weighted grey: pure red (255,0,0) gives 255*299/1000 = 76, and white gives 255.
        grey = static_cast<unsigned char>((p.r * 299 + p.g * 587 + p.b * 114) / 1000);
      }
      std::fputc(grey, f);
    }
  }
  std::fclose(f);
}

X11::X11(const std::string& display_name) {
  display_ = XOpenDisplay(display_name.c_str());
  if (!display_) throw std::runtime_error("cannot open X display " + display_name);
  // Windows come and go while the tree is walked; a vanished one is no fault.
  XSetErrorHandler(ignore_errors);
}

X11::~X11() { XCloseDisplay(dpy(display_)); }

// Searches the whole tree once, then again every millisecond until the deadline, so a zero timeout
// still makes one search.
std::optional<unsigned long> X11::find_window(pid_t pid, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    Display* d = dpy(display_);
    auto has_pid = [&](Window w) {
      auto p = cardinal_property(d, w, "_NET_WM_PID");
      return p && static_cast<pid_t>(*p) == pid;
    };
    if (auto w = search(d, DefaultRootWindow(d), has_pid)) return *w;
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

std::optional<unsigned long> X11::find_window_named(const std::string& wanted, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    Display* d = dpy(display_);
    auto named = [&](Window w) {
      char* name = nullptr;
      bool same = false;
      if (XFetchName(d, w, &name) && name) {
        same = wanted == name;
        XFree(name);
      }
      return same;
    };
    if (auto w = search(d, DefaultRootWindow(d), named)) return *w;
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

std::string X11::title(unsigned long window) {
  Display* d = dpy(display_);
  // Passing False creates the atoms if no client has yet, so both are always valid.
  Atom net_wm_name = XInternAtom(d, "_NET_WM_NAME", False);
  Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
  Atom type;
  int format;
  unsigned long items, after;
  unsigned char* data = nullptr;
  // With format 8, items counts bytes, and asking for at most 1024 32-bit units caps the title at
  // 4096 bytes. An empty or missing _NET_WM_NAME falls back to WM_NAME, and a window with neither
  // gives "".
  if (XGetWindowProperty(d, window, net_wm_name, 0, 1024, False, utf8, &type, &format, &items, &after, &data) ==
          Success &&
      data != nullptr) {
    std::string t(reinterpret_cast<char*>(data), items);
    XFree(data);
    if (!t.empty()) return t;
  }
  char* name = nullptr;
  std::string t;
  if (XFetchName(d, window, &name) && name) {
    t = name;
    XFree(name);
  }
  return t;
}

std::pair<int, int> X11::client_size(unsigned long window) {
  XWindowAttributes attributes;
  XGetWindowAttributes(dpy(display_), window, &attributes);
  return {attributes.width, attributes.height};
}

SizeHints X11::size_hints(unsigned long window) {
  XSizeHints hints{};
  long supplied = 0;
  SizeHints out;
  // A window without WM_NORMAL_HINTS gives all false and zero. The min and max fields are copied
  // even when their flags are unset, so read them only under has_min or has_max.
  if (!XGetWMNormalHints(dpy(display_), window, &hints, &supplied)) return out;
  out.has_min = (hints.flags & PMinSize) != 0;
  out.has_max = (hints.flags & PMaxSize) != 0;
  out.min_width = hints.min_width;
  out.min_height = hints.min_height;
  out.max_width = hints.max_width;
  out.max_height = hints.max_height;
  return out;
}

Screenshot X11::screenshot(unsigned long window) {
  Display* d = dpy(display_);
  const auto [w, h] = client_size(window);
  // Reads the client area from its own origin on the server; rows go into pixels top to bottom,
  // the order Screenshot::at expects.
  XImage* image = XGetImage(d, window, 0, 0, static_cast<unsigned>(w), static_cast<unsigned>(h), AllPlanes, ZPixmap);
  if (!image) throw std::runtime_error("XGetImage failed");
  Screenshot shot;
  shot.width = w;
  shot.height = h;
  shot.pixels.reserve(static_cast<std::size_t>(w) * h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const unsigned long p = XGetPixel(image, x, y);
      // With masks 0xff0000, 0x00ff00 and 0x0000ff, the pixel 0x336699 becomes r 0x33, g 0x66 and
      // b 0x99.
      shot.pixels.push_back(Rgb{static_cast<std::uint8_t>((p & image->red_mask) >> 16),
                                static_cast<std::uint8_t>((p & image->green_mask) >> 8),
                                static_cast<std::uint8_t>(p & image->blue_mask)});
    }
  }
  XDestroyImage(image);
  return shot;
}

void X11::move_pointer(unsigned long window, int x, int y) {
  Display* d = dpy(display_);
  int root_x = 0, root_y = 0;
  Window child;
  // XTest moves the pointer in root coordinates, so the point in the window is translated first.
  XTranslateCoordinates(d, window, DefaultRootWindow(d), x, y, &root_x, &root_y, &child);
  XTestFakeMotionEvent(d, DefaultScreen(d), root_x, root_y, CurrentTime);
  XFlush(d);
}

void X11::click(unsigned long window, int x, int y, int button) {
  Display* d = dpy(display_);
  // Parking the pointer at the screen's origin and syncing makes the move below a motion the
  // server sees, even when the pointer already rests on the target.
  XTestFakeMotionEvent(d, DefaultScreen(d), 0, 0, CurrentTime);
  XSync(d, False);
  move_pointer(window, x, y);
  XSync(d, False);
  // The press and release a moment apart, as from a hand; the program must
  // act on the press.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  press_button(button);
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  release_button(button);
}

std::chrono::steady_clock::time_point X11::press_button(int button) {
  Display* d = dpy(display_);
  // Taken before the request is queued and flushed, so the returned moment is no later than the
  // press reaching the server.
  const auto at = std::chrono::steady_clock::now();
  XTestFakeButtonEvent(d, static_cast<unsigned>(button), True, CurrentTime);
  XFlush(d);
  return at;
}

void X11::release_button(int button) {
  Display* d = dpy(display_);
  XTestFakeButtonEvent(d, static_cast<unsigned>(button), False, CurrentTime);
  XFlush(d);
}

std::optional<unsigned long> X11::take_focus(std::chrono::milliseconds timeout) {
  Display* d = dpy(display_);
  const Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 60, 40, 0, 0, 0);
  // A position of its own, so that the window manager keeps it off the
  // window under test.
  XSizeHints* hints = XAllocSizeHints();
  hints->flags = USPosition;
  hints->x = 0;
  hints->y = 0;
  XSetWMNormalHints(d, w, hints);
  XFree(hints);
  XStoreName(d, w, "focus thief");
  XMapWindow(d, w);
  XSync(d, False);
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // Polls every 10 ms until the window is viewable and the focus reads back as it. On success the
  // window stays, and the caller removes it with destroy_window; on timeout it is destroyed here.
  while (std::chrono::steady_clock::now() < deadline) {
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(d, w, &attributes) && attributes.map_state == IsViewable) {
      XSetInputFocus(d, w, RevertToPointerRoot, CurrentTime);
      XSync(d, False);
      Window focus = 0;
      int revert = 0;
      XGetInputFocus(d, &focus, &revert);
      if (focus == w) return w;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  XDestroyWindow(d, w);
  XSync(d, False);
  return std::nullopt;
}

void X11::destroy_window(unsigned long window) {
  XDestroyWindow(dpy(display_), window);
  // Syncing makes the destruction reach the server before the call returns.
  XSync(dpy(display_), False);
}

}  // namespace qbe_test
