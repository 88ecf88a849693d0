#include "ui/setup_ui.hpp"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "ui/embedded_font.hpp"

namespace quorlith_barcode_extension::ui {
namespace {

using namespace platform::ui;
using platform::app::Handle;

// The three values come from the text "2f95dc" (47, 149, 220 of 255); a text
// fixed in the program decodes or the program is broken.
Color button_blue() {
  auto color = Color::hex("2f95dc");
  if (!color) throw std::logic_error("the button colour text does not decode");
  return *color;
}

}  // namespace

void setup_ui(platform::app::Commands& commands, platform::app::Assets<Font>& fonts,
              platform::app::Assets<Image>& images, const DataResource& data) {
  commands.spawn(Camera2d{});

  const auto font_bytes = embedded_font();
  auto font = Font::from_bytes(std::vector<std::uint8_t>(font_bytes.begin(), font_bytes.end()));
  if (!font) throw std::runtime_error("the embedded font does not decode: " + font.error());
  const Handle<Font> font_handle = fonts.add(std::move(font).value());

  auto image = Image::from_buffer(data.barcode_png(), ImageFormat::from_extension("png"), false);
  if (!image) throw std::runtime_error("the barcode image does not decode: " + image.error());
  const Handle<Image> barcode = images.add(std::move(image).value());

  const Color blue = button_blue();

  // The white root column over the whole client area.
  Style root_style;
  root_style.width = Val::percent(100);
  root_style.height = Val::percent(100);
  root_style.flex_direction = FlexDirection::Column;
  commands.spawn(Node{}, std::move(root_style), BackgroundColor{Color::WHITE}).with_children([&](auto& root) {
    // The Kennung row: the text large, centred at the top.
    Style first_row;
    first_row.width = Val::percent(100);
    first_row.margin.top = Val::px(10);
    first_row.justify_content = JustifyContent::Center;
    root.spawn(Node{}, std::move(first_row)).with_children([&](auto& row) {
      row.spawn(Node{}, Style{}, Text{TextSection{data.kennung(), TextStyle{font_handle, 90.0f, Color::BLACK}}});
    });

    // The barcode row: the image half the window wide, the IntNr text
    // below it as the image node's own child, pushed down past the 80 px
    // image.
    Style second_row;
    second_row.width = Val::percent(100);
    second_row.justify_content = JustifyContent::Center;
    root.spawn(Node{}, std::move(second_row)).with_children([&](auto& row) {
      Style barcode_style;
      barcode_style.width = Val::percent(50);
      barcode_style.height = Val::px(80);
      barcode_style.margin = UiRect::all(Val::px(10));
      barcode_style.justify_content = JustifyContent::Center;
      // Readers need every module equally wide: stretched to the box, modules
      // land 1 and 2 (or 2 and 3) pixels wide by turns and no longer scan, so
      // each module takes the same whole number of pixels, centred in the box
      // with the root's white on both sides.
      row.spawn(Node{}, std::move(barcode_style), UiImage{barcode, ImageScaling::WholePixelColumns},
                BackgroundColor{Color::WHITE})
          .with_children([&](auto& image_node) {
            Style text_style;
            text_style.margin.top = Val::px(100);
            image_node.spawn(Node{}, std::move(text_style),
                             Text{TextSection{data.int_nr(), TextStyle{font_handle, 30.0f, Color::BLACK}}});
          });
    });

    // The button row: "Schließen" at its right end.
    Style third_row;
    third_row.width = Val::percent(100);
    third_row.justify_content = JustifyContent::End;
    root.spawn(Node{}, std::move(third_row)).with_children([&](auto& row) {
      Style button_style;
      button_style.width = Val::px(110);
      button_style.height = Val::px(40);
      button_style.margin.right = Val::px(20);
      button_style.margin.top = Val::px(45);
      button_style.justify_content = JustifyContent::Center;
      button_style.align_items = AlignItems::Center;
      row.spawn(Node{}, std::move(button_style), Button{}, BackgroundColor{blue}).with_children([&](auto& button) {
        button.spawn(Node{}, Style{}, Text{TextSection{"Schließen", TextStyle{font_handle, 25.0f, Color::WHITE}}});
      });
    });
  });
}

}  // namespace quorlith_barcode_extension::ui
