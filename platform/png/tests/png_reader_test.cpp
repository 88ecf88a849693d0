/*
 * Tests platform::png::read against two sources of streams. Bytes from platform::png::write must
 * come back exactly, and streams made by libpng's own writer through write_png must decode in each
 * colour type the decoder expands. Broken input must fail with an error whose message is checked
 * exactly or required to be non-empty. Each parameterised case carries a name that serves both as
 * the test suffix and for PrintTo.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "libpng_writer.hpp"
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
  // The expected bytes are the buffer's own rows, 3 pixels * 4 bytes = 12 per row, so pixels that
  // were never set must decode as zero too.
  for (std::uint32_t y = 0; y < 2; ++y) expected.insert(expected.end(), pixels.row(y), pixels.row(y) + 3 * 4);
  EXPECT_EQ(decoded->rgba, expected);
}

TEST(PngRead, BrokenStreamsAreFailuresWithAReason) {
  // These ten bytes begin with a GIF header, so they fail at the signature check, whose exact
  // message is pinned here.
  const std::vector<std::uint8_t> gif = {'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0};
  auto wrong = platform::png::read(gif);
  ASSERT_FALSE(wrong.has_value());
  EXPECT_EQ(wrong.error().message, "no PNG signature");

  auto written = platform::png::write(RgbaBuffer::create(8, 8));
  ASSERT_TRUE(written.has_value());
  std::vector<std::uint8_t> truncated = written.value();
  // Halving the stream leaves it without its end. The reason given may vary, so only a non-empty
  // message is required.
  truncated.resize(truncated.size() / 2);
  auto cut = platform::png::read(truncated);
  ASSERT_FALSE(cut.has_value());
  EXPECT_FALSE(cut.error().message.empty());

  // An empty input must fail as well; its message is not checked.
  EXPECT_FALSE(platform::png::read({}).has_value());
}

struct DecodeCase {
  const char* name;
  platform::png::testing::PngSpec png;
  std::vector<std::uint8_t> expected_rgba;
  // Lets gtest print a case by its name instead of dumping its bytes.
  friend void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.name; }
};

class PngDecode : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(PngDecode, GivesRgba8AsStored) {
  const DecodeCase& c = GetParam();
  const std::vector<std::uint8_t> bytes = platform::png::testing::write_png(c.png);
  auto image = platform::png::read(bytes);
  ASSERT_TRUE(image.has_value()) << image.error().message;
  EXPECT_EQ(image->width, c.png.width);
  EXPECT_EQ(image->height, c.png.height);
  EXPECT_EQ(image->rgba, c.expected_rgba);
}

// Each expected vector is the stored samples expanded to 8-bit RGBA. Grey v becomes v, v, v, 255.
// A palette index selects its entry with alpha 255, so indices 1, 0 give 47, 149, 220 and then
// black. RGB gains alpha 255. 16-bit samples keep their high byte, so 0x8000 gives 128.
INSTANTIATE_TEST_SUITE_P(
    , PngDecode,
    ::testing::Values(
        DecodeCase{"Rgba8",
                   {2, 1, PNG_COLOR_TYPE_RGBA, 8, {10, 20, 30, 40, 250, 128, 0, 255}, {}, {}},
                   {10, 20, 30, 40, 250, 128, 0, 255}},
        // A gAMA chunk asks for conversion; the values are linear data and stay.
        DecodeCase{"Rgb8WithGammaIsNotConverted",
                   {2, 1, PNG_COLOR_TYPE_RGB, 8, {0, 100, 200, 255, 128, 1}, {}, 1.0 / 2.2},
                   {0, 100, 200, 255, 255, 128, 1, 255}},
        DecodeCase{"Grey8", {1, 2, PNG_COLOR_TYPE_GRAY, 8, {0, 200}, {}, {}}, {0, 0, 0, 255, 200, 200, 200, 255}},
        DecodeCase{"Palette",
                   {2, 1, PNG_COLOR_TYPE_PALETTE, 8, {1, 0}, {{0, 0, 0}, {47, 149, 220}}, {}},
                   {47, 149, 220, 255, 0, 0, 0, 255}},
        DecodeCase{"Rgba16",
                   {1, 1, PNG_COLOR_TYPE_RGBA, 16, {0xFF, 0xFF, 0x80, 0x00, 0x00, 0x00, 0xFF, 0xFF}, {}, {}},
                   {255, 128, 0, 255}},
        DecodeCase{"BarcodeLikeColumns",
                   {4,
                    2,
                    PNG_COLOR_TYPE_RGBA,
                    8,
                    {0, 0, 0, 255, 255, 255, 255, 255, 0, 0, 0, 255, 255, 255, 255, 255,
                     0, 0, 0, 255, 255, 255, 255, 255, 0, 0, 0, 255, 255, 255, 255, 255},
                    {},
                    {}},
                   {0, 0, 0, 255, 255, 255, 255, 255, 0, 0, 0, 255, 255, 255, 255, 255,
                    0, 0, 0, 255, 255, 255, 255, 255, 0, 0, 0, 255, 255, 255, 255, 255}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
