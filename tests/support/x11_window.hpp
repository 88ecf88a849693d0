#pragma once
// What the tests look at in a real X window: finding the program's window,
// its title, client size and size hints, and a screenshot of its client area.

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "support/rgb.hpp"

namespace qbe_test {

struct Screenshot {
  int width = 0, height = 0;
  std::vector<Rgb> pixels;  // rows from the top
  Rgb at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
  // Writes the grey values of a region as a binary PGM file (for zbarimg),
  // with a white border of `pad` pixels around it.
  void write_pgm(const std::string& path, int x0, int y0, int w, int h, int pad) const;
};

struct SizeHints {
  bool has_min = false, has_max = false;
  int min_width = 0, min_height = 0, max_width = 0, max_height = 0;
};

class X11 {
 public:
  explicit X11(const std::string& display_name);
  X11(const X11&) = delete;
  X11& operator=(const X11&) = delete;
  ~X11();

  // The viewable top-level client window of process `pid` (by _NET_WM_PID),
  // waiting up to `timeout` for it to appear.
  std::optional<unsigned long> find_window(pid_t pid, std::chrono::milliseconds timeout);
  // The same by title, for clients that do not set _NET_WM_PID.
  std::optional<unsigned long> find_window_named(const std::string& title, std::chrono::milliseconds timeout);
  std::string title(unsigned long window);  // _NET_WM_NAME, else WM_NAME
  std::pair<int, int> client_size(unsigned long window);
  SizeHints size_hints(unsigned long window);
  Screenshot screenshot(unsigned long window);
  // Moves the pointer to (x, y) in the window's client area (away first, so
  // the move is a real motion) and presses and releases `button` there, as a
  // user's hand would through the X server (XTest).
  void click(unsigned long window, int x, int y, int button);
  void move_pointer(unsigned long window, int x, int y);
  // One half of a click where the pointer is, for timing from the moment the
  // press leaves for the X server: the press returns that moment.
  std::chrono::steady_clock::time_point press_button(int button);
  void release_button(int button);
  // A small window of the test's own in the screen's top left corner, mapped
  // and given the focus, as when the user turns to another program; nothing
  // when it does not hold the focus within `timeout`.
  std::optional<unsigned long> take_focus(std::chrono::milliseconds timeout);
  // Destroys a window outright, as another client may (no close request).
  void destroy_window(unsigned long window);

 private:
  void* display_ = nullptr;
};

}  // namespace qbe_test
