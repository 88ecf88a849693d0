#include "platform/ui/painter.hpp"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/log.hpp"

namespace platform::ui {
namespace {

constexpr std::string_view log_category = "ui";

// The widest texture every SDL renderer back end here accepts.
constexpr int whole_line_fallback_width = 8192;

// Edges are rounded rather than the size, so that boxes sharing an edge in
// logical pixels share it in physical pixels too.
SDL_Rect physical_rect(const Box& box, float scale) {
  const auto x0 = static_cast<int>(std::lround(box.x * scale));
  const auto y0 = static_cast<int>(std::lround(box.y * scale));
  const auto x1 = static_cast<int>(std::lround((box.x + box.width) * scale));
  const auto y1 = static_cast<int>(std::lround((box.y + box.height) * scale));
  return SDL_Rect{x0, y0, x1 - x0, y1 - y0};
}

// Where an image of `columns` texture columns lands inside the physical box.
SDL_Rect image_rect(const SDL_Rect& box, int columns, ImageScaling scaling) {
  if (scaling != ImageScaling::WholePixelColumns || columns <= 0 || columns > box.w) return box;
  const int width = box.w / columns * columns;
  return SDL_Rect{box.x + (box.w - width) / 2, box.y, width, box.h};
}

// A text for a log line: a value may be thousands of characters long.
std::string quoted(const std::string& text) {
  constexpr std::size_t shown = 40;
  if (text.size() <= shown) return "\"" + text + "\"";
  std::size_t cut = shown;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;  // not inside a UTF-8 sequence
  return "\"" + text.substr(0, cut) + "…\" (" + std::to_string(text.size()) + " bytes)";
}

}  // namespace

Painter::~Painter() {
  for (auto& [key, entry] : images_) destroy(entry);
  for (auto& [key, entry] : texts_) destroy(entry);
}

void Painter::destroy(CachedTexture& entry) {
  if (entry.texture) SDL_DestroyTexture(entry.texture);
  entry.texture = nullptr;
}

Painter::CachedTexture* Painter::image_texture(std::uint64_t key, const DrawImage& draw) {
  CachedTexture& entry = images_[key];
  entry.used = true;
  if (entry.source == draw.image && (entry.texture || entry.failed)) return entry.texture ? &entry : nullptr;
  destroy(entry);
  entry.source = draw.image;
  entry.failed = true;
  const Image& image = *draw.image;
  if (image.width == 0 || image.height == 0) return nullptr;
  // RGBA32 is the byte order R, G, B, A whatever the machine's endianness.
  SDL_Texture* texture = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC,
                                           static_cast<int>(image.width), static_cast<int>(image.height));
  if (!texture || SDL_UpdateTexture(texture, nullptr, image.rgba.data(), static_cast<int>(image.width) * 4) != 0) {
    platform::log::warn(log_category, "image texture of " + std::to_string(image.width) + " x " +
                                          std::to_string(image.height) + " pixels not created: " + SDL_GetError());
    if (texture) SDL_DestroyTexture(texture);
    return nullptr;
  }
  // Nearest sampling keeps hard edges (barcode bars) solid when scaled.
  SDL_SetTextureScaleMode(texture, SDL_ScaleModeNearest);
  SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
  entry.texture = texture;
  entry.width = static_cast<int>(image.width);
  entry.height = static_cast<int>(image.height);
  entry.failed = false;
  return &entry;
}

