/*
 * Checks two things. First, read_connection_settings turns a settings file into a connection
 * string, or into one exact error message. Second, open_db_connection enforces a byte limit on
 * that string. Each SettingsCase gets a fresh temporary folder and places at the settings path
 * either the given bytes, a FIFO, a folder or nothing. The test then reads the file and compares
 * either connection_string's output or the error text. The limit test sizes the driver value so
 * the whole string has the parametrised length. Scripted ODBC makes the connect fail, so the test
 * can tell whether the driver was reached.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "sql/db_connection.hpp"
#include "support/scripted_odbc.hpp"
#include "support/settings.hpp"
#include "support/temp_folder.hpp"

namespace {

namespace sql = quorlith_barcode_extension::sql;

// Six lower-case keys with one-letter values under [database]. Several cases prefix or reuse this
// text, so their expected strings stay readable.
const std::string full = "[database]\ndriver=D\nserver=S\nport=P\ndatabase=B\nuid=U\npwd=W\n";

// One table row. Only the connection or only the error is checked, and which one depends on
// whether error is empty.
struct SettingsCase {
  const char* name;
  std::string file;        // the settings file's bytes; "<none>": no file, "<fifo>", "<folder>": one of those
  std::string connection;  // expected connection string, or
  std::string error;       // the expected message; "{path}" stands for the file's path
  // Prints only the case name, so gtest output names the case instead of dumping the file bytes.
  friend void PrintTo(const SettingsCase& c, std::ostream* os) { *os << c.name; }
};

class SettingsFile : public testing::TestWithParam<SettingsCase> {};

TEST_P(SettingsFile, GivesConnectionStringOrMessage) {
  // A new folder per case, so no file left by an earlier case can be read.
  const qbe_test::TempFolder folder;
  const std::string path = folder.file(sql::settings_file_name);
  // The sentinel values make a FIFO or a directory at the settings path. These let the reader's
  // refusal of non-regular files be checked.
  if (GetParam().file == "<fifo>") {
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  } else if (GetParam().file == "<folder>") {
    ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
  } else if (GetParam().file != "<none>") {
    folder.write(sql::settings_file_name, GetParam().file);
  }
  const auto settings = sql::read_connection_settings(path);
  if (GetParam().error.empty()) {
    // On an unexpected failure, the reader's message is printed next to the assertion.
    ASSERT_TRUE(settings.has_value()) << settings.error().message;
    EXPECT_EQ(sql::connection_string(settings.value()), GetParam().connection);
  } else {
    ASSERT_FALSE(settings.has_value());
    std::string expected = GetParam().error;
    // Only the first "{path}" is replaced, and 6 is its length. No expected message holds it
    // twice.
    if (const auto at = expected.find("{path}"); at != std::string::npos) expected.replace(at, 6, path);
    EXPECT_EQ(settings.error().message, expected);
  }
}

// The lambda names each test after its case, e.g.
// SettingsFile.GivesConnectionStringOrMessage/AllSix, so case names must be unique identifiers.
INSTANTIATE_TEST_SUITE_P(
    , SettingsFile,
    testing::Values(
        SettingsCase{"AllSix", full, "Driver=D;Server=S;Port=P;Database=B;Uid=U;Pwd=W;", ""},
        SettingsCase{"AnyCaseOfNamesValuesKeepCase",
                     "[DATABASE]\nDriver=Dr\nSERVER=Sv\nPort=5432\nDataBase=Db\nUID=Us\nPwd=Pw\n",
                     "Driver=Dr;Server=Sv;Port=5432;Database=Db;Uid=Us;Pwd=Pw;", ""},
        SettingsCase{"QuotesBracesAndEqualsKept",
                     "[database]\ndriver={MariaDB ODBC 3.1 Driver}\nserver=\"h\"\nport=x=y\ndatabase=B\nuid=U\npwd=W",
                     "Driver={MariaDB ODBC 3.1 Driver};Server=\"h\";Port=x=y;Database=B;Uid=U;Pwd=W;", ""},
        SettingsCase{"EmptyPassword", "[database]\ndriver=D\nserver=S\nport=P\ndatabase=B\nuid=U\npwd=\n",
                     "Driver=D;Server=S;Port=P;Database=B;Uid=U;Pwd=;", ""},
        SettingsCase{"SemicolonEndsPassword", "[database]\ndriver=D\nserver=S\nport=P\ndatabase=B\nuid=U\npwd=a;b\n",
                     "Driver=D;Server=S;Port=P;Database=B;Uid=U;Pwd=a;", ""},
        SettingsCase{
            "LaterKeyAndSecondHeaderCount",
            "[database]\ndriver=D\nserver=old\n[other]\nx=1\n[database]\nserver=S\nport=P\ndatabase=B\nuid=U\npwd=W\n",
            "Driver=D;Server=S;Port=P;Database=B;Uid=U;Pwd=W;", ""},
        SettingsCase{"KeysAboveHeaderIgnored", "driver=X\n" + full, "Driver=D;Server=S;Port=P;Database=B;Uid=U;Pwd=W;",
                     ""},
        SettingsCase{"ByteOrderMarkBeforeHeader", "\xEF\xBB\xBF" + full,
                     "Driver=D;Server=S;Port=P;Database=B;Uid=U;Pwd=W;", ""},
        SettingsCase{"CrLf", "[database]\r\ndriver=D\r\nserver=S\r\nport=P\r\ndatabase=B\r\nuid=U\r\npwd=W\r\n",
                     "Driver=D;Server=S;Port=P;Database=B;Uid=U;Pwd=W;", ""},
        SettingsCase{"UnicodeWhiteSpaceTrimmed",
                     "[database]\ndriver=\u00A0D\u3000\nserver=S\nport=P\ndatabase=B\nuid=U\npwd=W\n",
                     "Driver=D;Server=S;Port=P;Database=B;Uid=U;Pwd=W;", ""},
        SettingsCase{"Missing", "<none>", "", "couldn't open {path}: No such file or directory"},
        // Refused at once: a FIFO is never waited on for a writer.
        SettingsCase{"Fifo", "<fifo>", "", "couldn't read {path}: Is a FIFO, not a regular file"},
        SettingsCase{"Folder", "<folder>", "", "couldn't read {path}: Is a directory"},
        SettingsCase{"NotUtf8", "[database]\npwd=M\xE4h\n", "",
                     "couldn't read {path}: stream did not contain valid UTF-8"},
        SettingsCase{"HeaderWithoutClose", "[database\ndriver=D\n", "",
                     "line 0:0: Found opening bracket but no closing bracket"},
        SettingsCase{"EmptyKey", "[database]\n =D\n", "", "line 1:0: Key cannot be empty"},
        SettingsCase{"NoSection", "[db]\ndriver=D\n", "", "settings file {path} has no section [database]"},
        SettingsCase{"HeaderWithoutKeysIsNoSection", "[database]\n", "",
                     "settings file {path} has no section [database]"},
        SettingsCase{"ByteOrderMarkBeforeKey",
                     "\xEF\xBB\xBF"
                     "driver=D\n",
                     "", "settings file {path} has no section [database]"},
        SettingsCase{"KeyMissing", "[database]\ndriver=D\nserver=S\nport=P\ndatabase=B\nuid=U\n", "",
                     "settings file {path}: section [database] has no key pwd"},
        SettingsCase{"KeyWithoutValue", "[database]\ndriver=D\nserver\nport=P\ndatabase=B\nuid=U\npwd=W\n", "",
                     "settings file {path}: key server in section [database] has no value"},
        SettingsCase{"ValueWithBracketsIsHeader",
                     "[database]\nserver=S\ndriver=[x]\nport=P\ndatabase=B\nuid=U\npwd=W\n", "",
                     "settings file {path}: section [database] has no key driver"}),
    [](const auto& i) { return std::string(i.param.name); });

// The limit is on the connection string's bytes: 32767 goes to the driver,
// 32768 is refused before any connection is attempted.
class ConnectionStringLimit : public testing::TestWithParam<std::size_t> {};

// The prefix is 42 bytes. For 32767 the driver gets 32767 - 42 - 2 = 32723 'd's plus a two-byte é,
// which is 32725 bytes, and 42 + 32725 = 32767.
TEST_P(ConnectionStringLimit, AtTheLimitIsPassed) {
  const std::size_t length = GetParam();
  const std::string fixed = "Driver=;Server=;Port=;Database=;Uid=;Pwd=;";
  std::string driver(length - fixed.size() - 2, 'd');
  driver += "\u00E9";  // two bytes: the limit counts bytes, not characters
  const qbe_test::TempFolder folder;
  folder.write(sql::settings_file_name, qbe_test::settings_file({driver, "", "", "", "", ""}));
  qbe_test::ScriptedOdbc odbc;
  // Every connect attempt fails. The queued 08001 record becomes the diagnostic, so reaching the
  // driver yields a DbDiagnostic.
  odbc.script().driver_connect = [](SQLHDBC, SQLCHAR*, SQLSMALLINT) -> SQLRETURN { return SQL_ERROR; };
  qbe_test::serve_records(odbc.script(), SQL_HANDLE_DBC, {{"08001", 7, "refused"}});

  const auto outcome = sql::open_db_connection(folder.lookup());
  // At the limit the driver received the whole string, and its size in bytes equals the parameter,
  // é counting 2.
  if (length <= sql::connection_string_limit) {
    ASSERT_TRUE(std::holds_alternative<sql::DbDiagnostic>(outcome));
    EXPECT_EQ(odbc.script().connection_string.size(), length);
  } else {
    ASSERT_TRUE(std::holds_alternative<sql::SetupFailure>(outcome));
    EXPECT_EQ(std::get<sql::SetupFailure>(outcome).message,
              "the connection string is 32768 bytes long, more than the limit of 32767 bytes");
    // Over the limit, no connect call appears between allocating and freeing the handles, and the
    // handles are freed in reverse order.
    EXPECT_EQ(odbc.script().calls,
              (std::vector<std::string>{"SQLAllocHandle(ENV)", "SQLSetEnvAttr", "SQLAllocHandle(DBC)",
                                        "SQLFreeHandle(DBC)", "SQLFreeHandle(ENV)"}));
  }
}

// The two values straddle connection_string_limit, one on each side.
INSTANTIATE_TEST_SUITE_P(, ConnectionStringLimit, testing::Values(32767, 32768),
                         [](const auto& i) { return std::to_string(i.param); });

}  // namespace
