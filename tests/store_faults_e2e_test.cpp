// The program end to end under faults of the store: closed standard
// descriptors, a database server that stops answering, a full disk where the
// error files go. Each server case runs a server of its own (the script that
// scripts/test uses), so freezing it or reading its log touches no other test.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/databases.hpp"
#include "support/needs.hpp"
#include "support/odbc_client.hpp"
#include "support/process.hpp"
#include "support/program.hpp"
#include "support/server_instance.hpp"
#include "support/services.hpp"
#include "support/x11_window.hpp"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using qbe_test::Child;
using qbe_test::OdbcClient;
using qbe_test::TempFolder;

// The bounds the program sets on a wait for the server, and what the tests
// allow beyond them for starting, tearing down and a loaded machine.
constexpr auto login_bound = 15s;
constexpr auto margin = 10s;

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

const std::string& untouched = qbe_test::kSessionsUntouched;
const std::string& deleted = qbe_test::kSession17Deleted;

// The program copied alone with its settings file into `bin`, run from a
// separate working folder.
class ProgramRun : public qbe_test::Installation {
 public:
  ProgramRun(const std::string& bin_folder, const qbe_test::TestDatabase& db)
      : Installation(QBE_PROGRAM_PATH, db.settings(), bin_folder) {}

  void start(bool with_display, bool without_output = false) {
    qbe_test::driver_list_folder();
    qbe_test::ChildOptions options = this->options({"sid=17"}, with_display);
    options.without_output = without_output;
    launch(options);
  }
};

// ---------------------------------------------------------------------------
// The two servers, each a private instance.

struct Server {
  const char* name;
  const char* service;
  // Log lines that tell of a client speaking out of turn.
  std::vector<std::string> protocol_errors;
  friend void PrintTo(const Server& s, std::ostream* os) { *os << s.name; }
};

std::unique_ptr<qbe_test::TestDatabase> database_on(const Server& server, const qbe_test::ServerInstance& s) {
  const auto value = [&](const std::string& key) { return s.value(key); };
  if (std::string(server.service) == "mariadb") {
    const auto settings = qbe_test::server_settings(value, "QBE_MARIADB_", "QBE_ODBC_MARIADB_DRIVER", "");
    if (!settings) return nullptr;
    return std::make_unique<qbe_test::MariaDbDatabase>(*settings, s.value("QBE_MARIADB_DATABASE"));
  }
  const auto settings = qbe_test::server_settings(value, "QBE_PG_", "QBE_ODBC_PG_DRIVER_NAME", "");
  if (!settings) return nullptr;
  return std::make_unique<qbe_test::PostgresDatabase>(*settings, s.value("QBE_PG_DATABASE"));
}

class StoreServerFaults : public testing::TestWithParam<Server> {
 protected:
  void SetUp() override {
    if (!qbe_test::need_display()) return;
    std::string why;
    server_ = qbe_test::ServerInstance::start(GetParam().service, why);
    if (!server_) {
      qbe_test::missing(why);
      return;
    }
    qbe_test::driver_list_folder();
    db_ = database_on(GetParam(), *server_);
    if (!db_) FAIL() << GetParam().service << " named no driver, host or port";
    qbe_test::create_sessions_17_and_18(db_->client());
    x11_ = std::make_unique<qbe_test::X11>(qbe_test::test_display());
  }

  // The rows as they are, from a fresh connection: the server may have been
  // frozen under the old one.
  std::string rows() {
    db_->close_client();
    return qbe_test::session_keys(db_->client());
  }

  TempFolder folder_;
  std::unique_ptr<qbe_test::ServerInstance> server_;
  std::unique_ptr<qbe_test::TestDatabase> db_;
  std::unique_ptr<qbe_test::X11> x11_;
};

// Started with standard output and standard error closed, as a launcher may
// do: the no-data lines must not land in the server connection.
TEST_P(StoreServerFaults, ClosedOutputLeavesTheConnectionAlone) {
  ProgramRun run(folder_ / "bin", *db_);
  run.start(/*with_display=*/true, /*without_output=*/true);
  const auto window = qbe_test::wait_for_window(*x11_, run.child());
  ASSERT_TRUE(window) << "no window";
  EXPECT_TRUE(qbe_test::close_by_window_manager(window->id));
  EXPECT_EQ(run.child().wait_for_exit(10s), std::optional<int>(0));
  EXPECT_EQ(rows(), deleted);
  const std::string log = server_->log();
  for (const auto& line : GetParam().protocol_errors) EXPECT_EQ(log.find(line), std::string::npos) << log;
  for (const char* file : {"error_query.txt", "error_delete1.txt", "error_delete2.txt"}) {
    EXPECT_FALSE(qbe_test::file_exists(run.bin(file))) << file << ": " << qbe_test::read_file(run.bin(file));
  }
}

