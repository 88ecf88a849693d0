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

#include "support/odbc_client.hpp"
#include "support/process.hpp"
#include "support/services.hpp"
#include "support/x11_window.hpp"

namespace {

using namespace std::chrono_literals;
using qbe_test::Child;
using qbe_test::ChildOptions;
using qbe_test::OdbcClient;
using qbe_test::Rows;
using qbe_test::TempFolder;

constexpr const char* kNoDataLine = "Query executed, no data returned\n";
const qbe_test::Rgb kWhite{255, 255, 255};
const qbe_test::Rgb kButtonBlue{47, 149, 220};

using qbe_test::services_required;

int count_of(const std::string& text, const std::string& part) {
  int n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

// ---------------------------------------------------------------------------
// Databases: one fresh database per test, reached by the program through its
// settings file and by the test through its own connection.

class TestDatabase {
 public:
  virtual ~TestDatabase() = default;
  // The six settings for the program's settings file.
  virtual std::string settings() const = 0;
  virtual std::string connection_string() const = 0;
  // A statement that makes every DELETE on `table` fail.
  virtual std::vector<std::string> block_deletes(const std::string& table) const = 0;
  // The Kennung literal with a non-ASCII letter, as this database holds it.
  virtual std::string kennung_literal() const = 0;
  virtual std::string text_type() const = 0;
  // Whether a text column can be joined with a numeric one without a cast.
  virtual bool compares_text_with_numbers() const { return true; }

  OdbcClient& client() {
    if (!client_) client_ = std::make_unique<OdbcClient>(connection_string());
    return *client_;
  }
  void close_client() { client_.reset(); }

 private:
  std::unique_ptr<OdbcClient> client_;
};

std::string settings_file(const std::string& driver, const std::string& server, const std::string& port,
                          const std::string& database, const std::string& uid, const std::string& pwd) {
  return "[database]\ndriver=" + driver + "\nserver=" + server + "\nport=" + port + "\ndatabase=" + database +
         "\nuid=" + uid + "\npwd=" + pwd + "\n";
}

class SqliteDatabase : public TestDatabase {
 public:
  explicit SqliteDatabase(std::string path) : path_(std::move(path)) {}
  std::string settings() const override { return settings_file("SQLite3", "", "", path_, "", ""); }
  std::string connection_string() const override { return "Driver=SQLite3;Database=" + path_ + ";"; }
  std::vector<std::string> block_deletes(const std::string& table) const override {
    return {"CREATE TRIGGER block_" + table + " BEFORE DELETE ON " + table + " BEGIN SELECT RAISE(ABORT, '" +
            table + " is locked'); END"};
  }
  // windows-1252 bytes, as the program's databases hold their text.
  std::string kennung_literal() const override { return "CAST(X'4DFC6C6C6572' AS TEXT)"; }
  std::string text_type() const override { return "TEXT"; }

 private:
  std::string path_;
};

struct ServerSettings {
  std::string driver, host, port, user, password, admin_database;
};

std::string server_connection(const ServerSettings& s, const std::string& database) {
  return "Driver=" + s.driver + ";Server=" + s.host + ";Port=" + s.port + ";Database=" + database +
         ";Uid=" + s.user + ";Pwd=" + s.password + ";";
}

// A database on one of the test servers, reached through the server's settings.
class ServerDatabase : public TestDatabase {
 public:
  ServerDatabase(ServerSettings server, std::string name) : server_(std::move(server)), name_(std::move(name)) {}
  std::string settings() const override {
    return settings_file(server_.driver, server_.host, server_.port, name_, server_.user, server_.password);
  }
  std::string connection_string() const override { return server_connection(server_, name_); }

 private:
  ServerSettings server_;
  std::string name_;
};

class MariaDbDatabase : public ServerDatabase {
 public:
  using ServerDatabase::ServerDatabase;
  std::vector<std::string> block_deletes(const std::string& table) const override {
    return {"CREATE TRIGGER block_" + table + " BEFORE DELETE ON " + table +
            " FOR EACH ROW SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = '" + table + " is locked'"};
  }
  std::string kennung_literal() const override { return "'Kuhn'"; }
  std::string text_type() const override { return "VARCHAR(100)"; }
};

class PostgresDatabase : public ServerDatabase {
 public:
  using ServerDatabase::ServerDatabase;
  std::vector<std::string> block_deletes(const std::string& table) const override {
    return {"CREATE OR REPLACE FUNCTION block_" + table +
                "() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN RAISE EXCEPTION '" + table +
                " is locked'; END $$",
            "CREATE TRIGGER block_" + table + " BEFORE DELETE ON " + table + " FOR EACH ROW EXECUTE FUNCTION block_" +
                table + "()"};
  }
  std::string kennung_literal() const override { return "'Kuhn'"; }
  std::string text_type() const override { return "VARCHAR(100)"; }
  bool compares_text_with_numbers() const override { return false; }
};

// A kind of database, able to make fresh, empty databases of that kind.
struct Backend {
  const char* name;
  // False where the test account may not create databases: every "fresh"
  // database is then the one test database, emptied first.
  bool separate_databases;
  friend void PrintTo(const Backend& b, std::ostream* os) { *os << b.name; }
  // Nothing when the server is not there (the test then skips or fails).
  std::function<std::unique_ptr<TestDatabase>(const TempFolder&, const std::string& suffix)> create;
};

std::string unique_name(const std::string& suffix) {
  static int counter = 0;
  return "qbe_e2e_" + std::to_string(::getpid()) + "_" + std::to_string(++counter) + suffix;
}

std::optional<ServerSettings> server_from_env(const char* prefix, const char* driver_variable,
                                              const char* admin_database) {
  const std::string p = prefix;
  ServerSettings s{qbe_test::env_or_empty(driver_variable),       qbe_test::env_or_empty((p + "HOST").c_str()),
                   qbe_test::env_or_empty((p + "PORT").c_str()),  qbe_test::env_or_empty((p + "USER").c_str()),
                   qbe_test::env_or_empty((p + "PASSWORD").c_str()), admin_database};
  if (s.driver.empty() || s.host.empty() || s.port.empty()) return std::nullopt;
  return s;
}

// psqlodbc writes a log file into /tmp for every process unless its driver
// entry turns that off, and a driver given by path has no entry: the tests
// and the programs they start use a private copy of the system's driver list
// with such an entry added.
const std::string& postgres_driver_name() {
  static const std::string name = [] {
    const std::string driver = qbe_test::env_or_empty("QBE_ODBC_PG_DRIVER");
    if (driver.empty()) return std::string();
    static TempFolder folder;
    // psqlodbc takes its logging defaults from its own "PostgreSQL ANSI"
    // entry, which Debian ships with CommLog=1: switched off in the copy.
    std::string entries = qbe_test::read_file("/etc/odbcinst.ini");
    for (std::size_t at; (at = entries.find("CommLog=1")) != std::string::npos;) entries.replace(at, 9, "CommLog=0");
    qbe_test::write_file(folder / "odbcinst.ini",
                         entries + "\n[qbe-e2e-postgresql]\nDriver=" + driver + "\nDebug=0\nCommLog=0\n");
    ::setenv("ODBCSYSINI", folder.path().c_str(), 1);
    return std::string("qbe-e2e-postgresql");
  }();
  return name;
}

const std::vector<Backend>& backends() {
  static const std::vector<Backend> all = {
      {"SQLite", true,
       [](const TempFolder& folder, const std::string& suffix) -> std::unique_ptr<TestDatabase> {
         return std::make_unique<SqliteDatabase>(folder / ("sessions" + suffix + ".db"));
       }},
      {"MariaDB", false,
       [](const TempFolder&, const std::string&) -> std::unique_ptr<TestDatabase> {
         // The account owns one database only; the tests using it run one
         // at a time (they share the display lock).
         const std::string name = qbe_test::env_or_empty("QBE_MARIADB_DATABASE");
         auto server = server_from_env("QBE_MARIADB_", "QBE_ODBC_MARIADB_DRIVER", name.c_str());
         if (!server || name.empty()) return nullptr;
         OdbcClient c(server_connection(*server, name));
         c.exec("DROP TABLE IF EXISTS Session");
         c.exec("DROP TABLE IF EXISTS SessionDaten");
         return std::make_unique<MariaDbDatabase>(*server, name);
       }},
      {"PostgreSQL", true,
       [](const TempFolder&, const std::string& suffix) -> std::unique_ptr<TestDatabase> {
         auto server = server_from_env("QBE_PG_", "QBE_ODBC_PG_DRIVER", "postgres");
         if (!server) return nullptr;
         server->driver = postgres_driver_name();
         const std::string name = unique_name(suffix);
         OdbcClient(server_connection(*server, server->admin_database)).exec("CREATE DATABASE " + name);
         return std::make_unique<PostgresDatabase>(*server, name);
       }},
  };
  return all;
}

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
  c.exec("CREATE TABLE SessionDaten (SessionID INTEGER, Kennung " + db.text_type() + ", IntNr " + db.text_type() +
         ")");
  c.exec("INSERT INTO SessionDaten (SessionID, Kennung, IntNr) VALUES (17, " + db.kennung_literal() + ", '12345')");
  c.exec("INSERT INTO SessionDaten (SessionID, Kennung, IntNr) VALUES (17, " + db.kennung_literal() + ", '12345')");
  c.exec("INSERT INTO SessionDaten (SessionID, Kennung, IntNr) VALUES (18, 'Other', '54321')");
  c.exec("INSERT INTO SessionDaten (SessionID, Kennung, IntNr) VALUES (19, NULL, '111')");
  c.exec("INSERT INTO SessionDaten (SessionID, Kennung, IntNr) VALUES (20, 'Lower', 'abc')");
  c.exec("INSERT INTO SessionDaten (SessionID, Kennung, IntNr) VALUES (42, 'Answer', '42')");
}

// Both tables' keys, sorted, as text: what "unchanged" and "deleted" compare.
std::string snapshot(TestDatabase& db) {
  std::ostringstream out;
  for (const char* table : {"Session", "SessionDaten"}) {
    out << table << ":";
    Rows rows;
    try {
      rows = db.client().query(std::string("SELECT SessionID FROM ") + table);
    } catch (const std::exception&) {
      out << " (none)\n";
      continue;
    }
    std::vector<std::string> keys;
    for (auto& r : rows) keys.push_back(r[0].value_or("NULL"));
    std::sort(keys.begin(), keys.end());
    for (auto& k : keys) out << " " << k;
    out << "\n";
  }
  return out.str();
}

// ---------------------------------------------------------------------------
// One run of the program: its own folder with the executable and the
// settings file, and a separate working folder, so that a file written to the
// working directory instead of beside the executable shows.

class ProgramRun {
 public:
  explicit ProgramRun(const std::string& settings) {
    std::filesystem::create_directory(folder_ / "bin");
    std::filesystem::create_directory(folder_ / "work");
    std::filesystem::copy_file(QBE_PROGRAM_PATH, exe());
    qbe_test::write_file(bin("quorlith_barcode_extension.ini"), settings);
  }

