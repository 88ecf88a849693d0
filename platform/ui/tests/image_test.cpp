/*
 * Checks Image::from_buffer on PNG bytes made in memory with png::RgbaBuffer and png::write. The
 * decoder is picked by ImageFormat::from_extension, and the result carries width, height, RGBA
 * bytes and an srgb flag. The error cases cover an unsupported extension, bytes without a PNG
 * signature, a truncated stream and an empty buffer.
 */
#include "platform/ui/image.hpp"

#include <gtest/gtest.h>

#include <string>

#include "platform/png.hpp"

namespace platform::ui {
namespace {

// 4 x 2, columns black and white by turns: the decoded pixels are the
// stored ones, row by row.
std::vector<std::uint8_t> barcode_like_png() {
  auto pixels = png::RgbaBuffer::create(4, 2);
  for (std::uint32_t y = 0; y < 2; ++y)
    for (std::uint32_t x = 0; x < 4; ++x) {
      // Even columns are black and odd ones white, with every pixel opaque, so each row reads
      // black, white, black, white.
      const std::uint8_t v = x % 2 == 0 ? 0 : 255;
      pixels.set(x, y, {v, v, v, 255});
    }
  return png::write(pixels).value();
}

TEST(ImageFromBuffer, GivesTheDecodedRgba8AsStored) {
  auto image = Image::from_buffer(barcode_like_png(), ImageFormat::from_extension("png"));
  ASSERT_TRUE(image.has_value()) << image.error();
  EXPECT_EQ(image->width, 4U);
  EXPECT_EQ(image->height, 2U);
  // Row-major RGBA at four bytes a pixel: 4 × 2 pixels give 32 bytes, and the two rows are alike.
  EXPECT_EQ(image->rgba,
            (std::vector<std::uint8_t>{0, 0, 0, 255, 255, 255, 255, 255, 0, 0, 0, 255, 255, 255, 255, 255,
                                       0, 0, 0, 255, 255, 255, 255, 255, 0, 0, 0, 255, 255, 255, 255, 255}));
  EXPECT_FALSE(image->srgb);
}

TEST(ImageFromBuffer, FormatIsChosenByNameNotByTheBytes) {
  auto one = png::RgbaBuffer::create(1, 1);
  one.set(0, 0, {1, 2, 3, 4});
  const std::vector<std::uint8_t> png = png::write(one).value();
  EXPECT_TRUE(Image::from_buffer(png, ImageFormat::from_extension("PNG")).has_value());
  // Valid PNG bytes still fail under "jpg", so the extension alone chooses the decoder.
  auto jpeg = Image::from_buffer(png, ImageFormat::from_extension("jpg"));
  ASSERT_FALSE(jpeg.has_value());
  EXPECT_EQ(jpeg.error(), "image format \"jpg\" is not supported");
  auto srgb = Image::from_buffer(png, ImageFormat::from_extension("png"), true);
  ASSERT_TRUE(srgb.has_value());
  EXPECT_TRUE(srgb->srgb);
  EXPECT_EQ(srgb->rgba, (std::vector<std::uint8_t>{1, 2, 3, 4})) << "the flag marks, it does not convert";
}

TEST(ImageFromBuffer, BrokenBytesAreAnError) {
  std::vector<std::uint8_t> png = png::write(png::RgbaBuffer::create(8, 8)).value();
  // A GIF header, rejected at the signature with the exact message below.
  const std::vector<std::uint8_t> not_png = {'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0};
  auto wrong = Image::from_buffer(not_png, ImageFormat::from_extension("png"));
  ASSERT_FALSE(wrong.has_value());
  EXPECT_EQ(wrong.error(), "PNG does not decode: no PNG signature");
  // Half of a valid 8 × 8 PNG; only the message's prefix is checked.
  png.resize(png.size() / 2);
  auto truncated = Image::from_buffer(png, ImageFormat::from_extension("png"));
  ASSERT_FALSE(truncated.has_value());
  EXPECT_NE(truncated.error().find("PNG does not decode"), std::string::npos);
  EXPECT_FALSE(Image::from_buffer({}, ImageFormat::from_extension("png")).has_value());
}

}  // namespace
}  // namespace platform::ui
