// The window and its event loop on a real X display (Xvfb with openbox,
// started by scripts/test), through the test app run as a child process.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/app/app.hpp"
#include "platform/window/window.hpp"
#include "support/private_x_server.hpp"
#include "support/server_instance.hpp"
#include "support/services.hpp"

// Last: Xlib's macros (None, Bool, Status) collide with GoogleTest's names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#undef None
#undef Bool
#undef Status

namespace {

using namespace std::chrono;
using Clock = steady_clock;

std::optional<std::string> test_display() {
  std::string d = qbe_test::test_display();
  if (d.empty()) return std::nullopt;
  return d;
}

#define REQUIRE_DISPLAY(var)                                                        \
  const auto var = test_display();                                                  \
  if (!var) {                                                                       \
    if (qbe_test::services_required()) FAIL() << "no X display (QBE_TEST_DISPLAY)"; \
    GTEST_SKIP() << "no X display";                                                 \
  }

// The test app as a child process, its stdout read line by line.
class Child {
 public:
  Child(std::vector<std::string> args, std::map<std::string, std::string> env) {
    int out[2], err[2];
    if (pipe(out) != 0 || pipe(err) != 0) std::abort();
    pid_ = fork();
    if (pid_ == 0) {
      dup2(out[1], 1);
      dup2(err[1], 2);
      close(out[0]);
      close(err[0]);
      for (const auto& [k, v] : env) {
        if (v.empty())
          unsetenv(k.c_str());
        else
          setenv(k.c_str(), v.c_str(), 1);
      }
      std::vector<char*> argv{const_cast<char*>(WINDOW_TEST_APP)};
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(WINDOW_TEST_APP, argv.data());
      _exit(127);
    }
    close(out[1]);
    close(err[1]);
    out_ = out[0];
    err_ = err[0];
  }
  ~Child() {
    if (pid_ > 0 && !reaped_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    close(out_);
    close(err_);
  }
  pid_t pid() const { return pid_; }

  // The next stdout line, or nullopt after the time-out or at end of output.
  std::optional<std::string> line(milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
      if (auto l = next_buffered_line()) return l;
      const auto left = duration_cast<milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) return std::nullopt;
      pollfd p{out_, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
      if (!read_some(out_, buf_)) return std::nullopt;
    }
  }
  // Lines until one starts with prefix; returns it.
  std::optional<std::string> line_starting(std::string_view prefix, milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    while (auto l = line(duration_cast<milliseconds>(deadline - Clock::now()))) {
      if (l->rfind(prefix, 0) == 0) return l;
    }
    return std::nullopt;
  }
  // Every stdout line received within `d` from now.
  std::vector<std::string> lines_for(milliseconds d) {
    std::vector<std::string> got;
    const auto deadline = Clock::now() + d;
    while (auto l = line(duration_cast<milliseconds>(deadline - Clock::now()))) got.push_back(*l);
    return got;
  }
  // Waits up to `timeout` in all for the exit, reading the rest of stdout
  // and stderr meanwhile; -1 when the app is still running then (the
  // destructor kills it). A hung app thus fails its test at the bound,
  // however much it still prints or however long it keeps its pipes open.
  int wait_exit(milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    bool out_open = true, err_open = true;
    while (out_open || err_open) {
      const auto left = duration_cast<milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) break;
      pollfd p[2] = {{out_open ? out_ : -1, POLLIN, 0}, {err_open ? err_ : -1, POLLIN, 0}};
      if (poll(p, 2, static_cast<int>(left)) <= 0) continue;
      if (p[0].revents) out_open = read_some(out_, buf_);
      if (p[1].revents) err_open = read_some(err_, err_text_);
    }
    while (next_buffered_line()) {
    }
    int status = 0;
    while (waitpid(pid_, &status, WNOHANG) == 0) {
      if (Clock::now() >= deadline) return -1;
      std::this_thread::sleep_for(10ms);
    }
    reaped_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  const std::vector<std::string>& all_lines() const { return lines_; }
  // What the app wrote to stderr so far.
  const std::string& stderr_text() {
    pollfd p{err_, POLLIN, 0};
    while (poll(&p, 1, 0) > 0 && read_some(err_, err_text_)) {
    }
    return err_text_;
  }
  // Every stdout line read so far and stderr, for a failure's message.
  std::string seen() {
    std::string s = "stdout:\n";
    for (const auto& l : lines_) s += "  " + l + "\n";
    return s + "stderr:\n" + stderr_text();
  }

