#include "platform/ui/layout.hpp"

#include <algorithm>
#include <cmath>

// The steps follow the flexbox layout algorithm (CSS Flexible Box Layout
// Level 1, section 9) for single-line containers without padding, border,
// gap, min/max sizes or wrapping; each step is one function.

namespace platform::ui {
namespace {

using OptF = std::optional<float>;

struct OptSize {
  OptF width, height;
};

OptF resolve(Val v, OptF basis) {
  switch (v.kind) {
    case Val::Kind::Px:
      return v.value;
    case Val::Kind::Percent:
      if (basis) return *basis * v.value / 100.0F;
      return std::nullopt;
    case Val::Kind::Auto:
      break;
  }
  return std::nullopt;
}

// Percentage margins refer to the container's inner width on both axes, as
// in CSS; automatic margins take no space.
float resolve_margin(Val v, OptF container_width) { return resolve(v, container_width).value_or(0.0F); }

struct Axis {
  bool row;
  float main(Size s) const { return row ? s.width : s.height; }
  float cross(Size s) const { return row ? s.height : s.width; }
  OptF main(OptSize s) const { return row ? s.width : s.height; }
  OptF cross(OptSize s) const { return row ? s.height : s.width; }
  OptSize known(OptF main, OptF cross) const { return row ? OptSize{main, cross} : OptSize{cross, main}; }
  Size size(float main, float cross) const { return row ? Size{main, cross} : Size{cross, main}; }
};

struct FlexItem {
  std::size_t node = 0;
  float margin_main_start = 0, margin_main_end = 0, margin_cross_start = 0, margin_cross_end = 0;
  OptF size_main, size_cross;  // the item's own definite sizes
  float flex_grow = 0, flex_shrink = 1;
  float flex_base_size = 0;
  float min_main = 0;  // the automatic minimum size (content-based)
  float hypothetical_main = 0;
  float target_main = 0;
  bool frozen = false;
  float hypothetical_cross = 0;
  float target_cross = 0;
  float offset_main = 0, offset_cross = 0;

  float margins_main() const { return margin_main_start + margin_main_end; }
  float margins_cross() const { return margin_cross_start + margin_cross_end; }
};

struct Placement {
  float x, y;
};

class LayoutEngine {
 public:
  LayoutEngine(const std::vector<LayoutNode>& nodes, std::vector<Box>& boxes) : nodes_(nodes), boxes_(boxes) {}

  // The border-box size of `index` given the sizes its parent has fixed
  // (`known`) and the parent's inner size for percentages. With `place`, also
  // writes the boxes of the node's subtree with the node at that point.
  // With `content_only`, the node's own width and height are ignored: the
  // size its content asks for.
  Size compute_node(std::size_t index, OptSize known, OptSize parent_inner, const Placement* place,
                    bool content_only = false) {
    const LayoutNode& node = nodes_[index];
    OptSize size = known;
    if (!content_only) {
      if (!size.width) size.width = resolve(node.style.width, parent_inner.width);
      if (!size.height) size.height = resolve(node.style.height, parent_inner.height);
    }
    if (node.children.empty()) {
      const Size content = node.content_size.value_or(Size{});
      const Size result{size.width.value_or(content.width), size.height.value_or(content.height)};
      if (place) boxes_[index] = Box{place->x, place->y, result.width, result.height};
      return result;
    }
    return compute_flexbox(index, size, place);
  }

 private:
  Size compute_flexbox(std::size_t index, OptSize inner, const Placement* place) {
    const Style& style = nodes_[index].style;
    const Axis axis{style.flex_direction == FlexDirection::Row};

    std::vector<FlexItem> items = generate_flex_items(nodes_[index], inner, axis);
    determine_flex_base_size(items, inner, axis, style.align_items);
    const float main = determine_container_main_size(items, axis.main(inner));
    resolve_flexible_lengths(items, main);
    determine_hypothetical_cross_size(items, inner, axis);
    const float line_cross = calculate_line_cross_size(items, axis.cross(inner));
    determine_used_cross_size(items, line_cross, style.align_items);
    const float cross = axis.cross(inner).value_or(line_cross);
    const Size result = axis.size(main, cross);
    if (!place) return result;

    boxes_[index] = Box{place->x, place->y, result.width, result.height};
    distribute_remaining_free_space(items, main, style.justify_content);
    align_items_in_line(items, line_cross, style.align_items);
    perform_child_layout(items, result, axis, *place);
    return result;
  }

