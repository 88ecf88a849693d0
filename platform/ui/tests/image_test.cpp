#include "platform/ui/image.hpp"

#include <gtest/gtest.h>

#include <string>

#include "png_writer.hpp"

namespace platform::ui {
namespace {

using testing::PngSpec;

struct DecodeCase {
  const char* name;
  PngSpec png;
  std::vector<std::uint8_t> expected_rgba;
  friend void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.name; }
};

class PngDecode : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(PngDecode, GivesRgba8AsStored) {
  const DecodeCase& c = GetParam();
  const std::vector<std::uint8_t> bytes = testing::write_png(c.png);
  auto image = Image::from_buffer(bytes, ImageFormat::from_extension("png"));
  ASSERT_TRUE(image.has_value()) << image.error();
  EXPECT_EQ(image->width, c.png.width);
  EXPECT_EQ(image->height, c.png.height);
  EXPECT_EQ(image->rgba, c.expected_rgba);
  EXPECT_FALSE(image->srgb);
}

INSTANTIATE_TEST_SUITE_P(
    , PngDecode,
    ::testing::Values(
        DecodeCase{"Rgba8", {2, 1, PNG_COLOR_TYPE_RGBA, 8, {10, 20, 30, 40, 250, 128, 0, 255}, {}, {}},
                   {10, 20, 30, 40, 250, 128, 0, 255}},
        // A gAMA chunk asks for conversion; the values are linear data and stay.
        DecodeCase{"Rgb8WithGammaIsNotConverted", {2, 1, PNG_COLOR_TYPE_RGB, 8, {0, 100, 200, 255, 128, 1}, {}, 1.0 / 2.2},
                   {0, 100, 200, 255, 255, 128, 1, 255}},
        DecodeCase{"Grey8", {1, 2, PNG_COLOR_TYPE_GRAY, 8, {0, 200}, {}, {}}, {0, 0, 0, 255, 200, 200, 200, 255}},
        DecodeCase{"Palette", {2, 1, PNG_COLOR_TYPE_PALETTE, 8, {1, 0}, {{0, 0, 0}, {47, 149, 220}}, {}},
                   {47, 149, 220, 255, 0, 0, 0, 255}},
        DecodeCase{"Rgba16", {1, 1, PNG_COLOR_TYPE_RGBA, 16, {0xFF, 0xFF, 0x80, 0x00, 0x00, 0x00, 0xFF, 0xFF}, {}, {}},
                   {255, 128, 0, 255}},
        DecodeCase{"BarcodeLikeColumns", {4, 2, PNG_COLOR_TYPE_RGBA, 8,
                                          {0, 0, 0, 255, 255, 255, 255, 255, 0, 0, 0, 255, 255, 255, 255, 255,
                                           0, 0, 0, 255, 255, 255, 255, 255, 0, 0, 0, 255, 255, 255, 255, 255}, {}, {}},
                   {0, 0, 0, 255, 255, 255, 255, 255, 0, 0, 0, 255, 255, 255, 255, 255,
                    0, 0, 0, 255, 255, 255, 255, 255, 0, 0, 0, 255, 255, 255, 255, 255}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ImageFromBuffer, FormatIsChosenByNameNotByTheBytes) {
  const std::vector<std::uint8_t> png = testing::write_png({1, 1, PNG_COLOR_TYPE_RGBA, 8, {1, 2, 3, 4}, {}, {}});
  EXPECT_TRUE(Image::from_buffer(png, ImageFormat::from_extension("PNG")).has_value());
  auto jpeg = Image::from_buffer(png, ImageFormat::from_extension("jpg"));
  ASSERT_FALSE(jpeg.has_value());
  EXPECT_EQ(jpeg.error(), "image format \"jpg\" is not supported");
  auto srgb = Image::from_buffer(png, ImageFormat::from_extension("png"), true);
  ASSERT_TRUE(srgb.has_value());
  EXPECT_TRUE(srgb->srgb);
  EXPECT_EQ(srgb->rgba, (std::vector<std::uint8_t>{1, 2, 3, 4})) << "the flag marks, it does not convert";
}

TEST(ImageFromBuffer, BrokenBytesAreAnError) {
  std::vector<std::uint8_t> png = testing::write_png({8, 8, PNG_COLOR_TYPE_RGBA, 8, std::vector<std::uint8_t>(256, 7), {}, {}});
  const std::vector<std::uint8_t> not_png = {'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0};
  auto wrong = Image::from_buffer(not_png, ImageFormat::from_extension("png"));
  ASSERT_FALSE(wrong.has_value());
  EXPECT_EQ(wrong.error(), "PNG does not decode: no PNG signature");
  png.resize(png.size() / 2);
  auto truncated = Image::from_buffer(png, ImageFormat::from_extension("png"));
  ASSERT_FALSE(truncated.has_value());
  EXPECT_NE(truncated.error().find("PNG does not decode"), std::string::npos);
  EXPECT_FALSE(Image::from_buffer({}, ImageFormat::from_extension("png")).has_value());
}

}  // namespace
}  // namespace platform::ui
