#include "platform/ui/font.hpp"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/utf8.hpp"

namespace platform::ui {
namespace {

// A size that is only opened to prove the bytes decode.
constexpr int probe_pixel_size = 16;

// SDL2_ttf takes NUL-terminated text, so a U+0000 would end the line there;
// the other C0 controls would show as nothing (Roboto maps U+000D to an empty
// glyph) or as whatever the font holds. All of them show as U+FFFD instead. A
// byte below 0x20 is always such a control in UTF-8, never part of a sequence.
std::string drawable(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (static_cast<unsigned char>(c) < 0x20) {
      out += "\xEF\xBF\xBD";
    } else {
      out += c;
    }
  }
  return out;
}

bool continues_sequence(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The code point that starts at `text[at]`, advancing `at` past it. A byte
// that starts no valid sequence reads as U+FFFD, as the shaper reads it.
char32_t next_code_point(std::string_view text, std::size_t& at) {
  const auto decoded = utf8::decode_first(text.substr(at));
  at += decoded ? decoded->length : 1;
  return decoded ? decoded->code_point : U'\uFFFD';
}

// The byte offset of code point `index` of `text`, or its size.
std::size_t code_point_offset(std::string_view text, long index) {
  std::size_t at = 0;
  for (; index > 0 && at < text.size(); --index) {
    ++at;
    while (at < text.size() && continues_sequence(text[at])) ++at;
  }
  return at;
}

int width_of(TTF_Font* face, const std::string& line) {
  int width = 0;
  return TTF_SizeUTF8(face, line.c_str(), &width, nullptr) == 0 ? width : -1;
}

// How many glyphs from the start of `line` end left of column `column`.
int glyphs_before(TTF_Font* face, const std::string& line, int column) {
  if (column <= 0) return 0;
  int extent = 0, count = 0;
  return TTF_MeasureUTF8(face, line.c_str(), column, &extent, &count) == 0 ? count : 0;
}

// How far a rendered `line` reaches above the top of the font's line, in
// rows: SDL2_ttf makes its surface as tall as the glyphs reach, with the
// baseline as far below the surface's top as the tallest glyph's top. Each
// glyph's box comes from its metrics; shaping can still move a combining
// mark, which then shows only in the surface's height. That difference is
// counted above the line, where marks mostly sit.
int rise_above_line(TTF_Font* face, std::string_view line, int surface_height) {
  const int ascent = TTF_FontAscent(face), height = TTF_FontHeight(face);
  int top = 0, bottom = height;  // rows, from the line's top
  for (std::size_t at = 0; at < line.size();) {
    int minx = 0, maxx = 0, miny = 0, maxy = 0, advance = 0;
    if (TTF_GlyphMetrics32(face, next_code_point(line, at), &minx, &maxx, &miny, &maxy, &advance) != 0) continue;
    top = std::min(top, ascent - maxy);
    bottom = std::max(bottom, ascent - miny);
  }
  if (bottom - top == surface_height) return -top;
  return std::max(0, surface_height - bottom);
}

platform::Result<RenderedLine, std::string> render_line(TTF_Font* face, const std::string& line, Color color) {
  const SDL_Color fg{to_byte(color.r), to_byte(color.g), to_byte(color.b), 255};
  SDL_Surface* surface = TTF_RenderUTF8_Blended(face, line.c_str(), fg);
  if (!surface) return platform::Err{std::string(TTF_GetError())};
  return RenderedLine{SurfacePtr(surface), 0, -rise_above_line(face, line, surface->h)};
}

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

platform::Result<PixelExtent, std::string> Font::extent(std::string_view text, float font_size,
                                                        float scale_factor) const {
  TTF_Font* f = face(pixel_size(font_size, scale_factor));
  if (!f) return platform::Err{"font size " + std::to_string(font_size) + " does not open: " + TTF_GetError()};
  const std::string line = drawable(text);
  const int width = width_of(f, line);
  if (width < 0) return platform::Err{"text \"" + line + "\" does not measure: " + TTF_GetError()};
  // TTF_FontHeight, not ascent - descent: the two are rounded separately and
  // come out a pixel short (105 of 106 at 90 px).
  return PixelExtent{width, TTF_FontHeight(f)};
}

platform::Result<Size, std::string> Font::measure(std::string_view text, float font_size, float scale_factor) const {
  auto size = extent(text, font_size, scale_factor);
  if (!size.has_value()) return platform::Err{size.error()};
  return Size{static_cast<float>(size->width) / scale_factor, static_cast<float>(size->height) / scale_factor};
}

platform::Result<RenderedLine, std::string> Font::render(std::string_view text, float font_size, float scale_factor,
                                                         Color color) const {
  if (text.empty()) return platform::Err{std::string("empty text has nothing to render")};
  TTF_Font* f = face(pixel_size(font_size, scale_factor));
  if (!f) return platform::Err{"font size " + std::to_string(font_size) + " does not open: " + TTF_GetError()};
  const std::string line = drawable(text);
  auto rendered = render_line(f, line, color);
  if (!rendered.has_value()) return platform::Err{"text \"" + line + "\" does not render: " + rendered.error()};
  return rendered;
}

// SDL2_ttf renders no part of a line, so the characters that reach the
// columns are rendered as a line of their own, placed so that its right end
// lies where the whole line's prefix up to the same character ends (the
// prefix measures with all the kerning before it). Kerning leaves the pen at
// fractions of a pixel, which the two renders round apart by a pixel at most.
platform::Result<RenderedLine, std::string> Font::render_columns(std::string_view text, float font_size,
                                                                 float scale_factor, Color color, int from,
                                                                 int to) const {
  if (text.empty()) return platform::Err{std::string("empty text has nothing to render")};
  const int size = pixel_size(font_size, scale_factor);
  TTF_Font* f = face(size);
  if (!f) return platform::Err{"font size " + std::to_string(font_size) + " does not open: " + TTF_GetError()};
  const std::string line = drawable(text);
  const std::string measured_as = "a text of " + std::to_string(text.size()) + " bytes";
  const int width = width_of(f, line);
  if (width < 0) return platform::Err{measured_as + " does not measure: " + TTF_GetError()};
  from = std::max(from, 0);
  to = std::min(to, width);
  if (from >= to) return platform::Err{std::string("no columns of the text to render")};

  // The characters from the first glyph that ends right of `from` to an em
  // past `to`, and a few more on each side so that the shaper sees the same
  // neighbours (ligatures, marks) as in the whole line. No glyph reaches an
  // em back from where its predecessors end, so none after those reaches
  // into the columns. TTF_MeasureUTF8 counts glyphs, which ligatures and
  // composed marks make fewer than characters: the widths checked below
  // decide, and the range grows until they hold.
  constexpr long context = 4;
  long first = glyphs_before(f, line, from + 1) - context;
  long last = glyphs_before(f, line, to + size) + 1 + context;
  std::size_t begin = 0, end = line.size();
  int end_column = width;  // where line[0, end) ends in the whole line
  for (long widen = 1;; widen *= 2) {
    begin = code_point_offset(line, std::max(first, 0L));
    end = code_point_offset(line, last);
    const int prefix = begin == 0 ? 0 : width_of(f, line.substr(0, begin));
    end_column = end == line.size() ? width : width_of(f, line.substr(0, end));
    if (prefix < 0 || end_column < 0) return platform::Err{measured_as + " does not measure: " + TTF_GetError()};
    const bool left_holds = prefix <= from, right_holds = end == line.size() || end_column >= to + size;
    if (left_holds && right_holds) break;
    if (!left_holds) first -= widen;
    if (!right_holds) last += widen;
  }

  const std::string part = line.substr(begin, end - begin);
  auto rendered = render_line(f, part, color);
  if (!rendered.has_value()) return platform::Err{measured_as + " does not render: " + rendered.error()};
  SDL_Surface* drawn = rendered->surface.get();
  const int part_column = end_column - drawn->w;  // the whole line's column of the part's column 0

  // Cut to the columns, on the ground TTF_RenderUTF8_Blended leaves: the
  // colour everywhere, no coverage.
  SurfacePtr cut(SDL_CreateRGBSurfaceWithFormat(0, to - from, drawn->h, 32, SDL_PIXELFORMAT_ARGB8888));
  if (!cut) {
    return platform::Err{"a text surface of " + std::to_string(to - from) + " x " + std::to_string(drawn->h) +
                         " px is not created: " + SDL_GetError()};
  }
  SDL_FillRect(cut.get(), nullptr, SDL_MapRGBA(cut->format, to_byte(color.r), to_byte(color.g), to_byte(color.b), 0));
  SDL_SetSurfaceBlendMode(drawn, SDL_BLENDMODE_NONE);
  SDL_Rect source{from - part_column, 0, to - from, drawn->h};
  SDL_Rect target{0, 0, 0, 0};
  if (source.x < 0) {  // the part starts a pixel right of `from` after rounding
    target.x = -source.x;
    source.x = 0;
  }
  if (SDL_BlitSurface(drawn, &source, cut.get(), &target) != 0) {
    return platform::Err{measured_as + " is not cut to its columns: " + SDL_GetError()};
  }
  return RenderedLine{std::move(cut), from, rendered->y};
}

}  // namespace platform::ui
