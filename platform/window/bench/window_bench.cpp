// Start-up and idle cost of the window layer: the time from process start to
// the first presented frame, then the CPU time used while the window idles
// in the reactive mode. Run under a display, once per back end:
//   QBE_RENDERER=gpu window_bench [idle seconds]
//   QBE_RENDERER=software window_bench [idle seconds]

#include <SDL.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "platform/window/window.hpp"

namespace {

using namespace platform;
using Clock = std::chrono::steady_clock;

// This is initialised during static initialisation, before main runs, so the start-up time
// includes everything that main does.
const Clock::time_point process_start = Clock::now();

// Adds user and system time. With user (1 s, 200000 µs) and system (0 s, 900000 µs), seconds = 1
// and microseconds = 1.1 s, giving 2.1.
double cpu_seconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

long peak_rss_kib() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  // On Linux ru_maxrss is in KiB and is a peak, so it never decreases between the two reports.
  return u.ru_maxrss;
}

// Shared state between main and the present system, inserted as a resource.
struct Bench {
  int updates = 0;
  Clock::time_point idle_start;
  double cpu_at_idle_start = 0;
  double idle_seconds = 3;
};

}  // namespace

int main(int argc, char** argv) {
  const double idle = argc > 1 ? std::atof(argv[1]) : 3.0;
  window::WindowSettings settings;
  settings.title = "window_bench";
  settings.resolution = {400, 300};
  settings.resizable = false;
  settings.present_mode = window::PresentMode::AutoVsync;

  app::App app;
  app.add_plugins(window::WindowPlugin{settings});
  // For example, an argument of 2.5 gives 2500 ms. Both modes get the same wait, so the focus does
  // not change how often the idle window wakes.
  const auto wait = std::chrono::milliseconds(static_cast<long>(idle * 1000));
  app.insert_resource(window::UpdateModeSettings{window::Reactive{wait}, window::ReactiveLowPower{wait}});
  app.insert_resource(Bench{0, {}, 0, idle});
  app.add_systems(app::Schedule::Last, "present",
                  [](const window::WindowContext& ctx, Bench& b, app::EventWriter<app::AppExit> exit) {
                    SDL_SetRenderDrawColor(ctx.renderer, 255, 255, 255, 255);
                    SDL_RenderClear(ctx.renderer);
                    SDL_RenderPresent(ctx.renderer);
                    const auto now = Clock::now();
                    // The first update reports start-up and opens the idle interval. It returns
                    // early, so the first frame's cost is not counted as idle.
                    if (b.updates++ == 0) {
                      const double ms = std::chrono::duration<double, std::milli>(now - process_start).count();
                      std::printf("renderer %s (swap interval %d, vsync %d)\n", ctx.renderer_name.c_str(),
                                  ctx.swap_interval, ctx.vsync ? 1 : 0);
                      std::printf("first presented frame after %.1f ms, peak RSS %ld KiB\n", ms, peak_rss_kib());
                      b.idle_start = now;
                      b.cpu_at_idle_start = cpu_seconds();
                      return;
                    }
                    const double secs = std::chrono::duration<double>(now - b.idle_start).count();
                    // The reactive wait equals the idle time, so the wake-up may land slightly
                    // early. With idle 3, a wake-up at 2.997 s still passes because 2.997 + 0.005
                    // ≥ 3.
                    if (secs + 0.005 >= b.idle_seconds) {
                      std::printf("idle %.2f s: CPU %.1f ms, %d updates, peak RSS %ld KiB\n", secs,
                                  (cpu_seconds() - b.cpu_at_idle_start) * 1000, b.updates - 1, peak_rss_kib());
                      std::fflush(stdout);
                      exit.send({});
                    }
                  });
  std::move(app).run();
}
