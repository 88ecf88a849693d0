#include "main/startup.hpp"

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "barcode/barcode_png.hpp"
#include "main/command_line.hpp"
#include "platform/app/app.hpp"
#include "platform/close_signals.hpp"
#include "platform/os.hpp"
#include "platform/ui/default_plugins.hpp"
#include "platform/utf8.hpp"
#include "platform/window/update_mode.hpp"
#include "platform/window/window.hpp"
#include "record/data_resource.hpp"
#include "report/report.hpp"
#include "sql/exe_folder.hpp"
#include "sql/execute_query.hpp"
#include "statement_builder/select_builder.hpp"
#include "ui/button_system.hpp"
#include "ui/setup_ui.hpp"

namespace quorlith_barcode_extension {
namespace {

using namespace std::chrono_literals;

std::vector<std::string> read_arguments() {
  std::vector<std::string> arguments = split_command_line(platform::os::command_line(), [] {
    auto path = platform::os::executable_path();
    return path ? std::move(path).value() : std::string();
  });
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    if (!platform::utf8::is_valid(arguments[i])) {
      throw StartupFailure("argument " + std::to_string(i) + " is not valid UTF-8 text: " + quoted(arguments[i]));
    }
  }
  return arguments;
}

platform::window::WindowSettings window_settings() {
  platform::window::WindowSettings settings;
  settings.title = "Ferrowyn Tolvane";
  settings.resolution = platform::window::WindowResolution{400, 300, 1.0f, std::nullopt};
  settings.present_mode = platform::window::PresentMode::AutoVsync;
  settings.resizable = false;
  return settings;
}

// Hands the record to the app and runs its loop, which ends the process. Until
// insert_resource has moved it, `data` is the caller's: a failure while the
// plugins are added unwinds through the caller and releases it there.
[[noreturn]] void run_application(DataResource&& data) {
  using namespace platform::app;
  using namespace platform::window;
  App app;
  app.add_plugins(platform::ui::DefaultPlugins(window_settings()));
  app.insert_resource(UpdateModeSettings{UpdateMode{Reactive{5s}}, UpdateMode{ReactiveLowPower{60s}}, false});
  app.insert_resource(std::move(data));
  app.add_systems(Schedule::Startup, "quorlith_barcode_extension::ui::setup_ui", ui::setup_ui);
  app.add_systems(Schedule::Update, "quorlith_barcode_extension::ui::button_system", ui::button_system);
  std::move(app).run();
}

// The record from the first row, the values moved out of it. No row, a
// short row, a NULL value or an IntNr that no barcode can hold leaves
// nothing true to show: the start-up ends here, before a record exists whose
// release would delete the session's rows.
DataResource record_from(sql::QueryRows&& rows, const std::string& session_id) {
  if (rows.empty()) throw StartupFailure("no session found for session id " + quoted(session_id));
  std::vector<std::optional<std::string>>& row = rows.front();
  if (row.size() < 3) {
    throw StartupFailure("the session row for session id " + quoted(session_id) + " has " + std::to_string(row.size()) +
                         " values, expected 3");
  }
  static constexpr std::string_view column_names[] = {"SessionID", "Kennung", "IntNr"};
  for (std::size_t i = 0; i < 3; ++i) {
    if (!row[i]) {
      throw StartupFailure("the session row for session id " + quoted(session_id) + " has NULL in " +
                           std::string(column_names[i]));
    }
  }
  std::string int_nr = std::move(*row[2]);
  auto png = make_barcode_png(int_nr);
  if (!png) {
    throw StartupFailure("IntNr " + quoted(int_nr) + " cannot be drawn as a barcode: " + png.error().message());
  }
  return DataResource(std::move(*row[0]), std::move(*row[1]), std::move(int_nr), std::move(png).value());
}

}  // namespace

std::string startup_select() {
  return statement_builder::SelectBuilder{}
      .add_column("SessionDaten.SessionID")
      .add_column("SessionDaten.Kennung")
      .add_column("SessionDaten.IntNr")
      .add_from("Session INNER JOIN SessionDaten ON Session.SessionID = SessionDaten.SessionID")
      .add_where("SessionDaten.SessionID = ?")
      .to_sql();
}

int run_program() {
  const std::vector<std::string> arguments = read_arguments();

  // Our own folder first, before the arguments: a program that cannot tell
  // where it lives says so however it was started, even on a run that would
  // never have written error_query.txt there.
  auto folder = sql::exe_folder();
  if (!folder) throw StartupFailure("the executable's folder cannot be found: " + folder.error());

  if (arguments.size() < 2) throw StartupFailure("no argument 1 given; expected name=session-id");
  const std::optional<std::string> session_id = session_id_from(arguments[1]);
  if (!session_id) {
    throw StartupFailure("argument 1 has no \"=\" before its first \"&\": " + quoted(arguments[1]));
  }

  sql::QueryOutcome outcome = sql::execute_query(startup_select(), *session_id);
  if (auto* diagnostic = std::get_if<sql::DbDiagnostic>(&outcome)) {
    const std::string text = sql::display_text(*diagnostic);
    auto written = write_error_file(folder.value(), "error_query.txt", text);
    if (!written) {
      throw StartupFailure("the start-up query failed and error_query.txt cannot be written (" + written.error() +
                           "); the diagnostic was: " + text);
    }
    return 0;
  }
  if (auto* failure = std::get_if<sql::SetupFailure>(&outcome)) {
    throw StartupFailure("the start-up query for session id " + quoted(*session_id) +
                         " was not run: " + failure->message);
  }
  // Until here a close signal ends the process as it is, with nothing
  // changed. The record's release deletes the rows, so from the record on a
  // close signal only asks the window to close.
  platform::os::defer_close_signals();
  DataResource data = record_from(std::get<sql::QueryRows>(std::move(outcome)), *session_id);
  run_application(std::move(data));
}

}  // namespace quorlith_barcode_extension