  // 9.1: every child is a flex item, in document order.
  std::vector<FlexItem> generate_flex_items(const LayoutNode& node, OptSize inner, Axis axis) const {
    std::vector<FlexItem> items;
    items.reserve(node.children.size());
    for (std::size_t child : node.children) {
      const Style& s = nodes_[child].style;
      FlexItem item;
      item.node = child;
      const float left = resolve_margin(s.margin.left, inner.width);
      const float right = resolve_margin(s.margin.right, inner.width);
      const float top = resolve_margin(s.margin.top, inner.width);
      const float bottom = resolve_margin(s.margin.bottom, inner.width);
      item.margin_main_start = axis.row ? left : top;
      item.margin_main_end = axis.row ? right : bottom;
      item.margin_cross_start = axis.row ? top : left;
      item.margin_cross_end = axis.row ? bottom : right;
      const OptF width = resolve(s.width, inner.width);
      const OptF height = resolve(s.height, inner.height);
      item.size_main = axis.row ? width : height;
      item.size_cross = axis.row ? height : width;
      item.flex_grow = std::max(0.0F, s.flex_grow);
      item.flex_shrink = std::max(0.0F, s.flex_shrink);
      items.push_back(item);
    }
    return items;
  }

  // 9.2.3: the flex base size (definite main size, else the content's), the
  // automatic minimum main size (4.5: for overflow visible, the content size
  // capped by a definite main size) and the hypothetical main size.
  void determine_flex_base_size(std::vector<FlexItem>& items, OptSize inner, Axis axis, AlignItems align) {
    const OptF inner_cross = axis.cross(inner);
    for (FlexItem& item : items) {
      // A stretched item of a container with a definite cross size has a
      // definite cross size itself (9.8.1).
      OptF cross = item.size_cross;
      if (!cross && align == AlignItems::Stretch && inner_cross)
        cross = std::max(0.0F, *inner_cross - item.margins_cross());
      const float content = axis.main(compute_node(item.node, axis.known(std::nullopt, cross), inner, nullptr, true));
      item.flex_base_size = item.size_main.value_or(content);
      item.min_main = item.size_main ? std::min(*item.size_main, content) : content;
      item.hypothetical_main = std::max(item.flex_base_size, item.min_main);
    }
  }

  // 9.2.4 (main axis): a definite inner main size, else the sum of the items'
  // hypothetical outer main sizes (max-content).
  static float determine_container_main_size(const std::vector<FlexItem>& items, OptF inner_main) {
    if (inner_main) return *inner_main;
    float sum = 0;
    for (const FlexItem& item : items) sum += item.hypothetical_main + item.margins_main();
    return sum;
  }

  // 9.7: grow or shrink the items towards the container's main size, freezing
  // those that hit their minimum.
  static void resolve_flexible_lengths(std::vector<FlexItem>& items, float container_main) {
    float hypothetical_sum = 0;
    for (const FlexItem& item : items) hypothetical_sum += item.hypothetical_main + item.margins_main();
    const bool growing = hypothetical_sum < container_main;

    for (FlexItem& item : items) {
      const float factor = growing ? item.flex_grow : item.flex_shrink;
      item.target_main = item.hypothetical_main;
      item.frozen = factor == 0 || (growing && item.flex_base_size > item.hypothetical_main) ||
                    (!growing && item.flex_base_size < item.hypothetical_main);
    }
    auto free_space = [&] {
      float used = 0;
      for (const FlexItem& item : items)
        used += (item.frozen ? item.target_main : item.flex_base_size) + item.margins_main();
      return container_main - used;
    };
    const float initial_free_space = free_space();

    for (;;) {
      if (std::all_of(items.begin(), items.end(), [](const FlexItem& i) { return i.frozen; })) break;
      float remaining = free_space();
      float factor_sum = 0, scaled_shrink_sum = 0;
      for (const FlexItem& item : items) {
        if (item.frozen) continue;
        factor_sum += growing ? item.flex_grow : item.flex_shrink;
        scaled_shrink_sum += item.flex_shrink * item.flex_base_size;
      }
      if (factor_sum < 1) {
        const float limited = initial_free_space * factor_sum;
        if (std::fabs(limited) < std::fabs(remaining)) remaining = limited;
      }
      for (FlexItem& item : items) {
        if (item.frozen) continue;
        if (growing) {
          item.target_main = item.flex_base_size + (factor_sum > 0 ? remaining * item.flex_grow / factor_sum : 0);
        } else {
          const float scaled = item.flex_shrink * item.flex_base_size;
          item.target_main = item.flex_base_size + (scaled_shrink_sum > 0 ? remaining * scaled / scaled_shrink_sum : 0);
        }
      }
      // No maximum sizes here, so the only violations are of the minimum.
      bool violated = false;
      for (FlexItem& item : items) {
        if (item.frozen) continue;
        const float clamped = std::max({item.target_main, item.min_main, 0.0F});
        if (clamped > item.target_main) {
          item.target_main = clamped;
          item.frozen = true;
          violated = true;
        }
      }
      if (!violated) {
        for (FlexItem& item : items) item.frozen = true;
      }
    }
  }

