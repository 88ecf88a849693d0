// The same cases against the three real drivers: SQLite (a database file),
// MariaDB and PostgreSQL (servers that scripts/test starts; see
// scripts/services). Values arrive as windows-1252 bytes: MariaDB's server
// speaks latin1 to every client, PostgreSQL's ANSI driver is told
// PGCLIENTENCODING=WIN1252, SQLite hands back the bytes it was given.

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "sql/query_statement.hpp"
#include "support/odbc_client.hpp"
#include "support/settings.hpp"
#include "support/temp_folder.hpp"

namespace {

namespace sql = quorlith_barcode_extension::sql;
using sql::QueryRows;

// The three drivers every case runs against; a value is the first half of each test parameter and
// the key of a case's expected diagnostics.
enum class Db { Sqlite, MariaDb, Postgres };

// Gives the first half of each generated test name and the driver named in skip and failure
// messages.
std::string db_name(Db db) {
  switch (db) {
    case Db::Sqlite:
      return "SQLite";
    case Db::MariaDb:
      return "MariaDB";
    case Db::Postgres:
      return "PostgreSQL";
  }
  // Reached only for a value outside the three listed ones.
  return "?";
}

// The diagnostic one driver must give: the SQLSTATE and native code must match exactly, while
// `message_part` only has to appear somewhere in the message.
struct Diagnosis {
  std::string sqlstate;
  std::int32_t native_error;
  std::string message_part;  // the message contains it
};

// One case, run once per driver; the cases table fills it with designated initializers, which must
// keep this field order.
struct DriverCase {
  const char* name;
  std::vector<std::string> rows_to_insert;  // "(...)" value lists for the case's table
  std::string statement;                    // "{t}" stands for the case's table
  std::string session_id;
  // The expected rows for drivers without a diagnosis; a case that sets neither rows nor
  // no_data_line expects a SELECT that matches nothing: no rows and nothing printed.
  QueryRows rows = {};
  bool no_data_line = false;
  // The drivers that give a diagnostic instead of the rows, and which.
  std::map<Db, Diagnosis> diagnosis = {};
  // Connect with a wrong password (SQLite: a database in a missing folder).
  bool wrong_password = false;
  // A check of the table afterwards, through execute_query too.
  std::string check_statement = "";
  std::string check_session_id = "";
  QueryRows check_rows = {};
  // gtest prints a parameter with this, so a failure names the case rather than dumping its bytes.
  friend void PrintTo(const DriverCase& c, std::ostream* os) { *os << c.name; }
};

// An unset variable and an empty one both give "", so either counts as missing below.
std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

// The connection settings for `db`, or nothing when its server is not running.
std::optional<qbe_test::DatabaseSettings> settings_for(Db db, const qbe_test::TempFolder& folder) {
  switch (db) {
    case Db::Sqlite:
      return qbe_test::sqlite_settings(folder.file("test.db"));
    case Db::MariaDb:
      // Only the port decides whether MariaDB is running; the other variables are used as they
      // are, empty or not.
      if (env("QBE_MARIADB_PORT").empty()) return std::nullopt;
      return qbe_test::DatabaseSettings{env("QBE_ODBC_MARIADB_DRIVER"), env("QBE_MARIADB_HOST"),
                                        env("QBE_MARIADB_PORT"),        env("QBE_MARIADB_DATABASE"),
                                        env("QBE_MARIADB_USER"),        env("QBE_MARIADB_PASSWORD")};
    case Db::Postgres:
      if (env("QBE_PG_PORT").empty()) return std::nullopt;
      // By name through the service's private ODBCSYSINI when it has one:
      // there the driver's own /tmp log file is switched off.
      if (!env("QBE_PG_ODBCSYSINI").empty() && !env("QBE_ODBC_PG_DRIVER_NAME").empty()) {
        ::setenv("ODBCSYSINI", env("QBE_PG_ODBCSYSINI").c_str(), 1);
        return qbe_test::DatabaseSettings{env("QBE_ODBC_PG_DRIVER_NAME"), env("QBE_PG_HOST"), env("QBE_PG_PORT"),
                                          env("QBE_PG_DATABASE"),         env("QBE_PG_USER"), env("QBE_PG_PASSWORD")};
      }
      // Without a private ODBCSYSINI the driver comes from QBE_ODBC_PG_DRIVER and ODBCSYSINI is
      // left unchanged.
      return qbe_test::DatabaseSettings{env("QBE_ODBC_PG_DRIVER"), env("QBE_PG_HOST"), env("QBE_PG_PORT"),
                                        env("QBE_PG_DATABASE"),    env("QBE_PG_USER"), env("QBE_PG_PASSWORD")};
  }
  return std::nullopt;
}

// Replaces every "{t}" by `table`, searching from the start again after each replacement; for
// example "SELECT k FROM {t} WHERE k <> ?" with table "qbe_deleteremovingrows" gives "SELECT k
// FROM qbe_deleteremovingrows WHERE k <> ?".
std::string with_table(std::string text, const std::string& table) {
  for (std::size_t at; (at = text.find("{t}")) != std::string::npos;) text.replace(at, 3, table);
  return text;
}

// SetUp builds the case's table and writes a settings file into a temporary folder; run then hands
// execute_query that folder's lookup in place of the executable's folder.
class RealDrivers : public testing::TestWithParam<std::tuple<Db, DriverCase>> {
 protected:
  void SetUp() override {
    db_ = std::get<0>(GetParam());
    auto settings = settings_for(db_, folder_);
    if (!settings) {
      // With QBE_REQUIRE_SERVICES=1 a missing server fails the case instead of skipping it.
      if (env("QBE_REQUIRE_SERVICES") == "1") FAIL() << db_name(db_) << " server settings missing from the environment";
      GTEST_SKIP() << db_name(db_) << " server not running (scripts/test starts it)";
    }
    settings_ = *settings;
    // Set before either connection of the case, the setup one below and the one execute_query
    // opens.
    if (db_ == Db::Postgres) ::setenv("PGCLIENTENCODING", "WIN1252", 1);
    // Each case has a table of its own, so that cases can run side by side.
    table_ = "qbe_" + std::string(std::get<1>(GetParam()).name);
    // The case name in lower case: "SelectRows" gives "qbe_selectrows".
    for (char& c : table_) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Dropping first means a table left by an earlier run starts empty; a and b hold 2000
    // characters, room for LongValues' 1000.
    std::vector<std::string> setup = {
        "DROP TABLE IF EXISTS " + table_,
        "CREATE TABLE " + table_ + " (k VARCHAR(40), a VARCHAR(2000), b VARCHAR(2000), n INTEGER)"};
    for (const auto& values : std::get<1>(GetParam()).rows_to_insert) {
      setup.push_back("INSERT INTO " + table_ + " (k, a, b, n) VALUES " + values);
    }
    // Gives nothing when every statement ran, otherwise a message that is printed only if the
    // assertion fails.
    const auto failed = qbe_test::run_statements(qbe_test::connection_string(settings_), setup);
    ASSERT_EQ(failed, std::nullopt) << *failed;
    // The right settings are written for every case; a wrong_password case overwrites them before
    // its statement runs.
    folder_.write(sql::settings_file_name, qbe_test::settings_file(settings_));
  }

