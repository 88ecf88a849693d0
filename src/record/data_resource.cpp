/*
 * Builds the session record and moves it between owners; a move passes the duty of deleting the
 * session's rows to the new record, so only the last owner's destructor calls delete_session_rows.
 */
#include "record/data_resource.hpp"

#include <utility>

namespace quorlith_barcode_extension {

DataResource::DataResource(std::string&& session_id, std::string&& kennung, std::string&& int_nr,
                           std::vector<std::uint8_t>&& barcode_png)
    : session_id_(std::move(session_id)),
      kennung_(std::move(kennung)),
      int_nr_(std::move(int_nr)),
      barcode_png_(std::move(barcode_png)) {}

DataResource::DataResource(DataResource&& other) noexcept
    : session_id_(std::move(other.session_id_)),
      kennung_(std::move(other.kennung_)),
      int_nr_(std::move(other.int_nr_)),
      barcode_png_(std::move(other.barcode_png_)),
      owns_rows_(std::exchange(other.owns_rows_, false)) {}

DataResource::~DataResource() {
  if (owns_rows_) delete_session_rows(*this);
}

}  // namespace quorlith_barcode_extension
