// Paeth decoding in one band of rows that spans a whole register, written
// once over a joined band layer `B` (x86/bands_avx512.hpp) and compiled
// inside the level's target region; everything here has internal linkage.
//
// The design is the one of paeth_bands.hpp (a wavefront of rows held
// transposed, one byte of each row per step vector, 16 x 16 transposes in
// every 16-byte lane), with two differences:
//
// - The lanes of a register are one band, not one band each. Lane h holds
//   elements 16 h .. 16 h + 15 of the band, and every row runs S bytes behind
//   the one above it, across lanes as within them. So the row above a row is
//   the byte below it in the step vector, even for the first row of a lane,
//   and B::shift_up moves a whole register up by one byte across its lanes
//   (a cross-lane permute). Element 0 is the row above the band, already
//   decoded; the others are decoded together, 16 lanes - 1 rows. There is no
//   lag between lanes: a band of 64 rows has the slant of one row per S
//   bytes, where stacked bands of 16 rows pay a lag per lane and a row of
//   each lane that is only read back.
// - Edges are masked. A group's row loads and stores are masked to the bytes
//   inside the row, so near the wavefront's ends, at the plane's ends and on
//   planes of rows shorter than a group, the bytes outside a row read as 0 and
//   are never written: no padded copy, no scalar edge code. The layer's part
//   loads and stores take a 16-bit mask, and masked-off bytes are neither
//   read nor written (nor can they fault); B::inside_masks computes the masks
//   of all the elements of a group at once.
//
// Exactness is argued as in paeth_bands.hpp: a row's residuals are loaded in
// the group that stores its samples, every neighbour was decoded (stored or
// held) before it is used, bytes left of a row are 0 and give the first-
// column rule, and bytes past its end are computed and never stored; so
// source == destination works. Elements past a short band's last row read 0,
// store nothing, and feed only the elements after them.
#pragma once

#ifndef QORL_GENERIC_KERNELS_PREREQUISITES
#error "include filters/generic/before_target.hpp before the target region"
#endif

#include "filters/generic/as_constant.hpp"
#include "filters/generic/contracts.hpp"
#include "filters/generic/paeth.hpp"
#include "filters/generic/paeth_bands.hpp"

namespace qorl::filters::generic {
namespace {

// A band of up to B::lanes * 16 - 1 rows with C channels (1 to 8) and rows S
// bytes apart in the wavefront.
template <class B, std::size_t C, std::size_t S>
class paeth_joined_band {
 public:
  using vec = typename B::vec;
  using part = typename B::part;
  using P = typename B::part_ops;
  static constexpr std::size_t lanes = B::lanes;
  static constexpr std::size_t elements = 16 * lanes;  // element 0: the row above
  static constexpr std::size_t max_rows = elements - 1;

  paeth_joined_band(const std::uint8_t* src, std::uint8_t* dst, const plane_shape& shape) noexcept
      : src_(src), dst_(dst), stride_(shape.stride), prefetch_(shape.size > prefetch_from_bytes) {}

  // Rows y0 .. y0 + n - 1, 1 <= n <= max_rows, y0 >= 1, the rows above
  // decoded. Out of line: inlined into the dispatch on channel counts, the
  // band's loops came out slower (32x32x3 950 ns against 660).
  QORL_OUT_OF_LINE void decode(std::size_t y0, std::size_t n) noexcept {
    n_ = n;
    top_ = (y0 - 1) * stride_;
    for (vec& v : carry_) v = B::zero();
    for (vec& v : carry_up_) v = B::zero();
    const std::size_t steps = stride_ + n * S;
    // Groups whose loads and stores all lie inside their rows (the row above
    // from its byte C on).
    const std::size_t fast_from = n * S > C ? n * S : C;
    for (std::size_t j0 = 0; j0 < steps;) {
      if (j0 < fast_from || j0 + 16 > stride_) {
        group<edge>(j0);
        j0 += 16;
        continue;
      }
      if (n == max_rows) {
        run_inside_groups(j0, stride_, [this](std::size_t j) { group<inside_full>(j); });
      } else {
        run_inside_groups(j0, stride_, [this](std::size_t j) { group<inside>(j); });
      }
    }
  }

 private:
  static constexpr std::size_t window = C > S ? C : S;
  // Planes larger than this are prefetched (see group); smaller ones stay in
  // the caches of most x86 and Arm cores.
  static constexpr std::size_t prefetch_from_bytes = std::size_t{4} << 20;
  static constexpr std::size_t prefetch_distance = 128;

  // How a group loads and stores: near the ends, with masks (edge); inside
  // the rows of a band of fewer rows than elements (inside); inside the rows
  // of a full band (inside_full).
  enum kind { edge, inside, inside_full };

