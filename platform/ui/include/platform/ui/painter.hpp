#pragma once
// Draws laid-out nodes through an SDL_Renderer: background rectangles,
// images scaled into their box and tinted, and texts rasterised at the
// physical pixel size, in the order given (tree order: later on top). Of a
// text only the columns inside the render target are rasterised, so a line
// far wider than the window costs little more than one that fits. A text is
// placed by its line: glyphs that reach beyond the box are drawn there.

#include <cstdint>
#include <span>
#include <string>
#include <unordered_map>
#include <variant>

#include "platform/ui/font.hpp"
#include "platform/ui/image.hpp"
#include "platform/ui/layout.hpp"
#include "platform/ui/style.hpp"

struct SDL_Renderer;
struct SDL_Texture;

namespace platform::ui {

struct DrawRect {
  Color color;
};
struct DrawImage {
  const Image* image = nullptr;
  Color tint = Color::WHITE;  // multiplies the texture's colours and alpha
  ImageScaling scaling = ImageScaling::Stretch;
};
struct DrawText {
  const Font* font = nullptr;
  std::string text;
  float font_size = 0;
  Color color = Color::BLACK;
};

struct DrawCommand {
  // Identifies what is drawn across frames (a node), so that its texture is
  // made once and reused while its content stays the same.
  std::uint64_t key = 0;
  Box box;  // logical pixels
  std::variant<DrawRect, DrawImage, DrawText> what;
};

class Painter {
 public:
  explicit Painter(SDL_Renderer* renderer) : renderer_(renderer) {}
  Painter(const Painter&) = delete;
  Painter& operator=(const Painter&) = delete;
  ~Painter();

  // Clears the target and draws `commands` at `scale_factor` physical pixels
  // per logical pixel. Does not present. Textures of keys not drawn this time
  // are freed. A command that cannot be drawn is skipped and logged once.
  void draw(std::span<const DrawCommand> commands, float scale_factor);

  SDL_Renderer* renderer() const { return renderer_; }

 private:
  struct CachedTexture {
    SDL_Texture* texture = nullptr;
    int width = 0, height = 0;
    // What the texture was made from; any difference remakes it.
    const void* source = nullptr;
    std::string text;
    float font_size = 0;
    float scale_factor = 0;
    Color color;
    bool used = false;
    bool failed = false;
    // A text: its whole line's size in physical pixels, the columns [from,
    // to) of it that lie inside the target, and where the texture's top-left
    // corner lies from the line's.
    PixelExtent line;
    int from = 0, to = 0;
    int x = 0, y = 0;
  };
  CachedTexture* image_texture(std::uint64_t key, const DrawImage& image);
  CachedTexture* text_texture(std::uint64_t key, const DrawText& text, float scale_factor, int origin_x, int origin_y,
                              int target_width, int target_height);
  static void destroy(CachedTexture& entry);

  SDL_Renderer* renderer_;
  std::unordered_map<std::uint64_t, CachedTexture> images_;
  std::unordered_map<std::uint64_t, CachedTexture> texts_;
};

}  // namespace platform::ui
