// The program end to end: the real executable, copied alone with its settings
// file into a fresh folder, against real databases through real ODBC drivers,
// in a real X window under the test display's window manager.

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <type_traits>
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
using qbe_test::Backend;
using qbe_test::backends;
using qbe_test::count_of;
using qbe_test::kNoDataLine;
using qbe_test::OdbcClient;
using qbe_test::ShownWindow;
using qbe_test::SqliteDatabase;
using qbe_test::TempFolder;
using qbe_test::TestDatabase;

const qbe_test::Rgb kWhite{255, 255, 255};

// The sessions every test starts with. 17 is the one shown; the others must
// survive its deletion; 19 and 20 carry values the program cannot show.
void create_sessions(TestDatabase& db, bool with_session_daten = true, bool text_key_in_session = false) {
  OdbcClient& c = db.client();
  c.exec(std::string("CREATE TABLE Session (SessionID ") + (text_key_in_session ? db.text_type() : "INTEGER") + ")");
  for (const char* id : {"17", "18", "19", "20", "42"}) {
    c.exec(std::string("INSERT INTO Session (SessionID) VALUES (") + (text_key_in_session ? "'" : "") + id +
           (text_key_in_session ? "'" : "") + ")");
  }
  if (!with_session_daten) return;
  c.exec("CREATE TABLE SessionDaten (SessionID INTEGER, Kennung " + db.text_type() + ", IntNr " + db.text_type() + ")");
  c.exec("INSERT INTO SessionDaten (SessionID, Kennung, IntNr) VALUES (17, " + db.kennung_literal() + ", '12345')");
  c.exec("INSERT INTO SessionDaten (SessionID, Kennung, IntNr) VALUES (17, " + db.kennung_literal() + ", '12345')");
  c.exec("INSERT INTO SessionDaten (SessionID, Kennung, IntNr) VALUES (18, 'Other', '54321')");
  c.exec("INSERT INTO SessionDaten (SessionID, Kennung, IntNr) VALUES (19, NULL, '111')");
  c.exec("INSERT INTO SessionDaten (SessionID, Kennung, IntNr) VALUES (20, 'Lower', 'abc')");
  c.exec("INSERT INTO SessionDaten (SessionID, Kennung, IntNr) VALUES (42, 'Answer', '42')");
}

// Both tables' keys, sorted, as text: what "unchanged" and "deleted" compare.
std::string snapshot(TestDatabase& db) { return qbe_test::session_keys(db.client()); }

// One run of the program: its own folder with the executable and the
// settings file, and a separate working folder.
struct ProgramRun : qbe_test::Installation {
  explicit ProgramRun(const std::string& settings) : Installation(QBE_PROGRAM_PATH, settings) {}
};

void click(qbe_test::X11& x11, const ShownWindow& w, int x, int y, int button) { x11.click(w.id, x, y, button); }

void close_by_window_manager(const ShownWindow& w) {
  ASSERT_TRUE(qbe_test::close_by_window_manager(w.id)) << "wmctrl did not close window " << w.id;
}

// ---------------------------------------------------------------------------

// The tests run once per kind of database: the parameter is the Backend,
// or the Backend with a row of the test's own table.
template <typename Param>
class ProgramFixture : public testing::TestWithParam<Param> {
 protected:
  static const Backend& backend() {
    if constexpr (std::is_same_v<Param, Backend>) {
      return testing::TestWithParam<Param>::GetParam();
    } else {
      return std::get<0>(testing::TestWithParam<Param>::GetParam());
    }
  }

  void SetUp() override {
    db_ = backend().create(folder_, "");
    if (!db_) qbe_test::missing(std::string(backend().name) + " is not running", "scripts/services");
  }

  // False when the test cannot go on; it has then failed or been skipped.
  bool need_display() {
    if (!qbe_test::need_display()) return false;
    x11_ = std::make_unique<qbe_test::X11>(qbe_test::test_display());
    return true;
  }

  // Starts the program for session 17 and waits for its first frame.
  ShownWindow start_shown(ProgramRun& run, const std::string& argument = "sid=17") {
    run.start({argument});
    auto w = qbe_test::wait_for_window(*x11_, run.child());
    if (!w) {
      run.child().wait_for_exit(0ms);
      ADD_FAILURE() << "no window; stderr: " << run.err();
      return {};
    }
    return *w;
  }

