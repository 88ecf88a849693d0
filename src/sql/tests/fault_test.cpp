// Faults that the real drivers do not produce, put in front of the real SQLite
// driver through the ODBC table; also the exact calls of the ordinary paths.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sql/query_statement.hpp"
#include "support/log_capture.hpp"
#include "support/odbc_client.hpp"
#include "support/scripted_odbc.hpp"
#include "support/settings.hpp"
#include "support/temp_folder.hpp"

namespace {

namespace sql = quorlith_barcode_extension::sql;
using sql::DbDiagnostic;
using sql::QueryRows;
using Calls = std::vector<std::string>;

// Release order expected whenever a statement handle was allocated: statement first, then the
// disconnect, then the connection and environment handles. Several tests compare the tail of the
// call record against it with calls_from("SQLFreeHandle(STMT)").
const Calls release_all = {"SQLFreeHandle(STMT)", "SQLDisconnect", "SQLFreeHandle(DBC)", "SQLFreeHandle(ENV)"};

// Fixture for the tests that run against a real SQLite database file in a temporary folder. Each
// test may replace calls in odbc_'s script before calling run(). Calls it leaves alone go to the
// real driver, and every call is recorded by name in script().calls.
class Faults : public testing::Test {
 protected:
  // Builds the database and settings file before each test, so every test starts from the same
  // seven rows.
  void SetUp() override {
    // The settings point at a database file inside the temporary folder. They are kept in
    // settings_ so tests can rebuild the expected connection string or change the database path.
    settings_ = qbe_test::sqlite_settings(folder_.file("test.db"));
    // execute_query finds its settings through folder_.lookup(), so the settings file has to be
    // written before any run().
    folder_.write(sql::settings_file_name, qbe_test::settings_file(settings_));
    // The 'long' row holds 5,000 'L' characters: hex of a 3,000-byte zeroblob is 6,000 '0'
    // characters, replaced and cut to 5,000. The 'grow' rows hold 1,000 'a' with "bbbbb", and 511
    // 'c' with 512 'd'. The byte tests below depend on these sizes.
    const auto failed = qbe_test::run_statements(
        qbe_test::connection_string(settings_),
        {"CREATE TABLE t (k VARCHAR(20), a VARCHAR(6000), b VARCHAR(6000))", "INSERT INTO t VALUES ('1', 'x', 'p')",
         "INSERT INTO t VALUES ('1', 'y', 'q')", "INSERT INTO t VALUES ('1', 'z', 'r')",
         "INSERT INTO t VALUES ('long', substr(replace(hex(zeroblob(3000)), '0', 'L'), 1, 5000), 'end')",
         "INSERT INTO t VALUES ('grow', substr(replace(hex(zeroblob(500)), '0', 'a'), 1, 1000), 'bbbbb')",
         "INSERT INTO t VALUES ('grow', substr(replace(hex(zeroblob(500)), '0', 'c'), 1, 511),"
         " substr(replace(hex(zeroblob(500)), '0', 'd'), 1, 512))"});
    // The message is only streamed when the assertion fails, which is exactly when failed holds a
    // value, so dereferencing it there is sound.
    ASSERT_EQ(failed, std::nullopt) << *failed;
  }

  // Runs the query as the program would, but reads the settings from the temporary folder rather
  // than from beside the executable.
  sql::QueryOutcome run(std::string_view statement, std::string_view session_id) {
    return sql::execute_query(statement, session_id, folder_.lookup());
  }

  // The calls from `first` on.
  Calls calls_from(const std::string& first) const {
    // Matches only the first occurrence of first. If the name never appears, the empty result
    // makes the comparison fail and print the whole difference.
    const Calls& all = odbc_.script().calls;
    for (std::size_t i = 0; i < all.size(); ++i) {
      if (all[i] == first) return Calls(all.begin() + static_cast<std::ptrdiff_t>(i), all.end());
    }
    return {};
  }
  // The calls without the reading of diagnostic records.
  Calls odbc_calls() const {
    Calls out;
    for (const auto& c : odbc_.script().calls) {
      // rfind with position 0 is a prefix test, so every record read, whatever its handle and
      // index, is left out.
      if (c.rfind("SQLGetDiagRec", 0) != 0) out.push_back(c);
    }
    return out;
  }

