#pragma once
// A test without a part it runs against (the X display, a server, a tool):
// under scripts/test, which starts them all, that is a failure; elsewhere the
// test is skipped. For GoogleTest tests only.

#include <gtest/gtest.h>

#include <string>

#include "support/services.hpp"

namespace qbe_test {

// Ends the test for want of `what`: a fatal failure that names `where` to
// look under scripts/test, a skip elsewhere. Always false, for
// `if (!need_display()) return;` in a test or its SetUp.
inline bool missing(const std::string& what, const std::string& where = "") {
  if (services_required()) {
    [&] { FAIL() << what << (where.empty() ? "" : " (" + where + ")"); }();
  } else {
    [&] { GTEST_SKIP() << what; }();
  }
  return false;
}

// Whether the test display is there; else as missing().
inline bool need_display() { return !test_display().empty() || missing("no X display", "scripts/services/xvfb"); }

}  // namespace qbe_test
