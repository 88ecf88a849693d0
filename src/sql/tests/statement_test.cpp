/*
 * Tests three things in query_statement. Column bytes are decoded by byte-order mark, or else as
 * Windows-1252. Statement text is encoded to Windows-1252 with numeric references. The no-data
 * line must survive a redirected, closed or broken standard output. The NoDataLine fixture saves
 * fd 1 and ignores SIGPIPE before each test and restores both after it, so tests may freely
 * redirect or close standard output. The last test runs a real DELETE through SQLite while output
 * goes into a pipe whose reader is gone.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <string>

#include "sql/query_statement.hpp"
#include "support/odbc_client.hpp"
#include "support/settings.hpp"
#include "support/temp_folder.hpp"

namespace {

namespace sql = quorlith_barcode_extension::sql;

// bytes are what the database returns, and text is the expected UTF-8 result.
struct ColumnBytes {
  const char* name;
  std::string bytes;
  std::string text;
  friend void PrintTo(const ColumnBytes& c, std::ostream* os) { *os << c.name; }
};

class ColumnDecoding : public testing::TestWithParam<ColumnBytes> {};

// Without a mark, bytes follow Windows-1252: 0x80 becomes U+20AC and 0x81 is kept as U+0081. A
// UTF-16 mark followed by a lone odd byte yields U+FFFD.
TEST_P(ColumnDecoding, FollowsMarkOrWindows1252) {
  EXPECT_EQ(sql::decode_database_text(GetParam().bytes, platform::encoding::Encoding::Windows1252), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(, ColumnDecoding,
                         testing::Values(ColumnBytes{"EAcute", "\xE9", "\u00E9"}, ColumnBytes{"Euro", "\x80", "\u20AC"},
                                         ColumnBytes{"Byte81", "\x81", "\u0081"},
                                         ColumnBytes{"Utf8Mark",
                                                     "\xEF\xBB\xBF"
                                                     "abc",
                                                     "abc"},
                                         ColumnBytes{"Utf16LeMark", std::string("\xFF\xFE\x61\x00", 4), "a"},
                                         ColumnBytes{"Utf16BeMark", std::string("\xFE\xFF\x00\x61", 4), "a"},
                                         ColumnBytes{"Utf16LeMarkOneByte", "\xFF\xFE\x61", "\uFFFD"},
                                         ColumnBytes{"Empty", "", ""}),
                         [](const auto& i) { return std::string(i.param.name); });

// Characters outside Windows-1252 become decimal references. U+0151 becomes &#337; and U+1F600
// becomes &#128512;, while ß and € map to single bytes.
TEST(DatabaseText, AsciiPassesUntouchedOthersAsWindows1252WithReferences) {
  EXPECT_EQ(sql::encode_database_text("SELECT a FROM t WHERE k = ?", platform::encoding::Encoding::Windows1252),
            "SELECT a FROM t WHERE k = ?");
  EXPECT_EQ(sql::encode_database_text("Stra\u00DFe \u20AC \u0151\U0001F600", platform::encoding::Encoding::Windows1252),
            "Stra\xDF"
            "e \x80 &#337;&#128512;");
}

// The no-data line is dropped, not fatal, when standard output is closed or
// its reader has gone, in a process that ignores SIGPIPE as main makes the
// program do: the write's EPIPE alone must keep the call a success.
class NoDataLine : public testing::Test {
 protected:
  void SetUp() override {
    // The duplicate keeps the original standard output alive, so TearDown can restore it even
    // after a test closes fd 1.
    saved_ = ::dup(STDOUT_FILENO);
    ASSERT_GE(saved_, 0);
    // With SIGPIPE ignored, a write to a readerless pipe returns EPIPE instead of ending the test
    // process.
    previous_ = ::signal(SIGPIPE, SIG_IGN);
  }
  void TearDown() override {
    ::dup2(saved_, STDOUT_FILENO);
    ::close(saved_);
    ::signal(SIGPIPE, previous_);
  }
  // Reports whether SIGPIPE sits in the pending set after a write into a broken pipe.
  static bool pipe_signal_pending() {
    sigset_t pending;
    sigpending(&pending);
    return sigismember(&pending, SIGPIPE) == 1;
  }
  int saved_ = -1;
  sighandler_t previous_ = SIG_DFL;
};

TEST_F(NoDataLine, IsOneWriteOfOneLine) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  ::dup2(ends[1], STDOUT_FILENO);
  ::close(ends[1]);
  sql::write_no_data_line();
  ::dup2(saved_, STDOUT_FILENO);
  char got[64] = {};
  // Restoring fd 1 above dropped the pipe's last write end. A single read therefore gets the whole
  // 33-byte line, and the zeroed 64-byte buffer terminates it.
  EXPECT_EQ(::read(ends[0], got, sizeof got), 33);
  EXPECT_EQ(std::string(got), "Query executed, no data returned\n");
  ::close(ends[0]);
}

// The write fails on the closed descriptor, and the call must simply return.
TEST_F(NoDataLine, ClosedStandardOutputIsNoFailure) {
  ::close(STDOUT_FILENO);
  sql::write_no_data_line();
  SUCCEED();
}

// The read end is closed first, so the write meets a pipe with no reader.
TEST_F(NoDataLine, BrokenPipeNeitherEndsTheProcessNorLeavesASignal) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  ::close(ends[0]);
  ::dup2(ends[1], STDOUT_FILENO);
  ::close(ends[1]);
  sql::write_no_data_line();
  EXPECT_FALSE(pipe_signal_pending());
}

// The table is created over a connection of its own. The DELETE then has no result set, and
// execute_query writes the no-data line into the broken pipe.
TEST_F(NoDataLine, StatementWithoutResultSucceedsIntoABrokenPipe) {
  const qbe_test::TempFolder folder;
  const auto settings = qbe_test::sqlite_settings(folder.file("test.db"));
  folder.write(sql::settings_file_name, qbe_test::settings_file(settings));
  ASSERT_EQ(qbe_test::run_statements(qbe_test::connection_string(settings), {"CREATE TABLE t (k VARCHAR(9))"}),
            std::nullopt);
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  ::close(ends[0]);
  ::dup2(ends[1], STDOUT_FILENO);
  ::close(ends[1]);
  const auto outcome = sql::execute_query("DELETE FROM t WHERE k = ?", "1", folder.lookup());
  ASSERT_TRUE(std::holds_alternative<sql::QueryRows>(outcome));
  // The failed write leaves the outcome an empty QueryRows, not an error.
  EXPECT_TRUE(std::get<sql::QueryRows>(outcome).empty());
}

}  // namespace
