// The running sum of fewer channels than a permute's lane, a vector at a
// time: vector_sum, the row sum of decode_prefix.hpp for those channel
// counts (the contract of decode_strips.hpp). Written once over a vector ops
// layer (contract in spans.hpp) and a permute layer `Perm` (permute_layer
// in contracts.hpp, which checks it):
//
//   perm                        a byte permutation, loaded once per plane
//   lane_bytes                  bytes a permute can move data across: the
//                               vector width, or half of it (split lanes)
//   max_steps                   log2(lane_bytes): shifts by 1, 2, 4, ...
//   zero                        the index byte that yields 0
//   shift_perm(table)           a permutation from 16 / 32 / 64 index bytes;
//   carry_perm(table)           the same, for the carry (no zero indices)
//   apply(p, v)                 byte j of the result = byte p[j] of v (within
//                               its lane when the lanes are split), or 0
//   split lanes only:
//   from_low_lane(p, v)         p applied to (0, low lane of v)
//   from_high_lane(p, v)        p applied to (high lane, high lane of v)
//   low_lane_up(v)              (0, low lane of v)
//   high_lane_both(v)           (high lane, high lane of v)
//   optional, where a shuffle within smaller lanes is faster than apply:
//   in_lane_bytes               the size of those lanes
//   apply_in_lane(p, v)         byte j = byte p[j] of v within its small lane,
//                               or 0 where p[j] is `zero`
//   optional, where shifts by constants are cheaper than apply:
//   shift_up<k>(v)              v moved up by k bytes within its lane, zeros
//                               coming in
//   optional, where the layer sums whole lanes better in a form of its own:
//   whole_sum<Sum>              a row sum (the contract of decode_strips.hpp)
//                               built from the vector_sum Sum of a channel
//                               count that divides the lane, lane_bytes >>
//                               Sum::steps, which it replaces
//
// c below the permute's lane (vector_sum): inside a vector the sum takes
// log2 steps: add the vector shifted up by c bytes, then by 2c, 4c, ...
// (zero-filled). The last pixel of the previous vector is then added to
// every pixel of this one: `carry`, the previous result permuted so that
// byte j holds byte width - c + j % c. The loop-carried chain is one permute
// and one add. The carry is the state: a run that ends on a multiple of the
// width leaves the carry of the next vector.
//
// Split lanes (lane_bytes = half the vector): the shifts sum each lane on
// its own, and one more step adds the low lane's last pixel to every pixel of
// the high lane (`lane`: byte 16 + t takes byte 16 - c + t % c, the last byte
// of its channel in the low lane, a multiple of c back). The carry into the
// next vector then takes the high lane's last pixel, which is a lane-crossing
// permute with a latency of three: to keep it off the loop-carried chain, the
// next carry is computed as last pixel(sum without carry) + last pixel(carry).
// The carry has period c, so its "last pixel" is itself rotated by width mod
// c bytes (`rotate`), an in-lane shuffle as long as c <= lane width. The
// chain is one shuffle and one add again.
//
// Small lanes (Perm::in_lane_bytes, for c below them): a permute across the
// whole vector (vpermb) takes five cycles, a shuffle within 16-byte lanes
// (vpshufb) two, and each step waits for the one before. So the steps by c,
// 2c, ... below the small lane sum each small lane on its own, and the two
// last steps add a small lane's last pixel to every pixel of the next one,
// then the last pixel of the lower half to every pixel of the upper half
// (with the lane split at 16 and 32 bytes: the same number of steps as
// shifts by 16 and 32 bytes, but correct after lanes summed on their own). Where c divides the lane
// (1, 2, 4, 8), a lane's last pixel broadcast over the lane has every byte in its own channel for
// the next lane and for the next vector alike: one in-lane shuffle makes both lanes' last pixels,
// the low one moves up to fix the high lane, and their sum, spread to both lanes, is what the next
// vector adds to the carry (no rotation): three shuffles instead of five.
#pragma once

#ifndef QORL_GENERIC_KERNELS_PREREQUISITES
#error "include filters/generic/before_target.hpp before the target region"
#endif

#include "filters/generic/decode_strips.hpp"
#include "filters/generic/spans.hpp"