Painter::CachedTexture* Painter::text_texture(std::uint64_t key, const DrawText& draw, float scale_factor, int origin_x,
                                              int origin_y, int target_width, int target_height) {
  CachedTexture& entry = texts_[key];
  entry.used = true;
  if (entry.source != draw.font || entry.text != draw.text || entry.font_size != draw.font_size ||
      entry.scale_factor != scale_factor || entry.color != draw.color) {
    destroy(entry);
    entry.source = draw.font;
    entry.text = draw.text;
    entry.font_size = draw.font_size;
    entry.scale_factor = scale_factor;
    entry.color = draw.color;
    entry.failed = false;
    entry.from = entry.to = 0;
    entry.line = {};
    if (draw.text.empty()) {
      entry.failed = true;
      return nullptr;
    }
    auto line = draw.font->extent(draw.text, draw.font_size, scale_factor);
    if (!line.has_value()) {
      platform::log::warn(log_category, line.error());
      entry.failed = true;
      return nullptr;
    }
    entry.line = line.value();
  } else if (entry.line.width == 0) {
    return nullptr;  // an empty text, or one that does not measure: already reported
  }

  // The columns of the line that fall inside the target; nothing else of it
  // is ever visible (the window cannot be resized).
  const int from = std::max(0, -origin_x);
  const int to = std::min(entry.line.width, target_width - origin_x);
  if (from >= to || origin_y >= target_height || origin_y + entry.line.height <= 0) return nullptr;
  if (entry.from == from && entry.to == to && (entry.texture || entry.failed)) return entry.texture ? &entry : nullptr;
  destroy(entry);
  entry.from = from;
  entry.to = to;
  entry.failed = true;

  const bool whole = from == 0 && to == entry.line.width;
  auto line = whole ? draw.font->render(draw.text, draw.font_size, scale_factor, draw.color)
                    : draw.font->render_columns(draw.text, draw.font_size, scale_factor, draw.color, from, to);
  if (!line.has_value() && !whole && entry.line.width <= whole_line_fallback_width) {
    // The part could not be drawn: a line of a width any renderer takes is
    // drawn whole and clipped by the target.
    platform::log::warn(log_category, "text " + quoted(draw.text) + " drawn whole: " + line.error());
    line = draw.font->render(draw.text, draw.font_size, scale_factor, draw.color);
  }
  if (!line.has_value()) {
    platform::log::warn(log_category, "text " + quoted(draw.text) + " not drawn: " + line.error());
    return nullptr;
  }
  SDL_Surface* surface = line->surface.get();
  SDL_Texture* texture = SDL_CreateTextureFromSurface(renderer_, surface);
  if (!texture) {
    platform::log::warn(log_category, "text texture of " + std::to_string(surface->w) + " x " +
                                          std::to_string(surface->h) + " pixels for " + quoted(draw.text) +
                                          " not created: " + SDL_GetError());
    return nullptr;
  }
  SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
  entry.texture = texture;
  entry.width = surface->w;
  entry.height = surface->h;
  entry.x = line->x;
  entry.y = line->y;
  entry.failed = false;
  return &entry;
}

void Painter::draw(std::span<const DrawCommand> commands, float scale_factor) {
  for (auto& [key, entry] : images_) entry.used = false;
  for (auto& [key, entry] : texts_) entry.used = false;

  SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  int target_width = 0, target_height = 0;
  if (SDL_GetRendererOutputSize(renderer_, &target_width, &target_height) != 0) {
    // Without the target's size every line is drawn whole, as far as it goes.
    target_width = target_height = std::numeric_limits<int>::max() / 2;
  }

  for (const DrawCommand& command : commands) {
    if (const auto* rect = std::get_if<DrawRect>(&command.what)) {
      if (rect->color.a <= 0) continue;
      const SDL_Rect r = physical_rect(command.box, scale_factor);
      SDL_SetRenderDrawBlendMode(renderer_, rect->color.a >= 1 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
      SDL_SetRenderDrawColor(renderer_, to_byte(rect->color.r), to_byte(rect->color.g), to_byte(rect->color.b),
                             to_byte(rect->color.a));
      SDL_RenderFillRect(renderer_, &r);
    } else if (const auto* image = std::get_if<DrawImage>(&command.what)) {
      if (!image->image) continue;
      CachedTexture* entry = image_texture(command.key, *image);
      if (!entry) continue;
      SDL_SetTextureColorMod(entry->texture, to_byte(image->tint.r), to_byte(image->tint.g), to_byte(image->tint.b));
      SDL_SetTextureAlphaMod(entry->texture, to_byte(image->tint.a));
      const SDL_Rect r = image_rect(physical_rect(command.box, scale_factor), entry->width, image->scaling);
      SDL_RenderCopy(renderer_, entry->texture, nullptr, &r);
    } else if (const auto* text = std::get_if<DrawText>(&command.what)) {
      if (!text->font) continue;
      const SDL_Rect origin = physical_rect(command.box, scale_factor);
      CachedTexture* entry =
          text_texture(command.key, *text, scale_factor, origin.x, origin.y, target_width, target_height);
      if (!entry) continue;
      SDL_SetTextureAlphaMod(entry->texture, to_byte(text->color.a));
      // The glyphs were rasterised at the physical size: copied 1:1, not
      // scaled, and not clipped to the box.
      const SDL_Rect r{origin.x + entry->x, origin.y + entry->y, entry->width, entry->height};
      SDL_RenderCopy(renderer_, entry->texture, nullptr, &r);
    }
  }

  for (auto* cache : {&images_, &texts_}) {
    for (auto it = cache->begin(); it != cache->end();) {
      if (it->second.used) {
        ++it;
        continue;
      }
      destroy(it->second);
      it = cache->erase(it);
    }
  }
}

}  // namespace platform::ui
