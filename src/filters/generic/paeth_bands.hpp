// Paeth decoding in bands of rows held transposed in vectors, written once
// over a band layer `B` (bands_sse41, bands_avx2, bands_neon and bands_rvv
// beside their levels' ops layers; the contract paeth_band_layer in
// contracts.hpp) and compiled inside each level's target region; everything
// here has internal linkage. The layer is an ops layer plus what a band
// needs: `lanes` 16-byte lanes
// per register, combine() and lane_of() to build and split registers from
// 16-byte parts, interleave_lo/hi() (bytes of each lane of two registers,
// alternating), shift_up() (each lane up by one byte, 0 in), and part_ops, a
// 16-byte ops layer for the parts.
//
// The design, in 16-byte vectors (a register of several lanes is several
// such vectors side by side, one band each):
//
// A band is 16 rows: row 0 is the row above the band, already decoded; rows
// 1 to 15 are decoded together. Paeth decode is serial along a row, every
// sample needs its left neighbour, so the band runs as a wavefront in which
// row k works S bytes behind row k - 1. A vector holds one byte of each of
// the 16 rows, a "step": at step j, byte k of the vector is byte j - k S of
// row k. Every neighbour is then a vector already computed, for any number
// of channels C and without padding:
//   L  = the step C steps back, same byte (the left neighbour is C bytes
//        earlier in the same row);
//   U  = the step S steps back moved up by one byte (row k - 1 is S bytes
//        ahead, so it passed byte j - k S of its own row S steps ago);
//   UL = the U of C steps back.
// Row 0 gets the differences of the row above as its residuals, and the
// shift brings zeros into its U and UL, for which Paeth picks L: it
// reproduces the row above and hands it to row 1 as U and UL.
//
// Left of every row the wavefront sees a column of zeros: the residuals
// there are taken as 0 and every step before the band starts is 0, so row k
// computes 0 there, and at its first byte it gets L = UL = 0, for which Paeth
// picks U: the first-column rule. No step needs to know where a row starts.
// Bytes past the end of a row are computed and never stored.
//
// Steps go 16 at a time ("groups"): each row loads 16 consecutive bytes, a
// 16 x 16 byte transpose (four rounds of interleaves) turns the 16 row
// vectors into 16 step vectors, the steps run, and the same transpose turns
// the results back into rows, which are stored. The Paeth choice itself is
// paeth_choice (paeth.hpp). The chain from step to step is L alone: U
// and UL are S or more steps old. S is 2 (4 from 3 channels on, where the
// chain through U would bind at 2: paeth_plan.hpp), or 8 or 16 when the
// stride would put the band's rows into few L1 cache sets (strides near a
// multiple of 4 KiB): rows further apart fall into different sets, at the
// price of a longer wavefront slant.
//
// Registers of several lanes: lane h holds the 15 rows below those of lane
// h - 1 and runs `lag` bytes behind it; its row 0 is lane h - 1's last row,
// read back from the destination once lane h - 1 has stored it there. So
// lanes exchange nothing and every shift stays inside a lane.
//
// Exactness: a residual is loaded in the group that stores its sample, and
// every neighbour was stored, or is held, before it is used, so source ==
// destination works. Loads stay inside the plane; near the wavefront's ends
// they are masked (bytes before a row's start read as 0), and where a load
// would cross the plane's ends the bytes are gathered one by one. Stores
// near the ends are merged with the bytes already there (which belong to the
// plane) or written byte by byte at the plane's ends.
#pragma once

#ifndef QORL_GENERIC_KERNELS_PREREQUISITES
#error "include filters/generic/before_target.hpp before the target region"
#endif

#include "filters/generic/contracts.hpp"
#include "filters/generic/paeth.hpp"

