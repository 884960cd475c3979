// Paeth decoding in one band of rows that spans a whole register, written
// once over a joined band layer `B` (bands_avx512 in x86/ops_avx512.hpp) and
// compiled inside the level's target region; everything here has internal
// linkage.
//
// The design is the one of paeth_bands.hpp (a wavefront of rows held
// transposed, one byte of each row per step vector, 16 x 16 transposes in
// every 16-byte lane), with two differences:
//
// - The lanes of a register are one band, not one band each. Lane h holds
//   rows 16 h .. 16 h + 15 of the band, and every row runs S bytes behind the
//   one above it, across lanes as within them. So the row above a row is the
//   byte below it in the step vector, even for the first row of a lane, and
//   B::shift_up moves a whole register up by one byte across its lanes (one
//   cross-lane permute). A band is then 16 lanes rows: element 0 is the row
//   above the band, already decoded, the others are decoded together. There
//   is no lag between lanes: a band of 64 rows has the slant of one row per
//   S bytes, where stacked bands of 16 rows pay a lag per lane and a row of
//   each lane that is only read back.
// - Edges are masked. A group's row loads and stores are masked to the bytes
//   inside the row, so near the wavefront's ends, at the plane's ends and on
//   planes of rows shorter than a group, the bytes outside a row read as 0 and
//   are never written: no padded copy, no scalar edge code. The layer's part
//   loads and stores take a 16-bit mask, and masked-off bytes are neither
//   read nor written (nor can they fault).
//
// Exactness is argued as in paeth_bands.hpp: a row's residuals are loaded in
// the group that stores its samples, every neighbour was decoded (stored or
// held) before it is used, bytes left of a row are 0 and give the first-
// column rule, and bytes past its end are computed and never stored; so
// source == destination works. Rows past a short band's last (elements n + 1
// and on) decode whatever, store nothing, and feed only the rows below them.
#pragma once

#ifndef QORL_GENERIC_KERNELS_PREREQUISITES
#error "include filters/generic/before_target.hpp before the target region"
#endif

#include "filters/generic/paeth.hpp"

namespace qorl::filters::generic {
namespace {

// A band of up to B::lanes * 16 - 1 rows with channels C (1 to 8) and rows S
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
      : src_(src), dst_(dst), stride_(shape.stride) {}

  // Rows y0 .. y0 + n - 1, 1 <= n <= max_rows, y0 >= 1, the rows above
  // decoded.
  void decode(std::size_t y0, std::size_t n) noexcept {
    n_ = n;
    const std::size_t top = y0 - 1;
    for (std::size_t p = 0; p < elements; ++p) {
      const std::size_t row = p < n ? p : n;       // elements past the band repeat its last row
      base_[p] = (top + row) * stride_ - row * S;  // may wrap: + j is byte j - row S of the row
    }
    for (vec& v : carry_) v = B::zero();
    for (vec& v : carry_up_) v = B::zero();
    const std::size_t steps = stride_ + n * S;
    // Groups whose loads and stores all lie inside their rows (the row above
    // from its byte C on).
    const std::size_t fast_from = n * S > C ? n * S : C;
    for (std::size_t j0 = 0; j0 < steps;) {
      if (j0 >= fast_from && j0 + 16 <= stride_) {
        // The groups inside are one run, a loop of its own.
        do {
          group<true>(j0);
          j0 += 16;
        } while (j0 + 16 <= stride_);
      } else {
        group<false>(j0);
        j0 += 16;
      }
    }
  }

 private:
  static constexpr std::size_t window = C > S ? C : S;

  // The byte at `offset` from p, an offset that may have wrapped below 0:
  // masked loads and stores take addresses outside the plane and touch only
  // the bytes inside it.
  template <class T>
  QORL_ALWAYS_INLINE static T* at(T* p, std::size_t offset) noexcept {
    return reinterpret_cast<T*>(reinterpret_cast<std::uintptr_t>(p) + offset);
  }

  // The bytes of element p's 16 at step j0 that lie inside its row, as a
  // 16-bit mask (0 for the elements past the band).
  QORL_ALWAYS_INLINE std::uint32_t inside_mask(std::size_t p, std::size_t j0) const noexcept {
    if (p > n_) return 0;
    const auto q0 = static_cast<std::ptrdiff_t>(j0) - static_cast<std::ptrdiff_t>(p * S);
    const auto stride = static_cast<std::ptrdiff_t>(stride_);
    const std::ptrdiff_t lo = q0 >= 0 ? 0 : (-q0 < 16 ? -q0 : 16);
    const std::ptrdiff_t hi = stride - q0 >= 16 ? 16 : (stride - q0 > 0 ? stride - q0 : 0);
    if (lo >= hi) return 0;
    return ((std::uint32_t{1} << hi) - 1) & ~((std::uint32_t{1} << lo) - 1);
  }

