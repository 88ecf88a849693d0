/*
 * Runs an application as schedules of systems over one World. Plugins are built as they are added
 * and finished when run() starts. update() runs Startup once and then the per-frame schedules,
 * applying queued commands after each, and reports whether an AppExit event was sent. run() hands
 * the App to a replaceable runner, then releases it and ends the process. Any exception goes
 * through fail(), which releases first and exits with 1.
 */
#include "platform/app/app.hpp"

#include <cxxabi.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <typeinfo>

namespace platform::app {

std::string_view Plugin::name() const {
  // Caches one printable name per dynamic type; the returned view points into its map entry, which
  // std::map keeps at a fixed address.
  static std::map<std::type_index, std::string> names;
  auto [it, fresh] = names.try_emplace(typeid(*this));
  if (fresh) {
    int status = 0;
    char* demangled = abi::__cxa_demangle(typeid(*this).name(), nullptr, nullptr, &status);
    // When demangling fails the raw typeid name is kept; std::free of a null pointer does nothing.
    it->second = status == 0 && demangled ? demangled : typeid(*this).name();
    std::free(demangled);
  }
  return it->second;
}

App::App() : world_(std::make_unique<World>()) {
  // Registered here so update() can always read Events<AppExit>.
  world_->register_event<AppExit>();
  // The default runner runs one update and returns 0 whether or not AppExit was sent.
  runner_ = [](App&& app) {
    app.update();
    return 0;
  };
}

App::~App() { release(); }
App::App(App&&) noexcept = default;
App& App::operator=(App&&) noexcept = default;

App& App::set_runner(Runner runner) {
  runner_ = std::move(runner);
  return *this;
}

void App::add_plugin_ptr(std::unique_ptr<Plugin> plugin) {
  const std::type_index type = typeid(*plugin);
  if (plugin_types_.contains(type)) throw StartupError("plugin " + std::string(plugin->name()) + " was added twice");
  // The type is recorded before build(), so a plugin whose build throws still counts as added.
  plugin_types_.insert(type);
  plugins_.push_back(std::move(plugin));
  plugins_.back()->build(*this);
}

void App::run_schedule(Schedule schedule) {
  for (System& s : schedules_[static_cast<std::size_t>(schedule)]) run_system(*world_, s);
  world_->apply_commands();
}

bool App::update() {
  if (!started_) {
    started_ = true;
    run_schedule(Schedule::Startup);
  }
  for (Schedule s : {Schedule::PreUpdate, Schedule::Update, Schedule::PostUpdate, Schedule::Last}) run_schedule(s);
  // Read before clear_events(), which would empty it.
  const bool exit = !world_->resource<Events<AppExit>>()->empty();
  world_->clear_events();
  return exit;
}

void App::release() {
  world_.reset();
  for (auto& s : schedules_) s.clear();
  plugins_.clear();
}

namespace {
// Written and read on the main thread only: releases run there, after the
// loop has stopped.
int raised_exit_status = 0;

[[noreturn]] void fail(App& app, const char* what) {
  // The world goes first: its resources' release actions must run before the
  // process ends, whatever failed.
  app.release();
  std::fprintf(stderr, "error: %s\n", what);
  std::fflush(stderr);
  std::exit(1);
}
}  // namespace

void raise_exit_status(int status) noexcept {
  // Keeps the maximum: raising 2 and then 1 leaves 2.
  if (status > raised_exit_status) raised_exit_status = status;
}

void App::run() && {
  int status = 0;
  try {
    for (std::size_t i = 0; i < plugins_.size(); ++i) plugins_[i]->finish(*this);
    // Taken out first so the callable stays valid even if it moves from the App it is handed.
    Runner runner = std::move(runner_);
    status = runner(std::move(*this));
  } catch (const std::exception& e) {
    fail(*this, e.what());
  } catch (...) {
    fail(*this, "unknown failure");
  }
  release();
  std::fflush(stdout);
  // A nonzero runner status wins, e.g. 3 exits with 3. A runner status of 0 after
  // raise_exit_status(2) exits with 2.
  std::exit(status != 0 ? status : raised_exit_status);
}

}  // namespace platform::app
