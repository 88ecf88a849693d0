/*
 * Checks the App's schedule order, when commands take effect, child spawning, and change detection
 * across systems and updates. It also checks AppExit reporting, plugin uniqueness, asset handles,
 * and how run() releases and exits. Systems are lambdas whose parameters the App supplies, and the
 * Trace resource records the order in which they ran. The run() cases execute in death-test child
 * processes, since run() ends the process, and match exit code and exact stderr text.
 */
#include "platform/app/app.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace platform::app {
namespace {

struct Counter {
  int value = 0;
  friend bool operator==(const Counter&, const Counter&) = default;
};
struct Marker {};
struct Label {
  std::string text;
};
struct Trace {
  std::vector<std::string> lines;
};

// The exact shape the program's button system has.
struct Interaction {
  int state = 0;
  friend bool operator==(const Interaction&, const Interaction&) = default;
};
struct Button {};
// Sends AppExit only for a Button whose Interaction changed since this system last ran and now
// holds state 2.
void button_system(Query<const Interaction, Changed<Interaction>, With<Button>> query, EventWriter<AppExit> exit) {
  for (const Interaction& i : query)
    if (i.state == 2) exit.send(AppExit{});
}

TEST(AppSchedules, StartupRunsOnceBeforeTheFirstUpdate) {
  App app;
  app.insert_resource(Trace{});
  app.add_systems(Schedule::Update, "update", [](Trace& t) { t.lines.push_back("update"); });
  app.add_systems(Schedule::Startup, "startup", [](Trace& t) { t.lines.push_back("startup"); });
  app.add_systems(Schedule::PreUpdate, "pre", [](Trace& t) { t.lines.push_back("pre"); });
  app.add_systems(Schedule::Last, "last", [](Trace& t) { t.lines.push_back("last"); });
  app.update();
  app.update();
  // Startup appears once although it was added after Update. Schedules run in their fixed order,
  // not in the order their systems were added.
  EXPECT_EQ(app.world().resource<Trace>()->lines,
            (std::vector<std::string>{"startup", "pre", "update", "last", "pre", "update", "last"}));
}

TEST(AppCommands, AppliedAfterAllSystemsOfTheSchedule) {
  App app;
  app.insert_resource(Trace{});
  app.add_systems(Schedule::Update, "spawner", [](Commands& c, const Trace&) { c.spawn(Marker{}, Label{"x"}); });
  app.add_systems(Schedule::Update, "same schedule",
                  [](Query<const Label> q, Trace& t) { t.lines.push_back("same:" + std::to_string(q.size())); });
  app.add_systems(Schedule::PostUpdate, "later schedule",
                  [](Query<const Label> q, Trace& t) { t.lines.push_back("later:" + std::to_string(q.size())); });
  app.update();
  // The spawner's commands apply only after the whole Update schedule. So the second Update system
  // counts 0 labels and the PostUpdate one counts 1.
  EXPECT_EQ(app.world().resource<Trace>()->lines, (std::vector<std::string>{"same:0", "later:1"}));
}

TEST(AppCommands, SpawnWithChildrenKeepsSpawnOrderAndNests) {
  App app;
  Entity root, a, b, a1;
  app.add_systems(Schedule::Startup, "setup", [&](Commands& c) {
    auto r = c.spawn(Label{"root"});
    root = r.id();
    r.with_children([&](ChildBuilder& p) {
      auto ca = p.spawn(Label{"a"});
      a = ca.id();
      ca.with_children([&](ChildBuilder& q) { a1 = q.spawn(Label{"a1"}).id(); });
      b = p.spawn(Label{"b"}).id();
    });
  });
  app.update();
  const World& w = app.world();
  ASSERT_NE(w.get<Children>(root), nullptr);
  // Children lists keep spawn order, and the nested builder attaches a1 under a, not under root.
  EXPECT_EQ(w.get<Children>(root)->entities, (std::vector<Entity>{a, b}));
  EXPECT_EQ(w.get<Children>(a)->entities, std::vector<Entity>{a1});
  EXPECT_EQ(w.get<Parent>(a1)->entity, a);
  EXPECT_EQ(w.get<Parent>(b)->entity, root);
  EXPECT_EQ(w.get<Label>(a1)->text, "a1");
}

// Each system sees each change once: written before it, by another system
// earlier or later in the update, or from outside between updates.
TEST(AppChangeDetection, EachSystemSeesEachChangeOnce) {
  App app;
  const Entity e = app.world().spawn(Counter{0});
  std::vector<int> before_seen, after_seen;
  app.add_systems(Schedule::PreUpdate, "before", [&](Query<const Counter, Changed<Counter>> q) {
    for (const Counter& c : q) before_seen.push_back(c.value);
  });
  // Writes only in the update where Trace holds exactly one line. Trace is inserted after this
  // system is added but before the first update.
  app.add_systems(Schedule::Update, "writer", [&](Query<Counter> q, const Trace& t) {
    for (Mut<Counter> c : q)
      if (t.lines.size() == 1) c.get_mut().value += 10;
  });
  app.add_systems(Schedule::PostUpdate, "after", [&](Query<const Counter, Changed<Counter>> q) {
    for (const Counter& c : q) after_seen.push_back(c.value);
  });
  app.insert_resource(Trace{});
  app.update();  // both see the insertion
  app.world().resource<Trace>()->lines.push_back("write once");
  app.update();  // writer adds 10: after sees it now, before next time
  app.world().resource<Trace>()->lines.push_back("stop");
  // Trace now has two lines, so the writer stops; before sees the 10 written in the previous
  // update.
  app.update();
  app.world().set_if_changed(e, Counter{10});  // same value: no change
  // No change, so neither system records anything.
  app.update();
  app.world().set_if_changed(e, Counter{7});  // from outside
  // Both systems see the 7 written between updates.
  app.update();
  // Nothing new: each change has been reported once.
  app.update();
  EXPECT_EQ(before_seen, (std::vector<int>{0, 10, 7}));
  EXPECT_EQ(after_seen, (std::vector<int>{0, 10, 7}));
}

TEST(AppEvents, ButtonSystemSendsAppExitOnlyInTheRunThatSeesTheChange) {
  App app;
  const Entity button = app.world().spawn(Button{}, Interaction{0});
  app.world().spawn(Interaction{2});  // no Button: filtered out
  app.add_systems(Schedule::Update, "button_system", button_system);
  // The Button's Interaction is new but holds 0, so no exit.
  EXPECT_FALSE(app.update());
  app.world().set_if_changed(button, Interaction{2});
  // Returns true because AppExit was sent during this update.
  EXPECT_TRUE(app.update());
  EXPECT_FALSE(app.update());  // still pressed, no new change
}

TEST(AppPlugins, BuildFailurePropagatesAndAPluginTypeIsAddedOnce) {
  struct Failing : Plugin {
    void build(App&) override { throw StartupError("no display"); }
  };
  struct Fine : Plugin {
    void build(App& app) override { app.insert_resource(Counter{1}); }
  };
  App app;
  EXPECT_THROW(app.add_plugins(Failing{}), StartupError);
  app.add_plugins(Fine{});
  // A second plugin of the same type is rejected.
  EXPECT_THROW(app.add_plugins(Fine{}), StartupError);
  PluginGroup group;
  group.add(Fine{});
  App other;
  // A group's plugins are added like single ones.
  other.add_plugins(std::move(group));
  EXPECT_TRUE(other.is_plugin_added<Fine>());
}

TEST(AppAssets, HandleKeepsTheAssetAlive) {
  Handle<std::string> h;
  {
    Assets<std::string> store;
    h = store.add("font bytes");
    EXPECT_EQ(*store.get(h), "font bytes");
  }
  // The handle still reaches the value after the store is gone.
  ASSERT_NE(h.get(), nullptr);
  EXPECT_EQ(*h.get(), "font bytes");
}

// Written to stderr when released, so a death test can see release and
// failure line in order.
struct ReleaseNote {
  ReleaseNote() = default;
  // The moved-from note is disarmed, so only the note held by the world prints.
  ReleaseNote(ReleaseNote&& o) noexcept : live(std::exchange(o.live, false)) {}
  ~ReleaseNote() {
    if (live) std::fprintf(stderr, "released\n");
  }
  bool live = true;
};

struct RunCase {
  const char* name;
  int exit_code;
  const char* stderr_pattern;
  void (*configure)(App&);
  // Prints the case name in failure messages instead of raw bytes.
  friend void PrintTo(const RunCase& c, std::ostream* os) { *os << c.name; }
};
class AppRun : public testing::TestWithParam<RunCase> {};

// run() never returns: the world is released exactly once, before any
// failure line, and the process ends with the runner's status or 1.
TEST_P(AppRun, ReleasesTheWorldOnceThenExits) {
  EXPECT_EXIT(
      {
        App app;
        app.insert_resource(ReleaseNote{});
        GetParam().configure(app);
        std::move(app).run();
      },
      testing::ExitedWithCode(GetParam().exit_code), GetParam().stderr_pattern);
}

INSTANTIATE_TEST_SUITE_P(
    , AppRun,
    testing::Values(
        RunCase{
            "NormalEnd", 0, "^released\n$",
            [](App& app) { app.add_systems(Schedule::Update, "exit", [](EventWriter<AppExit> w) { w.send({}); }); }},
        RunCase{"SystemThrows", 1, "^released\nerror: boom\n$",
                [](App& app) { app.add_systems(Schedule::Update, "boom", [] { throw std::runtime_error("boom"); }); }},
        RunCase{"MissingResource", 1, "^released\nerror: resource platform::app::.*Counter does not exist\n$",
                [](App& app) { app.add_systems(Schedule::Update, "needs counter", [](const Counter&) {}); }},
        RunCase{"FinishThrows", 1, "^released\nerror: late\n$",
                [](App& app) {
                  // finish() runs inside run() before the runner, so its throw takes the same
                  // release-then-error path.
                  struct Late : Plugin {
                    void build(App&) override {}
                    void finish(App&) override { throw std::runtime_error("late"); }
                  };
                  app.add_plugins(Late{});
                }},
        RunCase{"RunnerStatus", 3, "^released\n$", [](App& app) { app.set_runner([](App&&) { return 3; }); }}),
    [](const auto& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace platform::app