  template <bool fast>
  QORL_ALWAYS_INLINE part load(std::size_t p, std::size_t j0, std::uint32_t mask) const noexcept {
    if constexpr (fast) {
      if (p == 0) {
        const std::uint8_t* above = dst_ + base_[0] + j0;
        return P::sub(P::load(above), P::load(above - C));
      }
      return P::load(src_ + base_[p] + j0);
    } else {
      if (mask == 0) return P::broadcast(0);
      if (p == 0) {
        // The row above's residuals: its differences, from 0 before its
        // first pixel.
        const auto q0 = static_cast<std::ptrdiff_t>(j0);
        const std::ptrdiff_t from = C > static_cast<std::size_t>(q0)
                                        ? static_cast<std::ptrdiff_t>(C) - q0
                                        : 0;  // first byte with a left neighbour
        const std::uint32_t with_left = from >= 16 ? 0 : mask & (0xFFFFu << from);
        const std::uint8_t* above = at(dst_, base_[0] + j0);
        return P::sub(P::load_masked(above, mask), P::load_masked(at(above, -C), with_left));
      }
      return P::load_masked(at(src_, base_[p] + j0), mask);
    }
  }

  template <bool fast, std::size_t h>
  QORL_ALWAYS_INLINE void store(std::size_t k, std::size_t j0, vec v,
                                const std::uint32_t* masks) noexcept {
    constexpr std::size_t lane_first = 16 * h;
    const std::size_t p = lane_first + k;
    if (p == 0 || p > n_) return;
    if constexpr (fast) {
      P::store(dst_ + base_[p] + j0, B::template lane_of<h>(v));
    } else {
      if (masks[p] != 0)
        P::store_masked(at(dst_, base_[p] + j0), B::template lane_of<h>(v), masks[p]);
    }
  }

  template <bool fast, std::size_t... H>
  QORL_ALWAYS_INLINE void store_lanes(std::size_t k, std::size_t j0, vec v,
                                      const std::uint32_t* masks,
                                      std::index_sequence<H...>) noexcept {
    (store<fast, H>(k, j0, v, masks), ...);
  }

  template <bool fast>
  QORL_ALWAYS_INLINE void group(std::size_t j0) noexcept {
    std::uint32_t masks[fast ? 1 : elements];
    if constexpr (!fast) {
      for (std::size_t p = 0; p < elements; ++p) masks[p] = inside_mask(p, j0);
    }
    vec v[16];
    QORL_PAETH_UNROLL
    for (std::size_t k = 0; k < 16; ++k) {
      part parts[lanes];
      QORL_PAETH_UNROLL
      for (std::size_t h = 0; h < lanes; ++h) {
        const std::size_t p = 16 * h + k;
        parts[h] = load<fast>(p, j0, fast ? 0 : masks[p]);
      }
      v[k] = B::combine(parts);
    }
    transpose(v);
    steps(v);
    transpose(v);
    QORL_PAETH_UNROLL
    for (std::size_t k = 0; k < 16; ++k) {
      store_lanes<fast>(k, j0, v[k], masks, std::make_index_sequence<lanes>());
    }
  }

  // The 16 x 16 byte transpose in each lane (see paeth_bands.hpp).
  QORL_ALWAYS_INLINE static void transpose(vec* v) noexcept {
    QORL_PAETH_UNROLL
    for (int round = 0; round < 4; ++round) {
      vec t[16];
      QORL_PAETH_UNROLL
      for (std::size_t k = 0; k < 8; ++k) {
        t[2 * k] = B::interleave_lo(v[k], v[k + 8]);
        t[2 * k + 1] = B::interleave_hi(v[k], v[k + 8]);
      }
      QORL_PAETH_UNROLL
      for (std::size_t k = 0; k < 16; ++k) v[k] = t[k];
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
      out[window + t] = B::add(v[t], paeth_choice<B>(out[window + t - C], u, up[t]));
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
  std::size_t n_ = 0;
  std::size_t base_[elements];
  vec carry_[window], carry_up_[C];
};

// Rows [1, height) of a plane in joined bands, row 0 decoded: as few bands as
// the rows need, their rows shared out evenly (a band's time is about its
// row length plus its slant, n S, whatever n).
template <class B, std::size_t C, std::size_t S>
void decode_paeth_joined(const std::uint8_t* src, std::uint8_t* dst,
                         const plane_shape& shape) noexcept {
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
// cross-lane shift) would bind at 2.
template <std::size_t C>
inline constexpr std::size_t joined_skew = C <= 2 ? 2 : 4;

// decode_paeth_joined for a plane of 1 to 8 channels.
template <class B, std::size_t C = 1>
void decode_paeth_joined_by_channels(const std::uint8_t* src, std::uint8_t* dst,
                                     const plane_shape& shape) noexcept {
  if constexpr (C < 8) {
    if (shape.channels != C) return decode_paeth_joined_by_channels<B, C + 1>(src, dst, shape);
  }
  decode_paeth_joined<B, C, joined_skew<C>>(src, dst, shape);
}

}  // namespace
}  // namespace qorl::filters::generic
