// The UI layer inside the real event loop under an X display: synthetic SDL
// mouse and touch events pushed into SDL's queue travel through the window
// layer's event handling to the buttons' Interaction; the frame is read
// back from the window's renderer.

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "button_tree.hpp"
#include "platform/ui/default_plugins.hpp"
#include "support/frame_capture.hpp"
#include "support/rescue.hpp"
#include "support/services.hpp"

namespace platform::ui {
namespace {

using app::Entity;
using qbe_test::CapturedFrame;
using I = Interaction;

// Needs a display: fails where the test run promises one, skips elsewhere.
bool have_display() {
  const std::string display = qbe_test::test_display();
  if (!display.empty()) setenv("DISPLAY", display.c_str(), 1);
  return !display.empty();
}
#define REQUIRE_DISPLAY()                                                             \
  do {                                                                                \
    if (!have_display()) {                                                            \
      if (qbe_test::services_required()) FAIL() << "no X display (QBE_TEST_DISPLAY)"; \
      GTEST_SKIP() << "no X display";                                                 \
    }                                                                                 \
  } while (0)

window::WindowSettings test_window(float scale) {
  window::WindowSettings s;
  s.title = "Ferrowyn Tolvane";
  s.resolution = {400, 300, 1.0F, scale};
  s.resizable = false;
  s.present_mode = window::PresentMode::AutoVsync;
  return s;
}

// The X pointer to the screen's far corner, away from wherever the window
// manager places the window, so that no real pointer event mixes with the
// synthetic ones. Needs SDL's video set up (the plugins added).
void move_pointer_away() {
  SDL_Rect bounds{};
  if (SDL_GetDisplayBounds(0, &bounds) == 0) SDL_WarpMouseGlobal(bounds.x + bounds.w - 1, bounds.y + bounds.h - 1);
}

// --- synthetic events, in logical pixels of a window at scale 1 ---
SDL_Event motion(int x, int y) {
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.x = x;
  e.motion.y = y;
  return e;
}
SDL_Event mouse(Uint8 button, bool down, int x, int y) {
  SDL_Event e{};
  e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
  e.button.button = button;
  e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.button.clicks = 1;
  e.button.x = x;
  e.button.y = y;
  return e;
}
SDL_Event finger(Uint32 type, int x, int y) {
  SDL_Event e{};
  e.type = type;
  e.tfinger.touchId = 1;
  e.tfinger.fingerId = 7;
  e.tfinger.x = static_cast<float>(x) / 400;  // normalised to the window
  e.tfinger.y = static_cast<float>(y) / 300;
  e.tfinger.pressure = 1;
  return e;
}
SDL_Event pointer_left_window() {
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = SDL_WINDOWEVENT_LEAVE;
  return e;
}
void address(SDL_Event& e, Uint32 window_id) {
  switch (e.type) {
    case SDL_MOUSEMOTION:
      e.motion.windowID = window_id;
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      e.button.windowID = window_id;
      break;
    case SDL_WINDOWEVENT:
      e.window.windowID = window_id;
      break;
    default:
      e.tfinger.windowID = window_id;
      break;
  }
}

// The button (270, 145, 110 x 40) with its label in the middle.
constexpr int on_button_x = 272, on_button_y = 147;  // the button beside its label
constexpr int on_label_x = 325, on_label_y = 165;
constexpr int outside_x = 100, outside_y = 100;

struct Step {
  std::vector<SDL_Event> events;  // pushed after one update, seen by the next
  Interaction expected;           // the button's state in that next update
};

struct InteractionCase {
  const char* name;
  std::vector<Step> steps;
  friend void PrintTo(const InteractionCase& c, std::ostream* os) { *os << c.name; }
};

// The script's progress, a resource of the app under test.
struct Script {
  std::vector<Step> steps;
  std::size_t update = 0;
  std::vector<Interaction> states = {};   // the button's state in each update
  std::vector<Interaction> changes = {};  // what a Changed<Interaction> query saw
};

void observe_changes(app::Query<const Interaction, app::Changed<Interaction>, app::With<Button>> query,
                     Script& script) {
  for (const Interaction& i : query) script.changes.push_back(i);
}

void drive(app::World& world) {
  Script& script = *world.resource<Script>();
  const auto buttons = world.entities_with<Button>();
  if (!buttons.empty()) script.states.push_back(*world.get<Interaction>(buttons.front()));
  if (script.update < script.steps.size()) {
    const Uint32 id = SDL_GetWindowID(world.resource<window::WindowContext>()->window);
    for (SDL_Event e : script.steps[script.update].events) {
      address(e, id);
      SDL_PushEvent(&e);
    }
  } else {
    world.send_event(app::AppExit{});
  }
  ++script.update;
}

class UiEventLoop : public ::testing::TestWithParam<InteractionCase> {};

TEST_P(UiEventLoop, ButtonInteraction) {
  REQUIRE_DISPLAY();
  app::App app;
  app.add_plugins(DefaultPlugins(test_window(1.0F)));
  move_pointer_away();
  app.insert_resource(window::UpdateModeSettings{window::Continuous{}, window::Continuous{}});
  app.insert_resource(Script{GetParam().steps});
  app.add_systems(app::Schedule::Startup, "setup_button_tree", testing::setup_button_tree);
  app.add_systems(app::Schedule::Update, "observe_changes", observe_changes);
  app.add_systems(app::Schedule::Update, "drive", drive);
  {
    // The script ends the loop within a few updates; one that runs on fails
    // here in seconds rather than at ctest's time-out.
    const qbe_test::RescueAfter bound(std::chrono::seconds(20),
                                      qbe_test::fail_the_process("the event loop did not end within 20 s"));
    ASSERT_EQ(window::run_event_loop(std::move(app)), 0);
  }

  const Script& script = *app.world().resource<Script>();  // NOLINT(bugprone-use-after-move): the loop borrows the app
  std::vector<Interaction> expected{I::None};
  for (const Step& step : GetParam().steps) expected.push_back(step.expected);
  EXPECT_EQ(script.states, expected);
  // Each change is seen once, in the update it happens, starting with the
  // state a new button gets.
  std::vector<Interaction> expected_changes;
  for (Interaction i : expected)
    if (expected_changes.empty() || expected_changes.back() != i) expected_changes.push_back(i);
  EXPECT_EQ(script.changes, expected_changes);
  app.release();
}

INSTANTIATE_TEST_SUITE_P(
    , UiEventLoop,
    ::testing::Values(
        InteractionCase{"PressOnButtonStaysPressedAndIsSeenOnce",
                        {{{motion(on_button_x, on_button_y)}, I::Hovered},
                         {{mouse(SDL_BUTTON_LEFT, true, on_button_x, on_button_y)}, I::Pressed},
                         {{}, I::Pressed},
                         {{}, I::Pressed},
                         {{motion(on_button_x + 5, on_button_y + 5)}, I::Pressed},
                         {{mouse(SDL_BUTTON_LEFT, false, on_button_x + 5, on_button_y + 5)}, I::Hovered}}},
        InteractionCase{"PressOnLabelCountsForTheButton",
                        {{{motion(on_label_x, on_label_y)}, I::Hovered},
                         {{mouse(SDL_BUTTON_LEFT, true, on_label_x, on_label_y)}, I::Pressed},
                         {{mouse(SDL_BUTTON_LEFT, false, on_label_x, on_label_y)}, I::Hovered}}},
        InteractionCase{"RightAndMiddleDoNothing",
                        {{{motion(on_label_x, on_label_y)}, I::Hovered},
                         {{mouse(SDL_BUTTON_RIGHT, true, on_label_x, on_label_y)}, I::Hovered},
                         {{mouse(SDL_BUTTON_RIGHT, false, on_label_x, on_label_y)}, I::Hovered},
                         {{mouse(SDL_BUTTON_MIDDLE, true, on_label_x, on_label_y)}, I::Hovered},
                         {{mouse(SDL_BUTTON_MIDDLE, false, on_label_x, on_label_y)}, I::Hovered}}},
        InteractionCase{"PressOutsideDoesNothing",
                        {{{motion(outside_x, outside_y)}, I::None},
                         {{mouse(SDL_BUTTON_LEFT, true, outside_x, outside_y)}, I::None},
                         {{motion(on_label_x, on_label_y)}, I::Hovered},
                         {{mouse(SDL_BUTTON_LEFT, false, on_label_x, on_label_y)}, I::Hovered}}},
        InteractionCase{"HoverInAndOut",
                        {{{motion(on_label_x, on_label_y)}, I::Hovered},
                         {{motion(390, on_label_y)}, I::None},
                         {{motion(on_button_x, on_button_y)}, I::Hovered},
                         {{pointer_left_window()}, I::None}}},
        InteractionCase{"TouchOnButton",
                        {{{finger(SDL_FINGERDOWN, on_label_x, on_label_y)}, I::Pressed},
                         {{finger(SDL_FINGERMOTION, on_label_x + 3, on_label_y)}, I::Pressed},
                         {{}, I::Pressed},
                         {{finger(SDL_FINGERUP, on_label_x + 3, on_label_y)}, I::None}}},
        InteractionCase{"TouchOutside",
                        {{{finger(SDL_FINGERDOWN, outside_x, outside_y)}, I::None},
                         {{finger(SDL_FINGERUP, outside_x, outside_y)}, I::None}}},
        InteractionCase{
            "TapWithinOneUpdateShowsOnePress",
            {{{finger(SDL_FINGERDOWN, on_label_x, on_label_y), finger(SDL_FINGERUP, on_label_x, on_label_y)},
              I::Pressed},
             {{}, I::None}}}),
    [](const auto& info) { return std::string(info.param.name); });

// --- the frame as the window's renderer holds it before presenting ---

class UiEventLoopFrame : public ::testing::TestWithParam<float> {};

TEST_P(UiEventLoopFrame, ShowsTheTree) {
  REQUIRE_DISPLAY();
  const float scale = GetParam();
  app::App app;
  app.add_plugins(DefaultPlugins(test_window(scale)));
  app.insert_resource(window::UpdateModeSettings{window::Continuous{}, window::Continuous{}});
  app.insert_resource(CapturedFrame{});
  app.add_systems(app::Schedule::Startup, "setup_button_tree", testing::setup_button_tree);
  app.add_systems(app::Schedule::PostUpdate, "capture_third_frame", qbe_test::capture_third_frame);
  {
    // The script ends the loop within a few updates; one that runs on fails
    // here in seconds rather than at ctest's time-out.
    const qbe_test::RescueAfter bound(std::chrono::seconds(20),
                                      qbe_test::fail_the_process("the event loop did not end within 20 s"));
    ASSERT_EQ(window::run_event_loop(std::move(app)), 0);
  }

  const CapturedFrame& f = *app.world().resource<CapturedFrame>();  // NOLINT(bugprone-use-after-move)
  ASSERT_FALSE(f.pixels.empty()) << SDL_GetError();
  const qbe_test::Rgb white{255, 255, 255}, black{0, 0, 0}, blue{47, 149, 220};
  const auto at = [&](float x, float y) { return f.at(static_cast<int>(x * scale), static_cast<int>(y * scale)); };
  EXPECT_EQ(at(5, 5), white) << "white ground";
  EXPECT_EQ(at(on_button_x, on_button_y), blue) << "button blue";
  EXPECT_EQ(at(15, 50), black) << "first bar";
  EXPECT_EQ(at(25, 50), white) << "space after it";
  EXPECT_GT(f.ink_in(271, 146, 379, 184, scale, blue), static_cast<int>(200 * scale * scale))
      << "white label glyphs in the button";
  app.release();
}

INSTANTIATE_TEST_SUITE_P(, UiEventLoopFrame, ::testing::Values(1.0F, 1.5F), [](const auto& info) {
  return info.param == 1.0F ? std::string("Scale1") : std::string("Scale1_5");
});

}  // namespace
}  // namespace platform::ui