 private:
  // False at end of output.
  static bool read_some(int fd, std::string& into) {
    char chunk[4096];
    const ssize_t n = read(fd, chunk, sizeof chunk);
    if (n <= 0) return false;
    into.append(chunk, static_cast<std::size_t>(n));
    return true;
  }
  std::optional<std::string> next_buffered_line() {
    const auto nl = buf_.find('\n');
    if (nl == std::string::npos) return std::nullopt;
    std::string l = buf_.substr(0, nl);
    buf_.erase(0, nl + 1);
    lines_.push_back(l);
    return l;
  }

  pid_t pid_ = -1;
  int out_ = -1, err_ = -1;
  bool reaped_ = false;
  std::string buf_, err_text_;
  std::vector<std::string> lines_;
};

struct WindowLine {
  unsigned long xid = 0;
  int physical_w = 0, physical_h = 0, logical_w = 0, logical_h = 0;
  std::string renderer;
};

WindowLine parse_window_line(const std::string& l) {
  WindowLine w;
  char renderer[64] = {};
  float scale = 0;
  std::sscanf(l.c_str(), "window %lu %dx%d logical %dx%d scale %f renderer %63s", &w.xid, &w.physical_w, &w.physical_h,
              &w.logical_w, &w.logical_h, &scale, renderer);
  w.renderer = renderer;
  return w;
}

// Update lines as milliseconds since the loop began.
std::vector<long> update_times(const std::vector<std::string>& lines) {
  std::vector<long> t;
  for (const auto& l : lines) {
    long ms = 0;
    if (std::sscanf(l.c_str(), "update %ld", &ms) == 1) t.push_back(ms);
  }
  return t;
}

class XConnection {
 public:
  explicit XConnection(const std::string& display) : d_(XOpenDisplay(display.c_str())) {}
  ~XConnection() {
    if (d_) XCloseDisplay(d_);
  }
  Display* get() const { return d_; }
  bool wait_viewable(unsigned long xid, milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    while (Clock::now() < deadline) {
      XWindowAttributes a{};
      if (XGetWindowAttributes(d_, xid, &a) && a.map_state == IsViewable) return true;
      std::this_thread::sleep_for(20ms);
    }
    return false;
  }
  // A plain window of the test's own, mapped and given the focus: openbox
  // hands the focus straight back to the app when it goes to the root.
  unsigned long take_focus() {
    const int screen = DefaultScreen(d_);
    const ::Window w = XCreateSimpleWindow(d_, RootWindow(d_, screen), 500, 500, 100, 100, 0, 0, 0);
    XStoreName(d_, w, "focus thief");
    XMapWindow(d_, w);
    XFlush(d_);
    if (wait_viewable(w, 3s)) {
      XSetInputFocus(d_, w, RevertToPointerRoot, CurrentTime);
      XFlush(d_);
    }
    return w;
  }
  void destroy(unsigned long w) {
    XDestroyWindow(d_, w);
    XFlush(d_);
  }
  std::string net_wm_name(unsigned long xid) {
    Atom type;
    int format;
    unsigned long n, after;
    unsigned char* data = nullptr;
    std::string out;
    if (XGetWindowProperty(d_, xid, XInternAtom(d_, "_NET_WM_NAME", False), 0, 1024, False,
                           XInternAtom(d_, "UTF8_STRING", False), &type, &format, &n, &after, &data) == Success &&
        data) {
      out.assign(reinterpret_cast<char*>(data), n);
      XFree(data);
    }
    return out;
  }

