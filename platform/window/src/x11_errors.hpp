#pragma once
// What this process does when Xlib reports an error. Xlib's own handlers
// end the process with exit(1) on any error, which would skip the release
// of the app's world.

namespace platform::app {
class App;
}

namespace platform::window {

// Installs the handlers. Called before SDL_Init, so that SDL's
// own handler (which restores video modes and then calls the one it found)
// chains to ours, and SDL_Quit restores ours rather than Xlib's default.
//   Protocol errors (BadWindow on a window that went away, say) are logged
//   at warn level and otherwise ignored.
//   A lost connection cannot be survived (Xlib's I/O error handler must not
//   return): one line "error: lost the connection to the X display <name>"
//   on stderr, then the running app's world is released, then exit(1).
void install_x11_error_handlers();

// The app whose world a lost connection releases; set by the event loop for
// its duration.
class ReleaseOnConnectionLoss {
 public:
  explicit ReleaseOnConnectionLoss(app::App& app);
  ~ReleaseOnConnectionLoss();
  ReleaseOnConnectionLoss(const ReleaseOnConnectionLoss&) = delete;
  ReleaseOnConnectionLoss& operator=(const ReleaseOnConnectionLoss&) = delete;
};

// True once the connection to the X display was lost: SDL objects are then
// left to the process's end, since tearing them down talks to a dead server.
bool x11_connection_lost();

// The app's own window: only another client destroying it makes requests on
// it fail with BadWindow or BadDrawable (SDL's requests until it has seen the
// DestroyNotify, and its clean-up after), and the event loop handles that,
// so such errors are logged at info level rather than as warnings.
void expect_destruction_errors_for(unsigned long window);

}  // namespace platform::window
