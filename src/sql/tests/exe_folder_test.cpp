// execute_query itself finds its settings beside the running executable: a
// copy of a small program that calls it is placed in a folder of its own.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>

#include "sql/db_connection.hpp"
#include "sql/exe_folder.hpp"
#include "support/odbc_client.hpp"
#include "support/settings.hpp"
#include "support/temp_folder.hpp"

namespace {

namespace sql = quorlith_barcode_extension::sql;

// The probe's exit status (-1 when it did not exit normally) and everything it wrote.
struct ProbeRun {
  int status;
  std::string output;
};

// Runs `command` in `cwd` and collects its standard error.
ProbeRun run_in(const std::string& cwd, const std::string& command) {
  // "2>&1" sends standard error into the pipe together with standard output; the folder is quoted
  // with single quotes.
  const std::string line = "cd '" + cwd + "' && " + command + " 2>&1";
  FILE* pipe = ::popen(line.c_str(), "r");
  std::string out;
  std::array<char, 512> chunk;
  while (const std::size_t n = std::fread(chunk.data(), 1, chunk.size(), pipe)) out.append(chunk.data(), n);
  const int status = ::pclose(pipe);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

TEST(ExeFolder, IsTheFolderOfThisExecutable) {
  const auto folder = sql::exe_folder();
  ASSERT_TRUE(folder.has_value()) << folder.error();
  // QBE_SQL_TEST_DIR must name the folder this test binary runs from.
  EXPECT_EQ(folder.value(), QBE_SQL_TEST_DIR);
}

TEST(ExeFolder, SettingsAreReadBesideTheExecutableNotInTheWorkingFolder) {
  const qbe_test::TempFolder home;
  const qbe_test::TempFolder elsewhere;
  // The probe is copied into `home` and always run from `elsewhere`, so the two folders differ.
  ASSERT_EQ(std::system(("cp '" QBE_SQL_PROBE "' '" + home.file("probe") + "'").c_str()), 0);
  const auto settings = qbe_test::sqlite_settings(home.file("test.db"));
  ASSERT_EQ(
      qbe_test::run_statements(qbe_test::connection_string(settings),
                               {"CREATE TABLE t (k VARCHAR(9), v VARCHAR(9))", "INSERT INTO t VALUES ('7', 'seven')"}),
      std::nullopt);

  // Only in the working folder: not found.
  elsewhere.write(sql::settings_file_name, qbe_test::settings_file(settings));
  ProbeRun r = run_in(elsewhere.path(), "'" + home.file("probe") + "' 'SELECT v FROM t WHERE k = ?' 7");
  // With settings only in the working folder, the probe exits with 2 after reporting the missing
  // file in `home`.
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.output, "folder " + home.path() + "\ncouldn't open " + home.path() +
                          "/quorlith_barcode_extension.ini: No such file or directory\n");

  // Once the settings file is beside the copy, the same command succeeds and prints the one row.
  home.write(sql::settings_file_name, qbe_test::settings_file(settings));
  r = run_in(elsewhere.path(), "'" + home.file("probe") + "' 'SELECT v FROM t WHERE k = ?' 7");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.output, "folder " + home.path() + "\n[seven]\n");
}

}  // namespace