namespace qorl::filters::generic {
namespace {

// Bytes [16 - n, 16) of the window are 0xFF: a mask of the bytes at or past
// byte 16 - n of a 16-byte part is a load at 16 - n + 16 (and so on).
alignas(16) inline constexpr std::uint8_t paeth_window[48] = {
    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0};

// The most of n rows' bytes at one step that fall into one L1 cache set (64
// sets of 64 bytes, the common x86 L1), row i's byte lying offset_of(i)
// bytes from row 0's: how crowded a band's rows are at a given stride.
template <class Offset>
std::size_t rows_in_busiest_l1_set(std::size_t n, Offset offset_of) noexcept {
  std::size_t count[64] = {};
  std::size_t busiest = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t in_set = ++count[(offset_of(i) % 4096) / 64];
    if (in_set > busiest) busiest = in_set;
  }
  return busiest;
}

// The 16 x 16 byte transpose in each 16-byte lane of a band layer's
// registers. A round of "interleave v[k] with v[k + 8]" rotates the four bits
// of (row, byte) left by one, so four rounds swap row and byte.
template <class B>
QORL_ALWAYS_INLINE void transpose_lanes(typename B::vec* v) noexcept {
  QORL_PAETH_UNROLL
  for (int round = 0; round < 4; ++round) {
    typename B::vec t[16];
    QORL_PAETH_UNROLL
    for (std::size_t k = 0; k < 8; ++k) {
      t[2 * k] = B::interleave_lo(v[k], v[k + 8]);
      t[2 * k + 1] = B::interleave_hi(v[k], v[k + 8]);
    }
    QORL_PAETH_UNROLL
    for (std::size_t k = 0; k < 16; ++k) v[k] = t[k];
  }
}

// The groups of 16 steps from j0 on that lie inside the rows, while
// j0 + 16 <= end, as one run: a loop of its own, which scripts/mca finds as
// the hot loop. Leaves j0 after the last.
template <class Group>
QORL_ALWAYS_INLINE void run_inside_groups(std::size_t& j0, std::size_t end,
                                          Group&& group) noexcept {
  do {
    group(j0);
    j0 += 16;
  } while (j0 + 16 <= end);
}

// Rows y0 .. y0 + sum(n) - 1 of a plane decoded as one band per lane, n[h]
// rows (1..15) in lane h. C_static is the channel count, or 0 for counts up
// to max_channels, whose L and UL then come from a ring of past steps.
template <class B, std::size_t C_static, std::size_t S>
class paeth_bands {
 public:
  using vec = typename B::vec;
  using part = typename B::part;
  using P = typename B::part_ops;
  static constexpr std::size_t lanes = B::lanes;
  static constexpr std::size_t lag = 16 + 15 * S;  // lane h - 1 stores a row before lane h reads it
  // Steps kept for channel counts over 8: a step's UL is C + S steps back
  // and a group writes 16, so the ring holds pixels of up to ring - S - 16
  // bytes (max_channels); a power of two keeps its indexing to a mask, and
  // 128 covers the pixels the plan leaves to the bands (up to 64 bytes go
  // by chunks; wider ones here up to max_channels, else to scalar rows).
  static constexpr std::size_t ring = 128;
  static constexpr std::size_t max_channels = C_static != 0 ? C_static : ring - S - 16;

  paeth_bands(const std::uint8_t* src, std::uint8_t* dst, const plane_shape& shape) noexcept
      : src_(src),
        dst_(dst),
        stride_(shape.stride),
        pitch_(shape.stride),
        size_(shape.size),
        c_(shape.channels) {}

  // Bands over a padded copy, decoded in place: rows of row_bytes bytes,
  // pitch bytes apart, with at least padding_for_all_inside zero bytes
  // before row 0 and after every row. Every group then loads and stores as
  // the groups inside do: the bytes a row reads before its start are the
  // zeros in front of it, and what it writes past its end lands in the
  // padding after it, below the bytes the next row reads before its start,
  // so nothing near the wavefront's ends needs masks. Row k writes up to
  // byte stride + (15 - k) S + 14 (the last group ends up to 15 steps past
  // the wavefront), row k + 1 reads from byte -(k + 1) S: 16 S + 15 bytes of
  // padding keep them apart. One lane only: lanes behind others would need
  // their lag as well.
  static constexpr std::size_t padding_for_all_inside = (16 * S + 15 + 15) / 16 * 16;
  paeth_bands(std::uint8_t* rows, std::size_t row_bytes, std::size_t pitch,
              std::size_t channels) noexcept requires(lanes == 1)
      : src_(rows),
        dst_(rows),
        stride_(row_bytes),
        pitch_(pitch),
        size_(0),
        c_(channels),
        all_inside_(true) {}