namespace qorl::filters::generic {
namespace {

// The running sum of c < Perm::lane_bytes channels, a vector at a time.
// WithUp adds the row above (Gradient). Steps (the shifts by c, 2c, ...) is a
// constant so that the shifts stay in registers; Whole: c divides the lane;
// C, where not 0, is c as a constant, for layers whose shifts by constants
// are cheaper than their permutes (Perm::shift_up<k>).
template <class Ops, class Perm, std::size_t Steps, bool WithUp, bool Whole, std::size_t C = 0>
struct vector_sum {
  using vec = typename Ops::vec;
  using perm = typename Perm::perm;
  static constexpr std::size_t width = Ops::width;
  static constexpr bool split_lanes = Perm::lane_bytes < width;
  static_assert(!split_lanes || 2 * Perm::lane_bytes == width);

  static constexpr std::size_t steps = Steps;
  static constexpr bool with_up = WithUp;

  perm shift[Steps];
  perm carry;
  perm lane;    // split lanes only
  perm rotate;  // split lanes only
  std::size_t c;
  std::uint8_t first;  // every channel's sum before the row

  struct state {
    vec carry;
  };
  QORL_ALWAYS_INLINE state start() const noexcept { return {Ops::broadcast(first)}; }
  std::size_t unit() const noexcept { return width; }

  // Steps within small lanes (see the top of the file): all but the two
  // that cross them, when c is below a small lane.
  static constexpr std::size_t small_lane_steps = [] {
    if constexpr (perm_has_in_lane<Perm>) {
      static_assert(Perm::lane_bytes == 4 * Perm::in_lane_bytes);
      return Steps > 2 ? Steps - 2 : std::size_t{0};
    } else {
      return std::size_t{0};
    }
  }();

  // The sums inside each lane of one vector.
  QORL_ALWAYS_INLINE vec sum_in_lanes(vec v) const noexcept {
    if constexpr (C != 0) {
      [&]<std::size_t... K>(std::index_sequence<K...>) {
        ((v = Ops::add(v, Perm::template shift_up<(C << K)>(v))), ...);
      }
      (std::make_index_sequence<Steps>{});
      return v;
    }
    for (std::size_t k = 0; k < Steps; ++k) {
      if constexpr (small_lane_steps != 0) {
        if (k < small_lane_steps) {
          v = Ops::add(v, Perm::apply_in_lane(shift[k], v));
          continue;
        }
      }
      v = Ops::add(v, Perm::apply(shift[k], v));
    }
    return v;
  }

  template <class Writer>
  QORL_ALWAYS_INLINE Writer run(const std::uint8_t* s, [[maybe_unused]] const std::uint8_t* up,
                                std::uint8_t* out, std::size_t n, state& st,
                                const read_ahead& ahead, Writer writer) const noexcept {
    // The permutations in a local copy: as far as the compiler knows, the
    // stores through byte pointers could change the members, so it would
    // load them again for every vector.
    const vector_sum self = *this;
    vec in = st.carry;
    std::size_t j = 0;
    for (; j + width <= n; j += width) {
      if (j % line_bytes == 0) {
        ahead.fetch(j);
        writer();
      }
      vec v = self.sum_in_lanes(Ops::load(s + j));
      if constexpr (split_lanes && Whole) {
        const vec last = Perm::apply(self.lane, v);  // each lane's last pixel, over the lane
        const vec low = Perm::low_lane_up(last);
        const vec next = Ops::add(Perm::high_lane_both(Ops::add(last, low)), in);
        v = Ops::add(Ops::add(v, low), in);
        in = next;
      } else if constexpr (split_lanes) {
        v = Ops::add(v, Perm::from_low_lane(self.lane, v));
        const vec next =
            Ops::add(Perm::from_high_lane(self.carry, v), Perm::apply(self.rotate, in));
        v = Ops::add(v, in);
        in = next;
      } else {
        v = Ops::add(v, in);
        in = Perm::apply(self.carry, v);
      }
      if constexpr (WithUp) v = Ops::add(v, Ops::load(up + j));
      Ops::store(out + j, v);
    }
    st.carry = in;
    if (j == n) return writer;
    if constexpr (Ops::masked_tails) {
      const std::size_t m = n - j;
      vec v = Ops::add(self.sum_in_lanes(Ops::load_part(s + j, m)), in);
      if constexpr (WithUp) v = Ops::add(v, Ops::load_part(up + j, m));
      Ops::store_part(out + j, v, m);
    } else {
      // The sums of the pixel before j are the first c bytes of the carry
      // (c < width and n - j < width, said again for the compiler).
      const std::size_t pixel = c < width ? c : width - 1;
      const std::size_t rest = n - j < width ? n - j : width - 1;
      std::uint8_t sums[2 * width] = {};
      Ops::store(sums, in);
      for (std::size_t t = 0; t < rest; ++t) {
        sums[pixel + t] = add8(sums[t], s[j + t]);
        out[j + t] = WithUp ? add8(up[j + t], sums[pixel + t]) : sums[pixel + t];
      }
    }
    return writer;
  }
};

// The permutation tables of vector_sum for every c below the permute's lane,
// built by the compiler into read-only data: a call only loads the few
// vectors of its c. (Built per call, they took about 0.4 us, which on a
// 16x16x4 tile was most of the Left decoder's 0.55 us.) Index bytes as in
// make_vector_sum's comments; `lane` and `rotate` only on split lanes.
template <std::size_t Width, class Perm, bool SmallLanes>
struct vector_sum_tables {
  static constexpr std::size_t lane_bytes = Perm::lane_bytes;
  static constexpr bool split_lanes = lane_bytes < Width;
  using bytes = std::uint8_t[Width];
  struct shifts {
    bytes shift[Perm::max_steps];
    bytes carry;
  };
  struct with_lanes : shifts {
    bytes lane;
    bytes rotate;
  };
  using entry = std::conditional_t<split_lanes, with_lanes, shifts>;
  struct every_c {
    entry at[lane_bytes];  // at[c], c >= 1
  };

