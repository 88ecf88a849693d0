// Figures for the program under the current X display, as medians over
// several runs on SQLite: exec to the first frame on screen, the press on
// "Schließen" to process exit (both DELETEs included), peak RSS and CPU time
// over 20 s idle with the focus; and, as the floor for showing an X window,
// xmessage's time to map and its peak RSS. Prints figures; checks nothing.
//   bench_program PROGRAM [RUNS] [IDLE_RUNS]

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "support/databases.hpp"
#include "support/odbc_client.hpp"
#include "support/process.hpp"
#include "support/program.hpp"
#include "support/x11_window.hpp"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point t0, Clock::time_point t1) {
  return std::chrono::duration<double, std::milli>(t1 - t0).count();
}

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// CPU time of all the process's threads in ns (schedstat's first field).
double cpu_ns(pid_t pid) {
  double total = 0;
  const std::string dir = "/proc/" + std::to_string(pid) + "/task";
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    std::ifstream in(entry.path() / "schedstat");
    double ns = 0;
    if (in >> ns) total += ns;
  }
  return total;
}

// A copy just written is still being written back when it starts, and its
// start-up then takes 10-25 ms longer than that of an executable that has
// been on the disk a while, as the program is in use.
void settle_on_disk(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

void make_database(const std::string& path) {
  std::filesystem::remove(path);
  qbe_test::OdbcClient c(qbe_test::SqliteDatabase(path).connection_string());
  c.exec("CREATE TABLE Session (SessionID INTEGER)");
  c.exec("CREATE TABLE SessionDaten (SessionID INTEGER, Kennung TEXT, IntNr TEXT)");
  c.exec("INSERT INTO Session (SessionID) VALUES (1), (2)");
  c.exec("INSERT INTO SessionDaten VALUES (1, CAST(X'4DFC6C6C6572' AS TEXT), '12345'), (2, 'Other', '54321')");
}

struct ProgramRunFigures {
  double first_frame_ms = 0, click_to_exit_ms = 0, idle_cpu_ms = -1;
  long max_rss_kib = 0;
};

std::optional<ProgramRunFigures> run_program(qbe_test::X11& x11, const std::string& program, bool idle) {
  qbe_test::Installation install(program, "");
  settle_on_disk(install.exe());
  const std::string db = install.folder() / "bench.db";
  make_database(db);
  install.write_settings(qbe_test::SqliteDatabase(db).settings());

  ProgramRunFigures f;
  const auto t0 = Clock::now();
  qbe_test::Child& child = install.start({"sid=1"});
  // Screenshots back to back: the figure is the first frame's moment.
  const auto shown = qbe_test::wait_for_window(x11, child, 0ms);
  if (!shown) {
    std::cerr << "no window: " << install.err();
    return std::nullopt;
  }
  f.first_frame_ms = ms_since(t0, Clock::now());
  const int cx = (shown->button_left + shown->button_right) / 2, cy = (shown->button_top + shown->button_bottom) / 2;

  if (idle) {
    // Focus by a click on the white ground, then let it settle.
    x11.click(shown->id, 5, 5, 1);
    std::this_thread::sleep_for(1s);
    const double before = cpu_ns(child.pid());
    std::this_thread::sleep_for(20s);
    f.idle_cpu_ms = (cpu_ns(child.pid()) - before) / 1e6;
  }

  x11.move_pointer(shown->id, cx, cy);
  std::this_thread::sleep_for(100ms);
  // Timed from the press: the program ends on it, and a hand's release comes
  // later, after the exit, so it cannot add to the figure.
  const auto press = x11.press_button(1);
  const auto status = child.wait_for_exit(10s);
  const auto exited = Clock::now();
  x11.release_button(1);
  if (!status) return std::nullopt;
  f.click_to_exit_ms = ms_since(press, exited);
  f.max_rss_kib = child.max_rss_kib().value_or(0);
  return f;
}

struct FloorFigures {
  double map_ms = 0;
  long max_rss_kib = 0;
};

std::optional<FloorFigures> run_xmessage(qbe_test::X11& x11) {
  qbe_test::TempFolder folder;
  const std::string title = "qbe-floor-" + std::to_string(::getpid());
  const auto t0 = Clock::now();
  qbe_test::Child child({"/usr/bin/xmessage",
                         {"xmessage", "-title", title, "Ferrowyn Tolvane"},
                         {"PATH=/usr/bin:/bin", "DISPLAY=" + qbe_test::env_or_empty("DISPLAY")},
                         folder.path(),
                         folder / "out.txt",
                         folder / "err.txt"});
  auto window = x11.find_window_named(title, 10s);
  if (!window) return std::nullopt;
  FloorFigures f;
  f.map_ms = ms_since(t0, Clock::now());
  std::this_thread::sleep_for(300ms);
  ::kill(child.pid(), SIGTERM);
  child.wait_for_exit(5s);
  f.max_rss_kib = child.max_rss_kib().value_or(0);
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: bench_program PROGRAM [RUNS] [IDLE_RUNS]\n";
    return 2;
  }
  const std::string program = std::filesystem::absolute(argv[1]).string();
  const int runs = argc > 2 ? std::atoi(argv[2]) : 7;
  const int idle_runs = argc > 3 ? std::atoi(argv[3]) : 3;
  // The program's runs go to the display measured on.
  ::setenv("QBE_TEST_DISPLAY", qbe_test::env_or_empty("DISPLAY").c_str(), 1);
  qbe_test::X11 x11(qbe_test::env_or_empty("DISPLAY"));

  std::vector<double> frame, click, idle, rss, floor_map, floor_rss;
  for (int i = 0; i < runs + idle_runs; ++i) {
    const bool with_idle = i >= runs;
    auto f = run_program(x11, program, with_idle);
    if (!f) {
      std::cerr << "run " << i << " failed\n";
      return 1;
    }
    frame.push_back(f->first_frame_ms);
    click.push_back(f->click_to_exit_ms);
    rss.push_back(static_cast<double>(f->max_rss_kib) / 1024.0);
    if (with_idle) idle.push_back(f->idle_cpu_ms);
    std::fprintf(stderr, "  run %d: first frame %.1f ms, click to exit %.1f ms, peak RSS %.1f MiB%s\n", i,
                 f->first_frame_ms, f->click_to_exit_ms, static_cast<double>(f->max_rss_kib) / 1024.0,
                 with_idle ? (", idle CPU " + std::to_string(f->idle_cpu_ms) + " ms / 20 s").c_str() : "");
  }
  for (int i = 0; i < runs; ++i) {
    auto f = run_xmessage(x11);
    if (!f) {
      std::cerr << "xmessage run " << i << " failed\n";
      return 1;
    }
    floor_map.push_back(f->map_ms);
    floor_rss.push_back(static_cast<double>(f->max_rss_kib) / 1024.0);
  }

  std::printf("quorlith_barcode_extension on SQLite, medians of %d runs (idle: %d runs)\n", runs + idle_runs,
              idle_runs);
  std::printf("  exec to first frame on screen   %8.1f ms\n", median(frame));
  std::printf("  click to process exit           %8.1f ms\n", median(click));
  std::printf("  peak RSS                        %8.1f MiB\n", median(rss));
  std::printf("  CPU over 20 s idle with focus   %8.1f ms\n", median(idle));
  std::printf("xmessage (the floor), medians of %d runs\n", runs);
  std::printf("  exec to window mapped           %8.1f ms\n", median(floor_map));
  std::printf("  peak RSS                        %8.1f MiB\n", median(floor_rss));
  return 0;
}
