#include <exception>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

#include "platform/app/app.hpp"
#include "record/data_resource.hpp"
#include "report/report.hpp"
#include "sql/exe_folder.hpp"
#include "sql/execute_query.hpp"
#include "statement_builder/delete_builder.hpp"

namespace quorlith_barcode_extension {
namespace {

// What the deletion cannot do orderly is told on stderr and turns the exit
// status non-zero, so that a caller sees the rows may still be there; the
// shut-down itself goes on.
void report_deletion_failure(std::string_view message) noexcept {
  report_failure(message);
  platform::app::raise_exit_status(1);
}

// Runs one DELETE for the session; true when it succeeded, so that the caller
// goes on to the next table only then.
bool delete_from(std::string_view table, std::string_view error_file, const std::string& folder,
                 const std::string& session_id) {
  const std::string statement = statement_builder::DeleteBuilder{}.set_table(table).add_where("SessionID = ?").to_sql();
  sql::QueryOutcome outcome = sql::execute_query(statement, session_id);
  return std::visit(
      [&](auto& result) {
        using R = std::decay_t<decltype(result)>;
        if constexpr (std::is_same_v<R, sql::QueryRows>) {
          return true;
        } else if constexpr (std::is_same_v<R, sql::DbDiagnostic>) {
          auto written = write_error_file(folder, error_file, sql::display_text(result));
          if (!written) {
            report_deletion_failure("DELETE FROM " + std::string(table) + " failed and " + std::string(error_file) +
                                    " cannot be written (" + written.error() +
                                    "); the diagnostic was: " + sql::display_text(result));
          }
          return false;
        } else {
          report_deletion_failure("DELETE FROM " + std::string(table) + " for SessionID " + quoted(session_id) +
                                  " not run: " + result.message);
          return false;
        }
      },
      outcome);
}

}  // namespace

void delete_session_rows(const DataResource& data) noexcept {
  try {
    // The folder comes first, before any statement, as the error files need
    // it; without it nothing is deleted.
    auto folder = sql::exe_folder();
    if (!folder) {
      report_deletion_failure("the executable's folder cannot be found, so SessionID " + quoted(data.session_id()) +
                              " is not deleted: " + folder.error());
      return;
    }
    if (!delete_from("Session", "error_delete1.txt", folder.value(), data.session_id())) return;
    delete_from("SessionDaten", "error_delete2.txt", folder.value(), data.session_id());
  } catch (const std::exception& e) {
    report_deletion_failure("deleting SessionID " + quoted(data.session_id()) + " failed: " + e.what());
  } catch (...) {
    report_deletion_failure("deleting SessionID " + quoted(data.session_id()) + " failed");
  }
}

}  // namespace quorlith_barcode_extension