  // Holds test.db and the settings file for the length of one test.
  qbe_test::TempFolder folder_;
  qbe_test::DatabaseSettings settings_;
  // Tests install hooks in its script and later read back the recorded calls, texts and bind
  // arguments.
  qbe_test::ScriptedOdbc odbc_;
};

// ORDER BY a fixes the row order, so the result can be compared with abc_rows exactly.
const std::string abc_select = "SELECT a, b FROM t WHERE k = ? ORDER BY a";
const QueryRows abc_rows = {{"x", "p"}, {"y", "q"}, {"z", "r"}};

TEST_F(Faults, SelectMakesExactlyTheseCalls) {
  // A SELECT that returns rows must print nothing; only the no-data path writes to stdout.
  testing::internal::CaptureStdout();
  const auto outcome = run(abc_select, "1");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  ASSERT_TRUE(std::holds_alternative<QueryRows>(outcome));
  EXPECT_EQ(std::get<QueryRows>(outcome), abc_rows);
  // The test pins SQLNumResultCols being called twice in a row after SQLExecDirect, so the count
  // of column counts is part of the expected trace.
  Calls expected = {"SQLAllocHandle(ENV)",
                    "SQLSetEnvAttr",
                    "SQLAllocHandle(DBC)",
                    "SQLSetConnectAttr(LOGIN_TIMEOUT=15)",
                    "SQLSetConnectAttr(CONNECTION_TIMEOUT=30)",
                    "SQLDriverConnect",
                    "SQLAllocHandle(STMT)",
                    "SQLSetStmtAttr(QUERY_TIMEOUT=30)",
                    "SQLBindParameter",
                    "SQLExecDirect",
                    "SQLNumResultCols",
                    "SQLNumResultCols"};
  // Every value is one character, so each column fits the first 512-byte read and needs no second
  // SQLGetData.
  for (int row = 0; row < 3; ++row) {
    expected.insert(expected.end(), {"SQLFetch", "SQLGetData(1, 512)", "SQLGetData(2, 512)"});
  }
  // The fourth SQLFetch finds no more rows and ends the loop before release.
  expected.push_back("SQLFetch");
  expected.insert(expected.end(), release_all.begin(), release_all.end());
  EXPECT_EQ(odbc_.script().calls, expected);
  const qbe_test::Script& s = odbc_.script();
  // Attribute 200 and value 3 are SQL_ATTR_ODBC_VERSION and SQL_OV_ODBC3 in the ODBC headers.
  EXPECT_EQ(s.env_attribute, "attribute=200 value=3 length=0");
  EXPECT_EQ(s.connection_string,
            "Driver=" + settings_.driver + ";Server=;Port=;Database=" + settings_.database + ";Uid=;Pwd=;");
  // For the one-byte session id "1", the column size, buffer length and indicator are all 1.
  EXPECT_EQ(s.bind_arguments, "1 input char varchar size=1 digits=0 buffer=1 indicator=1");
  EXPECT_EQ(s.bound_value, "1");
  EXPECT_EQ(s.statement_text, abc_select);
}

TEST_F(Faults, EmptySessionIdIsBoundWithColumnSizeOne) {
  const auto outcome = run(abc_select, "");
  ASSERT_TRUE(std::holds_alternative<QueryRows>(outcome));
  EXPECT_TRUE(std::get<QueryRows>(outcome).empty());
  // The buffer and indicator are 0 for an empty id, while the column size stays 1 rather than 0.
  EXPECT_EQ(odbc_.script().bind_arguments, "1 input char varchar size=1 digits=0 buffer=0 indicator=0");
}

TEST_F(Faults, TextOutsideWindows1252TravelsAsReferences) {
  // Both the statement and the session id are converted before they reach the driver. A character
  // Windows-1252 has becomes its single byte, and one it lacks becomes a decimal numeric character
  // reference.
  const auto outcome = run("SELECT a FROM t WHERE k = ? AND '\u0151' <> '\u00E9'", "\u00E9\u0151");
  ASSERT_TRUE(std::holds_alternative<QueryRows>(outcome));
  EXPECT_EQ(odbc_.script().statement_text, "SELECT a FROM t WHERE k = ? AND '&#337;' <> '\xE9'");
  EXPECT_EQ(odbc_.script().bound_value, "\xE9&#337;");
  // 7 is 1 byte for U+00E9 plus the 6 bytes of "&#337;".
  EXPECT_EQ(odbc_.script().bind_arguments, "1 input char varchar size=7 digits=0 buffer=7 indicator=7");
}

TEST_F(Faults, UnmatchedDeleteIsNoDataWithoutCountingColumns) {
  testing::internal::CaptureStdout();
  // No row matches "none", so the DELETE touches nothing and the call reports no data instead of
  // an error.
  const auto outcome = run("DELETE FROM t WHERE k = ?", "none");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Query executed, no data returned\n");
  ASSERT_TRUE(std::holds_alternative<QueryRows>(outcome));
  EXPECT_TRUE(std::get<QueryRows>(outcome).empty());
  // After SQLExecDirect the trace goes straight to release: no SQLNumResultCols and no SQLFetch.
  EXPECT_EQ(calls_from("SQLExecDirect"), (Calls{"SQLExecDirect", "SQLFreeHandle(STMT)", "SQLDisconnect",
                                                "SQLFreeHandle(DBC)", "SQLFreeHandle(ENV)"}));
}

TEST_F(Faults, RowBufferGrowsExactlyAndStartsAfreshEachRow) {
  // length(a) DESC puts the 1,000-byte row first, so the larger buffer is in place when the second
  // row starts.
  const auto outcome = run("SELECT a, b FROM t WHERE k = ? ORDER BY length(a) DESC", "grow");
  ASSERT_TRUE(std::holds_alternative<QueryRows>(outcome));
  EXPECT_EQ(std::get<QueryRows>(outcome),
            (QueryRows{{std::string(1000, 'a'), "bbbbb"}, {std::string(511, 'c'), std::string(512, 'd')}}));
  // 1,000 bytes: 512 offered, then 490 from position 511 of 1,001; column 2
  // gets the grown buffer whole. The next row starts at 512 again: 511 bytes
  // take one read, 512 take two (the buffer grows to 513).
  EXPECT_EQ(calls_from("SQLGetData(1, 512)"),
            (Calls{"SQLGetData(1, 512)", "SQLGetData(1, 490)", "SQLGetData(2, 1001)", "SQLFetch", "SQLGetData(1, 512)",
                   "SQLGetData(2, 512)", "SQLGetData(2, 2)", "SQLFetch", "SQLFreeHandle(STMT)", "SQLDisconnect",
                   "SQLFreeHandle(DBC)", "SQLFreeHandle(ENV)"}));
}

// The hook below hides the real length on the first three truncated reads of the 5,000-byte value.
TEST_F(Faults, NoTotalThreeTimesDoublesTheBuffer) {
  int answered = 0;
  // Only SQL_SUCCESS_WITH_INFO answers are changed, which are the truncated reads. The final
  // complete read keeps its real answer.
  odbc_.script().get_data = [&](SQLHSTMT stmt, SQLUSMALLINT column, SQLPOINTER buffer, SQLLEN size, SQLLEN* indicator) {
    // The real driver is called first, so the data really lands in buffer and the read position
    // advances. Only the indicator is overwritten.
    const SQLRETURN rc = qbe_test::ScriptedOdbc::real().get_data(stmt, column, SQL_C_CHAR, buffer, size, indicator);
    if (rc == SQL_SUCCESS_WITH_INFO && answered < 3) {
      ++answered;
      *indicator = SQL_NO_TOTAL;
    }
    return rc;
  };
  // 'long' selects the single 5,000-byte row built in SetUp.
  const auto outcome = run("SELECT a FROM t WHERE k = ?", "long");
  ASSERT_TRUE(std::holds_alternative<QueryRows>(outcome));
  EXPECT_EQ(std::get<QueryRows>(outcome), (QueryRows{{std::string(5000, 'L')}}));
  // The buffer doubles from 512 bytes to 1,024 and 2,048, and is 4,096 for
  // the fourth read (offering 4,096 - 2,047); the driver then tells the
  // length: 5,001 bytes.
  EXPECT_EQ(calls_from("SQLGetData(1, 512)"),
            (Calls{"SQLGetData(1, 512)", "SQLGetData(1, 513)", "SQLGetData(1, 1025)", "SQLGetData(1, 2049)",
                   "SQLGetData(1, 906)", "SQLFetch", "SQLFreeHandle(STMT)", "SQLDisconnect", "SQLFreeHandle(DBC)",
                   "SQLFreeHandle(ENV)"}));
}

TEST_F(Faults, FetchFailingAfterTwoRowsGivesDiagnosticAndNoRows) {
  // Counts SQLFetch calls across the whole run.
  int fetched = 0;
  odbc_.script().fetch = [&](SQLHSTMT stmt) -> SQLRETURN {
    // The first two fetches return real rows; the third reports SQL_ERROR without calling the
    // driver.
    if (++fetched == 3) return SQL_ERROR;
    return qbe_test::ScriptedOdbc::real().fetch(stmt);
  };
  // Both records are served on the statement handle. The test expects both to be logged at Error,
  // and the first to become the returned diagnostic.
  qbe_test::serve_records(odbc_.script(), SQL_HANDLE_STMT, {{"HY000", 77, "fetch broke"}, {"01S01", 2, "row"}});
  const qbe_test::LogCapture log;
  const auto outcome = run(abc_select, "1");
  // Rows already fetched are dropped, so the outcome is only the diagnostic.
  ASSERT_TRUE(std::holds_alternative<DbDiagnostic>(outcome));
  EXPECT_EQ(sql::display_text(std::get<DbDiagnostic>(outcome)), "State: HY000, Native error: 77, Message: fetch broke");
  EXPECT_EQ(log.lines(),
            (std::vector<qbe_test::LogLine>{
                {platform::log::Level::Error, "odbc::result", "State: HY000, Native error: 77, Message: fetch broke"},
                {platform::log::Level::Error, "odbc::result", "State: 01S01, Native error: 2, Message: row"}}));
  // Release still runs in full after the failed fetch.
  EXPECT_EQ(calls_from("SQLFreeHandle(STMT)"), release_all);
}

TEST_F(Faults, GetDataFailingGivesStatementDiagnosticAndReleasesAll) {
  // No data is written and the indicator is left alone; only the return code reaches the caller.
  odbc_.script().get_data = [](SQLHSTMT, SQLUSMALLINT, SQLPOINTER, SQLLEN, SQLLEN*) -> SQLRETURN { return SQL_ERROR; };
  const auto outcome = run(abc_select, "1");
  ASSERT_TRUE(std::holds_alternative<DbDiagnostic>(outcome));
  // SQLite has no record for a failure it did not make: the fallback stands in.
  EXPECT_EQ(sql::display_text(std::get<DbDiagnostic>(outcome)),
            "State: HY000, Native error: -1, Message: No SQL-driver error information available.");
  // The records are read from the statement handle before any release call.
  EXPECT_EQ(calls_from("SQLGetData(1, 512)"),
            (Calls{"SQLGetData(1, 512)", "SQLGetDiagRec(STMT, 1)", "SQLGetDiagRec(STMT, 2)", "SQLFreeHandle(STMT)",
                   "SQLDisconnect", "SQLFreeHandle(DBC)", "SQLFreeHandle(ENV)"}));
}

TEST_F(Faults, StatementAllocationFailingGivesConnectionDiagnostic) {
  // Only the statement allocation fails; the environment and connection are really allocated and
  // connected.
  odbc_.script().alloc_handle = [](SQLSMALLINT type, SQLHANDLE input, SQLHANDLE* output) -> SQLRETURN {
    if (type == SQL_HANDLE_STMT) {
      *output = nullptr;
      return SQL_ERROR;
    }
    return qbe_test::ScriptedOdbc::real().alloc_handle(type, input, output);
  };
  // The failure is reported through the connection handle, since no statement handle exists to
  // ask.
  qbe_test::serve_records(odbc_.script(), SQL_HANDLE_DBC, {{"HY001", 5, "no memory"}});
  const auto outcome = run(abc_select, "1");
  ASSERT_TRUE(std::holds_alternative<DbDiagnostic>(outcome));
  EXPECT_EQ(sql::display_text(std::get<DbDiagnostic>(outcome)), "State: HY001, Native error: 5, Message: no memory");
  // SQLDisconnect still runs because the connection succeeded before the statement allocation
  // failed.
  EXPECT_EQ(calls_from("SQLAllocHandle(STMT)"),
            (Calls{"SQLAllocHandle(STMT)", "SQLGetDiagRec(DBC, 1)", "SQLGetDiagRec(DBC, 2)", "SQLDisconnect",
                   "SQLFreeHandle(DBC)", "SQLFreeHandle(ENV)"}));
}

TEST_F(Faults, ConnectionAllocationFailingGivesEnvironmentDiagnostic) {
  odbc_.script().alloc_handle = [](SQLSMALLINT type, SQLHANDLE input, SQLHANDLE* output) -> SQLRETURN {
    // output is left untouched. The expected trace shows no connection release, only the
    // environment's.
    if (type == SQL_HANDLE_DBC) return SQL_ERROR;
    return qbe_test::ScriptedOdbc::real().alloc_handle(type, input, output);
  };
  // With no connection handle, the records are read from the environment handle.
  qbe_test::serve_records(odbc_.script(), SQL_HANDLE_ENV, {{"HY013", 1, "env says no"}});
  const auto outcome = run(abc_select, "1");
  ASSERT_TRUE(std::holds_alternative<DbDiagnostic>(outcome));
  EXPECT_EQ(sql::display_text(std::get<DbDiagnostic>(outcome)), "State: HY013, Native error: 1, Message: env says no");
  EXPECT_EQ(odbc_calls(), (Calls{"SQLAllocHandle(ENV)", "SQLSetEnvAttr", "SQLAllocHandle(DBC)", "SQLFreeHandle(ENV)"}));
}

TEST_F(Faults, FailedConnectIsNotDisconnected) {
  // The folder does not exist, so the driver cannot open or create the file and SQLDriverConnect
  // fails.
  settings_.database = folder_.file("missing/folder/test.db");
  // The settings file written in SetUp is overwritten with the changed path.
  folder_.write(sql::settings_file_name, qbe_test::settings_file(settings_));
  const auto outcome = run(abc_select, "1");
  ASSERT_TRUE(std::holds_alternative<DbDiagnostic>(outcome));
  EXPECT_EQ(sql::display_text(std::get<DbDiagnostic>(outcome)),
            "State: HY000, Native error: 14, Message: [SQLite]connect failed");
  // The trace goes from the failed SQLDriverConnect straight to SQLFreeHandle(DBC), with no
  // SQLDisconnect.
  EXPECT_EQ(odbc_calls(), (Calls{"SQLAllocHandle(ENV)", "SQLSetEnvAttr", "SQLAllocHandle(DBC)",
                                 "SQLSetConnectAttr(LOGIN_TIMEOUT=15)", "SQLSetConnectAttr(CONNECTION_TIMEOUT=30)",
                                 "SQLDriverConnect", "SQLFreeHandle(DBC)", "SQLFreeHandle(ENV)"}));
}

TEST_F(Faults, EnvironmentAllocationFailingIsASetupFailure) {
  // Every allocation fails, including the first one, for the environment.
  odbc_.script().alloc_handle = [](SQLSMALLINT, SQLHANDLE, SQLHANDLE*) -> SQLRETURN { return SQL_ERROR; };
  const auto outcome = run(abc_select, "1");
  // With no handle to read records from, the result is a SetupFailure carrying the return code,
  // not a DbDiagnostic.
  ASSERT_TRUE(std::holds_alternative<sql::SetupFailure>(outcome));
  EXPECT_EQ(std::get<sql::SetupFailure>(outcome).message,
            "couldn't allocate the ODBC environment: SQLAllocHandle returned -1");
  // Nothing else is called: no attribute, no record read, no release.
  EXPECT_EQ(odbc_.script().calls, (Calls{"SQLAllocHandle(ENV)"}));
}

// Plain function rather than a lambda, assigned by address. It turns a successful environment
// allocation into SQL_SUCCESS_WITH_INFO and passes every other answer through.
SQLRETURN env_with_info(SQLSMALLINT type, SQLHANDLE input, SQLHANDLE* output) {
  const SQLRETURN rc = qbe_test::ScriptedOdbc::real().alloc_handle(type, input, output);
  return type == SQL_HANDLE_ENV && rc == SQL_SUCCESS ? SQL_SUCCESS_WITH_INFO : rc;
}

TEST_F(Faults, EnvironmentWarningIsReadOnlyWhenTheLogWantsIt) {
  odbc_.script().alloc_handle = &env_with_info;
  // Two records are offered, but the expected log has only the first, so one environment record is
  // read.
  qbe_test::serve_records(odbc_.script(), SQL_HANDLE_ENV, {{"01000", 0, "env note"}, {"01000", 0, "not read"}});
  EXPECT_TRUE(std::holds_alternative<QueryRows>(run(abc_select, "1")));
  // The first run has no LogCapture, and the warning's records are not read at all.
  EXPECT_EQ(odbc_.script().calls.size(), odbc_calls().size());  // no SQLGetDiagRec at all

  // The script outlives a run, so its call record is cleared before the second run.
  odbc_.script().calls.clear();
  const qbe_test::LogCapture log;
  EXPECT_TRUE(std::holds_alternative<QueryRows>(run(abc_select, "1")));
  EXPECT_EQ(log.lines(), (std::vector<qbe_test::LogLine>{{platform::log::Level::Warn, "odbc::environment",
                                                          "State: 01000, Native error: 0, Message: env note"}}));
}

TEST_F(Faults, SuccessWithInfoLogsEveryRecordAndGoesOn) {
  // The hook gets only the connection, text and length. The real call gets no window, no output
  // buffer and SQL_DRIVER_NOPROMPT.
  odbc_.script().driver_connect = [](SQLHDBC dbc, SQLCHAR* text, SQLSMALLINT length) -> SQLRETURN {
    SQLSMALLINT written = 0;
    const SQLRETURN rc = qbe_test::ScriptedOdbc::real().driver_connect(dbc, nullptr, text, length, nullptr, 0, &written,
                                                                       SQL_DRIVER_NOPROMPT);
    // Only a success becomes SQL_SUCCESS_WITH_INFO; a real failure keeps its code.
    return rc == SQL_SUCCESS ? SQL_SUCCESS_WITH_INFO : rc;
  };
  odbc_.script().exec_direct = [](SQLHSTMT stmt, SQLCHAR* text, SQLINTEGER length) -> SQLRETURN {
    const SQLRETURN rc = qbe_test::ScriptedOdbc::real().exec_direct(stmt, text, length);
    return rc == SQL_SUCCESS ? SQL_SUCCESS_WITH_INFO : rc;
  };
  // One record on the connection and two on the statement. All three are expected at Warn, and the
  // rows still come back whole.
  qbe_test::serve_records(odbc_.script(), SQL_HANDLE_DBC, {{"01000", 1, "connected, with a note"}});
  qbe_test::serve_records(odbc_.script(), SQL_HANDLE_STMT, {{"01000", 2, "first"}, {"01000", 3, "second"}});
  const qbe_test::LogCapture log;
  const auto outcome = run(abc_select, "1");
  ASSERT_TRUE(std::holds_alternative<QueryRows>(outcome));
  EXPECT_EQ(std::get<QueryRows>(outcome), abc_rows);
  EXPECT_EQ(log.lines(),
            (std::vector<qbe_test::LogLine>{
                {platform::log::Level::Warn, "odbc::result",
                 "State: 01000, Native error: 1, Message: connected, with a note"},
                {platform::log::Level::Warn, "odbc::result", "State: 01000, Native error: 2, Message: first"},
                {platform::log::Level::Warn, "odbc::result", "State: 01000, Native error: 3, Message: second"}}));
}

// MariaDB's driver answers the query time-out with 01S02 and keeps none;
// a driver may also refuse an attribute outright. Neither stops the call,
// and neither is a warning: the connection keeps its own bound.
TEST_F(Faults, RefusedTimeOutsAreOnlyNoted) {
  // The login time-out is accepted; the connection time-out alone is refused with SQL_ERROR.
  odbc_.script().set_connect_attr = [](SQLHDBC, SQLINTEGER attribute, SQLPOINTER) -> SQLRETURN {
    return attribute == SQL_ATTR_CONNECTION_TIMEOUT ? SQL_ERROR : SQL_SUCCESS;
  };
  // Every statement attribute answers with info. The expected log shows its record, but no extra
  // refusal line, which appears only for the SQL_ERROR.
  odbc_.script().set_stmt_attr = [](SQLHSTMT, SQLINTEGER, SQLPOINTER) -> SQLRETURN { return SQL_SUCCESS_WITH_INFO; };
  qbe_test::serve_records(odbc_.script(), SQL_HANDLE_DBC, {{"HYC00", 0, "not implemented"}});
  qbe_test::serve_records(odbc_.script(), SQL_HANDLE_STMT, {{"01S02", 0, "changed to default"}});
  const qbe_test::LogCapture log;
  const auto outcome = run(abc_select, "1");
  ASSERT_TRUE(std::holds_alternative<QueryRows>(outcome));
  EXPECT_EQ(std::get<QueryRows>(outcome), abc_rows);
  // All three lines are at Info, not Warn or Error. The refusal line comes before the record it is
  // followed by.
  EXPECT_EQ(
      log.lines(),
      (std::vector<qbe_test::LogLine>{
          {platform::log::Level::Info, "odbc::result",
           "the driver refused a time-out (return code -1); the connection's own bound applies"},
          {platform::log::Level::Info, "odbc::result", "State: HYC00, Native error: 0, Message: not implemented"},
          {platform::log::Level::Info, "odbc::result", "State: 01S02, Native error: 0, Message: changed to default"}}));
}

// The hook turns each complete read into SQL_SUCCESS_WITH_INFO and leaves the driver's own
// truncation answers as they are.
TEST_F(Faults, GetDataWarningIsLoggedOnceTheValueIsComplete) {
  odbc_.script().get_data = [](SQLHSTMT stmt, SQLUSMALLINT column, SQLPOINTER buffer, SQLLEN size,
                               SQLLEN* indicator) -> SQLRETURN {
    const SQLRETURN rc = qbe_test::ScriptedOdbc::real().get_data(stmt, column, SQL_C_CHAR, buffer, size, indicator);
    return rc == SQL_SUCCESS ? SQL_SUCCESS_WITH_INFO : rc;
  };
  qbe_test::serve_records(odbc_.script(), SQL_HANDLE_STMT, {{"01000", 4, "value note"}});
  const qbe_test::LogCapture log;
  // Only column a, from the two 'grow' rows: the 1,000-byte value needs two reads and the 511-byte
  // value one.
  const auto outcome = run("SELECT a FROM t WHERE k = ? ORDER BY length(a) DESC", "grow");
  ASSERT_TRUE(std::holds_alternative<QueryRows>(outcome));
  EXPECT_EQ(std::get<QueryRows>(outcome), (QueryRows{{std::string(1000, 'a')}, {std::string(511, 'c')}}));
  // The 1,000-byte value's truncation answer is not a warning; its last part is.
  EXPECT_EQ(log.lines().size(), 2u);
}

TEST_F(Faults, FailingStatementReleaseIsLoggedAndKeepsTheResult) {
  // The handle is really freed, so nothing is leaked; only the statement's answer is changed to
  // SQL_ERROR.
  odbc_.script().free_handle = [](SQLSMALLINT type, SQLHANDLE handle) -> SQLRETURN {
    const SQLRETURN rc = qbe_test::ScriptedOdbc::real().free_handle(type, handle);
    return type == SQL_HANDLE_STMT ? SQL_ERROR : rc;
  };
  qbe_test::serve_records(odbc_.script(), SQL_HANDLE_STMT, {{"HY010", 9, "busy"}});
  const qbe_test::LogCapture log;
  const auto outcome = run(abc_select, "1");
  ASSERT_TRUE(std::holds_alternative<QueryRows>(outcome));
  EXPECT_EQ(std::get<QueryRows>(outcome), abc_rows);
  // The release error is logged once under "odbc::release", prefixed with "Error freeing handle:
  // ".
  EXPECT_EQ(log.lines(),
            (std::vector<qbe_test::LogLine>{{platform::log::Level::Error, "odbc::release",
                                             "Error freeing handle: State: HY010, Native error: 9, Message: busy"}}));
  // Only record 1 is read after the failed release, and release continues with the disconnect.
  EXPECT_EQ(calls_from("SQLFreeHandle(STMT)"), (Calls{"SQLFreeHandle(STMT)", "SQLGetDiagRec(STMT, 1)", "SQLDisconnect",
                                                      "SQLFreeHandle(DBC)", "SQLFreeHandle(ENV)"}));
}

TEST_F(Faults, FailingDisconnectIsReportedAndKeepsTheResult) {
  odbc_.script().disconnect = [](SQLHDBC dbc) -> SQLRETURN {
    // The real disconnect runs, so the later handle releases find a closed connection.
    qbe_test::ScriptedOdbc::real().disconnect(dbc);
    return SQL_ERROR;
  };
  qbe_test::serve_records(odbc_.script(), SQL_HANDLE_DBC, {{"08003", 0, "not connected"}});
  const qbe_test::LogCapture log;
  // No reporter is installed in this fixture. The expected stderr line shows the release failure
  // written there, with the call name, return code and record.
  testing::internal::CaptureStderr();
  const auto outcome = run(abc_select, "1");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "ODBC release failed: SQLDisconnect returned -1: State: 08003, Native error: 0, Message: not connected\n");
  ASSERT_TRUE(std::holds_alternative<QueryRows>(outcome));
  // The failing disconnect does not stop the rest: the environment handle is still the last thing
  // freed.
  EXPECT_EQ(odbc_calls().back(), "SQLFreeHandle(ENV)");
}

