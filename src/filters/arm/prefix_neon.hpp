// The NEON layers of the prefix-sum decoders (filters/generic/
// decode_prefix.hpp): the 16-byte ops with st1 stores, tbl as the byte
// permute, and for 1, 2, 4 and 8 channels (the counts that divide the lane)
// a row sum of its own over pixels de-interleaved by ld4/st4.
//
// Include inside a neon target region (target.hpp); includes only kernel
// headers.
#pragma once

#include "filters/arm/ops_neon.hpp"
#include "filters/generic/decode_prefix.hpp"

namespace qorl::filters::arm {
namespace {

// ops_neon with its stores as st1, where vst1q_u8 compiles to str: on the N1
// model a str of a q register is two micro-ops on a vector pipe, st1 one
// (the loop of the prefix sums at 3, 5, 6, 7 and 9 to 15 channels: 10
// vector operations per vector with str, 9 with st1).
struct ops_neon_prefix : ops_neon {
  QORL_ALWAYS_INLINE static void store(std::uint8_t* p, vec v) noexcept {
    struct [[gnu::may_alias]] bytes16 {
      std::uint8_t b[16];
    };
    asm("st1 {%1.16b}, %0" : "=Q"(*reinterpret_cast<bytes16*>(p)) : "w"(v));
  }
};

template <class Sum>
struct interleaved_sum;

// Byte permutes with tbl, which crosses the whole vector and yields 0 for
// index bytes past it.
struct prefix_neon {
  using perm = uint8x16_t;
  static constexpr std::size_t lane_bytes = 16;
  static constexpr std::size_t max_steps = 4;  // shifts by 1, 2, 4, 8
  static constexpr std::uint8_t zero = 0xFF;
  static constexpr bool rows_out_of_line = true;  // for scripts/mca
  QORL_ALWAYS_INLINE static perm shift_perm(const std::uint8_t* table) noexcept {
    return vld1q_u8(table);
  }
  QORL_ALWAYS_INLINE static perm carry_perm(const std::uint8_t* table) noexcept {
    return vld1q_u8(table);
  }
  QORL_ALWAYS_INLINE static uint8x16_t apply(perm p, uint8x16_t v) noexcept {
    return vqtbl1q_u8(v, p);
  }
  // v moved up by K bytes, zeros coming in: an ext against zero, which on
  // the V1 model costs less than a table lookup (the prefix sum at 3
  // channels: 4.05 against 4.55 cycles per vector).
  template <std::size_t K>
  QORL_ALWAYS_INLINE static uint8x16_t shift_up(uint8x16_t v) noexcept {
    return vextq_u8(vdupq_n_u8(0), v, 16 - K);
  }
  template <class Sum>
  using whole_sum = interleaved_sum<Sum>;
};

using quad = uint8x16x4_t;

// 64 bytes de-interleaved by elements of C bytes (ld4/st4): part j holds
// elements 4i + j in lane i.
template <std::size_t C>
struct interleaved {
  QORL_ALWAYS_INLINE static quad load(const std::uint8_t* p) noexcept {
    if constexpr (C == 1) {
      return vld4q_u8(p);
    } else if constexpr (C == 2) {
      const uint16x8x4_t t = vld4q_u16(reinterpret_cast<const std::uint16_t*>(p));
      return {{vreinterpretq_u8_u16(t.val[0]), vreinterpretq_u8_u16(t.val[1]),
               vreinterpretq_u8_u16(t.val[2]), vreinterpretq_u8_u16(t.val[3])}};
    } else if constexpr (C == 4) {
      const uint32x4x4_t t = vld4q_u32(reinterpret_cast<const std::uint32_t*>(p));
      return {{vreinterpretq_u8_u32(t.val[0]), vreinterpretq_u8_u32(t.val[1]),
               vreinterpretq_u8_u32(t.val[2]), vreinterpretq_u8_u32(t.val[3])}};
    } else {
      const uint64x2x4_t t = vld4q_u64(reinterpret_cast<const std::uint64_t*>(p));
      return {{vreinterpretq_u8_u64(t.val[0]), vreinterpretq_u8_u64(t.val[1]),
               vreinterpretq_u8_u64(t.val[2]), vreinterpretq_u8_u64(t.val[3])}};
    }
  }
  // The store of four vectors computed apart. GCC builds a tuple of them for
  // vst4 with a register move per vector (on the N1 model a sixth of the
  // loop's vector operations); each vector here is given the register of its
  // place in the list instead, four consecutive ones from v24 (Slot 0) or
  // v28 (Slot 1), so that it is computed there.
  template <int Slot>
  QORL_ALWAYS_INLINE static void store(std::uint8_t* p, quad v) noexcept {
    struct [[gnu::may_alias]] bytes64 {
      std::uint8_t b[64];
    };
    bytes64& out = *reinterpret_cast<bytes64*>(p);
#define QORL_ST4(arrangement)                           \
  asm("st4 {%1." arrangement "-%4." arrangement "}, %0" \
      : "=Q"(out)                                       \
      : "w"(r0), "w"(r1), "w"(r2), "w"(r3))
#define QORL_ST4_OF_C            \
  if constexpr (C == 1) {        \
    QORL_ST4("16b");             \
  } else if constexpr (C == 2) { \
    QORL_ST4("8h");              \
  } else if constexpr (C == 4) { \
    QORL_ST4("4s");              \
  } else {                       \
    QORL_ST4("2d");              \
  }
    if constexpr (Slot == 0) {
      register uint8x16_t r0 asm("v24") = v.val[0];
      register uint8x16_t r1 asm("v25") = v.val[1];
      register uint8x16_t r2 asm("v26") = v.val[2];
      register uint8x16_t r3 asm("v27") = v.val[3];
      QORL_ST4_OF_C
    } else {
      register uint8x16_t r0 asm("v28") = v.val[0];
      register uint8x16_t r1 asm("v29") = v.val[1];
      register uint8x16_t r2 asm("v30") = v.val[2];
      register uint8x16_t r3 asm("v31") = v.val[3];
      QORL_ST4_OF_C
    }
#undef QORL_ST4_OF_C
#undef QORL_ST4
  }
};

// The running sum with step C inside a vector: shifts by C, 2C, 4C and 8C
// bytes.
template <std::size_t C>
QORL_ALWAYS_INLINE uint8x16_t scan(uint8x16_t v) noexcept {
  if constexpr (C < 16) v = vaddq_u8(v, prefix_neon::shift_up<C>(v));
  if constexpr (2 * C < 16) v = vaddq_u8(v, prefix_neon::shift_up<2 * C>(v));
  if constexpr (4 * C < 16) v = vaddq_u8(v, prefix_neon::shift_up<4 * C>(v));
  if constexpr (8 * C < 16) v = vaddq_u8(v, prefix_neon::shift_up<8 * C>(v));
  return v;
}

// The last pixel of C bytes (C divides 16) of a vector, repeated over a
// whole one: a dup of its lane.
template <std::size_t C>
QORL_ALWAYS_INLINE uint8x16_t last_pixel(uint8x16_t v) noexcept {
  if constexpr (C == 1) {
    return vdupq_laneq_u8(v, 15);
  } else if constexpr (C == 2) {
    return vreinterpretq_u8_u16(vdupq_laneq_u16(vreinterpretq_u16_u8(v), 7));
  } else if constexpr (C == 4) {
    return vreinterpretq_u8_u32(vdupq_laneq_u32(vreinterpretq_u32_u8(v), 3));
  } else {
    return vreinterpretq_u8_u64(vdupq_laneq_u64(vreinterpretq_u64_u8(v), 1));
  }
}

// The totals of the groups of four pixels of a de-interleaved quad.
QORL_ALWAYS_INLINE uint8x16_t group_totals(quad r) noexcept {
  return vaddq_u8(vaddq_u8(r.val[0], r.val[1]), vaddq_u8(r.val[2], r.val[3]));
}

// Stores the sums of a de-interleaved quad of residuals r, given the sums at
// the end of each group of four pixels (`after`), plus `up` (the row above,
// de-interleaved alike: Gradient) if WithUp.
template <std::size_t C, bool WithUp, int Slot>
QORL_ALWAYS_INLINE void store_groups(std::uint8_t* out, quad r, uint8x16_t after,
                                     quad up) noexcept {
  quad sums;
  sums.val[3] = after;
  sums.val[2] = vsubq_u8(after, r.val[3]);
  sums.val[1] = vsubq_u8(sums.val[2], r.val[2]);
  sums.val[0] = vsubq_u8(sums.val[1], r.val[1]);
  if constexpr (WithUp) {
    for (int k = 0; k < 4; ++k) sums.val[k] = vaddq_u8(sums.val[k], up.val[k]);
  }
  interleaved<C>::template store<Slot>(out, sums);
}

// The row sum of C channels where C divides 16 (the contract of
// decode_strips.hpp), 64 bytes at a time de-interleaved by pixels with ld4:
// part j holds pixels 4i + j. The four parts added are the totals of the
// groups of four pixels; one scan of the totals (the vector sum's shifts, by
// C, 2C, ...) plus the carry is the sum at the end of each group, and the
// pixels inside a group follow from the sum before it with three
// subtractions. So 64 bytes take one scan instead of four. The carry into
// the next 64 bytes, the last pixel repeated, is the same vector as the
// vector sum's (a dup here). What is left of
// a run, under 64 bytes, goes to the vector sum it replaces, `rest`, from
// the same carry.
//
// One channel goes 128 bytes at a time: the group totals of two quads,
// split into even and odd groups (uzp) and added, are the totals of pairs of
// groups, in order; one scan of those serves both quads (the sums at the odd
// groups' ends, and less the odd groups', at the even groups'), and zips put
// them back in group order. The scan is four shifts and adds; this replaces
// one of two of them with five operations: on the N1 model 28 cycles per 128
// bytes instead of 32.
template <class Sum>
struct interleaved_sum {
  using vec = uint8x16_t;
  using state = typename Sum::state;
  static constexpr std::size_t C = 16 >> Sum::steps;
  static constexpr bool with_up = Sum::with_up;
  static constexpr std::size_t quad_width = 64;

