/*
 * Checks folder_of_path on a nested path, a file in the root, a bare name and a path that is not
 * valid UTF-8, and checks that path_in_folder puts one separator between folder and name.
 */
#include <gtest/gtest.h>

#include "platform/os.hpp"

namespace {

namespace os = platform::os;

TEST(Paths, FolderIsThePathWithoutItsLastComponent) {
  EXPECT_EQ(os::folder_of_path("/opt/app/quorlith_barcode_extension").value(), "/opt/app");
  // The root maps to "/" rather than to an empty string.
  EXPECT_EQ(os::folder_of_path("/quorlith_barcode_extension").value(), "/");
  EXPECT_EQ(os::folder_of_path("quorlith_barcode_extension").error(),
            "the executable's path has no folder: quorlith_barcode_extension");
  EXPECT_EQ(os::folder_of_path("/opt/\xFF/x").error(), "the executable's path is not valid UTF-8: /opt/\xFF/x");
}

TEST(Paths, FileNameJoinsItsFolderWithOneSeparator) {
  EXPECT_EQ(os::path_in_folder("/opt/app", "a.txt"), "/opt/app/a.txt");
  EXPECT_EQ(os::path_in_folder("/", "a.txt"), "/a.txt");
}

}  // namespace
