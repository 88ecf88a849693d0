// Values the window cannot show as ordinary text: a Kennung and an IntNr far
// wider than the window, and control characters, U+0000 among them. The real
// program, copied alone with its settings file into a fresh folder, against
// real databases through real ODBC drivers, in a real X window; its peak
// resident set is read from /proc while the window is open.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/databases.hpp"
#include "support/needs.hpp"
#include "support/odbc_client.hpp"
#include "support/process.hpp"
#include "support/program.hpp"
#include "support/services.hpp"
#include "support/text.hpp"
#include "support/x11_window.hpp"

namespace {

using qbe_test::repeated;
using namespace std::chrono_literals;
using qbe_test::Child;
using qbe_test::ChildOptions;
using qbe_test::OdbcClient;
using qbe_test::TempFolder;

std::string hex(const std::string& bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// ---------------------------------------------------------------------------
// The databases: where the values are stored byte for byte.

struct Backend {
  const qbe_test::Backend* of;
  // A literal that stores `bytes` exactly in a text column.
  std::function<std::string(const std::string& bytes)> literal;
  // Whether the driver hands over a text with U+0000 in it whole.
  bool keeps_nul = false;
  const char* name() const { return of->name; }
  friend void PrintTo(const Backend& b, std::ostream* os) { *os << b.name(); }
};

const qbe_test::Backend* backend_named(const std::string& name) {
  for (const qbe_test::Backend& b : qbe_test::backends()) {
    if (name == b.name) return &b;
  }
  return nullptr;
}

const std::vector<Backend>& backends() {
  static const std::vector<Backend> all = {
      // The SQLite3 driver measures text with strlen: a U+0000 ends it
      // before the program sees it.
      {backend_named("SQLite"), [](const std::string& b) { return "CAST(X'" + hex(b) + "' AS TEXT)"; }, false},
      {backend_named("MariaDB"), [](const std::string& b) { return "X'" + hex(b) + "'"; }, true},
  };
  return all;
}

// ---------------------------------------------------------------------------

// The stored bytes are windows-1252 unless they begin with the UTF-8 BOM.
const std::string kUtf8Bom = "\xEF\xBB\xBF";
const std::string kReplacement = "\xEF\xBF\xBD";  // U+FFFD in UTF-8

const std::string kLongKennung = repeated("KN-", 3333) + "K";  // 10,000 characters
const std::string kLongIntNr = repeated("1234567890", 200);    // 2,000 characters

struct ValueCase {
  const char* name;
  std::string kennung, int_nr;  // bytes as stored
  // What the Kennung must look like: the same screenshot rows as this value.
  std::optional<std::string> looks_like = std::nullopt;
  bool needs_nul = false;
  bool long_kennung = false, long_int_nr = false;
};

std::vector<ValueCase> value_cases() {
  return {
      {.name = "ordinary values", .kennung = "KN-4711", .int_nr = "12345"},
      {.name = "10,000-character Kennung and 2,000-character IntNr",
       .kennung = kLongKennung,
       .int_nr = kLongIntNr,
       .long_kennung = true,
       .long_int_nr = true},
      // Each alone, so that the figures say what each costs.
      {.name = "10,000-character Kennung", .kennung = kLongKennung, .int_nr = "12345", .long_kennung = true},
      {.name = "2,000-character IntNr", .kennung = "KN-4711", .int_nr = kLongIntNr, .long_int_nr = true},
      {.name = "C0 controls",
       .kennung = std::string("A\x01"
                              "B\x1F"
                              "C\x09"
                              "D",
                              7),
       .int_nr = "12345",
       .looks_like = kUtf8Bom + "A" + kReplacement + "B" + kReplacement + "C" + kReplacement + "D"},
      {.name = "U+0000",
       .kennung = std::string("A\0B\0C\0D", 7),
       .int_nr = "12345",
       .looks_like = std::string("A\x01"
                                 "B\x02"
                                 "C\x03"
                                 "D",
                                 7),
       .needs_nul = true},
  };
}

struct Shown {
  unsigned long window = 0;
  qbe_test::Screenshot shot;
  long peak_kib = -1;
};

class LongValuesTest : public testing::TestWithParam<Backend> {
 protected:
  void SetUp() override {
    if (!qbe_test::need_display()) return;
    db_ = GetParam().of->create(folder_, "");
    if (!db_) {
      qbe_test::missing(std::string(GetParam().name()) + " is not running", "scripts/services");
      return;
    }
    x11_ = std::make_unique<qbe_test::X11>(qbe_test::test_display());
  }

  // Fresh tables holding one session per value, keyed 1, 2, ...
  void store(const std::vector<std::pair<std::string, std::string>>& values) {
    OdbcClient c(db_->connection_string());
    c.exec("DROP TABLE IF EXISTS Session");
    c.exec("DROP TABLE IF EXISTS SessionDaten");
    c.exec("CREATE TABLE Session (SessionID INTEGER)");
    c.exec("CREATE TABLE SessionDaten (SessionID INTEGER, Kennung TEXT, IntNr TEXT)");
    for (std::size_t i = 0; i < values.size(); ++i) {
      const std::string id = std::to_string(i + 1);
      c.exec("INSERT INTO Session (SessionID) VALUES (" + id + ")");
      c.exec("INSERT INTO SessionDaten (SessionID, Kennung, IntNr) VALUES (" + id + ", " +
             GetParam().literal(values[i].first) + ", " + GetParam().literal(values[i].second) + ")");
    }
  }

  long rows_of(const std::string& id) {
    OdbcClient c(db_->connection_string());
    return static_cast<long>(c.query("SELECT SessionID FROM Session WHERE SessionID = " + id).size() +
                             c.query("SELECT SessionID FROM SessionDaten WHERE SessionID = " + id).size());
  }

  // Runs the program for session `id` until its window shows, reads its
  // peak resident set and a screenshot, closes the window and checks the end.
  std::optional<Shown> show(const std::string& id, const std::vector<std::string>& extra_environment = {},
                            bool window_required = true) {
    qbe_test::Installation run(QBE_PROGRAM_PATH, db_->settings());
    qbe_test::ChildOptions options = run.options({"sid=" + id});
    options.environment.insert(options.environment.end(), extra_environment.begin(), extra_environment.end());
    Child& child = run.launch(options);

    std::optional<Shown> shown;
    if (auto window = qbe_test::wait_for_window(*x11_, child)) {
      if (window->shot.width == 400 && window->shot.height == 300) {
        shown = Shown{window->id, std::move(window->shot), qbe_test::peak_resident_kib(child.pid())};
      }
    }
    if (!shown) {
      stderr_ = run.err();
      if (!window_required) return std::nullopt;
      ADD_FAILURE() << "no window for session " << id << "; stderr: " << run.err();
      return std::nullopt;
    }
    // Drawing again after a while must not grow anything.
    std::this_thread::sleep_for(300ms);
    shown->shot = x11_->screenshot(shown->window);
    shown->peak_kib = qbe_test::peak_resident_kib(child.pid());
    EXPECT_TRUE(qbe_test::close_by_window_manager(shown->window)) << "wmctrl did not close " << shown->window;
    EXPECT_EQ(child.wait_for_exit(10s), std::optional<int>(0)) << run.err();
    stderr_ = run.err();
    return shown;
  }

  TempFolder folder_;
  std::unique_ptr<qbe_test::TestDatabase> db_;
  std::unique_ptr<qbe_test::X11> x11_;
  std::string stderr_;
};

// Dark pixels of the screenshot in the band of rows [y0, y1) and columns [x0, x1).
int ink(const qbe_test::Screenshot& s, int x0, int x1, int y0, int y1) {
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      const qbe_test::Rgb p = s.at(x, y);
      n += p.r < 128 && p.g < 128 && p.b < 128;
    }
  return n;
}

// Rows of the Kennung: below the first row's 10 px margin, above the barcode.
constexpr int kKennungTop = 10, kKennungBottom = 116;
// Rows of the IntNr text: 100 px below the barcode box's top (126).
constexpr int kIntNrTop = 226, kIntNrBottom = 260;

TEST_P(LongValuesTest, EveryValueIsShownWholeAndCheaply) {
  const std::vector<ValueCase> cases = value_cases();
  std::vector<std::pair<std::string, std::string>> values;
  for (const ValueCase& c : cases) values.emplace_back(c.kennung, c.int_nr);
  for (const ValueCase& c : cases) values.emplace_back(c.looks_like.value_or(c.kennung), c.int_nr);
  store(values);

  std::optional<long> ordinary_kib;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const ValueCase& c = cases[i];
    SCOPED_TRACE(c.name);
    if (c.needs_nul && !GetParam().keeps_nul) {
      std::cout << "  " << c.name << ": not on " << GetParam().name() << " (its driver ends text at U+0000)\n";
      continue;
    }
    const std::string id = std::to_string(i + 1);
    auto shown = show(id);
    if (!shown) continue;
    EXPECT_EQ(rows_of(id), 0) << "the session's rows are deleted";
    std::cout << "  " << GetParam().name() << ", " << c.name << ": peak RSS " << shown->peak_kib / 1024.0 << " MiB\n";
    EXPECT_GT(ink(shown->shot, 0, 400, kKennungTop, kKennungBottom), 2000) << "the Kennung is drawn";
    if (!ordinary_kib) ordinary_kib = shown->peak_kib;

    // Centred and far wider than the window: a long value runs out at both
    // edges, its middle drawn.
    if (c.long_kennung) {
      EXPECT_GT(ink(shown->shot, 0, 8, kKennungTop, kKennungBottom), 20);
      EXPECT_GT(ink(shown->shot, 392, 400, kKennungTop, kKennungBottom), 20);
    }
    if (c.long_int_nr) {
      EXPECT_GT(ink(shown->shot, 0, 8, kIntNrTop, kIntNrBottom), 5);
      EXPECT_GT(ink(shown->shot, 392, 400, kIntNrTop, kIntNrBottom), 5);
    }
    // 10,000 characters drawn whole took some 400 MiB; what is visible costs
    // little more than ordinary values. The IntNr's barcode is drawn whole:
    // its image of 22,035 x 80 pixels and that image's texture.
    if (c.long_int_nr) {
      EXPECT_LT(shown->peak_kib - *ordinary_kib, 64 * 1024)
          << shown->peak_kib << " KiB against " << *ordinary_kib << " KiB with ordinary values";
    } else if (c.long_kennung) {
      EXPECT_LT(shown->peak_kib - *ordinary_kib, 16 * 1024)
          << shown->peak_kib << " KiB against " << *ordinary_kib << " KiB with ordinary values";
    }
    if (c.looks_like) {
      const std::string reference_id = std::to_string(cases.size() + i + 1);
      auto reference = show(reference_id);
      if (!reference) continue;
      int differing = 0;
      for (int y = 0; y < kKennungBottom + 5; ++y)
        for (int x = 0; x < 400; ++x) differing += !shown->shot.at(x, y).near(reference->shot.at(x, y), 0);
      EXPECT_EQ(differing, 0) << "the Kennung looks as the reference value does";
    }
  }
}