  std::string exe() const { return folder_ / "bin/quorlith_barcode_extension"; }
  std::string bin(const std::string& name) const { return folder_ / ("bin/" + name); }

  void start(std::vector<std::string> arguments, bool with_display = true) {
    arguments.insert(arguments.begin(), exe());
    std::vector<std::string> environment = {"PATH=/usr/bin:/bin", "HOME=" + folder_.path()};
    if (with_display) environment.push_back("DISPLAY=" + display());
    for (const char* keep : {"QBE_LOG", "QBE_RENDERER", "ODBCSYSINI", "ODBCINI", "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
      if (auto v = qbe_test::env_or_empty(keep); !v.empty()) environment.push_back(std::string(keep) + "=" + v);
    }
    child_ = std::make_unique<Child>(ChildOptions{exe(), arguments, environment, folder_ / "work",
                                                  folder_ / "stdout.txt", folder_ / "stderr.txt"});
  }

  static std::string display() { return qbe_test::test_display(); }

  Child& child() { return *child_; }
  std::string out() const { return qbe_test::read_file(folder_ / "stdout.txt"); }
  std::string err() const { return qbe_test::read_file(folder_ / "stderr.txt"); }
  const TempFolder& folder() const { return folder_; }

 private:
  TempFolder folder_;
  std::unique_ptr<Child> child_;
};

// The window as the program shows it, once its first frame is on screen.
struct ShownWindow {
  unsigned long id = 0;
  qbe_test::Screenshot shot;
  // The button's box, found by its colour.
  int button_left = 0, button_top = 0, button_right = 0, button_bottom = 0;
};

std::optional<ShownWindow> wait_for_window(qbe_test::X11& x11, Child& child) {
  auto id = x11.find_window(child.pid(), 10s);
  if (!id) return std::nullopt;
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (std::chrono::steady_clock::now() < deadline) {
    ShownWindow w;
    w.id = *id;
    w.shot = x11.screenshot(*id);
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
    std::this_thread::sleep_for(50ms);
  }
  return std::nullopt;
}

void click(qbe_test::X11& x11, const ShownWindow& w, int x, int y, int button) { x11.click(w.id, x, y, button); }

void close_by_window_manager(const ShownWindow& w) {
  const std::string command = "DISPLAY=" + ProgramRun::display() + " wmctrl -i -c " + std::to_string(w.id);
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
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
    if (!db_) {
      if (services_required()) FAIL() << backend().name << " is not running (scripts/services)";
      GTEST_SKIP() << backend().name << " is not running";
    }
  }

