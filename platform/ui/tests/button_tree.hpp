#pragma once
// The tree the UI plugin's world tests run, at 400 x 300: a white root column
// over the window; a barcode-like image (20 one-pixel columns, black first, by
// 80 rows) in a 200 x 80 box with 10 px margins; below it a row that puts a
// blue 110 x 40 button at its right end, 20 px from the edge and 45 px down,
// with a white label centred in it. Five nodes in tree order: root, image,
// row, button, label.

#include <cstdint>
#include <stdexcept>
#include <vector>

#include "platform/app/app.hpp"
#include "platform/png.hpp"
#include "platform/ui/components.hpp"
#include "platform/ui/layout.hpp"
#include "test_font.hpp"

namespace platform::ui::testing {

inline constexpr Box image_box{10, 10, 200, 80};
inline constexpr Box button_box{270, 145, 110, 40};
inline constexpr const char* label_text = "Weiter";
inline constexpr float label_size = 25;

// `columns` one-pixel columns, black and white by turns starting with black,
// `rows` rows, as a PNG stream.
inline std::vector<std::uint8_t> stripes_png(std::uint32_t columns, std::uint32_t rows) {
  auto pixels = png::RgbaBuffer::create(columns, rows);
  for (std::uint32_t y = 0; y < rows; ++y)
    for (std::uint32_t x = 0; x < columns; ++x) {
      const std::uint8_t v = x % 2 == 0 ? 0 : 255;
      pixels.set(x, y, {v, v, v, 255});
    }
  auto written = png::write(pixels);
  if (!written) throw std::runtime_error("test PNG not written: " + written.error().message);
  return std::move(written).value();
}

inline void setup_button_tree(app::Commands& commands, app::Assets<Font>& fonts, app::Assets<Image>& images) {
  commands.spawn(Camera2d{});
  const app::Handle<Font> font = fonts.add(Font::from_bytes(test_font_bytes()).value());
  const app::Handle<Image> bars =
      images.add(Image::from_buffer(stripes_png(20, 80), ImageFormat::from_extension("png")).value());
  const Color blue = Color::hex("2f95dc").value();
  commands
      .spawn(Node{},
             Style{.width = Val::percent(100), .height = Val::percent(100), .flex_direction = FlexDirection::Column},
             BackgroundColor{Color::WHITE})
      .with_children([&](app::ChildBuilder& root) {
        root.spawn(Node{}, Style{.width = Val::percent(50), .height = Val::px(80), .margin = UiRect::all(Val::px(10))},
                   UiImage{bars});
        root.spawn(Node{}, Style{.width = Val::percent(100), .justify_content = JustifyContent::End})
            .with_children([&](app::ChildBuilder& row) {
              row.spawn(Node{},
                        Style{.width = Val::px(110),
                              .height = Val::px(40),
                              .margin = {.right = Val::px(20), .top = Val::px(45)},
                              .justify_content = JustifyContent::Center,
                              .align_items = AlignItems::Center},
                        Button{}, BackgroundColor{blue})
                  .with_children([&](app::ChildBuilder& button) {
                    button.spawn(Node{}, Style{},
                                 Text::from_section(label_text, TextStyle{font, label_size, Color::WHITE}));
                  });
            });
      });
}

}  // namespace platform::ui::testing
