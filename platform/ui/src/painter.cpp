#include "platform/ui/painter.hpp"

#include <SDL.h>

#include <cmath>

#include "platform/log.hpp"

namespace platform::ui {
namespace {

constexpr std::string_view log_category = "ui";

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

bool same_color(const Color& a, const Color& b) { return a == b; }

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

Painter::CachedTexture* Painter::text_texture(std::uint64_t key, const DrawText& draw, float scale_factor) {
  CachedTexture& entry = texts_[key];
  entry.used = true;
  if (entry.source == draw.font && entry.text == draw.text && entry.font_size == draw.font_size &&
      entry.scale_factor == scale_factor && same_color(entry.color, draw.color) && (entry.texture || entry.failed)) {
    return entry.texture ? &entry : nullptr;
  }
  destroy(entry);
  entry.source = draw.font;
  entry.text = draw.text;
  entry.font_size = draw.font_size;
  entry.scale_factor = scale_factor;
  entry.color = draw.color;
  entry.failed = true;
  if (draw.text.empty()) return nullptr;
  auto surface = draw.font->render(draw.text, draw.font_size, scale_factor, draw.color);
  if (!surface.has_value()) {
    platform::log::warn(log_category, surface.error());
    return nullptr;
  }
  SDL_Texture* texture = SDL_CreateTextureFromSurface(renderer_, surface.value().get());
  if (!texture) {
    platform::log::warn(log_category, "text texture for \"" + draw.text + "\" not created: " + SDL_GetError());
    return nullptr;
  }
  SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
  entry.texture = texture;
  entry.width = surface.value()->w;
  entry.height = surface.value()->h;
  entry.failed = false;
  return &entry;
}

void Painter::draw(std::span<const DrawCommand> commands, float scale_factor) {
  for (auto& [key, entry] : images_) entry.used = false;
  for (auto& [key, entry] : texts_) entry.used = false;

  SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);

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
      CachedTexture* entry = text_texture(command.key, *text, scale_factor);
      if (!entry) continue;
      SDL_SetTextureAlphaMod(entry->texture, to_byte(text->color.a));
      // The glyphs were rasterised at the physical size: copied 1:1, not scaled.
      const SDL_Rect origin = physical_rect(command.box, scale_factor);
      const SDL_Rect r{origin.x, origin.y, entry->width, entry->height};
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