  // The address `offset` bytes from p, an offset that may be below 0 (a
  // wrapped size_t): masked loads and stores take addresses outside the plane
  // and touch only the bytes inside it.
  template <class T>
  QORL_ALWAYS_INLINE static T* at(T* p, std::size_t offset) noexcept {
    return reinterpret_cast<T*>(reinterpret_cast<std::uintptr_t>(p) + offset);
  }

  template <kind group_kind>
  QORL_ALWAYS_INLINE void group(std::size_t j0) noexcept {
    // Locals, which stores through dst cannot change.
    const std::uint8_t* const src = src_;
    std::uint8_t* const dst = dst_;
    const std::size_t n = n_;
    const std::size_t down = stride_ - S;  // from an element's byte to the next one's
    // Element p of step j0 + t is byte row + p down + t of the plane.
    const std::size_t row = top_ + j0;
    alignas(64) std::uint16_t masks[group_kind == edge ? elements : 1];
    if constexpr (group_kind == edge) {
      B::template inside_masks<S>(masks, static_cast<std::ptrdiff_t>(j0),
                                  static_cast<std::ptrdiff_t>(stride_), n);
    }
    // offset[h]: element 16 h + k's byte at step j0, for k = 0, 1, ... in
    // turn (one add a row: products of `down` would not stay in registers).
    std::size_t offset[lanes];
    QORL_PAETH_UNROLL
    for (std::size_t h = 0; h < lanes; ++h) offset[h] = row + 16 * h * down;
    vec v[16];
    QORL_PAETH_UNROLL
    for (std::size_t k = 0; k < 16; ++k) {
      part parts[lanes];
      QORL_PAETH_UNROLL
      for (std::size_t h = 0; h < lanes; ++h) {
        const std::size_t p = 16 * h + k;
        if (p == 0) {
          // The row above's residuals are its differences, from 0 before its
          // first pixel, so that the steps reproduce it.
          if constexpr (group_kind == edge) {
            const std::size_t first = C > j0 ? C - j0 : 0;  // first byte with a left neighbour
            const std::uint32_t with_left = first >= 16 ? 0 : masks[0] & (0xFFFFu << first);
            parts[h] = P::sub(P::load_masked(at(dst, offset[h]), masks[0]),
                              P::load_masked(at(dst, offset[h] - C), with_left));
          } else {
            parts[h] = P::sub(P::load(dst + offset[h]), P::load(dst + offset[h] - C));
          }
        } else if constexpr (group_kind == edge) {
          // No load at all for an empty mask: masked-off bytes in pages that
          // are not mapped, or far away, cost a slow path on some cores.
          parts[h] = masks[p] != 0 ? P::load_masked(at(src, offset[h]), masks[p]) : P::broadcast(0);
        } else if constexpr (group_kind == inside) {
          parts[h] = p <= n ? P::load(src + offset[h]) : P::broadcast(0);
        } else {
          parts[h] = P::load(src + offset[h]);
        }
        offset[h] += down;
      }
      v[k] = B::combine(parts);
    }
    transpose_lanes<B>(v);
    steps(v);
    transpose_lanes<B>(v);
    if constexpr (group_kind != edge) {
      // A band reads and writes as many rows at once as it has elements, more
      // streams than the hardware prefetchers follow: every fourth group asks
      // for each row's bytes two cache lines ahead, in the source and the
      // destination (in planes beyond the cache, without it, 64 MiB planes of
      // 8192-byte rows measured 1.4 times as slow).
      if (prefetch_ && (j0 & 48) == 0) {
        QORL_PAETH_UNROLL
        for (std::size_t p = 1; p < elements; ++p) {
          const std::size_t ahead = row + p * down + prefetch_distance;
          __builtin_prefetch(at(src, ahead), 0);  // may lie past the plane: a hint
          __builtin_prefetch(at(dst, ahead), 1);  // touches nothing
        }
      }
    }
    QORL_PAETH_UNROLL
    for (std::size_t h = 0; h < lanes; ++h) offset[h] = row + 16 * h * down;
    QORL_PAETH_UNROLL
    for (std::size_t k = 0; k < 16; ++k) {
      store_lanes<group_kind>(dst, offset, n, k, v[k], masks, std::make_index_sequence<lanes>());
      QORL_PAETH_UNROLL
      for (std::size_t h = 0; h < lanes; ++h) offset[h] += down;
    }
  }

  template <kind group_kind, std::size_t... H>
  QORL_ALWAYS_INLINE static void store_lanes(std::uint8_t* dst, const std::size_t* offset,
                                             std::size_t n, std::size_t k, vec v,
                                             const std::uint16_t* masks,
                                             std::index_sequence<H...>) noexcept {
    (store_lane<group_kind, H>(dst, offset[H], n, k, v, masks), ...);
  }

