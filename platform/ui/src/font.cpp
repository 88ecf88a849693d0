#include "platform/ui/font.hpp"

#include <SDL.h>
#include <SDL_ttf.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb-ft.h>
#include <hb.h>

#include <algorithm>
#include <cmath>
#include <utility>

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

// 26.6 fixed point to whole pixels, rounding towards minus infinity, as
// SDL2_ttf places glyphs.
int floor_26_6(long v) { return static_cast<int>((v & -64) / 64); }
int ceil_26_6(long v) { return floor_26_6(v + 63); }

// The load flags SDL2_ttf uses at its default hinting (TTF_HINTING_NORMAL).
constexpr FT_Int32 glyph_load_flags = FT_LOAD_DEFAULT | FT_LOAD_TARGET_NORMAL;

}  // namespace

// render_columns() lays the line out as SDL2_ttf 2.20 does with HarfBuzz
// (the same shaping, pen positions, bounding box and start offsets) and
// rasterises only the glyphs that reach the wanted columns, with the same
// FreeType bitmaps, combined the way SDL2_ttf combines them (coverage ORed
// into the alpha of the colour). SDL2_ttf offers no way to render part of a
// line: a substring starts its pen at zero, and kerning leaves the pen at
// fractions of a pixel, so a substring's glyphs would land a pixel off.
// Every layout is checked against TTF_SizeUTF8 before it is used.
struct Font::LineShaper {
  struct GlyphBox {
    int left = 0, top = 0, width = 0, rows = 0;
  };
  struct Sized {
    FT_Face face = nullptr;
    hb_font_t* hb = nullptr;
    std::map<unsigned, GlyphBox> boxes;  // by glyph index
  };
  struct PlacedGlyph {
    unsigned index = 0;
    long x = 0, y = 0;  // 26.6, where SDL2_ttf puts the glyph's origin
    GlyphBox box;
  };
  struct Line {
    std::vector<PlacedGlyph> glyphs;
    int width = 0, height = 0, xstart = 0, ystart = 0;
  };

  LineShaper() = default;
  LineShaper(const LineShaper&) = delete;
  LineShaper& operator=(const LineShaper&) = delete;
  ~LineShaper() {
    for (auto& [size, sized] : sizes) {
      if (sized.hb) hb_font_destroy(sized.hb);
      if (sized.face) FT_Done_Face(sized.face);
    }
    if (library) FT_Done_FreeType(library);
  }

