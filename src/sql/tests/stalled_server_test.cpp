// A server that stops answering between the connection and the statement,
// on MariaDB and PostgreSQL servers of their own: the statement still ends
// within its bound, with the driver's diagnostic: the cancel asked for at the
// bound gets no answer, and the cut after the grace ends the wait. The ODBC
// table only picks the moment: the server is frozen (SIGSTOP) as the
// statement is sent.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>

#include "sql/db_connection.hpp"
#include "sql/query_statement.hpp"
#include "support/process.hpp"
#include "support/rescue.hpp"
#include "support/scripted_odbc.hpp"
#include "support/server_instance.hpp"
#include "support/services.hpp"
#include "support/settings.hpp"

namespace {

namespace sql = quorlith_barcode_extension::sql;
using namespace std::chrono_literals;

struct StalledCase {
  const char* name;
  const char* service;
  friend void PrintTo(const StalledCase& c, std::ostream* os) { *os << c.name; }
};

class StalledServer : public testing::TestWithParam<StalledCase> {};

TEST_P(StalledServer, StatementEndsWithinItsBound) {
  qbe_test::driver_list_folder();
  std::string why;
  auto server = qbe_test::ServerInstance::start(GetParam().service, why);
  if (!server) {
    if (qbe_test::services_required()) FAIL() << why;
    GTEST_SKIP() << why;
  }
  const bool maria = std::string(GetParam().service) == "mariadb";
  const std::string p = maria ? "QBE_MARIADB_" : "QBE_PG_";
  const std::string driver = server->value(maria ? "QBE_ODBC_MARIADB_DRIVER" : "QBE_ODBC_PG_DRIVER_NAME");
  const qbe_test::TempFolder folder;
  qbe_test::write_file(folder / std::string(sql::settings_file_name),
                       qbe_test::settings_file({driver, server->value(p + "HOST"), server->value(p + "PORT"),
                                                server->value(p + "DATABASE"), server->value(p + "USER"),
                                                server->value(p + "PASSWORD")}));

  qbe_test::ScriptedOdbc odbc;
  odbc.script().exec_direct = [&](SQLHSTMT stmt, SQLCHAR* text, SQLINTEGER length) {
    server->freeze();
    return qbe_test::ScriptedOdbc::real().exec_direct(stmt, text, length);
  };
  // The cancel at the bound gets no answer from a frozen server; the cut
  // after the grace ends the wait.
  const auto promise = sql::statement_timeout + sql::watch_margin + sql::cancel_grace;
  // A bound that does not hold fails a few seconds past the promise: the
  // server is resumed then, which ends the wait.
  qbe_test::RescueAfter rescue(promise + 5s, [&] { server->resume(); });
  const auto started = std::chrono::steady_clock::now();
  const auto outcome = sql::execute_query(
      "SELECT 1 WHERE 1 = ?", "1", [&]() -> platform::Result<std::string, std::string> { return folder.path(); });
  const auto took = std::chrono::steady_clock::now() - started;
  const bool rescued = rescue.returned();
  server->resume();

  EXPECT_FALSE(rescued) << "still waiting " << std::chrono::duration<double>(promise + 5s).count()
                        << " s after the statement was sent";
  ASSERT_TRUE(std::holds_alternative<sql::DbDiagnostic>(outcome))
      << "after " << std::chrono::duration<double>(took).count() << " s: "
      << (std::holds_alternative<sql::QueryRows>(outcome)
              ? std::to_string(std::get<sql::QueryRows>(outcome).size()) + " rows"
              : "setup failure " + std::get<sql::SetupFailure>(outcome).message)
      << "; calls: " << testing::PrintToString(odbc.script().calls);
  const std::string text = sql::display_text(std::get<sql::DbDiagnostic>(outcome));
  EXPECT_LT(took, promise + 5s);
  EXPECT_GE(took, promise - 1s);
  std::cout << "  " << GetParam().name << " frozen at the statement: ended after "
            << std::chrono::duration<double>(took).count() << " s; " << text << "\n";
  const auto& calls = odbc.script().calls;
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "SQLCancel"), 1);
  EXPECT_EQ(calls.back(), "SQLFreeHandle(ENV)");
}

INSTANTIATE_TEST_SUITE_P(, StalledServer,
                         testing::Values(StalledCase{"MariaDB", "mariadb"}, StalledCase{"PostgreSQL", "postgresql"}),
                         [](const auto& i) { return std::string(i.param.name); });

}  // namespace
