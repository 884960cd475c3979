// The Paeth choice in vector form, generic over an ops layer (see
// spans.hpp for the contract). The scalar rule, which this must equal on
// every (L, U, UL) triple, is paeth_predict in predictors.hpp; the tests
// check every vector form on all 2^24 triples at every level.
#pragma once

#ifndef QORL_GENERIC_KERNELS_PREREQUISITES
#error "include filters/generic/before_target.hpp before the target region"
#endif

#include "filters/generic/contracts.hpp"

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

// Paeth with a short chain from L, for decoders, where each L is the
// sample decoded one step before. With U and UL fixed, the choice as a
// function of L = a is a run of intervals whose ends depend on U = b and
// UL = c alone. With d = |b - c| (so |p - a| = d):
//   b >= c: a when a >= b or a <= c - 2d; else b when a >= c - floor(d/2);
//           else c.
//   b <  c: a when a <= b or a >= c + 2d; else b when a <= c + floor(d/2);
//           else c.
// So a is the prediction outside one middle interval of w values starting
// at lo: [max(c - 2d + 1, 0), b) for b >= c, [b + 1, min(c + 2d - 1, 255)]
// for b < c (empty when b == c). Its first k values give min(b, c), the
// rest max(b, c). In bytes, with z = a - lo (mod 256):
//   w  = min(3d - 1, b >= c ? b : 255 - b)    (0 when d == 0)
//   lo = b >= c ? b - w : b + 1
//   k  = b >= c ? w - min(w, e) : e,  e = d + floor(d/2), both saturated
//   prediction = z < w ? (z >= k ? max(b, c) : min(b, c)) : a
// (b >= c: the part that gives b is [max(c - floor(d/2), 0), b), e values
// or down to 0; b < c: it is [b + 1, c + floor(d/2)], e values, and k >= w
// there only when all of the middle gives b.) 3d - 1 is d + d + (d - 1)
// with saturating adds, so it is 0 for d == 0 and exact up to 255.
//
// Everything but z and the two compares and selects after it comes from b
// and c: the chain from a is a subtract, two compares side by side and two
// selects, where paeth_by_bounds is seven operations deep from a. The price
// is the rest: about twice the operations in all, and a path from b (and c)
// about twelve deep where paeth_by_bounds has eight. So it pays only where
// the chain from L binds and U and UL are old enough, e.g. one channel in
// bands whose rows are several steps apart; the encoders, which have no
// chain, and kernels whose U is one or two steps old keep paeth_by_bounds.
// Timed on this project's Zen 5 machine as a loop of dependent steps (ns a
// step, with the add of the residual; SSE4.1 / AVX2 / AVX-512): from L 2.9
// / 2.9 / 4.1 against 4.8 / 4.8 / 5.3, from U 7.4 / 7.3 / 7.6 against 4.8 /
// 4.8 / 5.4.
//
// Layers without unsigned byte compares (SSE2, AVX2: compares built from
// max and equality, ge() in ops_sse.hpp) give signed ones, gt_signed, in
// their own mask type (the layers derived from them that compare into mask
// registers take their unsigned compares): z, w and k offset by 128 compare
// as signed bytes exactly as the plain ones compare unsigned, which keeps
// each compare on the chain one instruction.
// The layer also gives adds (saturating add) and either halve (floor(v / 2))
// or avg (ceil((a + b) / 2), used as floor(d / 2) = ceil((d - 1) / 2) on
// the d - 1 the form has anyway).
template <class Ops>
QORL_ALWAYS_INLINE typename Ops::vec paeth_by_intervals(typename Ops::vec a, typename Ops::vec b,
                                                        typename Ops::vec c) noexcept {
  using vec = typename Ops::vec;
  const vec hi = Ops::max(b, c);
  const vec lo_bc = Ops::min(b, c);
  vec d;
  if constexpr (ops_has_absdiff<Ops>) {
    d = Ops::absdiff(b, c);
  } else {
    d = Ops::sub(hi, lo_bc);
  }
  const vec d_less = Ops::subs(d, Ops::broadcast(1));
  vec half;
  if constexpr (ops_has_halve<Ops>) {
    half = Ops::halve(d);
  } else {
    half = Ops::avg(d_less, Ops::broadcast(0));
  }
  const vec e = Ops::adds(d, half);
  const vec three_d = Ops::adds(Ops::adds(d, d), d_less);  // 3d - 1, saturated
  const typename Ops::mask at_least = Ops::ge(b, c);
  const vec w = Ops::min(three_d, Ops::select(at_least, b, Ops::sub(Ops::broadcast(0xFF), b)));
  const vec k = Ops::select(at_least, Ops::subs(w, e), e);
  // lo as a select, b - w being b - min(3d - 1, b): the subtract from a
  // then stays one operation (the compiler would reassociate a - (b - w)).
  if constexpr (ops_has_gt_signed<Ops>) {
    const vec bias = Ops::broadcast(0x80);
    const vec lo = Ops::select(at_least, Ops::add(Ops::subs(b, three_d), bias),
                               Ops::add(b, Ops::broadcast(0x81)));
    const vec z = Ops::sub(a, lo);  // offset by 128, as lo
    const vec inner = Ops::select(Ops::gt_signed(Ops::add(k, bias), z), lo_bc, hi);
    return Ops::select(Ops::gt_signed(Ops::add(w, bias), z), inner, a);
  } else {
    const vec lo = Ops::select(at_least, Ops::subs(b, three_d), Ops::add(b, Ops::broadcast(1)));
    const vec z = Ops::sub(a, lo);
    const vec inner = Ops::select(Ops::ge(z, k), hi, lo_bc);
    return Ops::select(Ops::ge(z, w), a, inner);
  }
}

