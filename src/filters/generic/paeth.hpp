// The Paeth choice in vector form, generic over an ops layer (see
// spans.hpp for the contract). The scalar rule, which this must equal on
// every (L, U, UL) triple, is paeth_predict in predictors.hpp; the tests
// check every vector form on all 2^24 triples at every level.
#pragma once

#ifndef QORL_GENERIC_KERNELS_PREREQUISITES
#error "include filters/generic/before_target.hpp before the target region"
#endif

namespace qorl::filters::generic {
namespace {

// What both forms below start from: lo = min(L, U), hi = max(L, U) and the
// distances of UL from them, u = hi - UL and v = UL - lo, each clamped at 0.
template <class Ops>
struct paeth_bounds_of {
  typename Ops::vec lo, hi, to_hi, to_lo;
};

template <class Ops>
QORL_ALWAYS_INLINE paeth_bounds_of<Ops> paeth_bounds(typename Ops::vec l, typename Ops::vec u,
                                                     typename Ops::vec ul) noexcept {
  const typename Ops::vec lo = Ops::min(l, u);
  const typename Ops::vec hi = Ops::max(l, u);
  return {lo, hi, Ops::subs(hi, ul), Ops::subs(ul, lo)};
}

// Paeth in unsigned bytes, from where UL lies against L and U. With
// lo = min(L, U), hi = max(L, U), u = hi - UL and v = UL - lo (each clamped
// at 0): if UL <= lo the prediction is hi, if UL >= hi it is lo. Between them
// the distances of hi, lo and UL from p = L + U - UL are v, u and |u - v|, so
// UL wins when |u - v| < min(u, v), i.e. max(u, v) < 2 min(u, v), and else
// the nearer of hi and lo. Ties come out as the scalar rule has them, and
// 2 min(u, v) <= u + v = hi - lo fits a byte. Everything stays in unsigned
// bytes: no widening, no signed arithmetic.
template <class Ops>
QORL_ALWAYS_INLINE typename Ops::vec paeth_by_bounds(typename Ops::vec l, typename Ops::vec u,
                                                     typename Ops::vec ul) noexcept {
  using vec = typename Ops::vec;
  const auto [lo, hi, to_hi, to_lo] = paeth_bounds<Ops>(l, u, ul);
  const vec near = Ops::min(to_hi, to_lo);
  const vec far = Ops::max(to_hi, to_lo);
  const vec nearer = Ops::select(Ops::ge(to_lo, to_hi), lo, hi);
  return Ops::select(Ops::ge(far, Ops::add(near, near)), nearer, ul);
}

// The same choice where the layer has an unsigned absolute difference
// (Ops::absdiff, and Ops::lt): the UL test |u - v| < min(u, v) then takes
// two operations where paeth_by_bounds takes three (max(u, v) against
// 2 min(u, v)), one of ten in all. x86 has no byte absolute difference, so
// only the AArch64 layer uses it.
template <class Ops>
QORL_ALWAYS_INLINE typename Ops::vec paeth_by_absdiff(typename Ops::vec l, typename Ops::vec u,
                                                      typename Ops::vec ul) noexcept {
  using vec = typename Ops::vec;
  const auto [lo, hi, to_hi, to_lo] = paeth_bounds<Ops>(l, u, ul);
  const vec nearer = Ops::select(Ops::lt(to_lo, to_hi), hi, lo);
  const vec take_ul = Ops::lt(Ops::absdiff(to_hi, to_lo), Ops::min(to_hi, to_lo));
  return Ops::select(take_ul, ul, nearer);
}

// The form the kernels use: paeth_by_absdiff where the layer has an
// absolute difference, else paeth_by_bounds.
template <class Ops>
QORL_ALWAYS_INLINE typename Ops::vec paeth_choice(typename Ops::vec l, typename Ops::vec u,
                                                  typename Ops::vec ul) noexcept {
  if constexpr (requires { Ops::absdiff(l, u); }) {
    return paeth_by_absdiff<Ops>(l, u, ul);
  } else {
    return paeth_by_bounds<Ops>(l, u, ul);
  }
}

}  // namespace
}  // namespace qorl::filters::generic