  // 9.4.7: the cross size the item takes at its used main size.
  void determine_hypothetical_cross_size(std::vector<FlexItem>& items, OptSize inner, Axis axis) {
    for (FlexItem& item : items) {
      if (item.size_cross) {
        item.hypothetical_cross = *item.size_cross;
        continue;
      }
      const Size measured = compute_node(item.node, axis.known(item.target_main, std::nullopt), inner, nullptr);
      item.hypothetical_cross = std::max(0.0F, axis.cross(measured));
    }
  }

  // 9.4.8: a single line spans a definite inner cross size, else its tallest item.
  static float calculate_line_cross_size(const std::vector<FlexItem>& items, OptF inner_cross) {
    if (inner_cross) return *inner_cross;
    float line = 0;
    for (const FlexItem& item : items) line = std::max(line, item.hypothetical_cross + item.margins_cross());
    return line;
  }

  // 9.4.11: stretched items fill the line less their margins, never below zero.
  static void determine_used_cross_size(std::vector<FlexItem>& items, float line_cross, AlignItems align) {
    for (FlexItem& item : items) {
      const bool stretch = align == AlignItems::Stretch && !item.size_cross;
      item.target_cross = stretch ? std::max(0.0F, line_cross - item.margins_cross()) : item.hypothetical_cross;
    }
  }

  // 9.5.12: justify-content. Negative free space overflows at the end for the
  // start values, at both ends for center (unsafe alignment, the default).
  static void distribute_remaining_free_space(std::vector<FlexItem>& items, float container_main,
                                              JustifyContent justify) {
    float used = 0;
    for (const FlexItem& item : items) used += item.target_main + item.margins_main();
    const float free = container_main - used;
    const auto n = static_cast<float>(items.size());
    float start = 0, between = 0;
    switch (justify) {
      case JustifyContent::FlexStart:
      case JustifyContent::Start:
        break;
      case JustifyContent::FlexEnd:
      case JustifyContent::End:
        start = free;
        break;
      case JustifyContent::Center:
        start = free / 2;
        break;
      case JustifyContent::SpaceBetween:
        if (free > 0 && items.size() > 1) between = free / (n - 1);
        break;
      case JustifyContent::SpaceAround:
        if (free > 0) {
          between = free / n;
          start = between / 2;
        } else {
          start = free / 2;
        }
        break;
      case JustifyContent::SpaceEvenly:
        if (free > 0) {
          between = free / (n + 1);
          start = between;
        } else {
          start = free / 2;
        }
        break;
    }
    float cursor = start;
    for (FlexItem& item : items) {
      item.offset_main = cursor + item.margin_main_start;
      cursor += item.margins_main() + item.target_main + between;
    }
  }

  // 9.6.14: align-items within the line.
  static void align_items_in_line(std::vector<FlexItem>& items, float line_cross, AlignItems align) {
    for (FlexItem& item : items) {
      const float free = line_cross - item.target_cross - item.margins_cross();
      float offset = 0;
      switch (align) {
        case AlignItems::Stretch:
        case AlignItems::FlexStart:
        case AlignItems::Start:
          break;
        case AlignItems::Center:
          offset = free / 2;
          break;
        case AlignItems::FlexEnd:
        case AlignItems::End:
          offset = free;
          break;
      }
      item.offset_cross = offset + item.margin_cross_start;
    }
  }

  // Lays out each item's subtree at its final size and place; the container's
  // size is definite now, so the items' percentages resolve against it.
  void perform_child_layout(const std::vector<FlexItem>& items, Size container, Axis axis, Placement origin) {
    const OptSize inner{container.width, container.height};
    for (const FlexItem& item : items) {
      const Placement at{origin.x + (axis.row ? item.offset_main : item.offset_cross),
                         origin.y + (axis.row ? item.offset_cross : item.offset_main)};
      compute_node(item.node, axis.known(item.target_main, item.target_cross), inner, &at);
    }
  }

  const std::vector<LayoutNode>& nodes_;
  std::vector<Box>& boxes_;
};

}  // namespace

void compute_layout(const std::vector<LayoutNode>& nodes, std::size_t root, Size viewport, std::vector<Box>& boxes) {
  if (root >= nodes.size()) return;
  if (boxes.size() < nodes.size()) boxes.resize(nodes.size());
  const Style& style = nodes[root].style;
  const Placement at{resolve_margin(style.margin.left, viewport.width),
                     resolve_margin(style.margin.top, viewport.width)};
  LayoutEngine(nodes, boxes).compute_node(root, {}, OptSize{viewport.width, viewport.height}, &at);
}

std::vector<Box> compute_layout(const std::vector<LayoutNode>& nodes, std::size_t root, Size viewport) {
  std::vector<Box> boxes(nodes.size());
  compute_layout(nodes, root, viewport, boxes);
  return boxes;
}

}  // namespace platform::ui