// Function-local static, shared by all ReleaseFailures tests. It is emptied in the fixture
// constructor, not between runs of one test.
std::vector<std::string>& reported() {
  static std::vector<std::string> messages;
  return messages;
}

// Matches the reporter signature passed to set_release_failure_reporter; it only appends, so the
// number of reports can be checked.
void keep_report(std::string_view message) noexcept { reported().emplace_back(message); }

// Each release step failing in turn: the later steps still run in their
// order, the rows stay the call's result, and what leaves no other trace
// goes to the reporter the program installed, once.
struct ReleaseFailure {
  // Used as the test name by the name generator and by PrintTo.
  const char* name;
  std::string failing;  // the recorded call that answers `code`
  SQLRETURN code;
  // Expected log lines, compared in full, so an empty list means nothing may be logged.
  std::vector<qbe_test::LogLine> log;
  // Expected reporter messages, in order.
  std::vector<std::string> reports;
  Calls release;  // the calls from SQLFreeHandle(STMT) on
  // Makes gtest print the case name instead of the struct's raw bytes.
  friend void PrintTo(const ReleaseFailure& c, std::ostream* os) { *os << c.name; }
};

class ReleaseFailures : public Faults, public testing::WithParamInterface<ReleaseFailure> {
 protected:
  // Installs the reporter for the whole test, so every release failure in run() goes to
  // reported().
  ReleaseFailures() {
    reported().clear();
    sql::set_release_failure_reporter(&keep_report);
  }
  // Uninstalls the reporter so tests outside this suite do not append to reported().
  ~ReleaseFailures() override { sql::set_release_failure_reporter(nullptr); }
};