  TempFolder folder_;
  std::unique_ptr<TestDatabase> db_;
  std::unique_ptr<qbe_test::X11> x11_;
};

class ProgramTest : public ProgramFixture<Backend> {};

std::string backend_name(const testing::TestParamInfo<Backend>& info) { return info.param.name; }

// A test of one backend and one row of a table of cases, named for both.
template <typename Case>
class ProgramCaseTest : public ProgramFixture<std::tuple<Backend, Case>> {
 protected:
  static const Case& the_case() { return std::get<1>(ProgramFixture<std::tuple<Backend, Case>>::GetParam()); }
};

template <typename Case>
std::string backend_and_case_name(const testing::TestParamInfo<std::tuple<Backend, Case>>& info) {
  return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
}

template <typename Case>
auto every_backend_with(std::vector<Case> cases) {
  return testing::Combine(testing::ValuesIn(backends()), testing::ValuesIn(std::move(cases)));
}

TEST_P(ProgramTest, WindowShowsTheSession) {
  if (!need_display()) return;
  create_sessions(*db_);
  ProgramRun run(db_->settings());
  const ShownWindow w = start_shown(run);
  ASSERT_NE(w.id, 0u);

  EXPECT_EQ(x11_->title(w.id), "Ferrowyn Tolvane");
  EXPECT_EQ(x11_->client_size(w.id), std::make_pair(400, 300));
  const qbe_test::SizeHints hints = x11_->size_hints(w.id);
  EXPECT_TRUE(hints.has_min && hints.has_max);
  EXPECT_EQ(std::make_pair(hints.min_width, hints.min_height), std::make_pair(400, 300));
  EXPECT_EQ(std::make_pair(hints.max_width, hints.max_height), std::make_pair(400, 300));

  const qbe_test::Screenshot& shot = w.shot;
  ASSERT_EQ(shot.width, 400);
  ASSERT_EQ(shot.height, 300);
  for (auto [x, y] : {std::pair{1, 1}, {398, 1}, {1, 298}, {398, 150}, {200, 298}}) {
    EXPECT_TRUE(shot.at(x, y).near(kWhite)) << "ground at " << x << "," << y;
  }

  // The button: 110 x 40, 20 px from the right edge, below the barcode.
  EXPECT_EQ(w.button_right, 380);
  EXPECT_EQ(w.button_right - w.button_left, 110);
  // 40 px high, or cut off by the window's lower edge where the text row above
  // is taller than the 300 px leave room for.
  EXPECT_EQ(w.button_bottom - w.button_top, std::min(40, 300 - w.button_top)) << "top " << w.button_top;
  EXPECT_GE(w.button_top, 200);

  // The barcode box: half the width, centred, 80 px high, ending 100 px above
  // the third row, whose top lies 45 px above the button.
  const int box_top = w.button_top - 45 - 100 + 10;
  ASSERT_GT(box_top, 0);
  // 12345 has 90 modules: 2 px each, 180 px centred in the 200-px box.
  for (int y = box_top; y < box_top + 80; y += 10) {
    EXPECT_FALSE(shot.at(110, y).near(kWhite)) << "first bar at y " << y;
    EXPECT_FALSE(shot.at(289, y).near(kWhite)) << "last bar at y " << y;
    EXPECT_TRUE(shot.at(109, y).near(kWhite)) << "left of the bars at y " << y;
    EXPECT_TRUE(shot.at(290, y).near(kWhite)) << "right of the bars at y " << y;
  }
  int changes = 0;
  for (int x = 101; x < 300; ++x) {
    if (shot.at(x, box_top + 40).near(kWhite) != shot.at(x - 1, box_top + 40).near(kWhite)) ++changes;
  }
  EXPECT_GE(changes, 20) << "bars in the barcode box";

  // The ink of a text: dark pixels in a band of rows, as a bounding box.
  struct Ink {
    int left = 400, right = -1, top = 300, bottom = -1;
  };
  auto ink_in = [&](int y0, int y1) {
    Ink ink;
    for (int y = y0; y < y1; ++y) {
      for (int x = 0; x < 400; ++x) {
        const qbe_test::Rgb p = shot.at(x, y);
        if (p.r < 128 && p.g < 128 && p.b < 128) {
          ink.left = std::min(ink.left, x);
          ink.right = std::max(ink.right, x);
          ink.top = std::min(ink.top, y);
          ink.bottom = std::max(ink.bottom, y);
        }
      }
    }
    return ink;
  };
  // Kennung: large, centred, below the first row's 10 px margin.
  const Ink kennung = ink_in(0, box_top - 10);
  ASSERT_GE(kennung.right, 0) << "no Kennung text";
  EXPECT_GE(kennung.top, 10);
  EXPECT_NEAR((kennung.left + kennung.right) / 2.0, 200, 5);
  EXPECT_GE(kennung.bottom - kennung.top, 50) << "Kennung is large text";
  // IntNr: under the barcode although its child, its box starting 20 px
  // below the bars, centred, drawn outside the barcode node's box.
  EXPECT_EQ(ink_in(box_top + 80, box_top + 100).right, -1) << "ink between the bars and IntNr";
  const Ink int_nr = ink_in(box_top + 100, w.button_top);
  ASSERT_GE(int_nr.right, 0) << "no IntNr text";
  EXPECT_LE(int_nr.top, box_top + 100 + 12);
  EXPECT_NEAR((int_nr.left + int_nr.right) / 2.0, 200, 5);
  EXPECT_LT(int_nr.right - int_nr.left, 120) << "IntNr is smaller text";

  const std::string pgm = run.folder() / "barcode.pgm";
  shot.write_pgm(pgm, 100, box_top, 200, 80, 20);
  const std::string decoded_path = run.folder() / "decoded.txt";
  ASSERT_EQ(std::system(("zbarimg --raw -q " + pgm + " >" + decoded_path + " 2>/dev/null").c_str()), 0)
      << qbe_test::read_file(decoded_path);
  EXPECT_EQ(qbe_test::read_file(decoded_path), "12345\n");

  close_by_window_manager(w);
  EXPECT_EQ(run.child().wait_for_exit(10s), std::optional<int>(0)) << run.err();
}

