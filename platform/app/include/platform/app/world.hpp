#pragma once
// The world: entities with components stored by type, and resources stored by
// type. Single-threaded: every system runs on the thread that runs the update.
//
// Change detection: the world keeps a change tick; every component write
// records the current tick. Each system remembers the tick of its previous run
// and sees as changed what was written after it (a component inserted counts
// as changed once). Writes through `get_mut` and mutable query items mark the
// component changed; `set_if_changed` marks it only when the value differs.

#include <cassert>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/app/entity.hpp"
#include "platform/app/events.hpp"

namespace platform::app {

class World;

// Thrown when a system asks for a resource the world does not hold.
class MissingResource : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

// Hierarchy components, kept by spawn-with-children: children in spawn order.
struct Parent {
  Entity entity;
  friend bool operator==(const Parent&, const Parent&) = default;
};
struct Children {
  std::vector<Entity> entities;
  friend bool operator==(const Children&, const Children&) = default;
};

// The name a resource type is registered under: its `type_path` when it
// declares one (`static constexpr std::string_view type_path = "...";`),
// else the type's C++ name.
template <class R>
constexpr std::string_view resource_type_path() {
  if constexpr (requires { std::string_view{R::type_path}; }) {
    return R::type_path;
  } else {
    return detail::type_name<R>();
  }
}

namespace detail {

template <class C>
struct ComponentSlot {
  C value;
  Tick changed;
};

struct StorageBase {
  virtual ~StorageBase() = default;
  virtual void erase(Entity e) = 0;
};

template <class C>
struct Storage final : StorageBase {
  std::map<Entity, ComponentSlot<C>> slots;
  void erase(Entity e) override { slots.erase(e); }
};

struct ResourceBase {
  virtual ~ResourceBase() = default;
};

template <class R>
struct ResourceHolder final : ResourceBase {
  template <class... A>
  explicit ResourceHolder(A&&... a) : value(std::forward<A>(a)...) {}
  R value;
};

// A queued change to the world, applied after the systems of a schedule ran.
struct Command {
  virtual ~Command() = default;
  virtual void apply(World& world) = 0;
};

template <class F>
struct CommandFn final : Command {
  explicit CommandFn(F f) : fn(std::move(f)) {}
  void apply(World& world) override { fn(world); }
  F fn;
};

}  // namespace detail

class World {
 public:
  World() = default;
  // Releases every resource, in reverse order of first insertion, then the
  // components.
  ~World();
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  // --- entities ---
  Entity spawn();
  template <class... C>
  requires(sizeof...(C) > 0) Entity spawn(C&&... components) {
    const Entity e = spawn();
    (insert(e, std::forward<C>(components)), ...);
    return e;
  }
  // An id handed out now and made alive later by `spawn_reserved`: lets
  // commands return the entity before they are applied.
  Entity reserve_entity() { return Entity{++last_entity_}; }
  void spawn_reserved(Entity e);
  bool contains(Entity e) const { return alive_.contains(e); }
  // Removes the entity and its components, and unlinks it from its parent.
  void despawn(Entity e);
  // Also despawns all descendants.
  void despawn_recursive(Entity e);
  // Entities in creation order.
  const std::set<Entity>& entities() const { return alive_; }

  // --- components ---
  template <class C>
  void insert(Entity e, C&& component) {
    using T = std::remove_cvref_t<C>;
    assert(contains(e));
    auto& slots = storage<T>().slots;
    auto it = slots.find(e);
    if (it == slots.end()) {
      slots.emplace(e, detail::ComponentSlot<T>{T(std::forward<C>(component)), tick_});
    } else {
      it->second.value = T(std::forward<C>(component));
      it->second.changed = tick_;
    }
  }
  template <class C>
  bool has(Entity e) const {
    const auto* s = find_storage<C>();
    return s && s->slots.contains(e);
  }
  template <class C>
  const C* get(Entity e) const {
    const auto* slot = find_slot<C>(e);
    return slot ? &slot->value : nullptr;
  }
  // Marks the component changed at the current tick.
  template <class C>
  C* get_mut(Entity e) {
    auto* slot = find_slot<C>(e);
    if (!slot) return nullptr;
    slot->changed = tick_;
    return &slot->value;
  }
  // Writes and marks changed only when the value differs; false when equal or
  // when the entity has no such component.
  template <class C>
  bool set_if_changed(Entity e, C value) {
    auto* slot = find_slot<C>(e);
    if (!slot || slot->value == value) return false;
    slot->value = std::move(value);
    slot->changed = tick_;
    return true;
  }
  // Calls f(Entity, const C&) for `each<const C>`, f(Entity, C&) for `each<C>`
  // (which marks every visited component changed), in creation order.
  template <class C, class F>
  void each(F&& f) {
    using T = std::remove_const_t<C>;
    auto* s = find_storage<T>();
    if (!s) return;
    for (auto& [e, slot] : s->slots) {
      if constexpr (std::is_const_v<C>) {
        f(e, static_cast<const T&>(slot.value));
      } else {
        slot.changed = tick_;
        f(e, slot.value);
      }
    }
  }
  // Entities that have component C, in creation order.
  template <class C>
  std::vector<Entity> entities_with() const {
    std::vector<Entity> out;
    if (const auto* s = find_storage<C>())
      for (const auto& [e, slot] : s->slots) out.push_back(e);
    return out;
  }
  // The tick of the component's last write or insertion; 0 when absent.
  template <class C>
  Tick changed_tick(Entity e) const {
    const auto* slot = find_slot<C>(e);
    return slot ? slot->changed : 0;
  }

