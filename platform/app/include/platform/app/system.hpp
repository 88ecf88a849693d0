#pragma once
// Systems: plain functions, lambdas or function objects whose parameters the
// framework fetches by type, in order:
//   Commands& / Commands          queued changes, applied after the schedule
//   Query<D, Filters...>          see query.hpp
//   EventWriter<E>                the Events<E> queue (registered on demand)
//   World&                        the whole world (exclusive access)
//   T& / const T&                 the resource T; missing → MissingResource
//   T* / const T*                 the resource T or null when absent

#include <functional>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

#include "platform/app/commands.hpp"
#include "platform/app/events.hpp"
#include "platform/app/query.hpp"
#include "platform/app/world.hpp"

namespace platform::app {
namespace detail {

template <class... A>
struct TypeList {};

template <class F>
struct FnTraits : FnTraits<decltype(&std::remove_cvref_t<F>::operator())> {};
template <class R, class... A>
struct FnTraits<R (*)(A...)> {
  using Args = TypeList<A...>;
};
template <class R, class... A>
struct FnTraits<R (*)(A...) noexcept> : FnTraits<R (*)(A...)> {};
template <class R, class... A>
struct FnTraits<R(A...)> : FnTraits<R (*)(A...)> {};
template <class R, class... A>
struct FnTraits<R(A...) noexcept> : FnTraits<R (*)(A...)> {};
template <class C, class R, class... A>
struct FnTraits<R (C::*)(A...)> : FnTraits<R (*)(A...)> {};
template <class C, class R, class... A>
struct FnTraits<R (C::*)(A...) const> : FnTraits<R (*)(A...)> {};
template <class C, class R, class... A>
struct FnTraits<R (C::*)(A...) noexcept> : FnTraits<R (*)(A...)> {};
template <class C, class R, class... A>
struct FnTraits<R (C::*)(A...) const noexcept> : FnTraits<R (*)(A...)> {};

// How one parameter of declared type P is fetched: a State made before the
// call, and the argument taken from it.
template <class P, class D = std::remove_cvref_t<P>>
struct ParamFetch {
  static_assert(std::is_lvalue_reference_v<P>, "a resource parameter is taken as T& or const T&");
  using State = D*;
  static void prepare(World&) {}
  static State init(World& w, Tick) { return &w.resource_checked<D>(); }
  static P get(State& s) { return *s; }
};
template <class P, class R>
struct ParamFetch<P, R*> {
  using State = R*;
  static void prepare(World&) {}
  static State init(World& w, Tick) { return w.resource<std::remove_const_t<R>>(); }
  static P get(State& s) { return s; }
};
template <class P>
struct ParamFetch<P, World> {
  static_assert(std::is_lvalue_reference_v<P>, "the world is taken as World&");
  using State = World*;
  static void prepare(World&) {}
  static State init(World& w, Tick) { return &w; }
  static P get(State& s) { return *s; }
};
template <class P>
struct ParamFetch<P, Commands> {
  using State = Commands;
  static void prepare(World&) {}
  static State init(World& w, Tick) { return Commands(w); }
  static P get(State& s) { return s; }
};
template <class P, class D, class... F>
struct ParamFetch<P, Query<D, F...>> {
  using State = Query<D, F...>;
  static void prepare(World&) {}
  static State init(World& w, Tick last_run) { return State(w, last_run); }
  static P get(State& s) { return s; }
};
template <class P, class E>
struct ParamFetch<P, EventWriter<E>> {
  using State = EventWriter<E>;
  static void prepare(World& w) { w.register_event<E>(); }
  static State init(World& w, Tick) { return State(w.register_event<E>()); }
  static P get(State& s) { return s; }
};

template <class F, class... A>
void invoke_system(F& f, World& w, Tick last_run, TypeList<A...>) {
  (void)w;
  (void)last_run;
  // Braced initialisation fetches in parameter order.
  std::tuple<typename ParamFetch<A>::State...> states{ParamFetch<A>::init(w, last_run)...};
  [&]<std::size_t... I>(std::index_sequence<I...>) { f(ParamFetch<A>::get(std::get<I>(states))...); }
  (std::index_sequence_for<A...>{});
}

template <class... A>
void prepare_params(World& w, TypeList<A...>) {
  (ParamFetch<A>::prepare(w), ...);
}

}  // namespace detail

// A registered system: its name, its body and the tick of its previous run.
struct System {
  std::string name;
  std::function<void(World&, Tick last_run)> body;
  Tick last_run = 0;
};

// Wraps a callable as a System; event queues its parameters use are
// registered in `world` now.
template <class F>
System make_system(World& world, std::string_view name, F&& f) {
  using Args = typename detail::FnTraits<std::remove_cvref_t<F>>::Args;
  detail::prepare_params(world, Args{});
  return System{std::string(name),
                [fn = std::decay_t<F>(std::forward<F>(f))](World& w, Tick last_run) mutable {
                  detail::invoke_system(fn, w, last_run, Args{});
                },
                0};
}

// Runs one system: writes in it carry a fresh tick, and the system's next run
// sees what was written after this one began.
void run_system(World& world, System& system);

}  // namespace platform::app