enum class Ending { LeftClickOnButton, LeftClickOnLabel, WindowManagerClose, Sigterm };

struct EndingCase {
  const char* name;
  Ending ending;
  friend void PrintTo(const EndingCase& c, std::ostream* os) { *os << c.name; }
};

class ProgramEnding : public ProgramCaseTest<EndingCase> {};

TEST_P(ProgramEnding, DeletesOnlyThatSession) {
  if (!need_display()) return;
  create_sessions(*db_);
  ProgramRun run(db_->settings());
  const ShownWindow w = start_shown(run);
  ASSERT_NE(w.id, 0u);
  switch (the_case().ending) {
    case Ending::LeftClickOnButton:
      click(*x11_, w, w.button_left + 4, w.button_top + 4, 1);
      break;
    case Ending::LeftClickOnLabel: {
      // A white pixel inside the button is a stroke of "Schließen".
      std::optional<std::pair<int, int>> stroke;
      for (int y = w.button_top + 5; y < w.button_bottom - 5 && !stroke; ++y) {
        for (int x = w.button_left + 5; x < w.button_right - 5 && !stroke; ++x) {
          if (w.shot.at(x, y).near(kWhite, 40)) stroke = std::pair{x, y};
        }
      }
      ASSERT_TRUE(stroke) << "no label in the button";
      click(*x11_, w, stroke->first, stroke->second, 1);
      break;
    }
    case Ending::WindowManagerClose:
      close_by_window_manager(w);
      break;
    case Ending::Sigterm:
      ::kill(run.child().pid(), SIGTERM);
      break;
  }
  EXPECT_EQ(run.child().wait_for_exit(5s), std::optional<int>(0)) << run.err();
  EXPECT_EQ(count_of(run.out(), kNoDataLine), 2) << run.out();
  EXPECT_EQ(snapshot(*db_), "Session: 18 19 20 42\nSessionDaten: 18 19 20 42\n");
  for (const char* file : {"error_query.txt", "error_delete1.txt", "error_delete2.txt"}) {
    EXPECT_FALSE(qbe_test::file_exists(run.bin(file))) << file;
  }
  EXPECT_TRUE(std::filesystem::is_empty(run.folder() / "work"));
}

INSTANTIATE_TEST_SUITE_P(, ProgramEnding,
                         every_backend_with<EndingCase>({{"LeftClickOnButton", Ending::LeftClickOnButton},
                                                         {"LeftClickOnLabel", Ending::LeftClickOnLabel},
                                                         {"WindowManagerClose", Ending::WindowManagerClose},
                                                         {"Sigterm", Ending::Sigterm}}),
                         backend_and_case_name<EndingCase>);

