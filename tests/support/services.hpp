#pragma once
// Where the test run's services are: scripts/test starts them and says so in
// the environment; outside it, tests that need one skip.

#include <cstdlib>
#include <string>

namespace qbe_test {

// True under scripts/test, where a missing service is a failure, not a skip.
inline bool services_required() {
  const char* v = std::getenv("QBE_REQUIRE_SERVICES");
  return v != nullptr && std::string(v) == "1";
}

// The X display the tests may open windows on: the test run's own Xvfb,
// else the session's display, else nothing.
inline std::string test_display() {
  for (const char* name : {"QBE_TEST_DISPLAY", "DISPLAY"}) {
    if (const char* d = std::getenv(name); d != nullptr && *d != '\0') return d;
  }
  return {};
}

}  // namespace qbe_test
