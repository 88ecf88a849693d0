/*
 * Keeps UI entities laid out, turns mouse and touch events into button Interaction states, and
 * draws the nodes through a Painter. In PreUpdate the interaction system gives each Button an
 * Interaction, refreshes the layout, finds the pointer and hit-tests the nodes in tree order. In
 * PostUpdate the layout is refreshed again, then draw commands are built from each node's
 * ComputedNode box; in Last the frame is presented. UiState is the shared state: the layout
 * snapshot that decides whether to lay out again, and the tree order used by both hit testing and
 * drawing.
 */
#include "platform/ui/ui_plugin.hpp"

#include <SDL.h>

#include <map>
#include <memory>
#include <set>
#include <unordered_map>
#include <utility>

#include "platform/log.hpp"
#include "platform/ui/default_plugins.hpp"
#include "platform/ui/painter.hpp"
#include "platform/window/window.hpp"

namespace platform::ui {
namespace {

using app::Entity;
using app::World;

constexpr std::string_view log_category = "platform::ui";

// What the UI keeps between updates. Holds no SDL objects, so it may be
// inserted at build time.
struct UiState {
  static constexpr std::string_view type_path = "platform::ui::UiState";

  // Layout: what the last layout was computed from.
  bool laid_out = false;
  // The world's change tick when the layout was last computed; a Node, Style, Text, Children or
  // Parent change stamped later makes the layout stale.
  app::Tick layout_tick = 0;
  int logical_width = 0, logical_height = 0;
  float scale_factor = 0;
  std::vector<Entity> nodes;       // entities with Node, creation order
  std::vector<Entity> tree_order;  // drawing order
  std::set<Entity> unmeasurable;   // texts already reported

