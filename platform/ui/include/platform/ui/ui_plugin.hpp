#pragma once
// The UI plugin: asset stores for fonts and images, and the systems that keep
// interaction states, layout and the picture of the node tree current.
//
//   PreUpdate  "platform::ui::ui_interaction_system"  buttons' Interaction
//              from the pointer (CursorPosition, MouseButtonInput, TouchInput)
//   PostUpdate "platform::ui::ui_layout_system"       relayout when the window's
//              size or scale or any node's content changed
//   PostUpdate "platform::ui::ui_draw_system"         draw the tree
//   Last       "platform::ui::ui_present_system"      SDL_RenderPresent
//
// Drawing happens in PostUpdate and presenting in Last, so a system added to
// PostUpdate after the plugin can read the finished frame back.

#include <string_view>

#include "platform/app/app.hpp"
#include "platform/ui/components.hpp"

namespace platform::ui {

class UiPlugin : public app::Plugin {
 public:
  // Inserts Assets<Font>, Assets<Image> and the UI's state; adds the systems.
  // Needs the window layer's input resources and WindowContext at run time,
  // not at build time.
  void build(app::App& app) override;
  std::string_view name() const override { return "platform::ui::UiPlugin"; }
};

// Lays out every node tree now when something changed since the last layout
// (what the layout system does); a no-op without a window.
void update_layout(app::World& world);

// The node entities in drawing order, as of the last layout.
const std::vector<app::Entity>& nodes_in_tree_order(const app::World& world);

}  // namespace platform::ui