TEST_P(ReleaseFailures, LaterStepsRunAndTheResultStays) {
  const ReleaseFailure& c = GetParam();
  // The real call runs, so nothing is left behind; only its answer differs.
  odbc_.script().disconnect = [c](SQLHDBC dbc) -> SQLRETURN {
    const SQLRETURN rc = qbe_test::ScriptedOdbc::real().disconnect(dbc);
    return c.failing == "SQLDisconnect" ? c.code : rc;
  };
  odbc_.script().free_handle = [c](SQLSMALLINT type, SQLHANDLE handle) -> SQLRETURN {
    const SQLRETURN rc = qbe_test::ScriptedOdbc::real().free_handle(type, handle);
    // Any handle type other than statement or connection is taken as the environment.
    const char* name = type == SQL_HANDLE_STMT  ? "SQLFreeHandle(STMT)"
                       : type == SQL_HANDLE_DBC ? "SQLFreeHandle(DBC)"
                                                : "SQLFreeHandle(ENV)";
    return c.failing == name ? c.code : rc;
  };
  // Each handle type has a record ready, so whichever step fails can be read from its own handle.
  qbe_test::serve_records(odbc_.script(), SQL_HANDLE_STMT, {{"HY010", 9, "busy"}});
  qbe_test::serve_records(odbc_.script(), SQL_HANDLE_DBC, {{"08003", 0, "not connected"}});
  qbe_test::serve_records(odbc_.script(), SQL_HANDLE_ENV, {{"HY010", 3, "still in use"}});
  const qbe_test::LogCapture log;
  const auto outcome = run(abc_select, "1");
  ASSERT_TRUE(std::holds_alternative<QueryRows>(outcome));
  EXPECT_EQ(std::get<QueryRows>(outcome), abc_rows);
  // Compares every log line, so a case expecting none also checks that nothing else was logged.
  EXPECT_EQ(log.lines(), c.log);
  EXPECT_EQ(reported(), c.reports);
  EXPECT_EQ(calls_from("SQLFreeHandle(STMT)"), c.release);
}

