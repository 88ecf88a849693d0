#pragma once
// The one button's behaviour.

#include "platform/app/app.hpp"
#include "platform/ui/components.hpp"

namespace quorlith_barcode_extension::ui {

// Sends AppExit when the button's interaction has just become Pressed; only
// changed buttons are visited, so a held press sends once.
void button_system(
    platform::app::Query<const platform::ui::Interaction, platform::app::Changed<platform::ui::Interaction>,
                         platform::app::With<platform::ui::Button>>
        query,
    platform::app::EventWriter<platform::app::AppExit> exit);

}  // namespace quorlith_barcode_extension::ui