  Sum rest;

  QORL_ALWAYS_INLINE state start() const noexcept { return rest.start(); }
  std::size_t unit() const noexcept { return rest.unit(); }

  template <class Writer>
  QORL_ALWAYS_INLINE Writer run(const std::uint8_t* s, [[maybe_unused]] const std::uint8_t* up,
                                std::uint8_t* out, std::size_t n, state& st,
                                const generic::read_ahead& ahead, Writer writer) const noexcept {
    const Sum self = rest;  // in registers (see vector_sum::run)
    vec carry = st.carry;
    std::size_t j = 0;
    if constexpr (C == 1) {
      for (; j + 2 * quad_width <= n; j += 2 * quad_width) {
        ahead.fetch(j);
        writer();
        ahead.fetch(j + quad_width);
        writer();
        const quad a = interleaved<C>::load(s + j);
        const quad b = interleaved<C>::load(s + j + quad_width);
        quad a_up = a, b_up = b;
        if constexpr (with_up) {
          a_up = interleaved<C>::load(up + j);
          b_up = interleaved<C>::load(up + j + quad_width);
        }
        const vec ta = group_totals(a);
        const vec tb = group_totals(b);
        const vec odd = vuzp2q_u8(ta, tb);
        const vec after_odd = vaddq_u8(scan<C>(vaddq_u8(vuzp1q_u8(ta, tb), odd)), carry);
        carry = last_pixel<C>(after_odd);
        const vec after_even = vsubq_u8(after_odd, odd);
        store_groups<C, with_up, 0>(out + j, a, vzip1q_u8(after_even, after_odd), a_up);
        store_groups<C, with_up, 1>(out + j + quad_width, b, vzip2q_u8(after_even, after_odd),
                                    b_up);
      }
    }
    for (; j + quad_width <= n; j += quad_width) {
      ahead.fetch(j);
      writer();
      const quad r = interleaved<C>::load(s + j);
      quad r_up = r;
      if constexpr (with_up) r_up = interleaved<C>::load(up + j);
      const vec after = vaddq_u8(scan<C>(group_totals(r)), carry);
      carry = last_pixel<C>(after);
      store_groups<C, with_up, 0>(out + j, r, after, r_up);
    }
    st.carry = carry;
    return self.run(s + j, with_up ? up + j : up, out + j, n - j, st, ahead.from(j), writer);
  }
};

}  // namespace
}  // namespace qorl::filters::arm

QORL_ASSERT_FILTER_LAYER(ops_layer, arm::ops_neon_prefix, void)
QORL_ASSERT_FILTER_LAYER(permute_layer, arm::prefix_neon, arm::ops_neon_prefix)