  platform::Result<Sized*, std::string> sized(const std::vector<std::uint8_t>& bytes, int pixel_size) {
    if (auto found = sizes.find(pixel_size); found != sizes.end()) return &found->second;
    if (!library && FT_Init_FreeType(&library) != 0) {
      library = nullptr;
      return platform::Err{std::string("FreeType does not start")};
    }
    FT_Face face = nullptr;
    if (FT_New_Memory_Face(library, bytes.data(), static_cast<FT_Long>(bytes.size()), 0, &face) != 0) {
      return platform::Err{std::string("FreeType does not open the font")};
    }
    // As TTF_OpenFontRW at 0 dpi: FreeType's 72 dpi, a point is a pixel.
    if (FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(pixel_size) * 64, 0, 0) != 0) {
      FT_Done_Face(face);
      return platform::Err{"FreeType does not size the font at " + std::to_string(pixel_size) + " px"};
    }
    hb_font_t* hb = hb_ft_font_create(face, nullptr);
    hb_ft_font_set_load_flags(hb, glyph_load_flags);
    Sized& entry = sizes[pixel_size];
    entry.face = face;
    entry.hb = hb;
    return &entry;
  }

  // The bounding box SDL2_ttf keeps for a glyph: the bitmap FreeType presets
  // on loading, or for an empty one its outline metrics.
  static platform::Result<GlyphBox, std::string> box_of(Sized& s, unsigned index) {
    if (auto found = s.boxes.find(index); found != s.boxes.end()) return found->second;
    if (FT_Load_Glyph(s.face, index, glyph_load_flags) != 0) {
      return platform::Err{"glyph " + std::to_string(index) + " does not load"};
    }
    const FT_GlyphSlot slot = s.face->glyph;
    GlyphBox box{slot->bitmap_left, slot->bitmap_top, static_cast<int>(slot->bitmap.width),
                 static_cast<int>(slot->bitmap.rows)};
    if (box.left == 0 && box.top == 0 && box.width == 0 && box.rows == 0) {
      const FT_Glyph_Metrics& m = slot->metrics;
      const int minx = floor_26_6(m.horiBearingX);
      const int maxx = ceil_26_6(m.horiBearingX + m.width);
      const int maxy = floor_26_6(m.horiBearingY);
      const int miny = maxy - ceil_26_6(m.height);
      box = GlyphBox{minx, maxy, maxx - minx, maxy - miny};
    }
    s.boxes.emplace(index, box);
    return box;
  }

  static platform::Result<Line, std::string> lay_out(Sized& s, const std::string& text, int ascent, int font_height) {
    hb_buffer_t* buffer = hb_buffer_create();
    hb_buffer_set_direction(buffer, HB_DIRECTION_LTR);
    hb_buffer_set_script(buffer, HB_SCRIPT_UNKNOWN);
    hb_buffer_guess_segment_properties(buffer);
    hb_buffer_add_utf8(buffer, text.data(), static_cast<int>(text.size()), 0, static_cast<int>(text.size()));
    const hb_feature_t kerning{HB_TAG('k', 'e', 'r', 'n'), 1, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END};
    hb_shape(s.hb, buffer, &kerning, 1);
    unsigned count = 0;
    const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &count);
    const hb_glyph_position_t* position = hb_buffer_get_glyph_positions(buffer, &count);

    Line line;
    line.glyphs.reserve(count);
    long x = 0, y = 0;
    int minx = 0, maxx = 0, miny = 0, maxy = font_height;
    for (unsigned g = 0; g < count; ++g) {
      auto box = box_of(s, info[g].codepoint);
      if (!box.has_value()) {
        hb_buffer_destroy(buffer);
        return platform::Err{box.error()};
      }
      PlacedGlyph placed{info[g].codepoint, x + position[g].x_offset,
                         y + static_cast<long>(ascent) * 64 - position[g].y_offset, box.value()};
      x += position[g].x_advance;
      y += position[g].y_advance;
      const int left = floor_26_6(placed.x) + placed.box.left;
      const int top = floor_26_6(placed.y) - placed.box.top;
      minx = std::min(minx, left);
      maxx = std::max(maxx, left + placed.box.width);
      miny = std::min(miny, top);
      maxy = std::max(maxy, top + placed.box.rows);
      line.glyphs.push_back(placed);
    }
    hb_buffer_destroy(buffer);
    maxx = std::max(maxx, floor_26_6(x));
    line.xstart = minx < 0 ? -minx : 0;
    line.ystart = miny < 0 ? -miny : 0;
    line.width = maxx - minx;
    line.height = maxy - miny;
    return line;
  }

  // ORs the coverage of `glyph`, rendered as SDL2_ttf renders it, into the
  // alpha of `target`, whose column 0 is column `from` of the line.
  static platform::Result<bool, std::string> rasterise(Sized& s, const Line& line, const PlacedGlyph& glyph, int from,
                                                       SDL_Surface* target) {
    if (FT_Load_Glyph(s.face, glyph.index, glyph_load_flags | FT_LOAD_COLOR) != 0 ||
        FT_Render_Glyph(s.face->glyph, FT_RENDER_MODE_NORMAL) != 0) {
      return platform::Err{"glyph " + std::to_string(glyph.index) + " does not render"};
    }
    const FT_Bitmap& bitmap = s.face->glyph->bitmap;
    if (bitmap.width == 0 || bitmap.rows == 0) return true;
    if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY) {
      return platform::Err{"glyph " + std::to_string(glyph.index) + " is no grey-level bitmap"};
    }
    const int x0 = line.xstart + floor_26_6(glyph.x) + s.face->glyph->bitmap_left - from;
    const int y0 = line.ystart + floor_26_6(glyph.y) - s.face->glyph->bitmap_top;
    const int columns = static_cast<int>(bitmap.width), rows = static_cast<int>(bitmap.rows);
    for (int row = std::max(0, -y0); row < rows && y0 + row < target->h; ++row) {
      const unsigned char* src = bitmap.buffer + static_cast<std::ptrdiff_t>(row) * bitmap.pitch;
      auto* dst = reinterpret_cast<Uint32*>(static_cast<Uint8*>(target->pixels) + (y0 + row) * target->pitch);
      for (int column = std::max(0, -x0); column < columns && x0 + column < target->w; ++column) {
        dst[x0 + column] |= static_cast<Uint32>(src[column]) << 24;
      }
    }
    return true;
  }

  FT_Library library = nullptr;
  std::map<int, Sized> sizes;
};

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
      shaper_(std::move(other.shaper_)),
      ttf_initialised_(std::exchange(other.ttf_initialised_, false)) {
  other.faces_.clear();
}

Font& Font::operator=(Font&& other) noexcept {
  if (this != &other) {
    release();
    bytes_ = std::move(other.bytes_);
    faces_ = std::move(other.faces_);
    other.faces_.clear();
    shaper_ = std::move(other.shaper_);
    ttf_initialised_ = std::exchange(other.ttf_initialised_, false);
  }
  return *this;
}

Font::~Font() { release(); }

