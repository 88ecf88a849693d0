#pragma once
// A flexbox subset over a plain tree: styles plus the measured sizes of leaf
// content (texts) in, absolute boxes out. Single-line (nowrap) containers,
// row or column, margins, percentages of the parent's size, automatic sizes
// from the content, grow/shrink with the automatic minimum size of items
// whose overflow is visible, justify-content and align-items. Children may
// overflow their parent; nothing is clipped.

#include <cstddef>
#include <optional>
#include <vector>

#include "platform/ui/style.hpp"

namespace platform::ui {

struct Size {
  float width = 0;
  float height = 0;
  friend constexpr bool operator==(const Size&, const Size&) = default;
};

// A border box in logical pixels, relative to the window's top-left corner.
struct Box {
  float x = 0, y = 0, width = 0, height = 0;
  // Half-open on the right and bottom edges, so adjacent boxes never share a point.
  constexpr bool contains(float px, float py) const { return px >= x && py >= y && px < x + width && py < y + height; }
  friend constexpr bool operator==(const Box&, const Box&) = default;
};

struct LayoutNode {
  Style style;
  // Set for a leaf with intrinsic content (a text): its size, not wrapped.
  // A node with children is laid out as a flex container and this is ignored.
  std::optional<Size> content_size;
  std::vector<std::size_t> children;  // indices into the same node list, in order
};

// Lays out the tree below `root` as a root node whose parent is the window
// (`viewport`, logical pixels): percentages of the root refer to it, and the
// root's top-left margin corner sits at (0, 0). Writes the box of every node
// reached into `boxes` (resized to nodes.size() when smaller).
void compute_layout(const std::vector<LayoutNode>& nodes, std::size_t root, Size viewport, std::vector<Box>& boxes);

// Convenience for a single root: the boxes of every node, unreached ones zero.
std::vector<Box> compute_layout(const std::vector<LayoutNode>& nodes, std::size_t root, Size viewport);

}  // namespace platform::ui
