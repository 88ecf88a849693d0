#pragma once
// The application: a world, schedules of named systems, plugins and a runner.
// Including this header gives the whole of platform::app.

#include <array>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/app/assets.hpp"
#include "platform/app/commands.hpp"
#include "platform/app/entity.hpp"
#include "platform/app/events.hpp"
#include "platform/app/query.hpp"
#include "platform/app/system.hpp"
#include "platform/app/world.hpp"

namespace platform::app {

// The schedules in the order an update runs them. Startup only in the
// first update, ahead of the rest, so that what it spawns and inserts is
// there for that update's own systems. Commands a schedule's systems queue
// are applied as it ends, so the next schedule sees their effect.
enum class Schedule { Startup, PreUpdate, Update, PostUpdate, Last };
inline constexpr std::size_t schedule_count = 5;

// A failure while the app is being put together (no display, no renderer…).
class StartupError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class App;

class Plugin {
 public:
  virtual ~Plugin() = default;
  // Runs at once when the plugin is added; may throw StartupError.
  virtual void build(App& app) = 0;
  // Runs when the app is run, for every plugin in the order added.
  virtual void finish(App&) {}
  // The plugin's type name unless overridden.
  virtual std::string_view name() const;
};

// A set of plugins added together, in order.
class PluginGroup {
 public:
  template <class P>
  PluginGroup& add(P&& plugin) {
    plugins_.push_back(std::make_unique<std::remove_cvref_t<P>>(std::forward<P>(plugin)));
    return *this;
  }
  std::vector<std::unique_ptr<Plugin>> take() && { return std::move(plugins_); }

 private:
  std::vector<std::unique_ptr<Plugin>> plugins_;
};

// For a resource's release action that fails in a way the process's caller
// must hear of: once the world is released, `run` ends the process with at
// least this status. Releases have no other way to report, since they run in
// destructors after the loop has decided its own status.
void raise_exit_status(int status) noexcept;

class App {
 public:
  using Runner = std::function<int(App&&)>;

  // An empty world with AppExit registered, empty schedules, and a runner
  // that runs one update.
  App();
  ~App();
  App(App&&) noexcept;
  App& operator=(App&&) noexcept;

  World& world() { return *world_; }
  const World& world() const { return *world_; }

  template <class R>
  App& insert_resource(R&& value) {
    world_->insert_resource(std::forward<R>(value));
    return *this;
  }
  template <class E>
  App& add_event() {
    world_->register_event<E>();
    return *this;
  }
  template <class F>
  App& add_systems(Schedule schedule, std::string_view name, F&& system) {
    schedules_[static_cast<std::size_t>(schedule)].push_back(make_system(*world_, name, std::forward<F>(system)));
    return *this;
  }
  // Builds each plugin at once, in order (a group's plugins in the group's
  // order). A plugin type added twice is a StartupError.
  template <class... P>
  App& add_plugins(P&&... plugins) {
    (add_one(std::forward<P>(plugins)), ...);
    return *this;
  }
  template <class P>
  bool is_plugin_added() const {
    return plugin_types_.contains(typeid(P));
  }
  App& set_runner(Runner runner);

  // Runs one update (Startup first on the first call); true when AppExit was
  // sent in it. Events are emptied at its end. A throwing system propagates.
  bool update();

  // Finishes every plugin in order, hands the app to its runner, then
  // releases the app and ends the process with the runner's status, or with
  // the status a release action raised (raise_exit_status). A failure
  // in finish, in the runner or in a system releases the world first, then
  // writes "error: <what>" to stderr and ends the process with status 1.
  [[noreturn]] void run() &&;
  [[noreturn]] static void run(App&& app) { std::move(app).run(); }

  // Releases the world (every resource, in reverse order of first
  // insertion), the systems and the plugins now. Safe to call twice.
  void release();

 private:
  template <class P>
  void add_one(P&& plugin) {
    using T = std::remove_cvref_t<P>;
    if constexpr (std::is_same_v<T, PluginGroup>) {
      for (auto& p : std::move(plugin).take()) add_plugin_ptr(std::move(p));
    } else {
      static_assert(std::is_base_of_v<Plugin, T>, "add_plugins takes plugins and plugin groups");
      add_plugin_ptr(std::make_unique<T>(std::forward<P>(plugin)));
    }
  }
  void add_plugin_ptr(std::unique_ptr<Plugin> plugin);
  void run_schedule(Schedule schedule);

  std::unique_ptr<World> world_;
  std::array<std::vector<System>, schedule_count> schedules_;
  std::vector<std::unique_ptr<Plugin>> plugins_;
  std::unordered_set<std::type_index> plugin_types_;
  Runner runner_;
  bool started_ = false;
};

}  // namespace platform::app
