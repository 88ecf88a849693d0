#pragma once
// A TrueType font decoded from bytes through SDL2_ttf. The bytes are owned by
// the font and stay alive as long as any SDL2_ttf face made from them; faces
// are opened per pixel size on first use. No system font is ever looked up.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.hpp"
#include "platform/ui/layout.hpp"
#include "platform/ui/style.hpp"

struct SDL_Surface;
struct _TTF_Font;  // SDL2_ttf's own tag for TTF_Font

namespace platform::ui {

// A size in physical pixels.
struct PixelExtent {
  int width = 0;
  int height = 0;
  friend constexpr bool operator==(const PixelExtent&, const PixelExtent&) = default;
};

struct SurfaceDeleter {
  void operator()(SDL_Surface* surface) const;
};
using SurfacePtr = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

class Font {
 public:
  // Decodes `bytes` as a TrueType/OpenType font; the error names what failed.
  static platform::Result<Font, std::string> from_bytes(std::vector<std::uint8_t> bytes);

  Font(Font&& other) noexcept;
  Font& operator=(Font&& other) noexcept;
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;
  ~Font();

  // The pixel size glyphs are rasterised at for a logical `font_size` drawn at
  // `scale_factor` physical pixels per logical pixel.
  static int pixel_size(float font_size, float scale_factor);

  // Texts are UTF-8, one line, and drawn whole: U+0000 and the other C0
  // controls do not end the text but show as U+FFFD, in measuring and drawing
  // alike.

  // The size of `text` in logical pixels, measured at the physical pixel
  // size so that it matches what render() produces.
  platform::Result<Size, std::string> measure(std::string_view text, float font_size, float scale_factor) const;

  // The size of what render() produces for `text`, in physical pixels.
  platform::Result<PixelExtent, std::string> extent(std::string_view text, float font_size, float scale_factor) const;

  // `text` rasterised at the physical pixel size in `color` (alpha blended
  // glyph coverage; the colour's own alpha is left to the caller). Empty text
  // has nothing to render and yields an error.
  platform::Result<SurfacePtr, std::string> render(std::string_view text, float font_size, float scale_factor,
                                                   Color color) const;

  // Columns [from, to) of what render() produces for `text`, clipped to the
  // line, pixel for pixel the same, while only the glyphs that reach those
  // columns are rasterised: a line far wider than any window costs what its
  // visible part costs. An empty column range yields an error.
  platform::Result<SurfacePtr, std::string> render_columns(std::string_view text, float font_size, float scale_factor,
                                                           Color color, int from, int to) const;

  // Whether the font itself has a glyph for `code_point`.
  bool provides_glyph(char32_t code_point) const;

  // The SDL2_ttf face at `pixel_size`, or null (SDL_GetError tells why).
  _TTF_Font* face(int pixel_size) const;

  std::size_t byte_size() const { return bytes_ ? bytes_->size() : 0; }

 private:
  struct FaceCloser {
    void operator()(_TTF_Font* face) const;
  };
  struct LineShaper;
  explicit Font(std::shared_ptr<const std::vector<std::uint8_t>> bytes);
  void release();

  std::shared_ptr<const std::vector<std::uint8_t>> bytes_;
  mutable std::map<int, std::unique_ptr<_TTF_Font, FaceCloser>> faces_;
  // FreeType and HarfBuzz opened on the same bytes, for render_columns().
  mutable std::unique_ptr<LineShaper> shaper_;
  bool ttf_initialised_ = false;
};

}  // namespace platform::ui
