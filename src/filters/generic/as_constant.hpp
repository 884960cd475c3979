// Run-time counts as compile-time constants: the one form of dispatch on a
// channel count (or a count of steps or registers that follows from it) in
// the generic kernels.
//
//   as_constant<Lo, Hi>(v, f)   calls f(std::integral_constant<std::size_t,
//                               v>{}) if Lo <= v <= Hi and returns true;
//                               returns false, f not called, otherwise
//
// f takes `auto k` and reads the constant as decltype(k)::value. It is
// instantiated once for every value of the range, so that each can unroll
// its loops over pixels or keep its vectors in registers; the choice is a
// comparison per value (the compiler makes a table of those where it pays),
// made once a plane or a row, never once a vector.
#pragma once

#ifndef QORL_GENERIC_KERNELS_PREREQUISITES
#error "include filters/generic/before_target.hpp before the target region"
#endif

namespace qorl::filters::generic {
namespace {

template <std::size_t Lo, std::size_t Hi, class F>
QORL_ALWAYS_INLINE bool as_constant(std::size_t v, F&& f) noexcept {
  static_assert(Lo <= Hi);
  return [&]<std::size_t... K>(std::index_sequence<K...>) {
    return ((v == Lo + K ? (f(std::integral_constant<std::size_t, Lo + K>{}), true) : false) ||
            ...);
  }
  (std::make_index_sequence<Hi - Lo + 1>{});
}

}  // namespace
}  // namespace qorl::filters::generic