constexpr auto release_error = platform::log::Level::Error;
// The text used when no record can be read. The StatementInvalidHandle case expects it, and its
// release list has no SQLGetDiagRec.
const std::string fallback_text = "State: HY000, Native error: -1, Message: No SQL-driver error information available.";

// The empty first argument gives no prefix; the lambda at the end names each instance after its
// case.
INSTANTIATE_TEST_SUITE_P(
    , ReleaseFailures,
    testing::Values(
        ReleaseFailure{"StatementInvalidHandle",
                       "SQLFreeHandle(STMT)",
                       SQL_INVALID_HANDLE,
                       {{release_error, "odbc::release", "Error freeing handle: " + fallback_text}},
                       {"ODBC release failed: SQLFreeHandle(SQL_HANDLE_STMT) returned -2: " + fallback_text},
                       release_all},
        ReleaseFailure{"DisconnectWithInfo", "SQLDisconnect", SQL_SUCCESS_WITH_INFO, {}, {}, release_all},
        ReleaseFailure{
            "DisconnectError",
            "SQLDisconnect",
            SQL_ERROR,
            {{release_error, "odbc::release",
              "Error freeing handle: State: 08003, Native error: 0, Message: not connected"}},
            {"ODBC release failed: SQLDisconnect returned -1: State: 08003, Native error: 0, Message: not connected"},
            {"SQLFreeHandle(STMT)", "SQLDisconnect", "SQLGetDiagRec(DBC, 1)", "SQLFreeHandle(DBC)",
             "SQLFreeHandle(ENV)"}},
        ReleaseFailure{"ConnectionError",
                       "SQLFreeHandle(DBC)",
                       SQL_ERROR,
                       {{release_error, "odbc::release",
                         "Error freeing handle: State: 08003, Native error: 0, Message: not connected"}},
                       {"ODBC release failed: SQLFreeHandle(SQL_HANDLE_DBC) returned -1: State: 08003, Native error: "
                        "0, Message: not connected"},
                       {"SQLFreeHandle(STMT)", "SQLDisconnect", "SQLFreeHandle(DBC)", "SQLGetDiagRec(DBC, 1)",
                        "SQLFreeHandle(ENV)"}},
        ReleaseFailure{
            "EnvironmentError",
            "SQLFreeHandle(ENV)",
            SQL_ERROR,
            {{release_error, "odbc::release",
              "Error freeing handle: State: HY010, Native error: 3, Message: still in use"}},
            {"ODBC release failed: SQLFreeHandle(SQL_HANDLE_ENV) returned -1: State: HY010, Native error: 3, Message: "
             "still in use"},
            {"SQLFreeHandle(STMT)", "SQLDisconnect", "SQLFreeHandle(DBC)", "SQLFreeHandle(ENV)",
             "SQLGetDiagRec(ENV, 1)"}}),
    [](const auto& i) { return std::string(i.param.name); });

