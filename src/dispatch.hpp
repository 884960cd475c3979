// Dispatch of every module: self-resolving function pointers. Each slot is
// an atomic function pointer that starts at a resolver. The first call of a
// slot resolves it: it asks Choose(slot) for the function (the module's
// best kernel for the cached CPU features), stores it and calls it; later
// calls go straight to the function. The pointers are constant-initialised,
// so nothing runs at load time, and two threads that race on the first call
// store the same value. The CPU is probed once per process (cpu.cpp), never
// per call.
//
//   dispatched<Fn, Choose, N>::call(slot, args...)
//
// Fn a noexcept function pointer type, Choose a function Fn(std::size_t
// slot) noexcept, N the number of slots (the filters' families; one for
// each run-length function). Use it from one source file, with a Choose of
// internal linkage: the slots are then that file's own.
#pragma once

#include <atomic>
#include <cstddef>
#include <utility>

namespace qorl {

template <class Fn, auto Choose, class Slots>
struct self_resolving;

template <class R, class... A, auto Choose, std::size_t... Slot>
struct self_resolving<R (*)(A...) noexcept, Choose, std::index_sequence<Slot...>> {
  using fn = R (*)(A...) noexcept;

  static R call(std::size_t slot, A... args) noexcept {
    return selected[slot].load(std::memory_order_relaxed)(args...);
  }

 private:
  template <std::size_t S>
  static R resolve(A... args) noexcept {
    const fn chosen = Choose(S);
    selected[S].store(chosen, std::memory_order_relaxed);
    return chosen(args...);
  }

  static constinit inline std::atomic<fn> selected[sizeof...(Slot)] = {resolve<Slot>...};
};

template <class Fn, auto Choose, std::size_t N>
using dispatched = self_resolving<Fn, Choose, std::make_index_sequence<N>>;

}  // namespace qorl