TEST_P(ProgramTest, RightClickOnTheButtonDoesNothing) {
  if (!need_display()) return;
  create_sessions(*db_);
  const std::string before = snapshot(*db_);
  ProgramRun run(db_->settings());
  const ShownWindow w = start_shown(run);
  ASSERT_NE(w.id, 0u);
  click(*x11_, w, (w.button_left + w.button_right) / 2, (w.button_top + w.button_bottom) / 2, 3);
  click(*x11_, w, w.button_left + 4, w.button_top + 4, 2);
  EXPECT_FALSE(run.child().wait_for_exit(1500ms)) << "the program ended";
  EXPECT_EQ(snapshot(*db_), before);
  EXPECT_EQ(run.out(), "");
  close_by_window_manager(w);
  EXPECT_EQ(run.child().wait_for_exit(5s), std::optional<int>(0)) << run.err();
}

TEST_P(ProgramTest, FailingStartupQueryWritesOnlyErrorQuery) {
  create_sessions(*db_, /*with_session_daten=*/false);
  const std::string before = snapshot(*db_);
  ProgramRun run(db_->settings());
  const std::string older =
      "an older, much longer diagnostic text that must be gone afterwards " + std::string(400, 'x');
  qbe_test::write_file(run.bin("error_query.txt"), older);
  // No display at all: a window attempt would fail loudly instead of exit 0.
  run.start({"sid=17"}, /*with_display=*/false);
  ASSERT_EQ(run.child().wait_for_exit(10s), std::optional<int>(0)) << run.err();
  const std::string text = qbe_test::read_file(run.bin("error_query.txt"));
  EXPECT_EQ(text.rfind("State: ", 0), 0u) << text;
  EXPECT_NE(text.find(", Native error: "), std::string::npos) << text;
  EXPECT_NE(text.find(", Message: "), std::string::npos) << text;
  EXPECT_EQ(text.find('x' + std::string(20, 'x')), std::string::npos) << "old content left: " << text;
  EXPECT_NE(text.back(), '\n');
  EXPECT_EQ(run.err(), "");
  EXPECT_EQ(run.out(), "");
  EXPECT_FALSE(qbe_test::file_exists(run.bin("error_delete1.txt")));
  EXPECT_FALSE(qbe_test::file_exists(run.bin("error_delete2.txt")));
  EXPECT_EQ(snapshot(*db_), before);
}

// One DELETE refused by the database: its diagnostic goes to its own file,
// the other file is left as it was, and the rows are as far as the
// statements before it got.
struct DeleteFailureCase {
  const char* name;
  const char* locked_table;    // its DELETE fails
  const char* error_file;      // that DELETE's diagnostic
  const char* untouched_file;  // where the other DELETE's diagnostic would go
  bool earlier_run_left_it;    // the untouched file is there from the start and stays so
  int succeeded_deletes;       // each prints the no-data line
  const char* rows_after;      // nothing: unchanged
  friend void PrintTo(const DeleteFailureCase& c, std::ostream* os) { *os << c.name; }
};

class ProgramDeleteFailure : public ProgramCaseTest<DeleteFailureCase> {};

TEST_P(ProgramDeleteFailure, LeavesItsDiagnosticAndTheRowsNotReached) {
  const DeleteFailureCase& c = the_case();
  if (!need_display()) return;
  create_sessions(*db_);
  for (const auto& s : db_->block_deletes(c.locked_table)) db_->client().exec(s);
  const std::string before = snapshot(*db_);
  ProgramRun run(db_->settings());
  if (c.earlier_run_left_it) qbe_test::write_file(run.bin(c.untouched_file), "from an earlier run");
  const ShownWindow w = start_shown(run);
  ASSERT_NE(w.id, 0u);
  close_by_window_manager(w);
  EXPECT_EQ(run.child().wait_for_exit(5s), std::optional<int>(0)) << run.err();
  const std::string text = qbe_test::read_file(run.bin(c.error_file));
  EXPECT_EQ(text.rfind("State: ", 0), 0u) << text;
  EXPECT_NE(text.find(std::string(c.locked_table) + " is locked"), std::string::npos) << text;
  if (c.earlier_run_left_it) {
    EXPECT_EQ(qbe_test::read_file(run.bin(c.untouched_file)), "from an earlier run");
  } else {
    EXPECT_FALSE(qbe_test::file_exists(run.bin(c.untouched_file)));
  }
  EXPECT_EQ(count_of(run.out(), kNoDataLine), c.succeeded_deletes);
  EXPECT_EQ(snapshot(*db_), c.rows_after ? std::string(c.rows_after) : before);
}