// Diagnostic messages as drivers hand them out, read back through a failing
// SQLExecDirect.
struct MessageCase {
  const char* name;
  qbe_test::ScriptedRecord record;
  std::string display;
  friend void PrintTo(const MessageCase& c, std::ostream* os) { *os << c.name; }
};

class DiagnosticMessages : public testing::TestWithParam<MessageCase> {
 protected:
  qbe_test::TempFolder folder_;
  qbe_test::ScriptedOdbc odbc_;
};

TEST_P(DiagnosticMessages, AreCutPaddingDroppedAndDecoded) {
  folder_.write(sql::settings_file_name, qbe_test::settings_file(qbe_test::sqlite_settings(folder_.file("test.db"))));
  // SQLExecDirect fails without calling the driver, so the only record is the one served for this
  // case.
  odbc_.script().exec_direct = [](SQLHSTMT, SQLCHAR*, SQLINTEGER) -> SQLRETURN { return SQL_ERROR; };
  qbe_test::serve_records(odbc_.script(), SQL_HANDLE_STMT, {GetParam().record});
  // "SELECT ?" gives a valid statement to prepare; it is never run, because execution is scripted
  // to fail.
  const auto outcome = sql::execute_query("SELECT ?", "1", folder_.lookup());
  ASSERT_TRUE(std::holds_alternative<DbDiagnostic>(outcome));
  // display_text puts the state, native error and decoded message into one line, as the expected
  // strings show.
  EXPECT_EQ(sql::display_text(std::get<DbDiagnostic>(outcome)), GetParam().display);
}

