#pragma once
// Commands: changes to the world queued by systems and applied after all
// systems of the schedule have run, in the order they were queued. Entity ids
// are reserved at once, so a queued spawn can be referred to right away.

#include <tuple>
#include <type_traits>
#include <utility>

#include "platform/app/world.hpp"

namespace platform::app {

class ChildBuilder;

class EntityCommands {
 public:
  EntityCommands(World& world, Entity entity) : world_(&world), entity_(entity) {}
  Entity id() const { return entity_; }
  template <class C>
  EntityCommands& insert(C&& component) {
    world_->queue_command([e = entity_, c = std::remove_cvref_t<C>(std::forward<C>(component))](World& w) mutable {
      if (w.contains(e)) w.insert(e, std::move(c));
    });
    return *this;
  }
  // f(ChildBuilder&): the entities it spawns become this entity's children,
  // in the order spawned.
  template <class F>
  EntityCommands& with_children(F&& f);
  EntityCommands& despawn() {
    world_->queue_command([e = entity_](World& w) { w.despawn_recursive(e); });
    return *this;
  }

 private:
  World* world_;
  Entity entity_;
};

namespace detail {
template <class... C>
Entity queue_spawn(World& world, C&&... components) {
  const Entity e = world.reserve_entity();
  world.queue_command(
      [e, cs = std::tuple<std::remove_cvref_t<C>...>(std::forward<C>(components)...)](World& w) mutable {
        w.spawn_reserved(e);
        std::apply([&](auto&... c) { (w.insert(e, std::move(c)), ...); }, cs);
      });
  return e;
}
}  // namespace detail

class ChildBuilder {
 public:
  ChildBuilder(World& world, Entity parent) : world_(&world), parent_(parent) {}
  template <class... C>
  EntityCommands spawn(C&&... components) {
    const Entity child = detail::queue_spawn(*world_, std::forward<C>(components)...);
    world_->queue_command([p = parent_, child](World& w) { w.add_child(p, child); });
    return EntityCommands(*world_, child);
  }
  Entity parent_entity() const { return parent_; }

 private:
  World* world_;
  Entity parent_;
};

template <class F>
EntityCommands& EntityCommands::with_children(F&& f) {
  ChildBuilder builder(*world_, entity_);
  f(builder);
  return *this;
}

// System parameter (`Commands&` or `Commands`).
class Commands {
 public:
  explicit Commands(World& world) : world_(&world) {}
  template <class... C>
  EntityCommands spawn(C&&... components) {
    return EntityCommands(*world_, detail::queue_spawn(*world_, std::forward<C>(components)...));
  }
  EntityCommands entity(Entity e) { return EntityCommands(*world_, e); }
  template <class R>
  void insert_resource(R&& value) {
    world_->queue_command(
        [v = std::remove_cvref_t<R>(std::forward<R>(value))](World& w) mutable { w.insert_resource(std::move(v)); });
  }
  // Any other change: f(World&), applied in order with the rest.
  template <class F>
  void add(F&& f) {
    world_->queue_command(std::forward<F>(f));
  }

 private:
  World* world_;
};

}  // namespace platform::app
