/*
 * Turns a driver diagnostic into one line of text, and runs a statement with exe_folder as the
 * place its settings are looked for.
 */
#include "sql/execute_query.hpp"

#include "sql/exe_folder.hpp"
#include "sql/query_statement.hpp"

namespace quorlith_barcode_extension::sql {

std::string display_text(const DbDiagnostic& d) {
  return "State: " + d.sqlstate + ", Native error: " + std::to_string(d.native_error) + ", Message: " + d.message;
}

QueryOutcome execute_query(std::string_view statement_text, std::string_view session_id) {
  return execute_query(statement_text, session_id, &exe_folder);
}

}  // namespace quorlith_barcode_extension::sql
