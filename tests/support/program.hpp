#pragma once
// The program as the end-to-end tests run it: the executable copied alone with
// its settings file into a folder of its own, started from a separate working
// folder (a file written to the working directory instead of beside the
// executable shows), and its window once the first frame is on screen.

#include <sys/types.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/process.hpp"
#include "support/settings.hpp"
#include "support/temp_folder.hpp"
#include "support/x11_window.hpp"

namespace qbe_test {

// How often `part` stands in `text`, not overlapping.
int count_of(const std::string& text, const std::string& part);

// The line the program prints for each DELETE that ran.
inline constexpr const char* kNoDataLine = "Query executed, no data returned\n";

class Installation {
 public:
  // `program` copied into `bin_folder` (by default bin/ in the installation's
  // own folder) with `settings` as its settings file beside it.
  Installation(const std::string& program, const std::string& settings, const std::string& bin_folder = "");
  Installation(const Installation&) = delete;
  Installation& operator=(const Installation&) = delete;

  std::string exe() const { return bin("quorlith_barcode_extension"); }
  std::string bin(const std::string& name) const { return bin_ + "/" + name; }
  std::string settings_path() const { return bin("quorlith_barcode_extension.ini"); }
  // Replaces the settings file, for settings that name a file in folder().
  void write_settings(const std::string& settings) const { write_file(settings_path(), settings); }
  // The installation's own folder: work/, the program's output, room for a
  // test's files.
  const TempFolder& folder() const { return folder_; }
  std::string out() const;
  std::string err() const;

  // A run of the executable with `arguments` after argument 0, output to the
  // installation's files: a bare environment (PATH, HOME, the display when
  // `with_display`) with the logging, renderer, driver-list and sanitizer
  // settings of the test's own.
  ChildOptions options(const std::vector<std::string>& arguments, bool with_display = true) const;
  // Starts a run; the one before is over or is ended.
  Child& launch(const ChildOptions& options);
  Child& start(const std::vector<std::string>& arguments, bool with_display = true) {
    return launch(options(arguments, with_display));
  }
  Child& child() { return *child_; }

 private:
  TempFolder folder_;
  std::string bin_;
  std::unique_ptr<Child> child_;
};

// The colour of the button "Schließen", which the first frame draws last but
// one (a frame is presented whole).
inline constexpr Rgb kButtonBlue{47, 149, 220};

// The program's window as it shows its first frame.
struct ShownWindow {
  unsigned long id = 0;
  Screenshot shot;
  // The button's box [left, right) x [top, bottom), found by its colour.
  int button_left = 0, button_top = 0, button_right = 0, button_bottom = 0;
};

// Waits up to 10 s for the child's window and then up to 10 s for its first
// frame, taking a screenshot every `poll`.
std::optional<ShownWindow> wait_for_window(X11& x11, const Child& child,
                                           std::chrono::milliseconds poll = std::chrono::milliseconds(50));

// Asks the window manager to close the window, as its close button does;
// false when wmctrl failed.
bool close_by_window_manager(unsigned long window);

}  // namespace qbe_test