  static constexpr entry make(std::size_t c) noexcept {
    entry e{};
    const auto byte = [](std::size_t v) { return static_cast<std::uint8_t>(v); };
    std::size_t step = 0;
    if constexpr (SmallLanes) {
      // Small lanes summed on their own, then the last pixel of each lower
      // half (16 and 32 bytes) added to the upper half.
      constexpr std::size_t small = lane_bytes / 4;
      for (std::size_t k = c; k < small; k *= 2, ++step) {
        for (std::size_t j = 0; j < Width; ++j) {
          e.shift[step][j] = byte(j % small >= k ? j - k : Perm::zero);
        }
      }
      for (std::size_t half = small; half < lane_bytes; half *= 2, ++step) {
        for (std::size_t j = 0; j < Width; ++j) {
          const std::size_t at = j % (2 * half);
          const std::size_t from = j - at + half - c + (at - half) % c;
          e.shift[step][j] = byte(at >= half ? from : Perm::zero);
        }
      }
    } else {
      for (std::size_t k = c; k < lane_bytes; k *= 2, ++step) {
        for (std::size_t j = 0; j < Width; ++j) {
          e.shift[step][j] = byte(j % lane_bytes >= k ? j - k : Perm::zero);
        }
      }
    }
    for (std::size_t j = 0; j < Width; ++j) e.carry[j] = byte(Width - c + j % c);
    if constexpr (split_lanes) {
      const bool whole = lane_bytes % c == 0;
      for (std::size_t j = 0; j < Width; ++j) {
        const std::size_t t = j % lane_bytes;
        if (whole) {
          e.lane[j] = byte(lane_bytes - c + t % c);
        } else {
          e.lane[j] = byte(j < lane_bytes ? Perm::zero : lane_bytes - c + t % c);
        }
        // Any byte of j's lane in the channel of byte Width + j: the lane
        // starts at j - t, so the first such byte is (Width + t) % c in.
        e.rotate[j] = byte(j - t + (Width + t) % c);
      }
    }
    return e;
  }

  static constexpr every_c of = [] {
    every_c all{};
    for (std::size_t c = 1; c < lane_bytes; ++c) all.at[c] = make(c);
    return all;
  }();
};

template <class Ops, class Perm, std::size_t Steps, bool WithUp, bool Whole, std::size_t C = 0>
vector_sum<Ops, Perm, Steps, WithUp, Whole, C> make_vector_sum(std::size_t c,
                                                               std::uint8_t first) noexcept {
  using sum_type = vector_sum<Ops, Perm, Steps, WithUp, Whole, C>;
  using tables = vector_sum_tables<Ops::width, Perm, sum_type::small_lane_steps != 0>;
  const auto& t = tables::of.at[c];
  sum_type sum;
  sum.c = c;
  sum.first = first;
  for (std::size_t k = 0; k < Steps; ++k) sum.shift[k] = Perm::shift_perm(t.shift[k]);
  sum.carry = Perm::carry_perm(t.carry);
  if constexpr (tables::split_lanes) {
    sum.lane = Perm::shift_perm(t.lane);
    if constexpr (!Whole) sum.rotate = Perm::shift_perm(t.rotate);
  }
  return sum;
}

}  // namespace
}  // namespace qorl::filters::generic
