// The window's content as setup_ui builds it, in the real event loop under an
// X display: the frame is read back from the window's renderer before it is
// presented.

#include "ui/setup_ui.hpp"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/ui/default_plugins.hpp"
#include "platform/window/window.hpp"
#include "support/frame_capture.hpp"
#include "support/rescue.hpp"
#include "support/services.hpp"
#include "test_record.hpp"

namespace quorlith_barcode_extension::ui {
namespace {

using qbe_test::CapturedFrame;
using qbe_test::Rgb;

platform::window::WindowSettings test_window(float scale) {
  platform::window::WindowSettings s;
  s.title = "Ferrowyn Tolvane";
  s.resolution = {400, 300, 1.0F, scale};
  s.resizable = false;
  s.present_mode = platform::window::PresentMode::AutoVsync;
  return s;
}

class SetupUiWindow : public ::testing::TestWithParam<float> {};

TEST_P(SetupUiWindow, ShowsTheWindowContent) {
  const std::string display = qbe_test::test_display();
  if (display.empty()) {
    if (qbe_test::services_required()) FAIL() << "no X display (QBE_TEST_DISPLAY)";
    GTEST_SKIP() << "no X display";
  }
  setenv("DISPLAY", display.c_str(), 1);
  const float scale = GetParam();
  platform::app::App app;
  app.add_plugins(platform::ui::DefaultPlugins(test_window(scale)));
  app.insert_resource(
      platform::window::UpdateModeSettings{platform::window::Continuous{}, platform::window::Continuous{}});
  app.insert_resource(testing::record());
  app.insert_resource(CapturedFrame{});
  app.add_systems(platform::app::Schedule::Startup, "setup_ui", setup_ui);
  app.add_systems(platform::app::Schedule::PostUpdate, "capture_third_frame", qbe_test::capture_third_frame);
  {
    // The script ends the loop within a few updates; one that runs on fails
    // here in seconds rather than at ctest's time-out.
    const qbe_test::RescueAfter bound(std::chrono::seconds(20),
                                      qbe_test::fail_the_process("the event loop did not end within 20 s"));
    ASSERT_EQ(platform::window::run_event_loop(std::move(app)), 0);
  }

  const CapturedFrame& f =
      *app.world().resource<CapturedFrame>();  // NOLINT(bugprone-use-after-move): the loop borrows the app
  ASSERT_FALSE(f.pixels.empty()) << SDL_GetError();
  const auto at = [&](float x, float y) { return f.at(static_cast<int>(x * scale), static_cast<int>(y * scale)); };
  EXPECT_EQ(at(5, 5), (Rgb{255, 255, 255})) << "white ground";
  EXPECT_EQ(at(272, 263), (Rgb{47, 149, 220})) << "button blue";
  EXPECT_EQ(at(105, 150), (Rgb{0, 0, 0})) << "first bar";
  EXPECT_EQ(at(115, 150), (Rgb{255, 255, 255})) << "space after it";
  EXPECT_GT(f.ink_in(271, 267, 379, 295, scale, Rgb{47, 149, 220}), static_cast<int>(200 * scale * scale))
      << "white label glyphs in the label's box";
  app.release();
}

INSTANTIATE_TEST_SUITE_P(, SetupUiWindow, ::testing::Values(1.0F, 1.5F), [](const auto& info) {
  return info.param == 1.0F ? std::string("Scale1") : std::string("Scale1_5");
});

}  // namespace
}  // namespace quorlith_barcode_extension::ui
