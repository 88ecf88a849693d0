/*
 * Decodes one in-memory PNG stream into 8-bit RGBA rows through libpng. After the signature check,
 * read builds a PngReader and gives it to libpng as both the error pointer and the read-callback
 * pointer. on_read serves bytes from the input span. on_error records the message and jumps back
 * to read's setjmp, which turns it into a ReadFailure. Warnings are dropped, and the PngReader
 * destructor frees the libpng structures when read returns.
 */
#include <png.h>

#include <csetjmp>
#include <cstring>

#include "platform/png.hpp"

namespace platform::png {
namespace {

// libpng reports errors by longjmp. Everything the decode touches after
// setjmp lives in this object, whose address does not change, so nothing
// is left half-built in registers when libpng jumps back.
struct PngReader {
  std::span<const std::uint8_t> input;
  std::size_t offset = 0;
  std::string error;
  png_structp png = nullptr;
  png_infop info = nullptr;
  std::vector<std::uint8_t> pixels;
  std::vector<png_bytep> rows;

  // The info pointer is passed only once it has been created.
  ~PngReader() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
};

void on_error(png_structp png, png_const_charp message) {
  auto* reader = static_cast<PngReader*>(png_get_error_ptr(png));
  reader->error = message ? message : "unknown libpng error";
  png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}

void on_read(png_structp png, png_bytep out, png_size_t length) {
  auto* reader = static_cast<PngReader*>(png_get_io_ptr(png));
  // Written as a subtraction so that offset plus length cannot overflow; offset never passes the
  // input size. png_error does not return, because on_error jumps out.
  if (reader->input.size() - reader->offset < length) png_error(png, "PNG data ends early");
  std::memcpy(out, reader->input.data() + reader->offset, length);
  reader->offset += length;
}

}  // namespace

Result<DecodedImage, ReadFailure> read(std::span<const std::uint8_t> bytes) {
  // The signature is checked before any libpng structure exists.
  if (bytes.size() < 8 || png_sig_cmp(bytes.data(), 0, 8) != 0) return Err{ReadFailure{"no PNG signature"}};
  PngReader reader;
  reader.input = bytes;
  reader.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &reader, on_error, on_warning);
  if (!reader.png) return Err{ReadFailure{"out of memory"}};
  reader.info = png_create_info_struct(reader.png);
  if (!reader.info) return Err{ReadFailure{"out of memory"}};

  // setjmp returns nonzero only on the jump from on_error, and reader.error then holds the
  // message. It must come after both structures exist and before any libpng call that can fail.
  if (setjmp(png_jmpbuf(reader.png))) return Err{ReadFailure{reader.error}};

  png_set_read_fn(reader.png, &reader, on_read);
  png_read_info(reader.png, reader.info);
  const png_uint_32 width = png_get_image_width(reader.png, reader.info);
  const png_uint_32 height = png_get_image_height(reader.png, reader.info);
  const int color_type = png_get_color_type(reader.png, reader.info);

  // Shape conversions only: no png_set_gamma or png_set_alpha_mode, so the
  // stored sample values come out unchanged.
  png_set_expand(reader.png);
  png_set_scale_16(reader.png);
  if (color_type == PNG_COLOR_TYPE_GRAY || color_type == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(reader.png);
  // png_set_expand turns tRNS into an alpha channel, so the opaque filler is added only when there
  // is neither an alpha channel nor tRNS.
  if (!(color_type & PNG_COLOR_MASK_ALPHA) && !png_get_valid(reader.png, reader.info, PNG_INFO_tRNS)) {
    png_set_add_alpha(reader.png, 0xFF, PNG_FILLER_AFTER);
  }
  // This lets png_read_image run all the passes of an interlaced image.
  png_set_interlace_handling(reader.png);
  png_read_update_info(reader.png, reader.info);
  // A width of 10 must give 40 bytes per row; any other layout is rejected.
  if (png_get_rowbytes(reader.png, reader.info) != static_cast<png_size_t>(width) * 4) {
    return Err{ReadFailure{"unexpected row layout after expansion to RGBA"}};
  }

  reader.pixels.resize(static_cast<std::size_t>(width) * height * 4);
  reader.rows.resize(height);
  // Row y points into the single buffer at offset y × width × 4.
  for (png_uint_32 y = 0; y < height; ++y)
    reader.rows[y] = reader.pixels.data() + static_cast<std::size_t>(y) * width * 4;
  png_read_image(reader.png, reader.rows.data());
  // This reads the chunks up to IEND; their contents are discarded.
  png_read_end(reader.png, nullptr);

  return DecodedImage{width, height, std::move(reader.pixels)};
}

}  // namespace platform::png
