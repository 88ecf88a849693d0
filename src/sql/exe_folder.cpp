/*
 * Finds the folder of the running executable, passing on the path lookup's error text unchanged.
 */
#include "sql/exe_folder.hpp"

#include "platform/os.hpp"

namespace quorlith_barcode_extension::sql {

platform::Result<std::string, std::string> exe_folder() {
  auto path = platform::os::executable_path();
  if (!path) return platform::Err{path.error()};
  return platform::os::folder_of_path(path.value());
}

}  // namespace quorlith_barcode_extension::sql
