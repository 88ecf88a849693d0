#include <png.h>

#include <cstdio>

#include "platform/png.hpp"

namespace platform::png {
namespace {

// zlib's Z_BEST_SPEED: barcodes are mostly runs of equal bytes after the Sub
// filter, so a higher level buys almost nothing.
constexpr int fast_compression = 1;

// Shared with the libpng callbacks. Plain data only: it must survive a longjmp.
struct WriteState {
  std::vector<std::uint8_t>* out;
  char error[256];
  char warning[256];
};

[[noreturn]] void on_error(png_structp png, png_const_charp message) {
  auto* state = static_cast<WriteState*>(png_get_error_ptr(png));
  std::snprintf(state->error, sizeof state->error, "%s", message ? message : "libpng failed");
  png_longjmp(png, 1);
}

void on_warning(png_structp png, png_const_charp message) {
  // libpng reports what is wrong with IHDR as warnings before the error
  // "Invalid IHDR data"; the first one is kept to explain that error.
  auto* state = static_cast<WriteState*>(png_get_error_ptr(png));
  if (state->warning[0] == '\0' && message) std::snprintf(state->warning, sizeof state->warning, "%s", message);
}

void on_write(png_structp png, png_bytep data, png_size_t length) {
  auto* state = static_cast<WriteState*>(png_get_io_ptr(png));
  bool failed = false;
  try {
    state->out->insert(state->out->end(), data, data + length);
  } catch (...) {
    failed = true;
  }
  // Raised outside the handler: no C++ object of this frame is live when
  // png_error jumps out of it.
  if (failed) png_error(png, "out of memory for the PNG stream");
}

void on_flush(png_structp) {}

// The only frame that calls setjmp. It holds nothing but C objects and
// trivial values, so the jump back from on_error skips no destructor; the
// caller owns the libpng structures and the output.
bool write_stream(png_structp png, png_infop info, const RgbaBuffer& pixels) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_IHDR(png, info, pixels.width(), pixels.height(), 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
  png_set_compression_level(png, fast_compression);
  png_write_info(png, info);
  for (std::uint32_t y = 0; y < pixels.height(); ++y) png_write_row(png, pixels.row(y));
  png_write_end(png, nullptr);
  return true;
}

class WriteStruct {
 public:
  explicit WriteStruct(WriteState* state)
      : png_(png_create_write_struct(PNG_LIBPNG_VER_STRING, state, on_error, on_warning)),
        info_(png_ ? png_create_info_struct(png_) : nullptr) {}
  WriteStruct(const WriteStruct&) = delete;
  WriteStruct& operator=(const WriteStruct&) = delete;
  ~WriteStruct() { png_destroy_write_struct(&png_, &info_); }

  png_structp png() const { return png_; }
  png_infop info() const { return info_; }

 private:
  png_structp png_;
  png_infop info_;
};

}  // namespace

Result<std::vector<std::uint8_t>, WriteFailure> write(const RgbaBuffer& pixels) {
  std::vector<std::uint8_t> out;
  WriteState state{&out, {}, {}};
  WriteStruct s(&state);
  if (!s.png() || !s.info()) return Err{WriteFailure{"libpng could not allocate its write structures"}};
  png_set_write_fn(s.png(), &state, on_write, on_flush);
  if (!write_stream(s.png(), s.info(), pixels)) {
    std::string message = state.error;
    if (state.warning[0] != '\0') message += std::string(" (") + state.warning + ")";
    return Err{WriteFailure{std::move(message)}};
  }
  return out;
}

}  // namespace platform::png