 private:
  Display* d_;
};

int run_command(const std::string& cmd) { return std::system(cmd.c_str()); }

std::string command_output(const std::string& cmd) {
  std::string out;
  if (std::FILE* pipe = popen(cmd.c_str(), "r")) {
    char chunk[512];
    for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;) out.append(chunk, n);
    pclose(pipe);
  }
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

// Changes to the display's keyboard mapping: each reaches every client as a
// MappingNotify that names no window. The key is XF86Tools (keycode 191),
// which SDL has a scancode for, so that SDL 2.26 also passes the change on
// as an SDL_KEYMAPCHANGED of no window; a keycode SDL does not know (250,
// say) changes nothing SDL reports, and the loop would never see it. The
// key's mapping is put back when the object goes.
class KeymapChanges {
 public:
  explicit KeymapChanges(std::string display)
      : display_(std::move(display)),
        original_(command_output("xmodmap -display " + display_ + " -pke | grep '^keycode 191 '")) {}
  ~KeymapChanges() {
    if (changed_) map(original_);
  }
  KeymapChanges(const KeymapChanges&) = delete;
  KeymapChanges& operator=(const KeymapChanges&) = delete;
  // `count` changes, from the key's own mapping to a letter and back in turn.
  bool make(int count) {
    if (original_.empty()) return false;
    for (int i = 0; i < count; ++i) {
      changed_ = !changed_;
      if (!map(changed_ ? "keycode 191 = q" : original_)) return false;
    }
    return true;
  }

 private:
  bool map(const std::string& expression) {
    return run_command("xmodmap -display " + display_ + " -e '" + expression + "'") == 0;
  }
  std::string display_;
  std::string original_;
  bool changed_ = false;
};

TEST(WindowOnX11, TitleClientAreaAndFixedSize) {
  REQUIRE_DISPLAY(display);
  Child app({"--focused", "reactive:5000"}, {{"DISPLAY", *display}, {"QBE_SCALE_FACTOR", "1"}});
  const auto wl = app.line_starting("window ", 5s);
  ASSERT_TRUE(wl) << app.stderr_text();
  const WindowLine w = parse_window_line(*wl);
  XConnection x(*display);
  ASSERT_TRUE(x.get());
  ASSERT_TRUE(x.wait_viewable(w.xid, 3s));
  EXPECT_EQ(x.net_wm_name(w.xid), "Ferrowyn Tolvane");
  XWindowAttributes a{};
  ASSERT_TRUE(XGetWindowAttributes(x.get(), w.xid, &a));
  EXPECT_EQ(a.width, 400);
  EXPECT_EQ(a.height, 300);
  XSizeHints hints{};
  long supplied = 0;
  ASSERT_TRUE(XGetWMNormalHints(x.get(), w.xid, &hints, &supplied));
  ASSERT_TRUE(hints.flags & PMinSize);
  ASSERT_TRUE(hints.flags & PMaxSize);
  EXPECT_EQ(hints.min_width, 400);
  EXPECT_EQ(hints.min_height, 300);
  EXPECT_EQ(hints.max_width, 400);
  EXPECT_EQ(hints.max_height, 300);
  EXPECT_EQ(hints.flags & (USPosition | PPosition), 0) << "the position is the window manager's to choose";
  kill(app.pid(), SIGTERM);
  EXPECT_EQ(app.wait_exit(5s), 0) << app.seen();
}

// Each way of ending, with and without the focus: the close runs an update
// without the window, then the world is released and the process ends with 0.
struct EndCase {
  const char* name;
  enum { WmClose, Destroyed, Sigterm, Sigint, Sighup } how;
  bool unfocused;
  friend void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }
};
class WindowEnd : public testing::TestWithParam<EndCase> {};

