#pragma once
// The record the window's tests show, and the database its release talks to.
//
// Releasing a record deletes its session's rows through the settings file
// beside the executable, so the test binaries write one of their own that
// names an SQLite file in their folder; the tables are made here, and no row
// ever holds the tests' session id: each release runs both DELETEs and
// deletes nothing.

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/os.hpp"
#include "platform/png.hpp"
#include "record/data_resource.hpp"
#include "sql/db_connection.hpp"
#include "sql/exe_folder.hpp"
#include "support/odbc_client.hpp"
#include "support/process.hpp"
#include "support/settings.hpp"

namespace quorlith_barcode_extension::ui::testing {

// 20 one-pixel columns, black and white by turns starting with black, 80
// rows: in the window's 200-px barcode box each column is 10 px wide.
inline std::vector<std::uint8_t> bars_png() {
  auto pixels = platform::png::RgbaBuffer::create(20, 80);
  for (std::uint32_t y = 0; y < 80; ++y)
    for (std::uint32_t x = 0; x < 20; ++x) {
      const std::uint8_t v = x % 2 == 0 ? 0 : 255;
      pixels.set(x, y, {v, v, v, 255});
    }
  auto png = platform::png::write(pixels);
  if (!png) throw std::runtime_error("test PNG not written: " + png.error().message);
  return std::move(png).value();
}

// The test binaries run side by side and each reads the file when a record
// goes: it is written whole under a name of this process's own and renamed
// over the old one, so no reader ever sees half of it.
inline void make_session_tables() {
  auto folder = sql::exe_folder();
  if (!folder) throw std::runtime_error(folder.error());
  const auto settings = qbe_test::sqlite_settings(platform::os::path_in_folder(folder.value(), "ui_test_sessions.db"));
  const std::string path = platform::os::path_in_folder(folder.value(), sql::settings_file_name);
  const std::string written = path + "." + std::to_string(::getpid());
  qbe_test::write_file(written, qbe_test::settings_file(settings));
  std::filesystem::rename(written, path);
  if (auto failure = qbe_test::run_statements(
          qbe_test::connection_string(settings),
          {"CREATE TABLE IF NOT EXISTS Session (SessionID VARCHAR(20) PRIMARY KEY)",
           "CREATE TABLE IF NOT EXISTS SessionDaten (SessionID VARCHAR(20) PRIMARY KEY, Kennung VARCHAR(90), "
           "IntNr VARCHAR(90))"})) {
    throw std::runtime_error(*failure);
  }
}

inline DataResource record(std::string kennung = "KN-4711", std::string int_nr = "1234567890") {
  make_session_tables();
  return DataResource(std::string("ui-test"), std::move(kennung), std::move(int_nr), bars_png());
}

}  // namespace quorlith_barcode_extension::ui::testing
