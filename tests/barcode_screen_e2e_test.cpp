// The barcode as the window shows it: the real executable on SQLite in a real
// X window, the screenshot of its client area read back by two independent
// barcode readers, and the bars measured in that screenshot.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "support/databases.hpp"
#include "support/needs.hpp"
#include "support/odbc_client.hpp"
#include "support/process.hpp"
#include "support/program.hpp"
#include "support/services.hpp"
#include "support/x11_window.hpp"

namespace {

using namespace std::chrono_literals;
using qbe_test::Screenshot;
using qbe_test::TempFolder;

bool dark(qbe_test::Rgb p) { return (p.r * 299 + p.g * 587 + p.b * 114) / 1000 < 128; }

// The reader's output, or nothing when it found no barcode.
std::optional<std::string> read_barcode(const std::string& command) {
  std::FILE* pipe = ::popen((command + " 2>/dev/null").c_str(), "r");
  if (!pipe) return std::nullopt;
  std::string out;
  char buf[4096];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;) out.append(buf, n);
  const int status = ::pclose(pipe);
  if (status != 0 || out.empty()) return std::nullopt;
  return out;
}

// The program shown for one IntNr at one scale factor, until the object goes.
class ShownBarcode {
 public:
  ShownBarcode(const std::string& int_nr, const std::string& scale_factor) : install_(QBE_PROGRAM_PATH, "") {
    const std::string database = install_.folder() / "sessions.db";
    install_.write_settings(qbe_test::SqliteDatabase(database).settings());
    qbe_test::OdbcClient db(qbe_test::SqliteDatabase(database).connection_string());
    db.exec("CREATE TABLE Session (SessionID INTEGER)");
    db.exec("INSERT INTO Session (SessionID) VALUES (1)");
    db.exec("CREATE TABLE SessionDaten (SessionID INTEGER, Kennung TEXT, IntNr TEXT)");
    db.exec("INSERT INTO SessionDaten (SessionID, Kennung, IntNr) VALUES (1, 'Kuhn', '" + int_nr + "')");

    qbe_test::ChildOptions options = install_.options({"sid=1"});
    options.environment.push_back("QBE_SCALE_FACTOR=" + scale_factor);
    install_.launch(options);
  }

  // The client area once the first frame is on screen.
  std::optional<Screenshot> screenshot(qbe_test::X11& x11) {
    auto shown = qbe_test::wait_for_window(x11, install_.child());
    if (!shown) return std::nullopt;
    return std::move(shown->shot);
  }

  std::optional<int> end() {
    ::kill(install_.child().pid(), SIGTERM);
    return install_.child().wait_for_exit(10s);
  }

  std::string err() const { return install_.err(); }
  const TempFolder& folder() const { return install_.folder(); }

 private:
  qbe_test::Installation install_;
};

// The bars as they lie in the screenshot: the tallest band of identical rows
// with dark pixels in them, and that row's runs of dark and light pixels from
// the first dark pixel to the last.
struct Bars {
  int top = 0, height = 0;
  int left = 0, right = 0;  // [left, right) from the first dark pixel to after the last
  std::vector<int> runs;    // alternately dark and light, starting dark
  bool only_black_and_white = true;
};

Bars find_bars(const Screenshot& shot) {
  auto row_of = [&](int y) {
    std::vector<bool> row(static_cast<std::size_t>(shot.width));
    for (int x = 0; x < shot.width; ++x) row[static_cast<std::size_t>(x)] = dark(shot.at(x, y));
    return row;
  };
  auto dark_runs = [](const std::vector<bool>& row) {
    int n = 0;
    for (std::size_t x = 0; x < row.size(); ++x) n += row[x] && (x == 0 || !row[x - 1]) ? 1 : 0;
    return n;
  };
  Bars best;
  for (int y = 0; y < shot.height;) {
    const std::vector<bool> row = row_of(y);
    int end = y + 1;
    while (end < shot.height && row_of(end) == row) ++end;
    // A Code 128 symbol has at least 13 bars (start, one symbol, check, stop).
    if (dark_runs(row) >= 13 && end - y > best.height) {
      best.top = y;
      best.height = end - y;
    }
    y = end;
  }
  if (best.height == 0) return best;
  const std::vector<bool> row = row_of(best.top);
  best.left = static_cast<int>(std::find(row.begin(), row.end(), true) - row.begin());
  best.right = static_cast<int>(row.rend() - std::find(row.rbegin(), row.rend(), true));
  for (int x = best.left; x < best.right; ++x) {
    if (x == best.left || row[static_cast<std::size_t>(x)] != row[static_cast<std::size_t>(x - 1)])
      best.runs.push_back(0);
    ++best.runs.back();
  }
  for (int y = best.top; y < best.top + best.height; ++y) {
    for (int x = 0; x < shot.width; ++x) {
      const qbe_test::Rgb p = shot.at(x, y);
      if (!p.near({0, 0, 0}, 2) && !p.near({255, 255, 255}, 2)) best.only_black_and_white = false;
    }
  }
  return best;
}

struct ScreenCase {
  const char* name;
  std::string int_nr;  // code set A digits and letters only: M = 11 x length + 35
  friend void PrintTo(const ScreenCase& c, std::ostream* os) { *os << c.int_nr; }
};

struct Scale {
  const char* name;
  const char* value;
  double factor;
  friend void PrintTo(const Scale& s, std::ostream* os) { *os << "scale " << s.value; }
};

