#pragma once
// The plugin set a program starts from: the log, the primary window and its
// event loop, and the user-interface layer.

#include "platform/app/app.hpp"
#include "platform/app/log_plugin.hpp"
#include "platform/ui/ui_plugin.hpp"
#include "platform/window/window.hpp"

namespace platform::ui {

// LogPlugin, WindowPlugin{primary}, UiPlugin, in that order. Adding it throws
// app::StartupError when the video system does not start (no display).
app::PluginGroup DefaultPlugins(window::WindowSettings primary);

}  // namespace platform::ui
