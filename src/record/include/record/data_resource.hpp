#pragma once
// The one session's record, shared by the window and the shut-down.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quorlith_barcode_extension {

// The session's SessionID, Kennung and IntNr as the database returned them,
// and the barcode's PNG bytes. Move-only: the last owner's destructor deletes
// the session's rows (delete_session_rows), a moved-from record deletes
// nothing, so each record's rows are deleted exactly once whichever owner —
// main while it gives up, or the app's world at the end — releases it.
class DataResource {
 public:
  static constexpr std::string_view type_path = "quorlith_barcode_extension::DataResource";

  DataResource(std::string&& session_id, std::string&& kennung, std::string&& int_nr,
               std::vector<std::uint8_t>&& barcode_png);
  DataResource(DataResource&& other) noexcept;
  DataResource& operator=(DataResource&&) = delete;
  DataResource(const DataResource&) = delete;
  DataResource& operator=(const DataResource&) = delete;
  ~DataResource();

  // The key as the database spells it; the deletions bind this, not the
  // command line's text.
  const std::string& session_id() const { return session_id_; }
  const std::string& kennung() const { return kennung_; }
  const std::string& int_nr() const { return int_nr_; }
  const std::vector<std::uint8_t>& barcode_png() const { return barcode_png_; }

 private:
  std::string session_id_;
  std::string kennung_;
  std::string int_nr_;
  std::vector<std::uint8_t> barcode_png_;
  bool owns_rows_ = true;
};

// Deletes the record's rows: Session first, and only when that succeeded,
// SessionDaten; each failed statement leaves its diagnostic in
// error_delete1.txt or error_delete2.txt beside the executable. Never throws:
// it runs from a destructor; what it cannot report in a file goes to stderr.
void delete_session_rows(const DataResource& data) noexcept;

}  // namespace quorlith_barcode_extension