  // False when the test cannot go on; it has then failed or been skipped.
  bool need_display() {
    if (ProgramRun::display().empty()) {
      if (services_required()) {
        ADD_FAILURE() << "no X display (scripts/services/xvfb)";
      } else {
        [] { GTEST_SKIP() << "no X display"; }();
      }
      return false;
    }
    x11_ = std::make_unique<qbe_test::X11>(ProgramRun::display());
    return true;
  }

  // Starts the program for session 17 and waits for its first frame.
  ShownWindow start_shown(ProgramRun& run, const std::string& argument = "sid=17") {
    run.start({argument});
    auto w = wait_for_window(*x11_, run.child());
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
  EXPECT_EQ(run.child().wait_for_exit(10s), std::optional<int>(0));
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
  EXPECT_EQ(run.child().wait_for_exit(5s), std::optional<int>(0));
}

TEST_P(ProgramTest, FailingStartupQueryWritesOnlyErrorQuery) {
  create_sessions(*db_, /*with_session_daten=*/false);
  const std::string before = snapshot(*db_);
  ProgramRun run(db_->settings());
  const std::string older = "an older, much longer diagnostic text that must be gone afterwards " +
                            std::string(400, 'x');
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

INSTANTIATE_TEST_SUITE_P(
    , ProgramDeleteFailure,
    every_backend_with<DeleteFailureCase>(
        {{"FirstKeepsSessionDaten", "Session", "error_delete1.txt", "error_delete2.txt", false, 0, nullptr},
         {"SecondLeavesSessionDeleted", "SessionDaten", "error_delete2.txt", "error_delete1.txt", true, 1,
          "Session: 18 19 20 42\nSessionDaten: 17 17 18 19 20 42\n"}}),
    backend_and_case_name<DeleteFailureCase>);

// The settings file changed while the window is open: the deletion follows
// the new settings, to a second database where there can be one, else to a
// password the server refuses.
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
  ASSERT_TRUE(status);
  EXPECT_NE(*status, 0);
  EXPECT_NE(run.err().find("quorlith_barcode_extension: the window cannot be opened"), std::string::npos)
      << run.err();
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
  EXPECT_EQ(status, std::optional<int>(1));
  EXPECT_EQ(count_of(err, "\n"), 1) << err;
  EXPECT_EQ(err.rfind("quorlith_barcode_extension: ", 0), 0u) << err;
  EXPECT_EQ(run.out(), "");
  EXPECT_FALSE(qbe_test::file_exists(run.bin("error_delete1.txt")));
  EXPECT_EQ(snapshot(*db_), before);
  std::cout << "  " << c.name << ": " << err;
}

INSTANTIATE_TEST_SUITE_P(
    , ProgramRefusedStartUp,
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