// The server frozen before the program starts: the start-up query fails
// within the bound, its diagnostic in error_query.txt, and no window opens.
TEST_P(StoreServerFaults, FrozenServerAtStartUpEndsWithinTheBound) {
  ProgramRun run(folder_ / "bin", *db_);
  server_->freeze();
  const auto started = Clock::now();
  run.start(/*with_display=*/false);
  const auto status = run.child().wait_for_exit(login_bound + margin);
  const auto took = Clock::now() - started;
  server_->resume();
  ASSERT_TRUE(status) << "still waiting after " << seconds(took) << " s";
  EXPECT_EQ(*status, 0) << run.err();
  const std::string text = qbe_test::read_file(run.bin("error_query.txt"));
  EXPECT_EQ(text.rfind("State: ", 0), 0u) << text;
  EXPECT_GE(took, login_bound - 1s) << "a working server would have been given less than the bound";
  std::cout << "  " << GetParam().name << " frozen at start-up: ended after " << seconds(took) << " s; " << text
            << "\n";
  EXPECT_EQ(rows(), untouched);
}

// The server frozen while the window is open: the shut-down's first DELETE
// fails within the bound, error_delete1.txt holds its diagnostic, the second
// DELETE is not tried, and the rows stay.
TEST_P(StoreServerFaults, FrozenServerAtShutDownEndsWithinTheBound) {
  ProgramRun run(folder_ / "bin", *db_);
  run.start(/*with_display=*/true);
  const auto window = qbe_test::wait_for_window(*x11_, run.child());
  ASSERT_TRUE(window) << "no window";
  server_->freeze();
  const auto closed = Clock::now();
  EXPECT_TRUE(qbe_test::close_by_window_manager(window->id));
  const auto status = run.child().wait_for_exit(login_bound + margin);
  const auto took = Clock::now() - closed;
  server_->resume();
  ASSERT_TRUE(status) << "still waiting after " << seconds(took) << " s";
  EXPECT_EQ(*status, 0) << run.err();
  const std::string text = qbe_test::read_file(run.bin("error_delete1.txt"));
  EXPECT_EQ(text.rfind("State: ", 0), 0u) << text;
  EXPECT_FALSE(qbe_test::file_exists(run.bin("error_delete2.txt")));
  std::cout << "  " << GetParam().name << " frozen at shut-down: ended after " << seconds(took) << " s; " << text
            << "\n";
  EXPECT_EQ(rows(), untouched);
}

INSTANTIATE_TEST_SUITE_P(
    , StoreServerFaults,
    testing::Values(
        Server{"MariaDB", "mariadb", {"Aborted connection", "Got packets out of order"}},
        Server{"PostgreSQL", "postgresql", {"invalid message length", "unexpected EOF", "invalid frontend message"}}),
    [](const auto& i) { return std::string(i.param.name); });

// ---------------------------------------------------------------------------
// A full disk where the error files go: the earlier file is kept byte for
// byte, the program says why on stderr and ends with status 1.

class SmallDisk {
 public:
  explicit SmallDisk(const std::string& path, std::size_t bytes) : path_(path) {
    std::filesystem::create_directories(path);
    const std::string options = "size=" + std::to_string(bytes);
    if (::mount("qbe_full", path.c_str(), "tmpfs", 0, options.c_str()) != 0) {
      why_ = std::string("cannot mount a tmpfs here: ") + std::strerror(errno);
    } else {
      mounted_ = true;
    }
  }
  ~SmallDisk() {
    if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }
  const std::string& why() const { return why_; }
  // Writes one file that takes what space is left.
  void fill() const {
    std::ofstream out(path_ + "/filler", std::ios::binary);
    const std::string block(4096, 'f');
    while (out.write(block.data(), static_cast<std::streamsize>(block.size()))) {
    }
  }

 private:
  std::string path_;
  bool mounted_ = false;
  std::string why_;
};

struct FullDiskCase {
  const char* name;
  const char* file;
  // The table whose DELETE is made to fail; none: the start-up query fails.
  const char* blocked_table;
  friend void PrintTo(const FullDiskCase& c, std::ostream* os) { *os << c.name; }
};

class FullDisk : public testing::TestWithParam<FullDiskCase> {};

