/*
 * Builds a fixed test scene. bars_png encodes a striped RGBA image in memory. setup_window_content
 * registers the font and that image as assets, spawns the camera, then spawns a full-size white
 * column root with three rows: a centred 90 px label, a half-width image box with a 30 px number
 * beneath it, and a right-aligned blue button with a white label. Only the label and the number
 * come from WindowContentTexts; the button text is fixed.
 */
#pragma once
// The window content as the program builds it: a camera and nine nodes, the
// texts in the repository's Roboto, a barcode-like image of 20 one-pixel
// columns (black first) by 80 rows.

#include <png.h>

#include "platform/app/app.hpp"
#include "platform/ui/components.hpp"
#include "png_writer.hpp"
#include "test_font.hpp"

namespace platform::ui::testing {

inline std::vector<std::uint8_t> bars_png() {
  // Four bytes per pixel, stored row by row: 20 × 80 × 4 = 6400 bytes.
  std::vector<std::uint8_t> pixels(20 * 80 * 4);
  for (std::size_t y = 0; y < 80; ++y)
    for (std::size_t x = 0; x < 20; ++x) {
      // Pixel (x=3, y=1) starts at (1·20 + 3)·4 = 92.
      std::uint8_t* p = &pixels[(y * 20 + x) * 4];
      // Even columns are black and odd columns are white, so column 0 is black and the colour
      // alternates every pixel.
      p[0] = p[1] = p[2] = x % 2 == 0 ? 0 : 255;
      p[3] = 255;
    }
  // The image is encoded as 8-bit RGBA, and Image::from_buffer below decodes it again as PNG.
  return write_png({20, 80, PNG_COLOR_TYPE_RGBA, 8, pixels, {}, {}});
}

struct WindowContentTexts {
  std::string kennung = "KN-4711";
  std::string int_nr = "1234567890";
};

inline void setup_window_content(app::Commands& commands, app::Assets<Font>& fonts, app::Assets<Image>& images,
                                 const WindowContentTexts& texts) {
  commands.spawn(Camera2d{});
  const app::Handle<Font> font = fonts.add(Font::from_bytes(test_font_bytes()).value());
  const app::Handle<Image> barcode = images.add(Image::from_buffer(bars_png(), ImageFormat::from_extension("png")).value());
  const Color blue = Color::hex("2f95dc").value();
  commands
      .spawn(Node{}, Style{.width = Val::percent(100), .height = Val::percent(100), .flex_direction = FlexDirection::Column},
             BackgroundColor{Color::WHITE})
      .with_children([&](app::ChildBuilder& root) {
        // First row: a 10 px top margin, with the label centred horizontally.
        root.spawn(Node{}, Style{.width = Val::percent(100), .margin = {.top = Val::px(10)}, .justify_content = JustifyContent::Center})
            .with_children([&](app::ChildBuilder& row) {
              row.spawn(Node{}, Style{}, Text::from_section(texts.kennung, TextStyle{font, 90, Color::BLACK}));
            });
        root.spawn(Node{}, Style{.width = Val::percent(100), .justify_content = JustifyContent::Center})
            .with_children([&](app::ChildBuilder& row) {
              row.spawn(Node{},
                        Style{.width = Val::percent(50), .height = Val::px(80), .margin = UiRect::all(Val::px(10)),
                              .justify_content = JustifyContent::Center},
                        UiImage{barcode}, BackgroundColor{Color::WHITE})
                  .with_children([&](app::ChildBuilder& image) {
                    // The 100 px top margin exceeds the box's 80 px height, so the number starts
                    // 20 px below the bars.
                    image.spawn(Node{}, Style{.margin = {.top = Val::px(100)}},
                                Text::from_section(texts.int_nr, TextStyle{font, 30, Color::BLACK}));
                  });
            });
        // End alignment pushes the button to the right, and its right margin keeps it 20 px from
        // the edge.
        root.spawn(Node{}, Style{.width = Val::percent(100), .justify_content = JustifyContent::End})
            .with_children([&](app::ChildBuilder& row) {
              row.spawn(Node{},
                        Style{.width = Val::px(110), .height = Val::px(40), .margin = {.right = Val::px(20), .top = Val::px(45)},
                              .justify_content = JustifyContent::Center, .align_items = AlignItems::Center},
                        Button{}, BackgroundColor{blue})
                  .with_children([&](app::ChildBuilder& button) {
                    button.spawn(Node{}, Style{}, Text::from_section("Schließen", TextStyle{font, 25, Color::WHITE}));
                  });
            });
      });
}

}  // namespace platform::ui::testing