  void decode(std::size_t y0, const std::size_t* n) noexcept {
    std::size_t top = y0 - 1;
    for (std::size_t h = 0; h < lanes; ++h) {
      rows_[h] = n[h];
      for (std::size_t k = 0; k < 16; ++k) {
        const std::size_t kk = k < n[h] ? k : n[h];  // rows past the band repeat its last
        row_[h][k] = (top + kk) * pitch_;
        at_[h][k] = row_[h][k] - kk * S - h * lag;  // wraps: + j is byte j - kk S - h lag
      }
      top += n[h];
    }
    for (vec& v : carry_) v = B::zero();
    for (vec& v : carry_up_) v = B::zero();
    if constexpr (C_static == 0) {
      for (vec& v : ring_) v = B::zero();
    }
    const std::size_t steps = stride_ + (lanes - 1) * lag + 15 * S;
    // Groups with every load inside its row (row 0 from its byte C on) and
    // inside the plane, and every store inside its row.
    std::size_t fast_from = (lanes - 1) * lag + (15 * S > c_ ? 15 * S : c_);
    const std::size_t end_of_plane = size_ - at_[lanes - 1][15];  // wraps like at_
    std::size_t fast_to = stride_ + S < end_of_plane ? stride_ + S : end_of_plane;
    if (all_inside_) {
      fast_from = 0;
      fast_to = (steps + 15) / 16 * 16;
    }
    bool full = true;
    for (std::size_t h = 0; h < lanes; ++h) full = full && n[h] == 15;
    for (std::size_t j0 = 0; j0 < steps;) {
      if (j0 < fast_from || j0 + 16 > fast_to) {
        group<edge>(j0);
        j0 += 16;
        continue;
      }
      if (full) {
        run_inside_groups(j0, fast_to, [this](std::size_t j) { group<inside_full>(j); });
      } else {
        run_inside_groups(j0, fast_to, [this](std::size_t j) { group<inside>(j); });
      }
    }
  }

 private:
  // Steps kept from one group to the next: L reaches C steps back, U S
  // steps, UL (from the U kept) C steps; with the ring, L and UL come from it.
  static constexpr std::size_t window = C_static > S ? C_static : S;
  static constexpr std::size_t up_window = C_static;

  // How a group loads and stores: near the ends (edge), inside the rows, or
  // inside the rows of a band of 15 rows in every lane, whose rows are then
  // stride - S bytes apart in each lane.
  enum kind { edge, inside, inside_full };

  template <kind group_kind>
  QORL_ALWAYS_INLINE void group(std::size_t j0) noexcept {
    vec v[16];
    lane_kind kinds[lanes] = {};  // edge groups: where each lane is
    const std::uint8_t*
        row1[lanes];  // inside_full: row k of lane h at row1[h] + (k - 1) (stride - S)
    const std::size_t down = pitch_ - S;
    if constexpr (group_kind == inside_full) {
      part parts[lanes];
      QORL_PAETH_UNROLL
      for (std::size_t h = 0; h < lanes; ++h) {
        parts[h] = load_inside(h, 0, j0);
        row1[h] = src_ + at_[h][1] + j0;
      }
      v[0] = B::combine(parts);
      const std::uint8_t* row[lanes];
      QORL_PAETH_UNROLL
      for (std::size_t h = 0; h < lanes; ++h) row[h] = row1[h];
      QORL_PAETH_UNROLL
      for (std::size_t k = 1; k < 16; ++k) {
        QORL_PAETH_UNROLL
        for (std::size_t h = 0; h < lanes; ++h) {
          parts[h] = P::load(row[h]);
          row[h] += down;
        }
        v[k] = B::combine(parts);
      }
    } else if constexpr (group_kind == inside) {
      QORL_PAETH_UNROLL
      for (std::size_t k = 0; k < 16; ++k) {
        part parts[lanes];
        QORL_PAETH_UNROLL
        for (std::size_t h = 0; h < lanes; ++h) parts[h] = load_inside(h, k, j0);
        v[k] = B::combine(parts);
      }
    } else {
      for (std::size_t h = 0; h < lanes; ++h) kinds[h] = kind_of_lane(h, j0);
      part parts[16][lanes];
      for (std::size_t k = 0; k < 16; ++k) {
        for (std::size_t h = 0; h < lanes; ++h) {
          parts[k][h] = kinds[h] == lane_inside ? load_inside(h, k, j0)
                        : kinds[h] == lane_ramp ? load_edge(h, k, j0)
                                                : P::broadcast(0);
        }
      }
      for (std::size_t k = 0; k < 16; ++k) v[k] = B::combine(parts[k]);
    }
    transpose_lanes<B>(v);
    steps(v, j0);
    transpose_lanes<B>(v);
    if constexpr (group_kind == inside_full) {
      std::uint8_t* row[lanes];
      QORL_PAETH_UNROLL
      for (std::size_t h = 0; h < lanes; ++h) row[h] = dst_ + (row1[h] - src_);
      QORL_PAETH_UNROLL
      for (std::size_t k = 1; k < 16; ++k) {
        store_lanes(v[k], row);
        QORL_PAETH_UNROLL
        for (std::size_t h = 0; h < lanes; ++h) row[h] += down;
      }
    } else if constexpr (group_kind == inside) {
      QORL_PAETH_UNROLL
      for (std::size_t k = 1; k < 16; ++k) store_rows(k, j0, v[k]);
    } else {
      for (std::size_t k = 1; k < 16; ++k) {
        part parts[lanes];
        split(v[k], parts);
        for (std::size_t h = 0; h < lanes; ++h) {
          if (kinds[h] == lane_inside && k <= rows_[h]) {
            P::store(dst_ + at_[h][k] + j0, parts[h]);
          } else if (kinds[h] == lane_ramp) {
            store_edge(h, k, j0, parts[h]);
          }
        }
      }
    }
  }