TEST_P(WindowEnd, ClosesReleasesAndExitsWithZero) {
  REQUIRE_DISPLAY(display);
  const EndCase& c = GetParam();
  // Waits far longer than the test: the close must wake the loop itself.
  Child app({"--focused", "reactive:60000", "--unfocused", "lowpower:60000"}, {{"DISPLAY", *display}});
  const auto wl = app.line_starting("window ", 5s);
  ASSERT_TRUE(wl) << app.stderr_text();
  const WindowLine w = parse_window_line(*wl);
  ASSERT_TRUE(app.line_starting("update ", 5s));
  XConnection x(*display);
  ASSERT_TRUE(x.wait_viewable(w.xid, 3s));
  unsigned long thief = 0;
  if (c.unfocused) {
    thief = x.take_focus();
    bool unfocused = false;
    const auto deadline = Clock::now() + 3s;
    while (!unfocused && Clock::now() < deadline)
      if (auto l = app.line(500ms)) unfocused = l->starts_with("update") && l->ends_with("focused 0");
    ASSERT_TRUE(unfocused);
    // Let a wake-up that was already on its way pass: the loop sleeps now.
    std::this_thread::sleep_for(100ms);
  }
  switch (c.how) {
    case EndCase::WmClose:
      ASSERT_EQ(run_command("wmctrl -i -c " + std::to_string(w.xid)), 0);
      break;
    case EndCase::Destroyed:
      x.destroy(w.xid);
      break;
    case EndCase::Sigterm:
      kill(app.pid(), SIGTERM);
      break;
    case EndCase::Sigint:
      kill(app.pid(), SIGINT);
      break;
    case EndCase::Sighup:
      kill(app.pid(), SIGHUP);
      break;
  }
  const auto start = Clock::now();
  EXPECT_EQ(app.wait_exit(5s), 0) << app.seen();
  EXPECT_LT(Clock::now() - start, 1s);
  if (thief) x.destroy(thief);
  const auto& lines = app.all_lines();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines.back(), "released");
  EXPECT_EQ(lines[lines.size() - 2].find("update"), 0u) << "an update runs after the close";
}

INSTANTIATE_TEST_SUITE_P(, WindowEnd,
                         testing::Values(EndCase{"WindowManagerClose", EndCase::WmClose, false},
                                         EndCase{"DestroyedByAnotherClient", EndCase::Destroyed, false},
                                         EndCase{"Sigterm", EndCase::Sigterm, false},
                                         EndCase{"Sigint", EndCase::Sigint, false},
                                         EndCase{"Sighup", EndCase::Sighup, false},
                                         EndCase{"UnfocusedWindowManagerClose", EndCase::WmClose, true},
                                         EndCase{"UnfocusedDestroyedByAnotherClient", EndCase::Destroyed, true},
                                         EndCase{"UnfocusedSigterm", EndCase::Sigterm, true},
                                         EndCase{"UnfocusedSigint", EndCase::Sigint, true},
                                         EndCase{"UnfocusedSighup", EndCase::Sighup, true}),
                         [](const auto& i) { return std::string(i.param.name); });

// Update counts over short idle periods. The focus is taken away by another
// window, as when the user turns to another program.
enum class Between {
  Nothing,
  PointerIntoWindow,
  KeymapChanges,  // three: events of the display, none of them the window's
};
struct IdleCase {
  const char* name;
  std::vector<std::string> args;
  bool unfocus;
  int phase1_ms, phase1_min, phase1_max;
  Between between;  // what happens between the phases
  int phase2_ms, phase2_min, phase2_max;
  friend void PrintTo(const IdleCase& c, std::ostream* os) { *os << c.name; }
};
class WindowIdle : public testing::TestWithParam<IdleCase> {};