  sql::QueryOutcome run(const std::string& statement, const std::string& session_id) {
    return sql::execute_query(with_table(statement, table_), session_id, folder_.lookup());
  }

  qbe_test::TempFolder folder_;
  Db db_ = Db::Sqlite;
  qbe_test::DatabaseSettings settings_;
  std::string table_;
};

TEST_P(RealDrivers, GiveRowsOrTheirDiagnostic) {
  const DriverCase& c = std::get<1>(GetParam());
  // The table was built with the right settings; only execute_query's own connection gets the
  // wrong ones.
  if (c.wrong_password) {
    auto wrong = settings_;
    if (db_ == Db::Sqlite) {
      // A database file in a folder that does not exist, so the SQLite driver cannot open or
      // create it.
      wrong.database = folder_.file("no/such/folder/test.db");  // SQLite has no password to get wrong
    } else {
      wrong.pwd += "-wrong";
    }
    folder_.write(sql::settings_file_name, qbe_test::settings_file(wrong));
  }

  // write_no_data_line flushes stdout and then writes to descriptor 1 itself; the capture
  // redirects that descriptor, so the raw write is caught too.
  testing::internal::CaptureStdout();
  const auto outcome = run(c.statement, c.session_id);
  const std::string printed = testing::internal::GetCapturedStdout();

  // A driver listed in the case must fail with that diagnostic, and a failed statement never
  // reaches the no-data line, so nothing is printed.
  if (const auto d = c.diagnosis.find(db_); d != c.diagnosis.end()) {
    ASSERT_TRUE(std::holds_alternative<sql::DbDiagnostic>(outcome))
        << (std::holds_alternative<sql::SetupFailure>(outcome) ? std::get<sql::SetupFailure>(outcome).message : "rows");
    const auto& got = std::get<sql::DbDiagnostic>(outcome);
    EXPECT_EQ(got.sqlstate, d->second.sqlstate) << sql::display_text(got);
    EXPECT_EQ(got.native_error, d->second.native_error) << sql::display_text(got);
    EXPECT_NE(got.message.find(d->second.message_part), std::string::npos) << sql::display_text(got);
    EXPECT_EQ(printed, "");
    return;
  }
  // Otherwise rows are required; a failure prints the diagnostic's display text or the setup
  // message.
  ASSERT_TRUE(std::holds_alternative<QueryRows>(outcome))
      << (std::holds_alternative<sql::DbDiagnostic>(outcome) ? sql::display_text(std::get<sql::DbDiagnostic>(outcome))
                                                             : std::get<sql::SetupFailure>(outcome).message);
  EXPECT_EQ(std::get<QueryRows>(outcome), c.rows);
  // Statements without a result set (DELETE, UPDATE, including a DELETE that matches nothing)
  // print the line; a SELECT never does, even with no rows.
  EXPECT_EQ(printed, c.no_data_line ? "Query executed, no data returned\n" : "");

  // The check runs only for drivers that gave rows; its own output is captured and dropped.
  if (!c.check_statement.empty()) {
    testing::internal::CaptureStdout();
    const auto check = run(c.check_statement, c.check_session_id);
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(std::holds_alternative<QueryRows>(check));
    EXPECT_EQ(std::get<QueryRows>(check), c.check_rows);
  }
}

// Lengths around the 512-byte row buffer. In LongValues' second row, which starts with a fresh
// 512-byte buffer, z512 reports 512 bytes for 512 offered: the buffer grows to 513, reading
// resumes at 511 over the zero byte and the last 'z' arrives, giving 511 + 1 = 512 bytes. In the
// first row x1000 grows the buffer to 1001 before y511 is read.
const std::string x1000(1000, 'x'), y511(511, 'y'), z512(512, 'z');

// Each case runs on all three drivers. In StatementOutsideWindows1252 the statement's U+0151 and
// U+2603 are sent as "&#337;" and "&#9731;", so the WHERE matches the stored text and the literal
// comes back as "é&#337;". SessionIdOutsideWindows1252 binds "&#337;" followed by byte 0xE9 for
// its id. In Windows1252Byte81 the drivers other than PostgreSQL store the statement's byte 0x81,
// and the check reads it back as U+0081.
const DriverCase cases[] = {
    {.name = "SelectRows",
     .rows_to_insert = {"('1', 'x', 'p', 1)", "('1', 'y', 'q', 2)", "('2', 'z', 'r', 3)"},
     .statement = "SELECT a, b FROM {t} WHERE k = ? ORDER BY a",
     .session_id = "1",
     .rows = {{"x", "p"}, {"y", "q"}}},
    {.name = "NumberAsText",
     .rows_to_insert = {"('1', 'x', 'p', 42)"},
     .statement = "SELECT n, k FROM {t} WHERE k = ?",
     .session_id = "1",
     .rows = {{"42", "1"}}},
    {.name = "NullAndEmpty",
     .rows_to_insert = {"('1', NULL, '', 1)", "('2', NULL, NULL, NULL)"},
     .statement = "SELECT a, b, n FROM {t} WHERE k >= ? ORDER BY k",
     .session_id = "1",
     .rows = {{std::nullopt, "", "1"}, {std::nullopt, std::nullopt, std::nullopt}}},
    {.name = "LongValues",
     .rows_to_insert = {"('1', '" + x1000 + "', '" + y511 + "', 1)", "('1', '" + z512 + "', '', 2)"},
     .statement = "SELECT a, b FROM {t} WHERE k = ? ORDER BY n",
     .session_id = "1",
     .rows = {{x1000, y511}, {z512, ""}}},
    {.name = "DeleteRemovingRows",
     .rows_to_insert = {"('1', 'x', 'p', 1)", "('1', 'y', 'q', 2)", "('2', 'z', 'r', 3)"},
     .statement = "DELETE FROM {t} WHERE k = ?",
     .session_id = "1",
     .no_data_line = true,
     .check_statement = "SELECT k FROM {t} WHERE k <> ?",
     .check_session_id = "1",
     .check_rows = {{"2"}}},
    {.name = "DeleteMatchingNone",
     .rows_to_insert = {"('1', 'x', 'p', 1)"},
     .statement = "DELETE FROM {t} WHERE k = ?",
     .session_id = "9",
     .no_data_line = true,
     .check_statement = "SELECT k FROM {t} WHERE k <> ?",
     .check_session_id = "9",
     .check_rows = {{"1"}}},
    {.name = "SelectMatchingNone",
     .rows_to_insert = {"('1', 'x', 'p', 1)"},
     .statement = "SELECT a FROM {t} WHERE k = ?",
     .session_id = "9"},
    {.name = "BoundIdIsNeverSql",
     .rows_to_insert = {"('1', 'x', 'p', 1)", "('2', 'y', 'q', 2)"},
     .statement = "DELETE FROM {t} WHERE k = ?",
     .session_id = "1' OR '1'='1",
     .no_data_line = true,
     .check_statement = "SELECT k FROM {t} WHERE k <> ? ORDER BY k",
     .check_session_id = "1' OR '1'='1",
     .check_rows = {{"1"}, {"2"}}},
    {.name = "SelectWithInjectedIdMatchesNothing",
     .rows_to_insert = {"('1', 'x', 'p', 1)"},
     .statement = "SELECT a FROM {t} WHERE k = ?",
     .session_id = "1' OR '1'='1"},
    {.name = "Windows1252Decoded",
     .rows_to_insert = {"('1', '\xE9\x80', 'Stra\xDF"
                        "e', 1)"},
     .statement = "SELECT a, b FROM {t} WHERE k = ?",
     .session_id = "1",
     .rows = {{"\u00E9\u20AC", "Stra\u00DFe"}}},
    {.name = "Windows1252Byte81",
     .rows_to_insert = {"('1', 'x', 'p', 1)"},
     .statement = "UPDATE {t} SET a = '\u0081\u00E9' WHERE k = ?",
     .session_id = "1",
     .no_data_line = true,
     // PostgreSQL's WIN1252 has no character for byte 0x81.
     .diagnosis = {{Db::Postgres, {"22P05", 1, "0x81"}}},
     .check_statement = "SELECT a FROM {t} WHERE k = ?",
     .check_session_id = "1",
     .check_rows = {{"\u0081\u00E9"}}},
    {.name = "StatementOutsideWindows1252",
     .rows_to_insert = {"('1', '&#337;&#9731;', 'p', 1)"},
     .statement = "SELECT a, '\u00E9\u0151' FROM {t} WHERE k = ? AND a = '\u0151\u2603'",
     .session_id = "1",
     .rows = {{"&#337;&#9731;", "\u00E9&#337;"}}},
    {.name = "SessionIdOutsideWindows1252",
     .rows_to_insert = {"('&#337;\xE9', 'found', 'p', 1)"},
     .statement = "SELECT a FROM {t} WHERE k = ?",
     .session_id = "\u0151\u00E9",
     .rows = {{"found"}}},
    {.name = "SyntaxError",
     .rows_to_insert = {},
     .statement = "SELEC a FROM {t} WHERE k = ?",
     .session_id = "1",
     .diagnosis = {{Db::Sqlite, {"HY000", 1, "syntax error"}},
                   {Db::MariaDb, {"42000", 1064, "You have an error in your SQL syntax"}},
                   {Db::Postgres, {"42601", 1, "syntax error at or near \"SELEC\""}}}},
    {.name = "ErrorMessageWithNonAsciiName",
     .rows_to_insert = {},
     .statement = "SELECT a FROM nosuch\u00E9 WHERE k = ?",
     .session_id = "1",
     // The messages carry the name's windows-1252 byte, which is not UTF-8;
     // MariaDB under latin1 gives no record at all.
     .diagnosis = {{Db::Sqlite, {"HY000", 1, "no such table: nosuch\uFFFD"}},
                   {Db::MariaDb, {"HY000", -1, "No SQL-driver error information available."}},
                   {Db::Postgres, {"42P01", 1, "relation \"nosuch\uFFFD\" does not exist"}}}},
    {.name = "WrongPassword",
     .rows_to_insert = {},
     .statement = "SELECT a FROM {t} WHERE k = ?",
     .session_id = "1",
     .diagnosis = {{Db::Sqlite, {"HY000", 14, "[SQLite]connect failed"}},
                   {Db::MariaDb, {"28000", 1045, "Access denied for user"}},
                   {Db::Postgres, {"08001", 101, "password authentication failed"}}},
     .wrong_password = true},
};

// An empty prefix and names like "PostgreSQL_SelectRows": three drivers times sixteen cases.
INSTANTIATE_TEST_SUITE_P(, RealDrivers,
                         testing::Combine(testing::Values(Db::Sqlite, Db::MariaDb, Db::Postgres),
                                          testing::ValuesIn(cases)),
                         [](const auto& i) { return db_name(std::get<0>(i.param)) + "_" + std::get<1>(i.param).name; });

}  // namespace