class BarcodeOnScreen : public testing::TestWithParam<std::tuple<ScreenCase, Scale>> {};

TEST_P(BarcodeOnScreen, ScansWithEveryModuleTheSameWholeWidth) {
  const auto& [c, scale] = GetParam();
  if (!qbe_test::need_display()) return;
  for (const char* reader : {QBE_ZBARIMG, QBE_ZXINGREADER}) {
    if (std::string(reader).find("NOTFOUND") != std::string::npos || ::access(reader, X_OK) != 0) {
      qbe_test::missing(std::string("barcode reader not installed: ") + reader);
      return;
    }
  }
  qbe_test::X11 x11(qbe_test::test_display());
  ShownBarcode run(c.int_nr, scale.value);
  const auto shot = run.screenshot(x11);
  ASSERT_TRUE(shot.has_value()) << "no window; stderr: " << run.err();
  ASSERT_EQ(shot->width, static_cast<int>(400 * scale.factor));

  // The box: half the window wide, centred; 80 logical pixels high.
  const int box_left = static_cast<int>(100 * scale.factor);
  const int box_width = static_cast<int>(200 * scale.factor);
  const int modules = 11 * static_cast<int>(c.int_nr.size()) + 35;
  const bool whole = modules <= box_width;
  const int per_module = box_width / modules;

  const Bars bars = find_bars(*shot);
  EXPECT_EQ(bars.height, static_cast<int>(80 * scale.factor)) << "bars over the box's full height";
  EXPECT_TRUE(bars.only_black_and_white) << "no grey or coloured pixels in the bars' rows";
  std::vector<int> widths;  // of the dark and light runs, in modules
  if (whole) {
    // Every run a whole number of modules of `per_module` pixels, 1 to 4
    // modules wide, M modules in all, centred in the box.
    EXPECT_EQ(bars.left, box_left + (box_width - modules * per_module) / 2);
    EXPECT_EQ(bars.right - bars.left, modules * per_module);
    EXPECT_EQ(*std::min_element(bars.runs.begin(), bars.runs.end()), per_module) << "the narrowest run is one module";
    for (int run_width : bars.runs) {
      EXPECT_EQ(run_width % per_module, 0) << run_width << " px is no whole number of " << per_module << "-px modules";
      widths.push_back(run_width / per_module);
      EXPECT_GE(widths.back(), 1);
      EXPECT_LE(widths.back(), 4);
    }
  } else {
    // No whole width fits: stretched over the box as before, first and last
    // module both bars.
    EXPECT_EQ(bars.left, box_left);
    EXPECT_EQ(bars.right, box_left + box_width);
  }

  // Both readers decode the whole client area: the bars, the texts, the
  // button and the window's white as quiet zone, as a scanner would see it.
  const std::string image = run.folder() / "window.pgm";
  shot->write_pgm(image, 0, 0, shot->width, shot->height, 0);
  const auto zbar = read_barcode(std::string(QBE_ZBARIMG) + " -q --raw --nodbus -Sdisable -Scode128.enable " + image);
  const auto zxing = read_barcode(std::string(QBE_ZXINGREADER) + " -format Code128 -bytes " + image);
  const bool zbar_ok = zbar == c.int_nr + "\n";
  const bool zxing_ok = zxing == c.int_nr;
  std::cout << "[ screen   ] IntNr " << c.int_nr << ", M " << modules << ", scale " << scale.value << ": "
            << (whole ? std::to_string(per_module) + " px/module" : "stretched") << ", bars at " << bars.left << " to "
            << bars.right << ", zbarimg " << (zbar_ok ? "ok" : "fails") << ", ZXing " << (zxing_ok ? "ok" : "fails")
            << "\n";
  if (whole) {
    EXPECT_TRUE(zbar_ok) << "zbarimg read " << zbar.value_or("(nothing)");
    EXPECT_TRUE(zxing_ok) << "ZXingReader read " << zxing.value_or("(nothing)");
  }

  EXPECT_EQ(run.end(), std::optional<int>(0)) << run.err();
}

// 1 to 16 characters: M from 46 to 211, so 4 px down to 1 px per module in
// the 200-px box, 6 px down to 1 px in the 300-px box at scale 1.5, and at
// scale 1 the longest one wider than the box.
INSTANTIATE_TEST_SUITE_P(
    , BarcodeOnScreen,
    testing::Combine(testing::Values(ScreenCase{"Len01", "7"}, ScreenCase{"Len02", "42"}, ScreenCase{"Len03", "A1Z"},
                                     ScreenCase{"Len04", "2024"}, ScreenCase{"Len05", "12345"},
                                     ScreenCase{"Len06", "KN4711"}, ScreenCase{"Len07", "1234567"},
                                     ScreenCase{"Len08", "ABCDEFGH"}, ScreenCase{"Len09", "987654321"},
                                     ScreenCase{"Len10", "4711080815"}, ScreenCase{"Len11", "INT20240001"},
                                     ScreenCase{"Len12", "123456789012"}, ScreenCase{"Len13", "XYZ1234567890"},
                                     ScreenCase{"Len14", "12345678901234"}, ScreenCase{"Len15", "ABCDEFGHIJKLMNO"},
                                     ScreenCase{"Len16", "1234567890ABCDEF"}),
                     testing::Values(Scale{"Scale1", "1", 1.0}, Scale{"Scale1_5", "1.5", 1.5})),
    [](const auto& i) { return std::string(std::get<0>(i.param).name) + "_" + std::get<1>(i.param).name; });

}  // namespace
