#include "sql/exe_folder.hpp"

#include "platform/os.hpp"
#include "platform/utf8.hpp"

namespace quorlith_barcode_extension::sql {

platform::Result<std::string, std::string> exe_folder() {
  auto path = platform::os::executable_path();
  if (!path) return platform::Err{path.error()};
  return folder_of_path(path.value());
}

platform::Result<std::string, std::string> folder_of_path(const std::string& p) {
  if (!platform::utf8::is_valid(p)) return platform::Err{"the executable's path is not valid UTF-8: " + p};
  const std::size_t last = p.rfind(platform::os::path_separator);
  if (last == std::string::npos || last + 1 == p.size()) {
    return platform::Err{"the executable's path has no folder: " + p};
  }
  // An executable in the root folder: the folder is the root itself.
  if (last == 0) return std::string(1, platform::os::path_separator);
  return p.substr(0, last);
}

std::string path_in_folder(const std::string& folder, std::string_view file_name) {
  std::string path = folder;
  if (path.empty() || path.back() != platform::os::path_separator) path += platform::os::path_separator;
  path += file_name;
  return path;
}

}  // namespace quorlith_barcode_extension::sql