TEST_P(WindowIdle, UpdatesAsTheModeSays) {
  REQUIRE_DISPLAY(shared);
  const IdleCase& c = GetParam();
  std::string display = *shared;
  std::unique_ptr<qbe_test::ServerInstance> own;
  if (c.between == Between::KeymapChanges) {
    // Every client of a display hears a mapping change: on the shared one
    // the other tests' windows would update for it. A display of the test's
    // own, with its window manager for the focus.
    std::string why;
    own = qbe_test::ServerInstance::start("xvfb", why);
    ASSERT_TRUE(own) << why;
    display = own->value("QBE_TEST_DISPLAY");
  }
  Child app(c.args, {{"DISPLAY", display}});
  const auto wl = app.line_starting("window ", 5s);
  ASSERT_TRUE(wl) << app.stderr_text();
  const WindowLine w = parse_window_line(*wl);
  XConnection x(display);
  ASSERT_TRUE(x.wait_viewable(w.xid, 3s));
  ASSERT_TRUE(app.line_starting("update ", 3s));
  unsigned long thief = 0;
  if (c.unfocus) {
    thief = x.take_focus();
    bool unfocused = false;
    const auto deadline = Clock::now() + 3s;
    while (!unfocused && Clock::now() < deadline)
      if (auto l = app.line(500ms)) unfocused = l->starts_with("update") && l->ends_with("focused 0");
    ASSERT_TRUE(unfocused) << "losing the focus is a window event";
    // Let a wake-up that was already on its way pass.
    std::this_thread::sleep_for(50ms);
  }
  const auto first = update_times(app.lines_for(milliseconds(c.phase1_ms)));
  EXPECT_GE(first.size(), static_cast<std::size_t>(c.phase1_min));
  EXPECT_LE(first.size(), static_cast<std::size_t>(c.phase1_max));
  std::optional<KeymapChanges> keymap;
  if (c.between == Between::PointerIntoWindow) {
    ASSERT_EQ(run_command("xdotool mousemove --window " + std::to_string(w.xid) + " 50 50"), 0);
  } else if (c.between == Between::KeymapChanges) {
    keymap.emplace(display);
    ASSERT_TRUE(keymap->make(3)) << "xmodmap failed";
  }
  if (c.phase2_ms > 0) {
    const auto second = update_times(app.lines_for(milliseconds(c.phase2_ms)));
    EXPECT_GE(second.size(), static_cast<std::size_t>(c.phase2_min)) << app.seen();
    EXPECT_LE(second.size(), static_cast<std::size_t>(c.phase2_max)) << app.seen();
  }
  if (c.between == Between::PointerIntoWindow) run_command("xdotool mousemove 1200 1000");
  if (thief) x.destroy(thief);
  kill(app.pid(), SIGTERM);
  EXPECT_EQ(app.wait_exit(5s), 0) << app.seen();
}

INSTANTIATE_TEST_SUITE_P(, WindowIdle,
                         testing::Values(
                             // Reactive with the focus: one update per wait while idle.
                             IdleCase{"FocusedReactive",
                                      {"--focused", "reactive:200", "--unfocused", "lowpower:60000"},
                                      false,
                                      1100,
                                      4,
                                      6,
                                      Between::Nothing,
                                      0,
                                      0,
                                      0},
                             // Requested redraws: the loop does not sleep after those updates.
                             IdleCase{"RedrawRequests",
                                      {"--focused", "reactive:60000", "--redraw", "3"},
                                      false,
                                      400,
                                      2,
                                      3,
                                      Between::Nothing,
                                      0,
                                      0,
                                      0},
                             // Low-power without the focus: nothing at all until the time-out,
                             // then one update.
                             IdleCase{"UnfocusedLowPowerSleepsUntilTimeOut",
                                      {"--focused", "reactive:100", "--unfocused", "lowpower:1500"},
                                      true,
                                      1200,
                                      0,
                                      0,
                                      Between::Nothing,
                                      800,
                                      1,
                                      1},
                             IdleCase{"UnfocusedLowPowerTimeOuts",
                                      {"--focused", "reactive:100", "--unfocused", "lowpower:250"},
                                      true,
                                      1100,
                                      3,
                                      5,
                                      Between::Nothing,
                                      0,
                                      0,
                                      0},
                             // A pointer moving over the unfocused window is a window event.
                             IdleCase{"UnfocusedLowPowerWakesForThePointer",
                                      {"--focused", "reactive:100", "--unfocused", "lowpower:60000"},
                                      true,
                                      500,
                                      0,
                                      0,
                                      Between::PointerIntoWindow,
                                      500,
                                      1,
                                      3},
                             // Events of the display that concern no window: the reactive mode
                             // updates for them, the low-power one sleeps on until its time-out.
                             IdleCase{"FocusedReactiveWakesForDisplayEvents",
                                      {"--focused", "reactive:60000", "--unfocused", "lowpower:60000"},
                                      false,
                                      1000,
                                      0,
                                      20,
                                      Between::KeymapChanges,
                                      1000,
                                      1,
                                      3},
                             IdleCase{"UnfocusedLowPowerSleepsThroughDisplayEvents",
                                      {"--focused", "reactive:100", "--unfocused", "lowpower:60000"},
                                      true,
                                      500,
                                      0,
                                      0,
                                      Between::KeymapChanges,
                                      1000,
                                      0,
                                      0}),
                         [](const auto& i) { return std::string(i.param.name); });