INSTANTIATE_TEST_SUITE_P(, ProgramDeleteFailure,
                         every_backend_with<DeleteFailureCase>(
                             {{"FirstKeepsSessionDaten", "Session", "error_delete1.txt", "error_delete2.txt", false, 0,
                               nullptr},
                              {"SecondLeavesSessionDeleted", "SessionDaten", "error_delete2.txt", "error_delete1.txt",
                               true, 1, "Session: 18 19 20 42\nSessionDaten: 17 17 18 19 20 42\n"}}),
                         backend_and_case_name<DeleteFailureCase>);

// The settings file rewritten after the record was read: the shut-down
// statements go where the new file points, to a second database where the
// backend can have one, else with a password the server refuses.
TEST_P(ProgramTest, SettingsAreReadAgainAtShutDown) {
  if (!need_display()) return;
  create_sessions(*db_);
  const std::string before = snapshot(*db_);
  ProgramRun run(db_->settings());
  const ShownWindow w = start_shown(run);
  ASSERT_NE(w.id, 0u);
  std::unique_ptr<TestDatabase> other;
  if (backend().separate_databases) {
    other = backend().create(folder_, "_other");
    create_sessions(*other);
    qbe_test::write_file(run.bin("quorlith_barcode_extension.ini"), other->settings());
  } else {
    std::string settings = db_->settings();
    settings.replace(settings.find("pwd="), std::string::npos, "pwd=not-the-password\n");
    qbe_test::write_file(run.bin("quorlith_barcode_extension.ini"), settings);
  }
  close_by_window_manager(w);
  EXPECT_EQ(run.child().wait_for_exit(10s), std::optional<int>(0)) << run.err();
  EXPECT_EQ(snapshot(*db_), before);
  if (other) {
    EXPECT_EQ(snapshot(*other), "Session: 18 19 20 42\nSessionDaten: 18 19 20 42\n");
  } else {
    const std::string text = qbe_test::read_file(run.bin("error_delete1.txt"));
    EXPECT_EQ(text.rfind("State: ", 0), 0u) << text;
    EXPECT_FALSE(qbe_test::file_exists(run.bin("error_delete2.txt")));
  }
}

// The settings file gone by shut-down: nothing can be deleted, and the
// caller hears of it through stderr and the exit status, not only by the rows
// still being there.
TEST_P(ProgramTest, SettingsGoneAtShutDownIsReportedAndKeepsTheRows) {
  if (!need_display()) return;
  create_sessions(*db_);
  const std::string before = snapshot(*db_);
  ProgramRun run(db_->settings());
  const ShownWindow w = start_shown(run);
  ASSERT_NE(w.id, 0u);
  std::filesystem::remove(run.bin("quorlith_barcode_extension.ini"));
  close_by_window_manager(w);
  EXPECT_EQ(run.child().wait_for_exit(10s), std::optional<int>(1)) << run.err();
  EXPECT_NE(run.err().find("quorlith_barcode_extension: DELETE FROM Session for SessionID \"17\" not run: "
                           "couldn't open "),
            std::string::npos)
      << run.err();
  EXPECT_EQ(count_of(run.out(), kNoDataLine), 0);
  EXPECT_FALSE(qbe_test::file_exists(run.bin("error_delete1.txt")));
  EXPECT_EQ(snapshot(*db_), before);
}

// Session keeps its key as text and SessionDaten as a number: the start-up
// finds 42 from "0042" by numeric comparison, and only the database's own
// spelling "42" then matches the text key at shut-down.
// Where a text column cannot meet a numeric one without a cast (PostgreSQL),
// both keys are numeric: 42 is still found from "0042" and deleted.
TEST_P(ProgramTest, DeletesBindTheKeyAsTheDatabaseSpellsIt) {
  if (!need_display()) return;
  create_sessions(*db_, true, /*text_key_in_session=*/db_->compares_text_with_numbers());
  ProgramRun run(db_->settings());
  const ShownWindow w = start_shown(run, "sid=0042");
  ASSERT_NE(w.id, 0u);
  close_by_window_manager(w);
  EXPECT_EQ(run.child().wait_for_exit(5s), std::optional<int>(0)) << run.err();
  EXPECT_EQ(snapshot(*db_), "Session: 17 18 19 20\nSessionDaten: 17 17 18 19 20\n");
}

