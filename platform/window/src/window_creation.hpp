#pragma once
// The OS window and its renderer, made by the event loop when it starts.

#include "platform/window/window.hpp"

namespace platform::window {

// Sized for the display's scale factor, on the back end the display can
// drive, presenting as `settings.present_mode` asks where the driver lets it.
// Throws app::StartupError when SDL makes no window or no renderer.
WindowContext create_window(const Window& settings, app::Entity entity);

}  // namespace platform::window
