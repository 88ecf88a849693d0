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

// Rasterised text and where it goes: the surface's top-left corner lies at
// (x, y) physical pixels from the top-left corner of the text's line. A glyph
// that reaches above the line makes y negative by as much; one that reaches
// below makes the surface taller than the line.
struct RenderedLine {
  SurfacePtr surface;
  int x = 0;
  int y = 0;
};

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
  //
  // A text's line is as wide as its glyphs reach and as high as the font's
  // line at that size, whatever glyphs it holds (an empty text too): every
  // line of a font at one size has the same height and its baseline at the
  // same depth, and a glyph taller than the line overflows it.

  // The size of the line of `text` in logical pixels, measured at the
  // physical pixel size so that it matches what render() produces.
  platform::Result<Size, std::string> measure(std::string_view text, float font_size, float scale_factor) const;

  // The size of the line of `text` in physical pixels.
  platform::Result<PixelExtent, std::string> extent(std::string_view text, float font_size, float scale_factor) const;

  // `text` rasterised at the physical pixel size in `color` (alpha blended
  // glyph coverage; the colour's own alpha is left to the caller), x = 0.
  // Empty text has nothing to render and yields an error.
  platform::Result<RenderedLine, std::string> render(std::string_view text, float font_size, float scale_factor,
                                                     Color color) const;

  // Columns [from, to) of the line of `text`, clipped to the line, as render()
  // draws them to within a pixel (kerning can leave glyphs a fraction of a
  // pixel apart that rounds differently), x = `from`. Only the characters
  // that reach those columns are rasterised: a line far wider than any
  // window costs what its visible part costs. An empty column range yields
  // an error.
  platform::Result<RenderedLine, std::string> render_columns(std::string_view text, float font_size, float scale_factor,
                                                             Color color, int from, int to) const;

 private:
  struct FaceCloser {
    void operator()(_TTF_Font* face) const;
  };
  explicit Font(std::shared_ptr<const std::vector<std::uint8_t>> bytes);
  void release();
  // The SDL2_ttf face at `pixel_size`, or null (SDL_GetError tells why).
  _TTF_Font* face(int pixel_size) const;

  std::shared_ptr<const std::vector<std::uint8_t>> bytes_;
  mutable std::map<int, std::unique_ptr<_TTF_Font, FaceCloser>> faces_;
  bool ttf_initialised_ = false;
};

}  // namespace platform::ui
