// A server that stops answering between the connection and the statement,
// on MariaDB and PostgreSQL servers of their own: the statement still ends
// within its bound, with the driver's diagnostic. The ODBC table only picks
// the moment: the server is frozen (SIGSTOP) as the statement is sent.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>

#include "sql/db_connection.hpp"
#include "sql/query_statement.hpp"
#include "support/process.hpp"
#include "support/scripted_odbc.hpp"
#include "support/server_instance.hpp"
#include "support/services.hpp"
#include "support/settings.hpp"

namespace {

namespace sql = quorlith_barcode_extension::sql;
using namespace std::chrono_literals;

// service is what ServerInstance::start receives, and it picks the MariaDB or PostgreSQL settings
// below; name only labels the case.
struct StalledCase {
  const char* name;
  const char* service;
  friend void PrintTo(const StalledCase& c, std::ostream* os) { *os << c.name; }
};

class StalledServer : public testing::TestWithParam<StalledCase> {};

TEST_P(StalledServer, StatementEndsWithinItsBound) {
  qbe_test::driver_list_folder();
  std::string why;
  // When no server can be started, the case is skipped. If services_required() says the servers
  // must be present, it fails instead, with the reason.
  auto server = qbe_test::ServerInstance::start(GetParam().service, why);
  if (!server) {
    if (qbe_test::services_required()) FAIL() << why;
    GTEST_SKIP() << why;
  }
  const bool maria = std::string(GetParam().service) == "mariadb";
  // The prefix chooses which server values fill the six settings.
  const std::string p = maria ? "QBE_MARIADB_" : "QBE_PG_";
  const std::string driver = server->value(maria ? "QBE_ODBC_MARIADB_DRIVER" : "QBE_ODBC_PG_DRIVER_NAME");
  const qbe_test::TempFolder folder;
  qbe_test::write_file(folder / std::string(sql::settings_file_name),
                       qbe_test::settings_file({driver, server->value(p + "HOST"), server->value(p + "PORT"),
                                                server->value(p + "DATABASE"), server->value(p + "USER"),
                                                server->value(p + "PASSWORD")}));

  qbe_test::ScriptedOdbc odbc;
  // Freezes the server just before the real driver sends the statement. The connection is already
  // open, so only the statement meets a silent server.
  odbc.script().exec_direct = [&](SQLHSTMT stmt, SQLCHAR* text, SQLINTEGER length) {
    server->freeze();
    return qbe_test::ScriptedOdbc::real().exec_direct(stmt, text, length);
  };
  // The timing brackets only execute_query: connecting, sending and waiting for the bound to
  // expire.
  const auto started = std::chrono::steady_clock::now();
  const auto outcome = sql::execute_query(
      "SELECT 1 WHERE 1 = ?", "1", [&]() -> platform::Result<std::string, std::string> { return folder.path(); });
  const auto took = std::chrono::steady_clock::now() - started;
  // Resumed before any assertion, so a failing ASSERT cannot leave the server stopped.
  server->resume();

  ASSERT_TRUE(std::holds_alternative<sql::DbDiagnostic>(outcome));
  const std::string text = sql::display_text(std::get<sql::DbDiagnostic>(outcome));
  // The statement must end neither before its bound, with 1 s slack, nor more than 5 s after it.
  EXPECT_LT(took, sql::statement_timeout + 5s);
  EXPECT_GE(took, sql::statement_timeout - 1s);
  std::cout << "  " << GetParam().name << " frozen at the statement: ended after "
            << std::chrono::duration<double>(took).count() << " s; " << text << "\n";
  // Even after the stall, cleanup reaches the end: the last ODBC call frees the environment
  // handle.
  EXPECT_EQ(odbc.script().calls.back(), "SQLFreeHandle(ENV)");
}

INSTANTIATE_TEST_SUITE_P(, StalledServer,
                         testing::Values(StalledCase{"MariaDB", "mariadb"}, StalledCase{"PostgreSQL", "postgresql"}),
                         [](const auto& i) { return std::string(i.param.name); });

}  // namespace