// Scale factor 1.5: from the override variable on the shared display, and
// from Xft.dpi on a private Xvfb so that no other test sees the resource.
struct ScaleCase {
  const char* name;
  bool private_display_with_xrdb;
  friend void PrintTo(const ScaleCase& c, std::ostream* os) { *os << c.name; }
};
class WindowScale : public testing::TestWithParam<ScaleCase> {};

TEST_P(WindowScale, ClientAreaIsLogicalSizeTimesScale) {
  REQUIRE_DISPLAY(shared);
  std::string display = *shared;
  std::map<std::string, std::string> env{{"QBE_SCALE_FACTOR", "1.5"}};
  std::optional<qbe_test::PrivateXServer> xvfb;
  if (GetParam().private_display_with_xrdb) {
    env = {{"QBE_SCALE_FACTOR", ""}};
    xvfb.emplace();
    const auto name = xvfb->wait_until_up(5s);
    ASSERT_TRUE(name) << "private Xvfb: " << xvfb->log();
    display = *name;
    ASSERT_EQ(run_command("echo 'Xft.dpi: 144' | xrdb -display " + display + " -merge"), 0);
  }
  env["DISPLAY"] = display;
  Child app({"--focused", "reactive:5000"}, env);
  const auto wl = app.line_starting("window ", 5s);
  ASSERT_TRUE(wl) << app.stderr_text();
  const WindowLine w = parse_window_line(*wl);
  EXPECT_EQ(w.physical_w, 600);
  EXPECT_EQ(w.physical_h, 450);
  EXPECT_EQ(w.logical_w, 400);
  EXPECT_EQ(w.logical_h, 300);
  XConnection x(display);
  ASSERT_TRUE(x.wait_viewable(w.xid, 3s));
  XWindowAttributes a{};
  ASSERT_TRUE(XGetWindowAttributes(x.get(), w.xid, &a));
  EXPECT_EQ(a.width, 600);
  EXPECT_EQ(a.height, 450);
  kill(app.pid(), SIGTERM);
  EXPECT_EQ(app.wait_exit(5s), 0) << app.seen();
}

INSTANTIATE_TEST_SUITE_P(, WindowScale,
                         testing::Values(ScaleCase{"OverrideVariable", false}, ScaleCase{"XftDpi144", true}),
                         [](const auto& i) { return std::string(i.param.name); });

// A failure inside an update: the world is released, then one error line,
// exit status 1.
// The loop cannot hand control back to App::run's caller: asked to, it says
// so instead of ignoring it.
TEST(WindowFailure, ReturnFromRunIsRefused) {
  Child app({"--focused", "reactive:60000", "--return-from-run"}, {{"SDL_VIDEODRIVER", "dummy"}, {"DISPLAY", ""}});
  EXPECT_EQ(app.wait_exit(5s), 1) << app.seen();
  ASSERT_FALSE(app.all_lines().empty());
  EXPECT_EQ(app.all_lines().back(), "released");
  EXPECT_EQ(app.stderr_text(),
            "error: the event loop cannot return to its caller: UpdateModeSettings::return_from_run is set\n");
}

TEST(WindowFailure, ThrowInAnUpdateReleasesThenExitsWithOne) {
  REQUIRE_DISPLAY(display);
  Child app({"--focused", "reactive:50", "--fail-in-update"}, {{"DISPLAY", *display}});
  EXPECT_EQ(app.wait_exit(5s), 1) << app.seen();
  ASSERT_FALSE(app.all_lines().empty());
  EXPECT_EQ(app.all_lines().back(), "released");
  EXPECT_EQ(app.stderr_text(), "error: failure inside an update\n");
}

// Without a display the plugin's build fails, before the caller inserts
// anything, with one line: ours when no display is named at all (before SDL
// would try Wayland, whose library prints a line of its own), SDL's reason
// when a driver is named.
struct NoDisplayCase {
  const char* name;
  const char* video_driver;  // nullptr: unset
  const char* stderr_pattern;
  friend void PrintTo(const NoDisplayCase& c, std::ostream* os) { *os << c.name; }
};
class WindowNoDisplay : public testing::TestWithParam<NoDisplayCase> {};

