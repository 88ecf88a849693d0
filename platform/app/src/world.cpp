#include "platform/app/world.hpp"

#include <algorithm>

#include "platform/app/system.hpp"

namespace platform::app {

World::~World() {
  // Reverse order of first insertion, each exactly once; entries are reset
  // one by one so a resource's destructor still finds the ones released later.
  for (auto it = resources_.rbegin(); it != resources_.rend(); ++it) it->holder.reset();
  commands_.clear();
  storages_.clear();
}

Entity World::spawn() {
  const Entity e = reserve_entity();
  alive_.insert(e);
  return e;
}

void World::spawn_reserved(Entity e) {
  assert(e.id != 0 && e.id <= last_entity_);
  alive_.insert(e);
}

void World::despawn(Entity e) {
  if (!alive_.contains(e)) return;
  if (const Parent* p = get<Parent>(e)) {
    if (auto* siblings = get_mut<Children>(p->entity)) std::erase(siblings->entities, e);
  }
  for (auto& [type, s] : storages_) s->erase(e);
  alive_.erase(e);
}

void World::despawn_recursive(Entity e) {
  if (const Children* c = get<Children>(e)) {
    const std::vector<Entity> kids = c->entities;
    for (Entity k : kids) despawn_recursive(k);
  }
  despawn(e);
}

void World::add_child(Entity parent, Entity child) {
  if (!contains(parent) || !contains(child)) return;
  if (const Parent* old = get<Parent>(child)) {
    if (old->entity == parent) return;
    if (auto* siblings = get_mut<Children>(old->entity)) std::erase(siblings->entities, child);
  }
  insert(child, Parent{parent});
  if (Children* c = get_mut<Children>(parent)) {
    c->entities.push_back(child);
  } else {
    insert(parent, Children{{child}});
  }
}

void World::clear_events() {
  for (auto clear : event_clearers_) clear(*this);
}

void World::apply_commands() {
  // Commands may queue further commands; those run in the same pass.
  while (!commands_.empty()) {
    auto batch = std::move(commands_);
    commands_.clear();
    for (auto& c : batch) c->apply(*this);
  }
  ++tick_;
}

void run_system(World& world, System& system) {
  const Tick this_run = world.change_tick();
  system.body(world, system.last_run);
  system.last_run = this_run;
  // Writes after this run (by later systems or from outside) carry a newer
  // tick, so this system sees them next time; its own writes it does not.
  world.increment_change_tick();
}

}  // namespace platform::app