  // --- hierarchy ---
  // Sets child's Parent and appends child to parent's Children.
  void add_child(Entity parent, Entity child);

  // --- resources ---
  // Inserts or replaces; a replaced value is destroyed at once, and the type
  // keeps the place of its first insertion in the release order.
  template <class R>
  void insert_resource(R&& value) {
    using T = std::remove_cvref_t<R>;
    place_resource<T>(std::make_unique<detail::ResourceHolder<T>>(std::forward<R>(value)));
  }
  template <class R, class... A>
  R& resource_or_insert(A&&... args) {
    if (R* r = resource<R>()) return *r;
    auto holder = std::make_unique<detail::ResourceHolder<R>>(std::forward<A>(args)...);
    R& ref = holder->value;
    place_resource<R>(std::move(holder));
    return ref;
  }
  template <class R>
  R* resource() {
    auto it = resource_index_.find(typeid(R));
    if (it == resource_index_.end() || !resources_[it->second].holder) return nullptr;
    return &static_cast<detail::ResourceHolder<R>&>(*resources_[it->second].holder).value;
  }
  template <class R>
  const R* resource() const {
    return const_cast<World*>(this)->resource<R>();
  }
  // Throws MissingResource naming the type path when absent.
  template <class R>
  R& resource_checked() {
    if (R* r = resource<R>()) return *r;
    throw MissingResource("resource " + std::string(resource_type_path<R>()) + " does not exist");
  }

  // --- events ---
  // Inserts the Events<E> queue if missing; registered queues are emptied by
  // `clear_events` at the end of each update.
  template <class E>
  Events<E>& register_event() {
    if (auto* ev = resource<Events<E>>()) return *ev;
    insert_resource(Events<E>{});
    event_clearers_.push_back([](World& w) { w.resource<Events<E>>()->clear(); });
    return *resource<Events<E>>();
  }
  template <class E>
  void send_event(E e) {
    register_event<E>().send(std::move(e));
  }
  void clear_events();

  // --- change ticks ---
  Tick change_tick() const { return tick_; }
  Tick increment_change_tick() { return ++tick_; }

  // --- commands ---
  template <class F>
  void queue_command(F&& f) {
    commands_.push_back(std::make_unique<detail::CommandFn<std::decay_t<F>>>(std::forward<F>(f)));
  }
  // Applies the queued commands in the order they were queued.
  void apply_commands();

 private:
  struct ResourceEntry {
    std::type_index type;
    std::unique_ptr<detail::ResourceBase> holder;
  };

  template <class C>
  detail::Storage<C>& storage() {
    auto& s = storages_[typeid(C)];
    if (!s) s = std::make_unique<detail::Storage<C>>();
    return static_cast<detail::Storage<C>&>(*s);
  }
  template <class C>
  detail::Storage<C>* find_storage() const {
    auto it = storages_.find(typeid(C));
    return it == storages_.end() ? nullptr : static_cast<detail::Storage<C>*>(it->second.get());
  }
  template <class C>
  detail::ComponentSlot<C>* find_slot(Entity e) const {
    auto* s = find_storage<C>();
    if (!s) return nullptr;
    auto it = s->slots.find(e);
    return it == s->slots.end() ? nullptr : &it->second;
  }
  template <class R>
  void place_resource(std::unique_ptr<detail::ResourceBase> holder) {
    auto [it, fresh] = resource_index_.try_emplace(typeid(R), resources_.size());
    if (fresh) {
      resources_.push_back(ResourceEntry{typeid(R), std::move(holder)});
    } else {
      // Swapped out first, so the old value is destroyed while the new one is
      // already in place.
      auto old = std::exchange(resources_[it->second].holder, std::move(holder));
    }
  }

  Tick tick_ = 1;
  std::uint64_t last_entity_ = 0;
  std::set<Entity> alive_;
  std::unordered_map<std::type_index, std::unique_ptr<detail::StorageBase>> storages_;
  std::vector<ResourceEntry> resources_;
  std::unordered_map<std::type_index, std::size_t> resource_index_;
  std::vector<void (*)(World&)> event_clearers_;
  std::vector<std::unique_ptr<detail::Command>> commands_;
};

}  // namespace platform::app