TEST_P(WindowNoDisplay, IsAStartupErrorOfOneLine) {
  const NoDisplayCase& c = GetParam();
  EXPECT_EXIT(
      {
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        unsetenv("XDG_RUNTIME_DIR");
        if (c.video_driver)
          setenv("SDL_VIDEODRIVER", c.video_driver, 1);
        else
          unsetenv("SDL_VIDEODRIVER");
        platform::app::App app;
        try {
          app.add_plugins(platform::window::WindowPlugin{});
        } catch (const platform::app::StartupError& e) {
          std::fprintf(stderr, "%s\n", e.what());
          std::exit(7);
        }
        std::exit(0);
      },
      testing::ExitedWithCode(7), c.stderr_pattern);
}

INSTANTIATE_TEST_SUITE_P(, WindowNoDisplay,
                         testing::Values(NoDisplayCase{"NoneNamed", nullptr, "^no display: DISPLAY is not set\n$"},
                                         NoDisplayCase{"X11Named", "x11",
                                                       "^SDL_Init\\(SDL_INIT_VIDEO\\) failed: [^\n]*\n$"}),
                         [](const auto& i) { return std::string(i.param.name); });

// A protocol error is logged and the app goes on to its normal end.
TEST(WindowXErrors, AFailedRequestIsLoggedAndTheAppGoesOn) {
  REQUIRE_DISPLAY(display);
  Child app({"--focused", "reactive:60000", "--bad-x-request"}, {{"DISPLAY", *display}});
  const auto wl = app.line_starting("window ", 5s);
  ASSERT_TRUE(wl) << app.stderr_text();
  const WindowLine w = parse_window_line(*wl);
  ASSERT_TRUE(app.line_starting("bad x request made", 5s)) << app.stderr_text();
  ASSERT_TRUE(app.line_starting("update ", 5s));
  XConnection x(*display);
  ASSERT_TRUE(x.wait_viewable(w.xid, 3s));
  ASSERT_EQ(run_command("wmctrl -i -c " + std::to_string(w.xid)), 0);
  EXPECT_EQ(app.wait_exit(5s), 0) << app.seen();
  EXPECT_EQ(app.all_lines().back(), "released");
  EXPECT_NE(app.stderr_text().find("WARN platform::window: X error ignored: BadWindow"), std::string::npos)
      << app.stderr_text();
}

// The X server going away: the world is released all the same, then one
// error line and exit status 1.
TEST(WindowXErrors, ALostConnectionReleasesThenExitsWithOne) {
  REQUIRE_DISPLAY(shared);
  qbe_test::PrivateXServer xvfb;
  const auto name = xvfb.wait_until_up(5s);
  ASSERT_TRUE(name) << "private Xvfb: " << xvfb.log();
  Child app({"--focused", "reactive:60000"}, {{"DISPLAY", *name}});
  ASSERT_TRUE(app.line_starting("update ", 5s)) << app.stderr_text();
  xvfb.kill();
  EXPECT_EQ(app.wait_exit(5s), 1) << app.seen();
  ASSERT_FALSE(app.all_lines().empty());
  EXPECT_EQ(app.all_lines().back(), "released");
  EXPECT_EQ(app.stderr_text(), "error: lost the connection to the X display " + *name + "\n");
}

// SDL's dummy driver needs no display: the loop, its first update and the
// SIGTERM path run there too.
TEST(WindowDummyDriver, RunsAndEndsOnSigterm) {
  Child app({"--focused", "reactive:60000"}, {{"SDL_VIDEODRIVER", "dummy"}, {"DISPLAY", ""}});
  ASSERT_TRUE(app.line_starting("update ", 5s)) << app.stderr_text();
  kill(app.pid(), SIGTERM);
  EXPECT_EQ(app.wait_exit(5s), 0) << app.seen();
  EXPECT_EQ(app.all_lines().back(), "released");
}

}  // namespace