TEST_P(FullDisk, KeepsTheEarlierErrorFile) {
  const FullDiskCase& c = GetParam();
  const bool needs_window = c.blocked_table != nullptr;
  if (needs_window && !qbe_test::need_display()) return;
  TempFolder folder;
  // The executable lies on the small disk too, as the error files go beside it.
  const std::size_t program_size = std::filesystem::file_size(QBE_PROGRAM_PATH);
  SmallDisk disk(folder / "disk", program_size + (1u << 20));
  if (!disk.mounted()) GTEST_SKIP() << disk.why();

  // SQLite keeps its database off the small disk. Without a Session table the
  // start-up query fails; with the blocked table its DELETE does.
  const std::string db_path = folder / "sessions.db";
  qbe_test::driver_list_folder();
  const qbe_test::SqliteDatabase db(db_path);
  if (needs_window) {
    OdbcClient client(db.connection_string());
    qbe_test::create_sessions_17_and_18(client);
    client.exec(std::string("CREATE TRIGGER block BEFORE DELETE ON ") + c.blocked_table +
                " BEGIN SELECT RAISE(ABORT, 'locked'); END");
  }
  ProgramRun run(folder / "disk/bin", db);
  const std::string earlier = "State: 42000, Native error: 7, Message: from an earlier run \xC3\xA4";
  qbe_test::write_file(run.bin(c.file), earlier);
  disk.fill();

  run.start(needs_window);
  if (needs_window) {
    qbe_test::X11 x11(qbe_test::test_display());
    const auto window = qbe_test::wait_for_window(x11, run.child());
    ASSERT_TRUE(window) << "no window; stderr: " << run.err();
    EXPECT_TRUE(qbe_test::close_by_window_manager(window->id));
  }
  EXPECT_EQ(run.child().wait_for_exit(15s), std::optional<int>(1)) << run.err();
  EXPECT_EQ(qbe_test::read_file(run.bin(c.file)), earlier);
  // The program's own line among the framework's log lines.
  const std::string err = run.err();
  const auto at = err.find("quorlith_barcode_extension: ");
  ASSERT_NE(at, std::string::npos) << err;
  const std::string line = err.substr(at, err.find('\n', at) - at);
  EXPECT_NE(line.find(c.file), std::string::npos) << line;
  EXPECT_NE(line.find("No space left on device"), std::string::npos) << line;
  std::cout << "  " << line << "\n";
  // No half-written file is left behind.
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder / "disk/bin")) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{c.file, "quorlith_barcode_extension", "quorlith_barcode_extension.ini"}));
}

INSTANTIATE_TEST_SUITE_P(, FullDisk,
                         testing::Values(FullDiskCase{"StartUpQuery", "error_query.txt", nullptr},
                                         FullDiskCase{"FirstDelete", "error_delete1.txt", "Session"},
                                         FullDiskCase{"SecondDelete", "error_delete2.txt", "SessionDaten"}),
                         [](const auto& i) { return std::string(i.param.name); });

// A file-size limit (ulimit -f) below the error text: the write fails with
// EFBIG as on a full disk, so the earlier file stays, nothing half-written is
// left, and the reason reaches stderr. The limit holds for regular files
// only, so stderr is a FIFO that the test reads whole.
TEST(FileSizeLimit, KeepsTheEarlierErrorFile) {
  TempFolder folder;
  qbe_test::driver_list_folder();
  // No tables: the start-up query fails.
  const qbe_test::SqliteDatabase db(folder / "sessions.db");
  ProgramRun run(folder / "bin", db);
  const std::string earlier = "State: 42000, Native error: 7, Message: from an earlier run";
  qbe_test::write_file(run.bin("error_query.txt"), earlier);

  const std::string fifo = folder / "stderr.fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0) << std::strerror(errno);
  std::string err;
  std::thread reader([&fifo, &err] {
    std::ifstream in(fifo, std::ios::binary);
    err.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  });
  qbe_test::ChildOptions options = run.options({"sid=17"}, false);
  options.stderr_path = fifo;
  options.file_size_limit = 16;
  run.launch(options);
  const auto status = run.child().wait_for_exit(15s);
  if (!status) {
    // Ends the writer, so that the reader sees the end of the file.
    ::kill(run.child().pid(), SIGKILL);
    run.child().wait_for_exit(5s);
  }
  reader.join();

  EXPECT_EQ(status, std::optional<int>(1)) << err;
  EXPECT_EQ(qbe_test::read_file(run.bin("error_query.txt")), earlier);
  EXPECT_TRUE(err.starts_with("quorlith_barcode_extension: ")) << err;
  EXPECT_NE(err.find("error_query.txt"), std::string::npos) << err;
  EXPECT_NE(err.find("File too large"), std::string::npos) << err;
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(run.exe()).parent_path())) {
    names.push_back(entry.path().filename());
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"error_query.txt", "quorlith_barcode_extension",
                                             "quorlith_barcode_extension.ini"}));
}

}  // namespace
