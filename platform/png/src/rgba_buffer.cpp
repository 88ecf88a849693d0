/*
 * Keeps an image as one zero-filled vector of 4 bytes per pixel, in r, g, b, a order with rows top
 * to bottom. set, get and row each address pixel (x, y) at byte (y * width + x) * 4 and only
 * assert their bounds.
 */
#include <cassert>

#include "platform/png.hpp"

namespace platform::png {

// The byte count is computed in size_t, so width * height * 4 does not wrap at 32 bits.
RgbaBuffer::RgbaBuffer(std::uint32_t width, std::uint32_t height)
    : width_(width), height_(height), bytes_(std::size_t{width} * height * 4, 0) {}

RgbaBuffer RgbaBuffer::create(std::uint32_t width, std::uint32_t height) { return RgbaBuffer(width, height); }

void RgbaBuffer::set(std::uint32_t x, std::uint32_t y, Rgba colour) {
  assert(x < width_ && y < height_);
  std::uint8_t* p = &bytes_[(std::size_t{y} * width_ + x) * 4];
  p[0] = colour.r, p[1] = colour.g, p[2] = colour.b, p[3] = colour.a;
}

Rgba RgbaBuffer::get(std::uint32_t x, std::uint32_t y) const {
  assert(x < width_ && y < height_);
  const std::uint8_t* p = &bytes_[(std::size_t{y} * width_ + x) * 4];
  return {p[0], p[1], p[2], p[3]};
}

const std::uint8_t* RgbaBuffer::row(std::uint32_t y) const {
  assert(y < height_);
  return bytes_.data() + std::size_t{y} * width_ * 4;
}

}  // namespace platform::png
