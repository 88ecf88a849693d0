/*
 * Splits a path into its folder and joins a folder with a file name, both around path_separator.
 */
#include "platform/os.hpp"
#include "platform/utf8.hpp"

namespace platform::os {

Result<std::string, std::string> folder_of_path(const std::string& p) {
  if (!utf8::is_valid(p)) return Err{"the executable's path is not valid UTF-8: " + p};
  const std::size_t last = p.rfind(path_separator);
  // This rejects a bare name with no separator, or a path ending in one, such as "a" or "a/".
  if (last == std::string::npos || last + 1 == p.size()) return Err{"the executable's path has no folder: " + p};
  // An executable in the root folder: the folder is the root itself.
  if (last == 0) return std::string(1, path_separator);
  // For "/opt/app/x", last is 8, giving "/opt/app".
  return p.substr(0, last);
}

std::string path_in_folder(const std::string& folder, std::string_view file_name) {
  std::string path = folder;
  // The separator is added only when missing, so "/" joined with "a.txt" gives "/a.txt".
  if (path.empty() || path.back() != path_separator) path += path_separator;
  path += file_name;
  return path;
}

}  // namespace platform::os
