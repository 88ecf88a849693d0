/*
 * Checks the display helpers on fixed input. The scale comes from an Xft.dpi resource line: 144
 * gives 1.5 and 96 gives 1.0, and no resources, no such line or a non-number gives nullopt. A
 * scale factor parsed from text must be a positive, finite number with no trailing characters. A
 * GL renderer string counts as software for llvmpipe, softpipe and empty text.
 */
#include "platform/window/display.hpp"

#include <gtest/gtest.h>

namespace platform::window {
namespace {

struct ResourceCase {
  const char* name;
  const char* resources;
  std::optional<float> factor;
  // Lets GoogleTest print a failing case by its name.
  friend void PrintTo(const ResourceCase& c, std::ostream* os) { *os << c.name; }
};
class ScaleFromResources : public testing::TestWithParam<ResourceCase> {};

TEST_P(ScaleFromResources, ReadsXftDpi) {
  EXPECT_EQ(scale_factor_from_resources(GetParam().resources), GetParam().factor);
}

// The name generator turns each case's name into the test's suffix, so the names must stay unique
// identifiers.
INSTANTIATE_TEST_SUITE_P(, ScaleFromResources,
                         testing::Values(ResourceCase{"Absent", nullptr, std::nullopt},
                                         ResourceCase{"NoDpi", "Xcursor.size:\t24\n", std::nullopt},
                                         ResourceCase{"Dpi144", "Xcursor.size:\t24\nXft.dpi:\t144\n", 1.5f},
                                         ResourceCase{"Dpi96", "Xft.dpi: 96\n", 1.0f},
                                         ResourceCase{"Garbage", "Xft.dpi: lots\n", std::nullopt}),
                         [](const auto& i) { return std::string(i.param.name); });

TEST(ScaleFactorText, OnlyPositiveFiniteNumbers) {
  EXPECT_EQ(parse_scale_factor("1.5"), 1.5f);
  EXPECT_EQ(parse_scale_factor("2"), 2.0f);
  EXPECT_EQ(parse_scale_factor(""), std::nullopt);
  EXPECT_EQ(parse_scale_factor("0"), std::nullopt);
  EXPECT_EQ(parse_scale_factor("-1"), std::nullopt);
  EXPECT_EQ(parse_scale_factor("1.5x"), std::nullopt);
  EXPECT_EQ(parse_scale_factor("inf"), std::nullopt);
}

TEST(GlRendererString, SoftwareRasterisersAndNoGl) {
  EXPECT_TRUE(is_software_gl_renderer("llvmpipe (LLVM 15.0.6, 256 bits)"));
  EXPECT_TRUE(is_software_gl_renderer("softpipe"));
  // Empty text is what probe_gl_renderer returns when no GL context could be made, so it must
  // choose the software renderer.
  EXPECT_TRUE(is_software_gl_renderer(""));
  EXPECT_FALSE(is_software_gl_renderer("AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0)"));
  EXPECT_FALSE(is_software_gl_renderer("Mesa Intel(R) UHD Graphics 620 (KBL GT2)"));
}

}  // namespace
}  // namespace platform::window
