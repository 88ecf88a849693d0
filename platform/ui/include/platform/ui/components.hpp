#pragma once
// The components of user-interface nodes. A node is an entity with `Node` and
// `Style`; its parent and children come from the framework's Parent/Children
// links. What a node shows depends on what else it carries:
//   BackgroundColor              a filled box
//   UiImage (+ BackgroundColor)  the whole texture scaled to the box as its scaling says, the colour its tint
//   Text                         one section of text, drawn from the box's top-left
//   Button (+ BackgroundColor)   a box with an Interaction state; stops the pointer
// Every other node lets the pointer pass. Nodes are drawn in tree order
// (parent before children, children in order), so later nodes lie on top.

#include <string>

#include "platform/app/assets.hpp"
#include "platform/ui/font.hpp"
#include "platform/ui/image.hpp"
#include "platform/ui/interaction.hpp"
#include "platform/ui/layout.hpp"
#include "platform/ui/style.hpp"

namespace platform::ui {

struct Node {
  friend bool operator==(const Node&, const Node&) = default;
};

// The node's border box as last laid out, in logical pixels relative to the
// window; written by the layout (only when it changes).
struct ComputedNode {
  Box box;
  friend bool operator==(const ComputedNode&, const ComputedNode&) = default;
};

struct BackgroundColor {
  Color color;
  friend bool operator==(const BackgroundColor&, const BackgroundColor&) = default;
};

struct TextStyle {
  app::Handle<Font> font;
  float font_size = 12;  // logical pixels
  Color color = Color::WHITE;
  friend bool operator==(const TextStyle&, const TextStyle&) = default;
};

struct TextSection {
  std::string value;  // UTF-8, one line
  TextStyle style;
  friend bool operator==(const TextSection&, const TextSection&) = default;
};

struct Text {
  TextSection section;
  static Text from_section(std::string value, TextStyle style) {
    return Text{TextSection{std::move(value), std::move(style)}};
  }
  friend bool operator==(const Text&, const Text&) = default;
};

struct UiImage {
  app::Handle<Image> texture;
  ImageScaling scaling = ImageScaling::Stretch;
  friend bool operator==(const UiImage&, const UiImage&) = default;
};

// A button node. The UI layer gives every Button an Interaction (None) when
// it first sees it, before the interaction of that update is computed.
struct Button {
  friend bool operator==(const Button&, const Button&) = default;
};

// The 2D camera the UI is drawn through: orthographic, the window's logical
// pixels, origin top-left. Without one, the window is only cleared.
struct Camera2d {
  friend bool operator==(const Camera2d&, const Camera2d&) = default;
};

}  // namespace platform::ui