  template <kind group_kind, std::size_t h>
  QORL_ALWAYS_INLINE static void store_lane(std::uint8_t* dst, std::size_t offset, std::size_t n,
                                            std::size_t k, vec v,
                                            const std::uint16_t* masks) noexcept {
    const std::size_t p = 16 * h + k;
    if (p == 0) return;  // the row above
    if constexpr (group_kind == edge) {
      if (masks[p] != 0) P::store_masked(at(dst, offset), B::template lane_of<h>(v), masks[p]);
    } else if constexpr (group_kind == inside) {
      if (p <= n) P::store(dst + offset, B::template lane_of<h>(v));
    } else {
      P::store(dst + offset, B::template lane_of<h>(v));
    }
  }

  // The group's 16 steps on the step vectors v (residuals in, samples out):
  // L is the step C back, U the step S back moved up by one row, UL the U of
  // C steps back.
  QORL_ALWAYS_INLINE void steps(vec* v) noexcept {
    vec out[window + 16], up[C + 16];
    QORL_PAETH_UNROLL
    for (std::size_t i = 0; i < window; ++i) out[i] = carry_[i];
    QORL_PAETH_UNROLL
    for (std::size_t i = 0; i < C; ++i) up[i] = carry_up_[i];
    QORL_PAETH_UNROLL
    for (std::size_t t = 0; t < 16; ++t) {
      const vec u = B::shift_up(out[window + t - S]);
      up[C + t] = u;
      out[window + t] = B::add(v[t], paeth_choice<B, C, S>(out[window + t - C], u, up[t]));
      v[t] = out[window + t];
    }
    QORL_PAETH_UNROLL
    for (std::size_t i = 0; i < window; ++i) carry_[i] = out[16 + i];
    QORL_PAETH_UNROLL
    for (std::size_t i = 0; i < C; ++i) carry_up_[i] = up[16 + i];
  }

  const std::uint8_t* src_;
  std::uint8_t* dst_;
  std::size_t stride_;
  bool prefetch_;
  std::size_t n_ = 0, top_ = 0;
  vec carry_[window], carry_up_[C];
};

// Rows [1, height) of a plane in joined bands, row 0 decoded: as few bands as
// the rows need, their rows shared out evenly (a band's time is about its
// row length plus its slant, n S, whatever n).
template <class B, std::size_t C, std::size_t S>
void decode_paeth_joined(const std::uint8_t* src, std::uint8_t* dst,
                         const plane_shape& shape) noexcept {
  QORL_ASSERT_CONTRACT(paeth_joined_layer, B, void)
  using band_type = paeth_joined_band<B, C, S>;
  band_type band(src, dst, shape);
  std::size_t left = shape.height - 1;
  std::size_t bands = (left + band_type::max_rows - 1) / band_type::max_rows;
  std::size_t y = 1;
  while (left > 0) {
    const std::size_t n = (left + bands - 1) / bands;
    band.decode(y, n);
    y += n;
    left -= n;
    --bands;
  }
}

// The skew of a plane's bands: 2 bytes for pixels of 1 and 2 bytes, whose
// chain through the left neighbour is the longer one; 4 from 3 bytes on,
// where the chain through the row above (S steps of the left chain, plus the
// cross-lane shift) would bind at 2 (4 measured 25-30% faster than 2 at 3
// and 4 channels, 8 no faster than 4).
constexpr std::size_t joined_skew_of(std::size_t channels) noexcept {
  return channels <= 2 ? 2 : 4;
}
template <std::size_t C>
inline constexpr std::size_t joined_skew = joined_skew_of(C);

// decode_paeth_joined with skew S, or joined_skew if S is 0, for a plane of
// 1 to joined_max_channels channels.
inline constexpr std::size_t joined_max_channels = 4;

template <class B, std::size_t S = 0>
void decode_paeth_joined_by_channels(const std::uint8_t* src, std::uint8_t* dst,
                                     const plane_shape& shape) noexcept {
  as_constant<1, joined_max_channels>(shape.channels, [&](auto c) {
    constexpr std::size_t C = decltype(c)::value;
    decode_paeth_joined<B, C, S != 0 ? S : joined_skew<C>>(src, dst, shape);
  });
}

// The skew that spreads a band's rows over the L1 sets: the narrowest of
// joined_skew, 8 and 16 that puts at most 6 elements into a set (half the 12
// ways of the common L1: the source rows and the destination rows of a band
// share the sets when the two buffers lie alike in their pages), else 16.
// Strides near a multiple of 4 KiB put a whole band into a few sets, and
// every group then misses (2 MiB planes of 4096-byte rows measured 2 times as
// slow as rows of 4000 bytes).
inline std::size_t joined_skew_for(std::size_t elements, const plane_shape& shape) noexcept {
  constexpr std::size_t most_per_set = 6;
  const auto crowd = [&](std::size_t skew) {
    return rows_in_busiest_l1_set(elements,
                                  [&](std::size_t p) { return p * (shape.stride - skew); });
  };
  const std::size_t base = joined_skew_of(shape.channels);
  if (crowd(base) <= most_per_set) return base;
  if (crowd(8) <= most_per_set) return 8;
  return 16;
}

}  // namespace
}  // namespace qorl::filters::generic