  // Where a lane is at a group near the wavefront's ends: not yet at its rows
  // (every byte before them), past them, with every load and store inside
  // them as in the groups inside, or partly in (one row by one).
  enum lane_kind { lane_before, lane_past, lane_inside, lane_ramp };
  lane_kind kind_of_lane(std::size_t h, std::size_t j0) const noexcept {
    const std::size_t behind = h * lag;
    if (j0 + 16 <= behind) return lane_before;
    if (j0 >= behind + 15 * S + stride_) return lane_past;
    const bool starts_in = j0 >= behind + (15 * S > c_ ? 15 * S : c_);
    const bool ends_in = j0 + 16 <= behind + stride_ + S && at_[h][15] + j0 + 16 <= size_;
    return starts_in && ends_in ? lane_inside : lane_ramp;
  }

  // Steps j0 .. j0 + 15 on the step vectors v (residuals in, samples out).
  QORL_ALWAYS_INLINE void steps(vec* v, std::size_t j0) noexcept {
    // out[window + t] is step j0 + t; the window before it holds the last
    // steps of the previous group.
    vec out[window + 16], up[up_window + 16];
    QORL_PAETH_UNROLL
    for (std::size_t i = 0; i < window; ++i) out[i] = carry_[i];
    QORL_PAETH_UNROLL
    for (std::size_t i = 0; i < up_window; ++i) up[i] = carry_up_[i];
    QORL_PAETH_UNROLL
    for (std::size_t t = 0; t < 16; ++t) {
      const vec u = B::shift_up(out[window + t - S]);
      vec l, ul;
      if constexpr (C_static != 0) {
        l = out[window + t - C_static];
        ul = up[up_window + t - C_static];
      } else {
        const std::size_t back = (j0 + t - c_) % ring;
        l = ring_[back];
        ul = B::shift_up(ring_[(back - S) % ring]);
      }
      up[up_window + t] = u;
      out[window + t] = B::add(v[t], paeth_choice<B, C_static, S>(l, u, ul));
      if constexpr (C_static == 0) ring_[(j0 + t) % ring] = out[window + t];
      v[t] = out[window + t];
    }
    QORL_PAETH_UNROLL
    for (std::size_t i = 0; i < window; ++i) carry_[i] = out[16 + i];
    QORL_PAETH_UNROLL
    for (std::size_t i = 0; i < up_window; ++i) carry_up_[i] = up[16 + i];
  }

  QORL_ALWAYS_INLINE part load_inside(std::size_t h, std::size_t k, std::size_t j0) const noexcept {
    if (k == 0) {
      const std::uint8_t* above = dst_ + at_[h][0] + j0;
      return P::sub(P::load(above), P::load(above - c_));
    }
    return P::load(src_ + at_[h][k] + j0);
  }
  template <std::size_t h = 0>
  QORL_ALWAYS_INLINE void store_rows(std::size_t k, std::size_t j0, vec v) noexcept {
    if constexpr (h < lanes) {
      if (k <= rows_[h]) P::store(dst_ + at_[h][k] + j0, B::template lane_of<h>(v));
      store_rows<h + 1>(k, j0, v);
    }
  }
  template <std::size_t h = 0>
  QORL_ALWAYS_INLINE static void store_lanes(vec v, std::uint8_t* const* row) noexcept {
    if constexpr (h < lanes) {
      P::store(row[h], B::template lane_of<h>(v));
      store_lanes<h + 1>(v, row);
    }
  }
  template <std::size_t h = 0>
  QORL_ALWAYS_INLINE static void split(vec v, part* parts) noexcept {
    if constexpr (h < lanes) {
      parts[h] = B::template lane_of<h>(v);
      split<h + 1>(v, parts);
    }
  }