TEST_P(ProgramTest, WithoutDisplayTheRowsAreStillDeleted) {
  create_sessions(*db_);
  ProgramRun run(db_->settings());
  run.start({"sid=17"}, /*with_display=*/false);
  const auto status = run.child().wait_for_exit(10s);
  ASSERT_TRUE(status) << "still running after 10 s; stderr: " << run.err();
  EXPECT_NE(*status, 0);
  EXPECT_NE(run.err().find("quorlith_barcode_extension: the window cannot be opened"), std::string::npos) << run.err();
  EXPECT_EQ(count_of(run.err(), "\n"), 1) << "one line only:\n" << run.err();
  EXPECT_EQ(count_of(run.out(), kNoDataLine), 2);
  EXPECT_EQ(snapshot(*db_), "Session: 18 19 20 42\nSessionDaten: 18 19 20 42\n");
}

struct RefusedCase {
  const char* name;
  std::vector<std::string> arguments;
  // What the program's folder holds besides the executable.
  enum Setup { Settings, NoSettings, FailingQueryUnwritable } setup = Settings;
  // A database may refuse the value itself (PostgreSQL: '' is no integer):
  // then the start-up query fails as such, error_query.txt and status 0.
  bool query_may_fail = false;
  friend void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }
};

class ProgramRefusedStartUp : public ProgramCaseTest<RefusedCase> {};

TEST_P(ProgramRefusedStartUp, ChangesNothing) {
  const RefusedCase& c = the_case();
  create_sessions(*db_);
  const std::string before = snapshot(*db_);
  ProgramRun run(db_->settings());
  if (c.setup == RefusedCase::NoSettings) std::filesystem::remove(run.bin("quorlith_barcode_extension.ini"));
  if (c.setup == RefusedCase::FailingQueryUnwritable) {
    // A folder in the file's place: not even root can write it.
    std::filesystem::create_directory(run.bin("error_query.txt"));
    qbe_test::write_file(run.bin("quorlith_barcode_extension.ini"),
                         SqliteDatabase(run.folder() / "missing/none.db").settings());
  }
  run.start(c.arguments, /*with_display=*/false);
  const std::optional<int> status = run.child().wait_for_exit(10s);
  const std::string err = run.err();
  if (c.query_may_fail && status == 0) {
    EXPECT_EQ(qbe_test::read_file(run.bin("error_query.txt")).rfind("State: ", 0), 0u);
    EXPECT_EQ(err, "");
    EXPECT_EQ(snapshot(*db_), before);
    return;
  }
  EXPECT_EQ(status, std::optional<int>(1)) << err;
  EXPECT_EQ(count_of(err, "\n"), 1) << err;
  EXPECT_EQ(err.rfind("quorlith_barcode_extension: ", 0), 0u) << err;
  EXPECT_EQ(run.out(), "");
  EXPECT_FALSE(qbe_test::file_exists(run.bin("error_delete1.txt")));
  EXPECT_EQ(snapshot(*db_), before);
  std::cout << "  " << c.name << ": " << err;
}

INSTANTIATE_TEST_SUITE_P(, ProgramRefusedStartUp,
                         every_backend_with<RefusedCase>({
                             {"NoArgument1", {}},
                             {"NoEqualsSign", {"sid17"}},
                             {"EqualsSignOnlyAfterTheAmpersand", {"sid&x=17"}},
                             {"EmptyArgument1", {""}},
                             {"Argument1NotUtf8", {"sid=17\xff"}},
                             {"ALaterArgumentNotUtf8", {"sid=17", "\xc3"}},
                             {"NoSuchSession", {"sid=99"}},
                             {"EmptySessionId", {"sid="}, RefusedCase::Settings, /*query_may_fail=*/true},
                             {"NullKennung", {"sid=19"}},
                             {"IntNrTheBarcodeCannotHold", {"sid=20"}},
                             {"NoSettingsFile", {"sid=17"}, RefusedCase::NoSettings},
                             {"ErrorQueryTxtCannotBeWritten", {"sid=17"}, RefusedCase::FailingQueryUnwritable},
                         }),
                         backend_and_case_name<RefusedCase>);

INSTANTIATE_TEST_SUITE_P(, ProgramTest, testing::ValuesIn(backends()), backend_name);

}  // namespace
