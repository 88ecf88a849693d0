#pragma once
// SDL2_ttf itself on a font's bytes: what the library measures and draws,
// for tests that set the program's drawing beside it.

#include <SDL.h>
#include <SDL_ttf.h>

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace qbe_test {

class TtfFace {
 public:
  TtfFace(std::span<const std::uint8_t> bytes, int pixel_size) : bytes_(bytes.begin(), bytes.end()) {
    if (TTF_Init() != 0) throw std::runtime_error(std::string("TTF_Init: ") + TTF_GetError());
    // At 72 dpi a point is a pixel.
    font_ = TTF_OpenFontRW(SDL_RWFromConstMem(bytes_.data(), static_cast<int>(bytes_.size())), 1, pixel_size);
    if (font_ == nullptr) {
      TTF_Quit();
      throw std::runtime_error(std::string("TTF_OpenFontRW: ") + TTF_GetError());
    }
  }
  TtfFace(const TtfFace&) = delete;
  TtfFace& operator=(const TtfFace&) = delete;
  ~TtfFace() {
    TTF_CloseFont(font_);
    TTF_Quit();
  }

  TTF_Font* get() const { return font_; }
  int ascent() const { return TTF_FontAscent(font_); }
  int height() const { return TTF_FontHeight(font_); }

  // A glyph's box against the baseline (y up) and its advance, in pixels.
  struct Metrics {
    int minx = 0, maxx = 0, miny = 0, maxy = 0, advance = 0;
  };
  Metrics metrics(char32_t code_point) const {
    Metrics m;
    if (TTF_GlyphMetrics32(font_, code_point, &m.minx, &m.maxx, &m.miny, &m.maxy, &m.advance) != 0) {
      throw std::runtime_error(std::string("TTF_GlyphMetrics32: ") + TTF_GetError());
    }
    return m;
  }

 private:
  std::vector<std::uint8_t> bytes_;  // SDL2_ttf reads from them while the font is open
  TTF_Font* font_ = nullptr;
};

}  // namespace qbe_test
