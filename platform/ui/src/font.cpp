#include "platform/ui/font.hpp"

#include <SDL.h>
#include <SDL_ttf.h>

#include <cmath>
#include <utility>

namespace platform::ui {
namespace {

// A size that is only opened to prove the bytes decode.
constexpr int probe_pixel_size = 16;

}  // namespace

void SurfaceDeleter::operator()(SDL_Surface* surface) const { SDL_FreeSurface(surface); }

void Font::FaceCloser::operator()(_TTF_Font* face) const { TTF_CloseFont(face); }

platform::Result<Font, std::string> Font::from_bytes(std::vector<std::uint8_t> bytes) {
  if (bytes.empty()) return platform::Err{std::string("font does not decode: no bytes")};
  Font font(std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes)));
  // SDL2_ttf counts TTF_Init calls, so each font holds one and TTF_Quit in
  // the destructor frees FreeType only after the last font is gone.
  if (TTF_Init() != 0) return platform::Err{"font library does not start: " + std::string(TTF_GetError())};
  font.ttf_initialised_ = true;
  if (!font.face(probe_pixel_size)) return platform::Err{"font does not decode: " + std::string(TTF_GetError())};
  return font;
}

Font::Font(std::shared_ptr<const std::vector<std::uint8_t>> bytes) : bytes_(std::move(bytes)) {}

Font::Font(Font&& other) noexcept
    : bytes_(std::move(other.bytes_)),
      faces_(std::move(other.faces_)),
      ttf_initialised_(std::exchange(other.ttf_initialised_, false)) {
  other.faces_.clear();
}

Font& Font::operator=(Font&& other) noexcept {
  if (this != &other) {
    release();
    bytes_ = std::move(other.bytes_);
    faces_ = std::move(other.faces_);
    other.faces_.clear();
    ttf_initialised_ = std::exchange(other.ttf_initialised_, false);
  }
  return *this;
}

Font::~Font() { release(); }

void Font::release() {
  faces_.clear();  // before the bytes they read from, and before TTF_Quit
  bytes_.reset();
  if (std::exchange(ttf_initialised_, false)) TTF_Quit();
}

int Font::pixel_size(float font_size, float scale_factor) {
  const long size = std::lround(font_size * scale_factor);
  return size < 1 ? 1 : static_cast<int>(size);
}

_TTF_Font* Font::face(int pixel_size) const {
  if (!bytes_ || !ttf_initialised_) {
    SDL_SetError("font has been moved from");
    return nullptr;
  }
  auto found = faces_.find(pixel_size);
  if (found != faces_.end()) return found->second.get();
  SDL_RWops* rw = SDL_RWFromConstMem(bytes_->data(), static_cast<int>(bytes_->size()));
  if (!rw) return nullptr;
  // At 72 dpi a point is a pixel, so the point size is the pixel size.
  TTF_Font* opened = TTF_OpenFontRW(rw, 1, pixel_size);
  if (!opened) return nullptr;
  faces_.emplace(pixel_size, std::unique_ptr<_TTF_Font, FaceCloser>(opened));
  return opened;
}

platform::Result<Size, std::string> Font::measure(std::string_view text, float font_size, float scale_factor) const {
  TTF_Font* f = face(pixel_size(font_size, scale_factor));
  if (!f) return platform::Err{"font size " + std::to_string(font_size) + " does not open: " + TTF_GetError()};
  const std::string terminated(text);
  int w = 0, h = 0;
  if (TTF_SizeUTF8(f, terminated.c_str(), &w, &h) != 0) {
    return platform::Err{"text \"" + terminated + "\" does not measure: " + TTF_GetError()};
  }
  return Size{static_cast<float>(w) / scale_factor, static_cast<float>(h) / scale_factor};
}

platform::Result<SurfacePtr, std::string> Font::render(std::string_view text, float font_size, float scale_factor,
                                                       Color color) const {
  if (text.empty()) return platform::Err{std::string("empty text has nothing to render")};
  TTF_Font* f = face(pixel_size(font_size, scale_factor));
  if (!f) return platform::Err{"font size " + std::to_string(font_size) + " does not open: " + TTF_GetError()};
  const std::string terminated(text);
  const SDL_Color fg{to_byte(color.r), to_byte(color.g), to_byte(color.b), 255};
  SDL_Surface* surface = TTF_RenderUTF8_Blended(f, terminated.c_str(), fg);
  if (!surface) return platform::Err{"text \"" + terminated + "\" does not render: " + TTF_GetError()};
  return SurfacePtr(surface);
}

bool Font::provides_glyph(char32_t code_point) const {
  TTF_Font* f = face(probe_pixel_size);
  return f && TTF_GlyphIsProvided32(f, static_cast<Uint32>(code_point)) != 0;
}

}  // namespace platform::ui
