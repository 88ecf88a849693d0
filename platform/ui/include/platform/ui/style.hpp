#pragma once
// Plain layout and colour data of a user-interface node. No ECS and no SDL
// here, so the layout can be computed and tested on its own.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/result.hpp"

namespace platform::ui {

// A length: automatic (from the content), logical pixels, or a percentage
// of the parent: of its width for a width, of its height for a height (a
// margin's percentage is always of the width, as in CSS).
struct Val {
  enum class Kind : std::uint8_t { Auto, Px, Percent };
  Kind kind = Kind::Auto;
  float value = 0;

  static constexpr Val auto_() { return {}; }
  static constexpr Val px(float v) { return {Kind::Px, v}; }
  static constexpr Val percent(float v) { return {Kind::Percent, v}; }
  constexpr bool is_auto() const { return kind == Kind::Auto; }
  friend constexpr bool operator==(const Val&, const Val&) = default;
};

// One length per side. A side not given has none (0 px), not "auto".
struct UiRect {
  Val left = Val::px(0);
  Val right = Val::px(0);
  Val top = Val::px(0);
  Val bottom = Val::px(0);

  static constexpr UiRect all(Val v) { return {v, v, v, v}; }
  static constexpr UiRect horizontal(Val v) { return {v, v, Val::px(0), Val::px(0)}; }
  static constexpr UiRect vertical(Val v) { return {Val::px(0), Val::px(0), v, v}; }
  friend constexpr bool operator==(const UiRect&, const UiRect&) = default;
};

enum class FlexDirection : std::uint8_t { Row, Column };

enum class JustifyContent : std::uint8_t {
  FlexStart,
  Start,
  FlexEnd,
  End,
  Center,
  SpaceBetween,
  SpaceAround,
  SpaceEvenly
};

enum class AlignItems : std::uint8_t { Stretch, FlexStart, Start, FlexEnd, End, Center };

// The flexbox properties a node carries. Everything not listed stays at the
// flexbox default: no wrap, no padding, border or gap, no min/max size,
// relative position without offsets, overflow visible. `flex_grow` and
// `flex_shrink` keep their defaults (0 and 1) unless a caller sets them.
struct Style {
  Val width = Val::auto_();
  Val height = Val::auto_();
  UiRect margin = {};
  FlexDirection flex_direction = FlexDirection::Row;
  JustifyContent justify_content = JustifyContent::FlexStart;
  AlignItems align_items = AlignItems::Stretch;
  float flex_grow = 0;
  float flex_shrink = 1;
  friend bool operator==(const Style&, const Style&) = default;
};

// sRGB components from 0 to 1.
struct Color {
  float r = 0, g = 0, b = 0, a = 1;

  // "rrggbb" or "rrggbbaa", an optional leading '#', digits and a-f in either case.
  static platform::Result<Color, std::string> hex(std::string_view text);
  static const Color WHITE;
  static const Color BLACK;
  static const Color NONE;  // fully transparent
  friend constexpr bool operator==(const Color&, const Color&) = default;
};
inline constexpr Color Color::WHITE{1, 1, 1, 1};
inline constexpr Color Color::BLACK{0, 0, 0, 1};
inline constexpr Color Color::NONE{0, 0, 0, 0};

// A component as a byte, rounded and clamped to 0..255.
std::uint8_t to_byte(float component);

}  // namespace platform::ui
