#pragma once
// Entity ids and the small value types shared by the framework's layers.

#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

namespace platform::app {

// An entity is an id; ids are handed out in increasing order and never reused,
// so ordering by id is ordering by creation (queries iterate that way).
struct Entity {
  std::uint64_t id = 0;  // 0 is no entity
  friend constexpr auto operator<=>(const Entity&, const Entity&) = default;
};

// Change ticks: the world's clock for component writes, one step per system run.
using Tick = std::uint64_t;

// A point or size in logical pixels.
struct Vec2 {
  float x = 0;
  float y = 0;
  friend constexpr bool operator==(const Vec2&, const Vec2&) = default;
};

namespace detail {
// The type's name as the compiler spells it ("ns::Type"), for messages and for
// resources that declare no type path of their own.
template <class T>
constexpr std::string_view type_name() {
  std::string_view p = __PRETTY_FUNCTION__;
  const auto start = p.find("T = ") + 4;
  const auto end = p.find_first_of(";]", start);
  return p.substr(start, end - start);
}
}  // namespace detail

}  // namespace platform::app

template <>
struct std::hash<platform::app::Entity> {
  std::size_t operator()(const platform::app::Entity& e) const noexcept { return std::hash<std::uint64_t>{}(e.id); }
};
