/*
 * Checks platform::png::write at the level of the stream. chunks_of splits the stream into chunks
 * and verifies each CRC. The test then requires IHDR first, IEND last and only IDAT in between,
 * inflates the joined IDAT data with zlib to read each row's filter byte, and finally decodes the
 * stream with libpng's simplified API to compare every pixel. A second suite feeds sizes that
 * libpng rejects and expects libpng's error text back as the failure's message.
 */
#include <png.h>
#include <zlib.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/png.hpp"

namespace {

using platform::png::Rgba;
using platform::png::RgbaBuffer;

// One chunk's four-letter type and its data, without the length and CRC fields.
struct Chunk {
  std::string type;
  std::vector<std::uint8_t> data;
};

// Reads a big-endian 32-bit value, the byte order PNG uses for chunk lengths, CRCs and IHDR sizes;
// bytes 00 00 01 2C give 300.
std::uint32_t be32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

// The chunks of a PNG stream; fails the test on a broken frame or CRC.
std::vector<Chunk> chunks_of(const std::vector<std::uint8_t>& png) {
  static const std::uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<Chunk> chunks;
  EXPECT_GE(png.size(), 8u);
  if (png.size() < 8 || std::memcmp(png.data(), signature, 8) != 0) {
    ADD_FAILURE() << "no PNG signature";
    return chunks;
  }
  // Each chunk is a 4-byte length, a 4-byte type, the data and a 4-byte CRC, so 12 bytes of
  // framing. The loop stops at the first failure instead of reading past the end.
  std::size_t at = 8;
  while (at < png.size()) {
    if (png.size() - at < 12) {
      ADD_FAILURE() << "truncated chunk at " << at;
      break;
    }
    const std::uint32_t length = be32(&png[at]);
    // The subtraction comes first so a huge length cannot overflow the comparison; the check above
    // guarantees that size - at is at least 12.
    if (png.size() - at - 12 < length) {
      ADD_FAILURE() << "chunk longer than the stream at " << at;
      break;
    }
    Chunk c{std::string(reinterpret_cast<const char*>(&png[at + 4]), 4),
            std::vector<std::uint8_t>(png.begin() + at + 8, png.begin() + at + 8 + length)};
    // The CRC covers the type and the data but not the length, hence length + 4 bytes starting at
    // at + 4.
    const auto crc = crc32(0, &png[at + 4], length + 4);
    EXPECT_EQ(crc, be32(&png[at + 8 + length])) << c.type;
    chunks.push_back(std::move(c));
    at += 12 + length;
  }
  return chunks;
}

struct ImageCase {
  const char* name;
  std::uint32_t width, height;
  // A plain function pointer giving each pixel's colour; the captureless lambdas in the cases
  // convert to it.
  Rgba (*colour)(std::uint32_t x, std::uint32_t y);
  friend void PrintTo(const ImageCase& c, std::ostream* os) { *os << c.name; }
};

RgbaBuffer fill(const ImageCase& c) {
  auto buffer = RgbaBuffer::create(c.width, c.height);
  for (std::uint32_t y = 0; y < c.height; ++y)
    for (std::uint32_t x = 0; x < c.width; ++x) buffer.set(x, y, c.colour(x, y));
  return buffer;
}

class Writing : public testing::TestWithParam<ImageCase> {};

TEST_P(Writing, OnlyIhdrIdatIendWithSubFilterAndTheSamePixels) {
  const auto& c = GetParam();
  const auto pixels = fill(c);
  const auto png = platform::png::write(pixels);
  ASSERT_TRUE(png.has_value()) << png.error().message;

  const auto chunks = chunks_of(*png);
  ASSERT_GE(chunks.size(), 3u);
  EXPECT_EQ(chunks.front().type, "IHDR");
  EXPECT_EQ(chunks.back().type, "IEND");
  EXPECT_TRUE(chunks.back().data.empty());
  // The IDAT data together form one zlib stream split at arbitrary points, so the pieces are
  // joined before inflating.
  std::vector<std::uint8_t> deflated;
  for (std::size_t i = 1; i + 1 < chunks.size(); ++i) {
    EXPECT_EQ(chunks[i].type, "IDAT") << "chunk " << i;
    deflated.insert(deflated.end(), chunks[i].data.begin(), chunks[i].data.end());
  }

  const auto& ihdr = chunks.front().data;
  ASSERT_EQ(ihdr.size(), 13u);
  EXPECT_EQ(be32(&ihdr[0]), c.width);
  EXPECT_EQ(be32(&ihdr[4]), c.height);
  EXPECT_EQ(ihdr[8], 8);   // bit depth
  EXPECT_EQ(ihdr[9], 6);   // truecolour with alpha
  EXPECT_EQ(ihdr[10], 0);  // deflate
  EXPECT_EQ(ihdr[11], 0);  // adaptive filtering
  EXPECT_EQ(ihdr[12], 0);  // not interlaced

  // Every row starts with filter type 1 (Sub). libpng 1.6 drops Sub for an
  // image one pixel wide, where it would equal None.
  const std::size_t stride = 1 + std::size_t{c.width} * 4;
  // For Bars, stride is 1 + 90 * 4 = 361 and the rows take 361 * 80 = 28880 bytes. The spare byte
  // lets output that is one byte too long still inflate, so it is caught by the size check.
  std::vector<std::uint8_t> raw(stride * c.height + 1);
  uLongf raw_size = raw.size();
  ASSERT_EQ(uncompress(raw.data(), &raw_size, deflated.data(), deflated.size()), Z_OK);
  ASSERT_EQ(raw_size, stride * c.height);
  const std::uint8_t filter = c.width > 1 ? 1 : 0;
  for (std::uint32_t y = 0; y < c.height; ++y) EXPECT_EQ(raw[y * stride], filter) << "row " << y;

  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  // Decoding through libpng rather than the platform reader keeps this check independent of the
  // code under test.
  ASSERT_TRUE(png_image_begin_read_from_memory(&image, png->data(), png->size())) << image.message;
  // Setting the format after begin_read asks libpng to convert whatever was stored into 8-bit RGBA
  // for finish_read.
  image.format = PNG_FORMAT_RGBA;
  ASSERT_EQ(image.width, c.width);
  ASSERT_EQ(image.height, c.height);
  std::vector<std::uint8_t> decoded(PNG_IMAGE_SIZE(image));
  // A row stride of 0 lets libpng use the natural one, width * 4 bytes, which matches the indexing
  // below.
  ASSERT_TRUE(png_image_finish_read(&image, nullptr, decoded.data(), 0, nullptr)) << image.message;
  for (std::uint32_t y = 0; y < c.height; ++y)
    ASSERT_EQ(std::memcmp(&decoded[y * c.width * 4], pixels.row(y), c.width * 4), 0) << "row " << y;
}

INSTANTIATE_TEST_SUITE_P(
    , Writing,
    testing::Values(ImageCase{"OnePixel", 1, 1,
                              [](std::uint32_t, std::uint32_t) {
                                return Rgba{1, 2, 3, 4};
                              }},
                    ImageCase{"Bars", 90, 80,
                              [](std::uint32_t x, std::uint32_t) {
                                // Every third column (x = 0, 3, 6, ...) is black and the two
                                // columns between are white.
                                return x % 3 ? Rgba{255, 255, 255, 255} : Rgba{0, 0, 0, 255};
                              }},
                    // Noise that deflate cannot shrink much, so that the rows span several IDAT chunks.
                    ImageCase{"NoiseWithAlpha", 301, 97,
                              [](std::uint32_t x, std::uint32_t y) {
                                // An integer hash of (x, y) whose four bytes become r, g, b and a,
                                // so alpha varies from pixel to pixel too.
                                std::uint32_t h = (x * 2654435761u) ^ (y * 40503u + 0x9E3779B9u);
                                h ^= h >> 13, h *= 0x5bd1e995u, h ^= h >> 15;
                                return Rgba{static_cast<std::uint8_t>(h), static_cast<std::uint8_t>(h >> 8),
                                            static_cast<std::uint8_t>(h >> 16), static_cast<std::uint8_t>(h >> 24)};
                              }}),
    [](const auto& i) { return std::string(i.param.name); });

struct FailureCase {
  const char* name;
  std::uint32_t width, height;
  const char* message;
  friend void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }
};

class Failing : public testing::TestWithParam<FailureCase> {};

// libpng refuses these sizes in png_set_IHDR; its error comes back as a value.
TEST_P(Failing, ReportsLibpngsReason) {
  const auto& c = GetParam();
  // The pixels do not matter here; the failure comes from the header sizes alone.
  const auto png = platform::png::write(RgbaBuffer::create(c.width, c.height));
  ASSERT_FALSE(png.has_value());
  EXPECT_EQ(png.error().message, c.message);
}

// 1,000,001 is one column over libpng's default user width limit of 1,000,000.
INSTANTIATE_TEST_SUITE_P(
    , Failing,
    testing::Values(FailureCase{"ZeroWidth", 0, 80, "Invalid IHDR data (Image width is zero in IHDR)"},
                    FailureCase{"ZeroHeight", 5, 0, "Invalid IHDR data (Image height is zero in IHDR)"},
                    FailureCase{"OverUserLimit", 1'000'001, 1,
                                "Invalid IHDR data (Image width exceeds user limit in IHDR)"}),
    [](const auto& i) { return std::string(i.param.name); });

}  // namespace
