#pragma once
// Queries: the system parameter Query<D, Filters...> visits the entities that
// have every component D names and pass every filter, in creation order.
//
// D, and what iterating yields for it:
//   const T             const T&
//   T                   Mut<T> (reads freely; get_mut()/set_if_changed() write
//                       and mark the component changed)
//   Entity              the entity
//   std::tuple<X...>    std::tuple of the above, e.g.
//                       Query<std::tuple<Entity, const Node, Mut-able Style>>
//                       → `for (auto [e, node, style] : q)`
// Filters: With<T>, Changed<T> (written after this system's previous run; an
// insertion counts).

#include <tuple>
#include <type_traits>
#include <vector>

#include "platform/app/world.hpp"

namespace platform::app {

template <class T>
struct With {};
template <class T>
struct Changed {};

// A component reached through a mutable query: reading does not count as a
// change, writing does.
template <class T>
class Mut {
 public:
  Mut(World& world, Entity entity) : world_(&world), entity_(entity) {}
  const T& get() const { return *world_->get<T>(entity_); }
  const T& operator*() const { return get(); }
  const T* operator->() const { return &get(); }
  T& get_mut() const { return *world_->get_mut<T>(entity_); }
  bool set_if_changed(T value) const { return world_->set_if_changed(entity_, std::move(value)); }
  Entity entity() const { return entity_; }

 private:
  World* world_;
  Entity entity_;
};

namespace detail {

template <class D>
struct QueryData {
  using T = std::remove_const_t<D>;
  using Item = std::conditional_t<std::is_const_v<D>, const T&, Mut<T>>;
  static bool matches(const World& w, Entity e) { return w.has<T>(e); }
  static Item fetch(World& w, Entity e) {
    if constexpr (std::is_const_v<D>) {
      return *w.get<T>(e);
    } else {
      return Mut<T>(w, e);
    }
  }
};
template <>
struct QueryData<Entity> {
  using Item = Entity;
  static bool matches(const World&, Entity) { return true; }
  static Item fetch(World&, Entity e) { return e; }
};
template <>
struct QueryData<const Entity> : QueryData<Entity> {};
template <class... X>
struct QueryData<std::tuple<X...>> {
  using Item = std::tuple<typename QueryData<X>::Item...>;
  static bool matches(const World& w, Entity e) { return (QueryData<X>::matches(w, e) && ...); }
  static Item fetch(World& w, Entity e) { return Item(QueryData<X>::fetch(w, e)...); }
};

template <class F>
struct QueryFilter;
template <class T>
struct QueryFilter<With<T>> {
  static bool passes(const World& w, Entity e, Tick) { return w.has<T>(e); }
};
template <class T>
struct QueryFilter<Changed<T>> {
  static bool passes(const World& w, Entity e, Tick last_run) { return w.has<T>(e) && w.changed_tick<T>(e) > last_run; }
};

}  // namespace detail

template <class D, class... Filters>
class Query {
 public:
  using Item = typename detail::QueryData<D>::Item;

  // last_run: the tick of the querying system's previous run (0 before the first).
  Query(World& world, Tick last_run) : world_(&world), last_run_(last_run) {}

  bool matches(Entity e) const {
    return world_->contains(e) && detail::QueryData<D>::matches(*world_, e) &&
           (detail::QueryFilter<Filters>::passes(*world_, e, last_run_) && ...);
  }
  // The matching entities now, in creation order.
  std::vector<Entity> entities() const {
    std::vector<Entity> out;
    for (Entity e : world_->entities())
      if (matches(e)) out.push_back(e);
    return out;
  }
  // The item for e; e must match.
  Item get(Entity e) const { return detail::QueryData<D>::fetch(*world_, e); }

  class iterator {
   public:
    using value_type = std::remove_cvref_t<Item>;
    using difference_type = std::ptrdiff_t;
    iterator(World* w, std::vector<Entity>::const_iterator it) : world_(w), it_(it) {}
    Item operator*() const { return detail::QueryData<D>::fetch(*world_, *it_); }
    iterator& operator++() {
      ++it_;
      return *this;
    }
    friend bool operator==(const iterator& a, const iterator& b) { return a.it_ == b.it_; }

   private:
    World* world_;
    std::vector<Entity>::const_iterator it_;
  };

  // The set of matching entities is taken when iteration begins.
  iterator begin() {
    matched_ = entities();
    return iterator(world_, matched_.cbegin());
  }
  iterator end() { return iterator(world_, matched_.cend()); }
  std::size_t size() const { return entities().size(); }
  bool empty() const { return size() == 0; }

 private:
  World* world_;
  Tick last_run_;
  std::vector<Entity> matched_;
};

}  // namespace platform::app
