// Runs one statement through execute_query as the program does, with the
// settings file beside this executable, and prints the outcome.
#include <cstdio>

#include "sql/exe_folder.hpp"
#include "sql/execute_query.hpp"

int main(int argc, char** argv) {
  namespace sql = quorlith_barcode_extension::sql;
  if (argc != 3) return 64;
  const auto folder = sql::exe_folder();
  std::fprintf(stderr, "folder %s\n", folder ? folder.value().c_str() : folder.error().c_str());
  const auto outcome = sql::execute_query(argv[1], argv[2]);
  if (const auto* rows = std::get_if<sql::QueryRows>(&outcome)) {
    for (const auto& row : *rows) {
      for (const auto& value : row) std::fprintf(stderr, "[%s]", value ? value->c_str() : "NULL");
      std::fprintf(stderr, "\n");
    }
    return 0;
  }
  if (const auto* diagnostic = std::get_if<sql::DbDiagnostic>(&outcome)) {
    std::fprintf(stderr, "%s\n", sql::display_text(*diagnostic).c_str());
    return 1;
  }
  std::fprintf(stderr, "%s\n", std::get<sql::SetupFailure>(outcome).message.c_str());
  return 2;
}