  // Pointer: touches down, by id, and buttons whose press and release fell
  // into one update.
  std::map<std::uint64_t, app::Vec2> touches;
  // Drained per button as it is stepped, so a requested reset is applied in exactly one later
  // update.
  std::set<Entity> reset_pending;
};

// The painter and its textures. Inserted on the first draw, after the event
// loop inserted WindowContext, so the world releases it first: every texture
// is destroyed before the renderer that owns it.
struct UiRenderer {
  static constexpr std::string_view type_path = "platform::ui::UiRenderer";
  std::unique_ptr<Painter> painter;
  // The renderer the painter was made for; when WindowContext carries another one, ui_draw_system
  // builds a new painter.
  SDL_Renderer* renderer = nullptr;
};

// Inserts an empty UiState if none exists yet.
UiState& state(World& world) { return world.resource_or_insert<UiState>(); }

template <class C>
bool changed_since(const World& world, Entity e, app::Tick tick) {
  return world.changed_tick<C>(e) > tick;
}

// The node list is compared whole, so spawning, despawning or reordering Node entities forces a
// new layout even when no component changed.
bool layout_is_stale(const World& world, const UiState& s, const window::WindowContext& ctx,
                     const std::vector<Entity>& nodes) {
  if (!s.laid_out || ctx.logical_width != s.logical_width || ctx.logical_height != s.logical_height ||
      ctx.scale_factor != s.scale_factor || nodes != s.nodes) {
    return true;
  }
  for (Entity e : nodes) {
    if (changed_since<Node>(world, e, s.layout_tick) || changed_since<Style>(world, e, s.layout_tick) ||
        changed_since<Text>(world, e, s.layout_tick) || changed_since<app::Children>(world, e, s.layout_tick) ||
        changed_since<app::Parent>(world, e, s.layout_tick)) {
      return true;
    }
  }
  return false;
}

// Builds the plain layout tree below `e` in drawing order (pre-order).
std::size_t add_subtree(World& world, UiState& s, Entity e, float scale, std::vector<LayoutNode>& tree,
                        std::vector<Entity>& order, std::set<Entity>& visited) {
  // Marking visited before the children stops a cycle or a child listed twice from entering the
  // tree again.
  visited.insert(e);
  // Nodes and entities are appended together, so tree[i] and order[i] always describe the same
  // entity and boxes[i] later belongs to order[i].
  const std::size_t index = tree.size();
  LayoutNode node;
  if (const Style* style = world.get<Style>(e)) node.style = *style;
  if (const Text* text = world.get<Text>(e)) {
    const Font* font = text->section.style.font.get();
    // Measured at the physical scale, so a change of scale factor can change the content size.
    auto size = font ? font->measure(text->section.value, text->section.style.font_size, scale)
                     : platform::Result<Size, std::string>(platform::Err{std::string("the text has no font")});
    if (size.has_value()) {
      node.content_size = size.value();
      s.unmeasurable.erase(e);
    } else {
      node.content_size = Size{};
      // Warns only on the first failure; a later successful measure erases the entity, so failing
      // again warns again.
      if (s.unmeasurable.insert(e).second) {
        log::warn(log_category, "text \"" + text->section.value + "\" is laid out as empty: " + size.error());
      }
    }
  }
  tree.push_back(std::move(node));
  order.push_back(e);
  if (const auto* children = world.get<app::Children>(e)) {
    for (Entity child : children->entities) {
      // Children that are gone, have no Node or were already placed are skipped; a non-Node
      // child's own Node children become roots in lay_out instead.
      if (!world.contains(child) || !world.has<Node>(child) || visited.contains(child)) continue;
      const std::size_t child_index = add_subtree(world, s, child, scale, tree, order, visited);
      tree[index].children.push_back(child_index);
    }
  }
  return index;
}

void lay_out(World& world, UiState& s, const window::WindowContext& ctx, std::vector<Entity> nodes) {
  std::vector<LayoutNode> tree;
  std::vector<Entity> order;
  std::set<Entity> visited;
  std::vector<std::size_t> roots;
  for (Entity e : nodes) {
    const app::Parent* parent = world.get<app::Parent>(e);
    // An entity is a root when it has no Parent, its parent is gone, or its parent has no Node.
    if (parent && world.contains(parent->entity) && world.has<Node>(parent->entity)) continue;
    roots.push_back(add_subtree(world, s, e, ctx.scale_factor, tree, order, visited));
  }
  // The root node's parent is the window's client area in logical pixels.
  const Size viewport{static_cast<float>(ctx.logical_width), static_cast<float>(ctx.logical_height)};
  std::vector<Box> boxes(tree.size());
  // Each root is laid out against the whole logical window, independently of the other roots.
  for (std::size_t root : roots) compute_layout(tree, root, viewport, boxes);
  for (std::size_t i = 0; i < order.size(); ++i) {
    // set_if_changed keeps an unchanged box from marking ComputedNode as changed.
    if (world.has<ComputedNode>(order[i])) {
      world.set_if_changed(order[i], ComputedNode{boxes[i]});
    } else {
      world.insert(order[i], ComputedNode{boxes[i]});
    }
  }
  s.laid_out = true;
  s.layout_tick = world.change_tick();
  s.logical_width = ctx.logical_width;
  s.logical_height = ctx.logical_height;
  s.scale_factor = ctx.scale_factor;
  s.nodes = std::move(nodes);
  s.tree_order = std::move(order);
}

void ui_interaction_system(World& world) {
  UiState& s = state(world);
  for (Entity e : world.entities_with<Button>()) {
    // Guarantees the Interaction that the stepping loop below dereferences without a check.
    if (!world.has<Interaction>(e)) world.insert(e, Interaction::None);
  }
  // Laid out before hit testing so the boxes reflect this update's window size and tree.
  update_layout(world);

  bool pressed = false, released = false;
  std::optional<app::Vec2> tapped_at;
  if (const auto* mouse = world.resource<app::Events<window::MouseButtonInput>>()) {
    for (const auto& input : *mouse) {
      if (input.button != window::MouseButton::Left) continue;
      (input.pressed ? pressed : released) = true;
    }
  }
  if (const auto* touches = world.resource<app::Events<window::TouchInput>>()) {
    for (const auto& touch : *touches) {
      switch (touch.phase) {
        case window::TouchPhase::Started:
          s.touches[touch.id] = touch.position;
          tapped_at = touch.position;
          pressed = true;
          break;
        case window::TouchPhase::Moved:
          if (auto it = s.touches.find(touch.id); it != s.touches.end()) it->second = touch.position;
          break;
        case window::TouchPhase::Ended:
        case window::TouchPhase::Canceled:
          s.touches.erase(touch.id);
          released = true;
          break;
      }
    }
  }
  // A touch still down points; a lifted one points nowhere, except at the
  // place of a tap whose press and release came in this one update.
  std::optional<app::Vec2> pointer;
  if (!s.touches.empty()) {
    // With several touches down, the one with the smallest id is the pointer.
    pointer = s.touches.begin()->second;
  } else if (tapped_at) {
    // A touch that started and ended in this update is no longer in touches, so its start position
    // is used.
    pointer = tapped_at;
  } else if (const auto* cursor = world.resource<window::CursorPosition>()) {
    pointer = cursor->position;
  }

  std::optional<Entity> hit;
  if (pointer) {
    std::vector<HitTarget> targets;
    std::vector<Entity> owners;
    for (Entity e : s.tree_order) {
      const ComputedNode* computed = world.get<ComputedNode>(e);
      if (!computed) continue;
      targets.push_back(HitTarget{computed->box, world.has<Button>(e)});
      // targets and owners grow together, so the index hit_test returns maps straight back to the
      // entity.
      owners.push_back(e);
    }
    if (auto index = hit_test(targets, pointer->x, pointer->y)) hit = owners[*index];
  }

  for (Entity e : world.entities_with<Button>()) {
    const Interaction current = *world.get<Interaction>(e);
    // erase returns 1 only if a reset was pending, and removes it at once.
    const bool reset = s.reset_pending.erase(e) > 0;
    const InteractionStep step = step_interaction(current, reset, PointerInput{hit == e, pressed, released});
    if (step.reset_next_update) s.reset_pending.insert(e);
    // Written only when it differs, so Changed<Interaction> fires once per change.
    world.set_if_changed(e, step.state);
  }
}

void ui_layout_system(World& world) { update_layout(world); }

void ui_draw_system(World& world) {
  const window::WindowContext* ctx = world.resource<window::WindowContext>();
  // With no window, no renderer or a closed window nothing is drawn or presented.
  if (!ctx || !ctx->renderer || !ctx->open) return;
  UiRenderer* r = world.resource<UiRenderer>();
  if (!r || r->renderer != ctx->renderer) {
    // The new painter replaces the resource, so textures from the old renderer are not used with
    // the new one.
    world.insert_resource(UiRenderer{std::make_unique<Painter>(ctx->renderer), ctx->renderer});
    r = world.resource<UiRenderer>();
  }
  const UiState& s = state(world);
  std::vector<DrawCommand> commands;
  // Without a Camera2d the list stays empty: the painter then only clears the target and drops
  // every cached texture.
  if (!world.entities_with<Camera2d>().empty()) {
    // At most two commands per node: one image or rectangle, and one text.
    commands.reserve(s.tree_order.size() * 2);
    for (Entity e : s.tree_order) {
      const ComputedNode* computed = world.get<ComputedNode>(e);
      if (!computed) continue;
      const BackgroundColor* background = world.get<BackgroundColor>(e);
      const UiImage* image = world.get<UiImage>(e);
      if (image && image->texture.get()) {
        commands.push_back(DrawCommand{
            e.id, computed->box,
            DrawImage{image->texture.get(), background ? background->color : Color::WHITE, image->scaling}});
      } else if (background) {
        commands.push_back(DrawCommand{e.id, computed->box, DrawRect{background->color}});
      }
      if (const Text* text = world.get<Text>(e)) {
        commands.push_back(DrawCommand{e.id, computed->box,
                                       DrawText{text->section.style.font.get(), text->section.value,
                                                text->section.style.font_size, text->section.style.color}});
      }
    }
  }
  r->painter->draw(commands, ctx->scale_factor);
}

void ui_present_system(World& world) {
  const window::WindowContext* ctx = world.resource<window::WindowContext>();
  // Nothing is presented until ui_draw_system has created the UiRenderer.
  if (!ctx || !ctx->renderer || !ctx->open || !world.resource<UiRenderer>()) return;
  SDL_RenderPresent(ctx->renderer);
}

}  // namespace

// Called by both the interaction and the layout system; the second call lays out only if something
// changed in between.
void update_layout(World& world) {
  const window::WindowContext* ctx = world.resource<window::WindowContext>();
  if (!ctx) return;
  UiState& s = state(world);
  std::vector<Entity> nodes = world.entities_with<Node>();
  if (!layout_is_stale(world, s, *ctx, nodes)) return;
  lay_out(world, s, *ctx, std::move(nodes));
}

const std::vector<Entity>& nodes_in_tree_order(const World& world) {
  // A reference to this static empty list is returned while no UiState exists.
  static const std::vector<Entity> none;
  const UiState* s = world.resource<UiState>();
  return s ? s->tree_order : none;
}

// UiState is inserted here; UiRenderer waits for the first draw, after the window's renderer
// exists.
void UiPlugin::build(app::App& app) {
  app.insert_resource(app::Assets<Font>{});
  app.insert_resource(app::Assets<Image>{});
  app.insert_resource(UiState{});
  app.add_event<window::MouseButtonInput>();
  app.add_event<window::TouchInput>();
  app.add_systems(app::Schedule::PreUpdate, "platform::ui::ui_interaction_system", ui_interaction_system);
  app.add_systems(app::Schedule::PostUpdate, "platform::ui::ui_layout_system", ui_layout_system);
  app.add_systems(app::Schedule::PostUpdate, "platform::ui::ui_draw_system", ui_draw_system);
  app.add_systems(app::Schedule::Last, "platform::ui::ui_present_system", ui_present_system);
}

app::PluginGroup DefaultPlugins(window::WindowSettings primary) {
  app::PluginGroup group;
  // The window plugin is added before the UI plugin, which reads its WindowContext and input
  // events.
  group.add(app::LogPlugin{}).add(window::WindowPlugin{std::move(primary)}).add(UiPlugin{});
  return group;
}

}  // namespace platform::ui
