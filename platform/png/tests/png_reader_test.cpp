#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/png.hpp"

namespace {

using platform::png::Rgba;
using platform::png::RgbaBuffer;

// What the writer puts out, the reader gives back byte for byte, alpha and
// all: the barcode's bytes reach the screen through this pair.
TEST(PngRead, GivesBackWhatTheWriterWrote) {
  RgbaBuffer pixels = RgbaBuffer::create(3, 2);
  pixels.set(0, 0, {255, 0, 0, 255});
  pixels.set(2, 0, {1, 2, 3, 4});
  pixels.set(1, 1, {0, 0, 0, 255});
  auto written = platform::png::write(pixels);
  ASSERT_TRUE(written.has_value());

  auto decoded = platform::png::read(written.value());
  ASSERT_TRUE(decoded.has_value()) << decoded.error().message;
  EXPECT_EQ(decoded->width, 3u);
  EXPECT_EQ(decoded->height, 2u);
  std::vector<std::uint8_t> expected;
  for (std::uint32_t y = 0; y < 2; ++y) expected.insert(expected.end(), pixels.row(y), pixels.row(y) + 3 * 4);
  EXPECT_EQ(decoded->rgba, expected);
}

TEST(PngRead, BrokenStreamsAreFailuresWithAReason) {
  const std::vector<std::uint8_t> gif = {'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0};
  auto wrong = platform::png::read(gif);
  ASSERT_FALSE(wrong.has_value());
  EXPECT_EQ(wrong.error().message, "no PNG signature");

  auto written = platform::png::write(RgbaBuffer::create(8, 8));
  ASSERT_TRUE(written.has_value());
  std::vector<std::uint8_t> truncated = written.value();
  truncated.resize(truncated.size() / 2);
  auto cut = platform::png::read(truncated);
  ASSERT_FALSE(cut.has_value());
  EXPECT_FALSE(cut.error().message.empty());

  EXPECT_FALSE(platform::png::read({}).has_value());
}

}  // namespace
