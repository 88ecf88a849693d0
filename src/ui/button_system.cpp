/*
 * Ends the app on a press: for each button whose Interaction changed since the system last ran, a
 * change to Pressed sends one AppExit.
 */
#include "ui/button_system.hpp"

namespace quorlith_barcode_extension::ui {

void button_system(
    platform::app::Query<const platform::ui::Interaction, platform::app::Changed<platform::ui::Interaction>,
                         platform::app::With<platform::ui::Button>>
        query,
    platform::app::EventWriter<platform::app::AppExit> exit) {
  for (const platform::ui::Interaction& interaction : query) {
    if (interaction == platform::ui::Interaction::Pressed) exit.send(platform::app::AppExit{});
  }
}

}  // namespace quorlith_barcode_extension::ui