// A GPU renderer refuses a texture wider than its maximum (16,384 px under
// Mesa): the barcode of a 2,000-character IntNr is 22,035 modules wide. The
// program logs it, draws the rest, and ends as always.
TEST_P(LongValuesTest, ATextureTheRendererRefusesIsLoggedAndTheWindowGoesOn) {
  store({{kLongKennung, kLongIntNr}});
  auto shown = show("1", {"QBE_RENDERER=gpu", "QBE_LOG=info"}, /*window_required=*/false);
  if (!shown || stderr_.find("renderer opengl") == std::string::npos) {
    GTEST_SKIP() << "no GL renderer on this display: " << stderr_;
  }
  EXPECT_NE(stderr_.find("texture of 22035 x 80 pixels not created"), std::string::npos) << stderr_;
  EXPECT_GT(ink(shown->shot, 0, 400, kKennungTop, kKennungBottom), 2000) << "the Kennung is drawn";
  EXPECT_GT(ink(shown->shot, 0, 400, kIntNrTop, kIntNrBottom), 500) << "the IntNr text is drawn";
  EXPECT_EQ(rows_of("1"), 0);
  std::cout << "  " << GetParam().name() << ", GL renderer, long values: peak RSS " << shown->peak_kib / 1024.0
            << " MiB\n";
}

INSTANTIATE_TEST_SUITE_P(, LongValuesTest, testing::ValuesIn(backends()),
                         [](const testing::TestParamInfo<Backend>& info) { return std::string(info.param.name()); });

}  // namespace