// 1,022 'a', then U+00E9 (2 bytes in UTF-8), then 476 'b', 1,500 bytes in all. A cut at 1,023
// bytes keeps only the first byte of U+00E9, and that byte shows as U+FFFD.
std::string long_message() { return std::string(1022, 'a') + "\u00E9" + std::string(476, 'b'); }

// Byte strings that hold zero bytes are built with an explicit length, because the const char*
// constructor would stop at the first zero.
INSTANTIATE_TEST_SUITE_P(
    , DiagnosticMessages,
    testing::Values(
        MessageCase{"Plain", {"42000", 1064, "syntax"}, "State: 42000, Native error: 1064, Message: syntax"},
        MessageCase{"ZeroNativeIsOneDigit", {"01000", 0, "m"}, "State: 01000, Native error: 0, Message: m"},
        MessageCase{
            "NegativeNative", {"HY000", -2147483647 - 1, "m"}, "State: HY000, Native error: -2147483648, Message: m"},
        MessageCase{"CutAt1023SplittingACharacter",
                    {"HY000", 1, long_message()},
                    "State: HY000, Native error: 1, Message: " + std::string(1022, 'a') + "\uFFFD"},
        MessageCase{"ZeroPaddingDropped",
                    {"HY000", 1, std::string("oops\0\0\0", 7)},
                    "State: HY000, Native error: 1, Message: oops"},
        MessageCase{"Utf16LeWithMark",
                    {"HY000", 1, std::string("\xFF\xFEh\0i\0", 6)},
                    "State: HY000, Native error: 1, Message: hi"},
        MessageCase{"Utf16LeZeroPadded",
                    {"HY000", 1, std::string("\xFF\xFEh\0i\0\0\0\0", 9)},
                    "State: HY000, Native error: 1, Message: hi"},
        MessageCase{"Utf16BeEndingInZeroByte",
                    {"HY000", 1, std::string("\xFE\xFF\0h\x01\0\0\0", 8)},
                    "State: HY000, Native error: 1, Message: h\u0100"},
        MessageCase{
            "Utf8WithMark", {"HY000", 1, "\xEF\xBB\xBF\xC3\xA4"}, "State: HY000, Native error: 1, Message: \u00E4"},
        MessageCase{"SingleByteCodePageShowsReplacement",
                    {"HY000", 1, "M\xE4h"},
                    "State: HY000, Native error: 1, Message: M\uFFFDh"},
        MessageCase{
            "NegativeLengthReadsToZeroByte", {"HY000", 1, "abc", -1}, "State: HY000, Native error: 1, Message: abc"},
        MessageCase{"ShortSqlstate", {"HY", 1, "m"}, "State: HY, Native error: 1, Message: m"}),
    [](const auto& i) { return std::string(i.param.name); });

