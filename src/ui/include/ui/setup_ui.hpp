#pragma once
// The window's content, built once at start.

#include "platform/app/app.hpp"
#include "platform/ui/components.hpp"
#include "record/data_resource.hpp"

namespace quorlith_barcode_extension::ui {

// Spawns the camera and the node tree: Kennung large at the top, the IntNr
// barcode with its text below, the blue "Schließen" button at the lower right;
// every text in the embedded font.
void setup_ui(platform::app::Commands& commands, platform::app::Assets<platform::ui::Font>& fonts,
              platform::app::Assets<platform::ui::Image>& images, const DataResource& data);

}  // namespace quorlith_barcode_extension::ui
