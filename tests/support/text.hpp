#pragma once
// Texts built for tests.

#include <string>
#include <string_view>

namespace qbe_test {

// `part` `times` times over, for values far longer than any display.
inline std::string repeated(std::string_view part, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += part;
  return out;
}

}  // namespace qbe_test