// Answers the calls here do not allow for end the call with what the handle
// can tell (the fallback record, as SQLite has none for them).
struct OddAnswer {
  const char* name;
  // SQL_SUCCESS here means SQLExecDirect is left to the real driver.
  SQLRETURN exec = SQL_SUCCESS;      // in place of SQLExecDirect's answer when not SQL_SUCCESS
  SQLRETURN get_data = SQL_SUCCESS;  // in place of SQLGetData's answer when not SQL_SUCCESS
  // Applied even when get_data stays SQL_SUCCESS, so a success can carry an impossible length.
  SQLLEN get_data_indicator = 0;     // with get_data: the indicator reported
  friend void PrintTo(const OddAnswer& c, std::ostream* os) { *os << c.name; }
};

class OddAnswers : public testing::TestWithParam<OddAnswer> {
 protected:
  qbe_test::TempFolder folder_;
  qbe_test::ScriptedOdbc odbc_;
};

TEST_P(OddAnswers, EndTheCallWithADiagnostic) {
  folder_.write(sql::settings_file_name, qbe_test::settings_file(qbe_test::sqlite_settings(folder_.file("test.db"))));
  // Copied, because the lambdas below capture it by value.
  const OddAnswer c = GetParam();
  if (c.exec != SQL_SUCCESS) {
    odbc_.script().exec_direct = [c](SQLHSTMT, SQLCHAR*, SQLINTEGER) { return c.exec; };
  }
  // The get_data hook is installed for a changed return code or a changed indicator alone.
  if (c.get_data != SQL_SUCCESS || c.get_data_indicator != 0) {
    // No bytes are written to the buffer; only the indicator and the return code differ.
    odbc_.script().get_data = [c](SQLHSTMT, SQLUSMALLINT, SQLPOINTER, SQLLEN, SQLLEN* indicator) {
      *indicator = c.get_data_indicator;
      return c.get_data;
    };
  }
  testing::internal::CaptureStdout();
  // The parameter is "1", so with real answers this statement would return one row.
  const auto outcome = sql::execute_query("SELECT 'value' WHERE ? IS NOT NULL", "1", folder_.lookup());
  // Even odd execute answers do not print the no-data message.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  ASSERT_TRUE(std::holds_alternative<DbDiagnostic>(outcome));
  // Only the state is checked, since no record is served and each case ends with the HY000
  // fallback.
  EXPECT_EQ(std::get<DbDiagnostic>(outcome).sqlstate, "HY000");
  // Whatever the odd answer, release runs through to the environment handle.
  EXPECT_EQ(odbc_.script().calls.back(), "SQLFreeHandle(ENV)");
}

// GetDataSuccessBeyondOffered reports 512 bytes on SQL_SUCCESS. A 512-byte buffer can hold only
// 511 bytes and the terminator, so that answer is treated as one the calls do not allow.
INSTANTIATE_TEST_SUITE_P(
    , OddAnswers,
    testing::Values(OddAnswer{"ExecNeedData", SQL_NEED_DATA}, OddAnswer{"ExecStillExecuting", SQL_STILL_EXECUTING},
                    OddAnswer{"ExecInvalidHandle", SQL_INVALID_HANDLE},
                    OddAnswer{"GetDataNoData", SQL_SUCCESS, SQL_NO_DATA, 0},
                    OddAnswer{"GetDataSuccessWithNoTotal", SQL_SUCCESS, SQL_SUCCESS, SQL_NO_TOTAL},
                    OddAnswer{"GetDataSuccessBeyondOffered", SQL_SUCCESS, SQL_SUCCESS, 512},
                    OddAnswer{"GetDataInfoWithBadIndicator", SQL_SUCCESS, SQL_SUCCESS_WITH_INFO, -7}),
    [](const auto& i) { return std::string(i.param.name); });

}  // namespace
