/*
 * Checks World resources and components: replacing a resource, how a resource type is named,
 * change ticks from set_if_changed, and recursive despawn of a parent-child tree. Released values
 * append their name to a shared log when destroyed, which makes release order visible.
 */
#include "platform/app/world.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/app/app.hpp"

namespace platform::app {
namespace {

// Records its destruction in a shared log, once per live value: moved-from
// values record nothing.
struct Released {
  std::vector<std::string>* log;
  std::string name;
  Released(std::vector<std::string>* l, std::string n) : log(l), name(std::move(n)) {}
  // Taking the log pointer leaves the moved-from value silent, so each name is logged once.
  Released(Released&& o) noexcept : log(std::exchange(o.log, nullptr)), name(std::move(o.name)) {}
  Released& operator=(Released&&) = delete;
  ~Released() {
    if (log) log->push_back(name);
  }
};
struct First : Released {
  using Released::Released;
  // A declared type_path replaces the type name in messages.
  static constexpr std::string_view type_path = "tests::First";
};
struct Second : Released {
  using Released::Released;
};

TEST(WorldResources, ReplaceReleasesTheOldValueAtOnceAndKeepsTheFirstPlace) {
  std::vector<std::string> log;
  {
    World w;
    w.insert_resource(First(&log, "first-a"));
    w.insert_resource(Second(&log, "second"));
    w.insert_resource(First(&log, "first-b"));
    // The old value is destroyed at the replacement. The new one keeps First's place, so at the
    // end Second is released before First in reverse order.
    EXPECT_EQ(log, std::vector<std::string>{"first-a"});
    EXPECT_EQ(w.resource<First>()->name, "first-b");
  }
  EXPECT_EQ(log, (std::vector<std::string>{"first-a", "second", "first-b"}));
}

TEST(WorldResources, TypePathIsDeclaredOrTheTypeName) {
  EXPECT_EQ(resource_type_path<First>(), "tests::First");
  // Without type_path the demangled name is used, with the compiler's spelling of the anonymous
  // namespace.
  EXPECT_EQ(resource_type_path<Second>(), "platform::app::{anonymous}::Second");
  World w;
  try {
    (void)w.resource_checked<First>();
    FAIL();
  } catch (const MissingResource& e) {
    EXPECT_STREQ(e.what(), "resource tests::First does not exist");
  }
}

struct Name {
  std::string value;
  friend bool operator==(const Name&, const Name&) = default;
};

TEST(WorldComponents, SetIfChangedMarksOnlyARealChange) {
  World w;
  const Entity e = w.spawn(Name{"a"});
  const Tick inserted = w.changed_tick<Name>(e);
  // Advances the tick so a real change gets a later tick than the insertion.
  w.increment_change_tick();
  EXPECT_FALSE(w.set_if_changed(e, Name{"a"}));
  EXPECT_EQ(w.changed_tick<Name>(e), inserted);
  EXPECT_TRUE(w.set_if_changed(e, Name{"b"}));
  EXPECT_GT(w.changed_tick<Name>(e), inserted);
  EXPECT_EQ(w.get<Name>(e)->value, "b");
}

TEST(WorldComponents, DespawnRecursiveRemovesDescendantsAndUnlinks) {
  World w;
  const Entity root = w.spawn();
  const Entity a = w.spawn();
  const Entity b = w.spawn();
  const Entity a1 = w.spawn();
  w.add_child(root, a);
  w.add_child(root, b);
  w.add_child(a, a1);
  w.despawn_recursive(a);
  EXPECT_FALSE(w.contains(a));
  EXPECT_FALSE(w.contains(a1));
  // root keeps only b, because a was unlinked from its parent's Children.
  EXPECT_EQ(w.get<Children>(root)->entities, std::vector<Entity>{b});
}

}  // namespace
}  // namespace platform::app