  // The mask of bytes [lo, hi) of a part, 0 <= lo <= hi <= 16.
  static part bytes_between(std::ptrdiff_t lo, std::ptrdiff_t hi) noexcept {
    const part from_lo = P::load(paeth_window + 16 - lo);
    const part to_hi = P::load(paeth_window + 32 - hi);
    return P::select(from_lo, to_hi, P::broadcast(0));  // the bytes set in both
  }

  // Row k of lane h at step j0, near the wavefront's ends or the plane's.
  part load_edge(std::size_t h, std::size_t k, std::size_t j0) const noexcept {
    const std::size_t kk = k < rows_[h] ? k : rows_[h];
    const auto q0 = static_cast<std::ptrdiff_t>(j0 - kk * S - h * lag);  // first byte in the row
    const auto stride = static_cast<std::ptrdiff_t>(stride_);
    if (q0 + 16 <= 0 || q0 >= stride) return P::broadcast(0);
    const std::ptrdiff_t lo = q0 < 0 ? -q0 : 0;  // bytes before the row: the zero column
    const auto row = static_cast<std::ptrdiff_t>(row_[h][k]);
    const auto c = static_cast<std::ptrdiff_t>(c_);
    const std::ptrdiff_t first = row + q0 - (k == 0 ? c : 0);
    if (first >= 0 && static_cast<std::size_t>(row + q0 + 16) <= size_) {
      part x;
      if (k == 0) {
        const std::uint8_t* above = dst_ + (row + q0);
        // Bytes before the row's first pixel are differences from 0.
        const std::ptrdiff_t from = c - q0 < 0 ? 0 : (c - q0 > 16 ? 16 : c - q0);
        const part left = P::select(bytes_between(from, 16), P::load(above - c), P::broadcast(0));
        x = P::sub(P::load(above), left);
      } else {
        x = P::load(src_ + (row + q0));
      }
      return P::select(bytes_between(lo, 16), x, P::broadcast(0));
    }
    alignas(16) std::uint8_t bytes[16] = {};
    const std::ptrdiff_t hi = stride - q0 < 16 ? stride - q0 : 16;
    for (std::ptrdiff_t i = lo; i < hi; ++i) {
      const std::ptrdiff_t at = row + q0 + i;
      bytes[i] = k != 0 ? src_[at]
                        : static_cast<std::uint8_t>(dst_[at] - (q0 + i >= c ? dst_[at - c] : 0));
    }
    return P::load(bytes);
  }

  // Stores the bytes of row k of lane h that lie inside the row.
  void store_edge(std::size_t h, std::size_t k, std::size_t j0, part x) noexcept {
    if (k == 0 || k > rows_[h]) return;
    const auto q0 = static_cast<std::ptrdiff_t>(j0 - k * S - h * lag);
    const auto stride = static_cast<std::ptrdiff_t>(stride_);
    const std::ptrdiff_t lo = q0 < 0 ? (-q0 < 16 ? -q0 : 16) : 0;
    const std::ptrdiff_t hi = stride - q0 < 16 ? (stride - q0 > 0 ? stride - q0 : 0) : 16;
    if (lo >= hi) return;
    const std::ptrdiff_t at = static_cast<std::ptrdiff_t>(row_[h][k]) + q0;
    if (lo == 0 && hi == 16) {
      P::store(dst_ + at, x);
    } else if (at >= 0 && static_cast<std::size_t>(at + 16) <= size_) {
      // The other bytes belong to the neighbouring rows: written back as
      // they are.
      std::uint8_t* d = dst_ + at;
      P::store(d, P::select(bytes_between(lo, hi), x, P::load(d)));
    } else {
      alignas(16) std::uint8_t bytes[16];
      P::store(bytes, x);
      for (std::ptrdiff_t i = lo; i < hi; ++i) dst_[at + i] = bytes[i];
    }
  }

  const std::uint8_t* src_;
  std::uint8_t* dst_;
  std::size_t stride_, pitch_, size_, c_;  // stride_: a row's bytes; pitch_: from row to row
  bool all_inside_ = false;
  std::size_t rows_[lanes];
  std::size_t row_[lanes][16];  // byte offset of the row each element decodes
  std::size_t at_[lanes][16];   // + j: the byte element k of lane h handles at step j
  vec carry_[window], carry_up_[up_window > 0 ? up_window : 1];
  vec ring_[C_static == 0 ? ring : 1];
};

}  // namespace
}  // namespace qorl::filters::generic
