/*
 * Sets up a private copy of the program's executable with its settings file, builds the options
 * for a run with a pared-down environment, and finds the program's window on the test display by
 * waiting until a button-coloured area shows in a screenshot. Installation owns its temporary
 * folder, the bin folder and at most one Child at a time. launch ends the previous run before
 * starting the next. wait_for_window uses only the Child's process ID, and close_by_window_manager
 * asks wmctrl to close a window.
 */
#include "support/program.hpp"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "support/services.hpp"

namespace qbe_test {

// After each match the search resumes past the match's end, so matches never overlap: "aaaa" holds
// "aa" twice, not three times.
int count_of(const std::string& text, const std::string& part) {
  int n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

// overwrite_existing lets a caller-given bin_folder that already holds an executable receive this
// copy in its place.
Installation::Installation(const std::string& program, const std::string& settings, const std::string& bin_folder)
    : bin_(bin_folder.empty() ? folder_ / "bin" : bin_folder) {
  std::filesystem::create_directories(bin_);
  std::filesystem::create_directory(folder_ / "work");
  std::filesystem::copy_file(program, exe(), std::filesystem::copy_options::overwrite_existing);
  write_file(settings_path(), settings);
}

std::string Installation::out() const { return read_file(folder_ / "stdout.txt"); }
std::string Installation::err() const { return read_file(folder_ / "stderr.txt"); }

ChildOptions Installation::options(const std::vector<std::string>& arguments, bool with_display) const {
  // The fields are filled in declaration order: executable, argv (argument 0 is the copied
  // executable's path), environment, working folder and the two output files. HOME points at the
  // installation's own folder.
  ChildOptions options{exe(),
                       {exe()},
                       {"PATH=/usr/bin:/bin", "HOME=" + folder_.path()},
                       folder_ / "work",
                       folder_ / "stdout.txt",
                       folder_ / "stderr.txt"};
  options.arguments.insert(options.arguments.end(), arguments.begin(), arguments.end());
  if (with_display) options.environment.push_back("DISPLAY=" + test_display());
  // A variable is passed on only when it is set and non-empty in the test's own environment.
  for (const char* keep :
       {"QBE_LOG", "QBE_RENDERER", "ODBCSYSINI", "ODBCINI", "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
    if (auto v = env_or_empty(keep); !v.empty()) options.environment.push_back(std::string(keep) + "=" + v);
  }
  return options;
}

Child& Installation::launch(const ChildOptions& options) {
  // The old Child is destroyed before the new one is constructed, so a still-running previous run
  // is ended and two runs never overlap.
  child_.reset();
  child_ = std::make_unique<Child>(options);
  return *child_;
}

std::optional<ShownWindow> wait_for_window(X11& x11, const Child& child, std::chrono::milliseconds poll) {
  const auto id = x11.find_window(child.pid(), std::chrono::seconds(10));
  if (!id) return std::nullopt;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    ShownWindow w;
    w.id = *id;
    w.shot = x11.screenshot(*id);
    // The box starts out inverted, with right at -1, so right >= 0 holds exactly when some pixel
    // matched. Pixels at x 10..19 give left 10 and right 19, stored as the half-open right edge
    // 20.
    int left = w.shot.width, top = w.shot.height, right = -1, bottom = -1;
    for (int y = 0; y < w.shot.height; ++y) {
      for (int x = 0; x < w.shot.width; ++x) {
        if (w.shot.at(x, y).near(kButtonBlue)) {
          left = std::min(left, x);
          top = std::min(top, y);
          right = std::max(right, x);
          bottom = std::max(bottom, y);
        }
      }
    }
    if (right >= 0) {
      w.button_left = left;
      w.button_top = top;
      w.button_right = right + 1;
      w.button_bottom = bottom + 1;
      return w;
    }
    // No button-coloured pixel means the first frame is not presented yet, so the loop polls again
    // until the second 10 s deadline.
    std::this_thread::sleep_for(poll);
  }
  return std::nullopt;
}

bool close_by_window_manager(unsigned long window) {
  // With -i, wmctrl reads the window as a numeric ID, and -c closes the window gracefully. A
  // non-zero result from system, or its own failure, gives false.
  const std::string command = "DISPLAY=" + test_display() + " wmctrl -i -c " + std::to_string(window);
  return std::system(command.c_str()) == 0;
}

}  // namespace qbe_test