// Whether paeth_by_intervals makes a decoder's steps faster than the other
// forms when L is the step C back and U the step S back (0: not said). Only
// at one channel, where the chain from L binds (qorl_bench, ratio to memcpy
// or ns, several sittings): with rows 8 or 16 bytes apart an 8192 x 8192
// plane of one channel decodes 14 to 26 % faster with it in the SSE4.1 band
// decoder, 5 to 13 % in the AVX2 one and 3 % in the AVX-512 joined one; with
// rows 2 steps apart, where its longer chain through U (about twelve
// operations to eight) binds instead, the 64 x 64 x 1 tiles 5 to 7 % (SSE4.1
// and AVX2) and 2 to 3 % (AVX-512), the 256 x 256 x 1 ones 1 to 4 %, and
// 256 KiB planes within 2 % either way. Slower everywhere else: at two to
// four channels by 14 to 34 % with rows two steps apart (a step has twice
// the operations) and by 3 to 15 % at skews of 8 and 16; where U is one step
// back (the NEON and RVV bands of whole pixels: 1.3 to 1.8 times the cycles
// on the llvm-mca models); in the pixel chunks; and in the encoders, 1.4 to
// 2 times the time.
inline constexpr bool paeth_intervals_pay(std::size_t c, std::size_t s) noexcept {
  return c == 1 && s >= 2;
}

// The form the kernels use: paeth_by_absdiff where the layer has an
// absolute difference, else paeth_by_bounds; for a decoder that says where
// its L and U come from (C and S above), paeth_by_intervals where that pays.
template <class Ops, std::size_t C = 0, std::size_t S = 0>
QORL_ALWAYS_INLINE typename Ops::vec paeth_choice(typename Ops::vec l, typename Ops::vec u,
                                                  typename Ops::vec ul) noexcept {
  if constexpr (paeth_intervals_pay(C, S)) {
    return paeth_by_intervals<Ops>(l, u, ul);
  } else if constexpr (ops_has_absdiff<Ops>) {
    return paeth_by_absdiff<Ops>(l, u, ul);
  } else {
    return paeth_by_bounds<Ops>(l, u, ul);
  }
}

}  // namespace
}  // namespace qorl::filters::generic