void Font::release() {
  faces_.clear();  // before the bytes they read from, and before TTF_Quit
  shaper_.reset();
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
  int w = 0, h = 0;
  if (TTF_SizeUTF8(f, line.c_str(), &w, &h) != 0) {
    return platform::Err{"text \"" + line + "\" does not measure: " + TTF_GetError()};
  }
  return PixelExtent{w, h};
}

platform::Result<Size, std::string> Font::measure(std::string_view text, float font_size, float scale_factor) const {
  auto size = extent(text, font_size, scale_factor);
  if (!size.has_value()) return platform::Err{size.error()};
  return Size{static_cast<float>(size->width) / scale_factor, static_cast<float>(size->height) / scale_factor};
}

platform::Result<SurfacePtr, std::string> Font::render(std::string_view text, float font_size, float scale_factor,
                                                       Color color) const {
  if (text.empty()) return platform::Err{std::string("empty text has nothing to render")};
  TTF_Font* f = face(pixel_size(font_size, scale_factor));
  if (!f) return platform::Err{"font size " + std::to_string(font_size) + " does not open: " + TTF_GetError()};
  const std::string line = drawable(text);
  const SDL_Color fg{to_byte(color.r), to_byte(color.g), to_byte(color.b), 255};
  SDL_Surface* surface = TTF_RenderUTF8_Blended(f, line.c_str(), fg);
  if (!surface) return platform::Err{"text \"" + line + "\" does not render: " + TTF_GetError()};
  return SurfacePtr(surface);
}

platform::Result<SurfacePtr, std::string> Font::render_columns(std::string_view text, float font_size,
                                                               float scale_factor, Color color, int from,
                                                               int to) const {
  if (text.empty()) return platform::Err{std::string("empty text has nothing to render")};
  const int size = pixel_size(font_size, scale_factor);
  TTF_Font* f = face(size);
  if (!f) return platform::Err{"font size " + std::to_string(font_size) + " does not open: " + TTF_GetError()};
  const std::string line = drawable(text);
  int expected_w = 0, expected_h = 0;
  if (TTF_SizeUTF8(f, line.c_str(), &expected_w, &expected_h) != 0) {
    return platform::Err{"a text of " + std::to_string(text.size()) + " bytes does not measure: " + TTF_GetError()};
  }
  from = std::max(from, 0);
  to = std::min(to, expected_w);
  if (from >= to) return platform::Err{std::string("no columns of the text to render")};

  if (!shaper_) shaper_ = std::make_unique<LineShaper>();
  auto sized = shaper_->sized(*bytes_, size);
  if (!sized.has_value()) return platform::Err{sized.error()};
  auto laid_out = LineShaper::lay_out(*sized.value(), line, TTF_FontAscent(f), TTF_FontHeight(f));
  if (!laid_out.has_value()) return platform::Err{laid_out.error()};
  const LineShaper::Line& shaped = laid_out.value();
  if (shaped.width != expected_w || shaped.height != expected_h) {
    return platform::Err{"the line's layout (" + std::to_string(shaped.width) + " x " + std::to_string(shaped.height) +
                         " px) differs from SDL2_ttf's (" + std::to_string(expected_w) + " x " +
                         std::to_string(expected_h) + " px)"};
  }

  // As SDL2_ttf's blended surface: the colour everywhere, coverage as alpha.
  SurfacePtr surface(SDL_CreateRGBSurfaceWithFormat(0, to - from, shaped.height, 32, SDL_PIXELFORMAT_ARGB8888));
  if (!surface)
    return platform::Err{"a text surface of " + std::to_string(to - from) + " x " + std::to_string(shaped.height) +
                         " px is not created: " + SDL_GetError()};
  const Uint32 ground = (static_cast<Uint32>(to_byte(color.r)) << 16) | (static_cast<Uint32>(to_byte(color.g)) << 8) |
                        static_cast<Uint32>(to_byte(color.b));
  for (int y = 0; y < surface->h; ++y) {
    auto* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(surface->pixels) + y * surface->pitch);
    std::fill(row, row + surface->w, ground);
  }
  for (const LineShaper::PlacedGlyph& glyph : shaped.glyphs) {
    const int left = shaped.xstart + floor_26_6(glyph.x) + glyph.box.left;
    if (left >= to || left + glyph.box.width <= from) continue;
    auto drawn = LineShaper::rasterise(*sized.value(), shaped, glyph, from, surface.get());
    if (!drawn.has_value()) return platform::Err{drawn.error()};
  }
  return surface;
}

bool Font::provides_glyph(char32_t code_point) const {
  TTF_Font* f = face(probe_pixel_size);
  return f && TTF_GlyphIsProvided32(f, static_cast<Uint32>(code_point)) != 0;
}

}  // namespace platform::ui
