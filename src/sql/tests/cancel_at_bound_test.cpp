// A statement that waits on a lock past the bound, on a server that works,
// with a driver that keeps no time-out of its own: the watch's cancel ends the
// wait, the server abandons the statement, and once the lock is gone the rows
// are still there. psqlodbc keeps the query time-out, so the ODBC table stands
// in for a driver that ignores it; everything else is the real driver on a
// PostgreSQL server of the test's own.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <iostream>
#include <memory>
#include <string>
#include <thread>

#include "sql/db_connection.hpp"
#include "sql/query_statement.hpp"
#include "support/databases.hpp"
#include "support/needs.hpp"
#include "support/odbc_client.hpp"
#include "support/process.hpp"
#include "support/rescue.hpp"
#include "support/scripted_odbc.hpp"
#include "support/server_instance.hpp"

namespace {

namespace sql = quorlith_barcode_extension::sql;
using namespace std::chrono_literals;

TEST(CancelAtBound, EndsALockWaitAndLeavesTheRows) {
  std::string why;
  std::unique_ptr<qbe_test::ServerInstance> server;
  const auto db = qbe_test::sessions_on_instance("postgresql", server, why);
  if (!db) {
    qbe_test::missing(why);
    return;
  }
  const qbe_test::TempFolder folder;
  qbe_test::write_file(folder / std::string(sql::settings_file_name), db->settings());

  qbe_test::ScriptedOdbc odbc;
  odbc.script().set_stmt_attr = [](SQLHSTMT, SQLINTEGER, SQLPOINTER) { return SQL_SUCCESS; };  // kept by no one
  qbe_test::OdbcClient holder(db->connection_string());
  holder.exec("BEGIN");
  holder.exec("SELECT SessionID FROM Session WHERE SessionID = 17 FOR UPDATE");

  const auto promise = sql::statement_timeout + sql::watch_margin + sql::cancel_grace;
  // A cancel that does not end the wait fails a few seconds past the promise:
  // the lock goes then, which lets the DELETE through.
  qbe_test::RescueAfter rescue(promise + 5s, [&] { holder.exec("ROLLBACK"); });
  const auto started = std::chrono::steady_clock::now();
  const auto outcome =
      sql::execute_query("DELETE FROM Session WHERE SessionID = ?", "17",
                         [&]() -> platform::Result<std::string, std::string> { return folder.path(); });
  const auto took = std::chrono::steady_clock::now() - started;
  const bool rescued = rescue.returned();

  ASSERT_FALSE(rescued) << "still waiting " << std::chrono::duration<double>(promise + 5s).count()
                        << " s after the statement was sent";
  ASSERT_TRUE(std::holds_alternative<sql::DbDiagnostic>(outcome));
  const auto& diagnostic = std::get<sql::DbDiagnostic>(outcome);
  std::cout << "  PostgreSQL lock wait cancelled: ended after " << std::chrono::duration<double>(took).count() << " s; "
            << sql::display_text(diagnostic) << "\n";
  EXPECT_EQ(diagnostic.sqlstate, "57014");
  EXPECT_NE(diagnostic.message.find("user request"), std::string::npos) << diagnostic.message;
  EXPECT_GE(took, sql::statement_timeout + sql::watch_margin - 1s);
  EXPECT_LT(took, sql::statement_timeout + sql::watch_margin + sql::cancel_grace);  // before any cut
  const auto& calls = odbc.script().calls;
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "SQLCancel"), 1);

  holder.exec("ROLLBACK");
  std::this_thread::sleep_for(3s);
  EXPECT_EQ(qbe_test::fresh_session_keys(*db), qbe_test::kSessionsUntouched);
}

}  // namespace
