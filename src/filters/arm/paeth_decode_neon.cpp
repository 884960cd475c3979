// Paeth decode with Advanced SIMD. Pixels of 3, 5, 6 and 7 bytes, and of 65
// or more, in the bands of filters/generic/paeth_bands.hpp (one band of 15
// rows per register, the NEON band layer of ops_neon.hpp; the wider
// staggers in paeth_decode_neon_wide.cpp); pixels of
// 9 to 64 bytes by 16-byte chunks, also from there. Pixels of 1, 2, 4 and 8
// bytes in bands of their own below, whose vectors hold whole pixels: their
// transposes move 2-, 4- or 8-byte elements in fewer rounds, and one channel
// gets two independent chains per step. On the llvm-mca model of Neoverse N1
// (scripts/mca) they take 0.75, 0.70, 0.62 and 0.64 cycles per byte where
// the generic bands take 1.10, 0.81, 0.81 and 0.82. The first row, and
// planes too narrow for bands, go to the portable code (paeth_decode_rows.hpp),
// as generic/paeth_plan.hpp shares a plane out.
#include "filters/arm/kernels.hpp"

#if QORL_NEON_KERNELS
#include <arm_neon.h>

#include "filters/generic/before_target.hpp"
#include "target.hpp"

QORL_BEGIN_TARGET(neon)
#include "filters/arm/paeth_bands_neon.hpp"
#include "out_of_line.hpp"

// The loops over a block's rows and steps must be unrolled completely, so
// that the step vectors stay in registers.
#if defined(__clang__)
#define QORL_UNROLL _Pragma("clang loop unroll(full)")
#else
#define QORL_UNROLL _Pragma("GCC unroll 64")
#endif

namespace qorl::filters::arm {
namespace {

using vec = uint8x16_t;

// The high half of a vector loaded or stored on its own (ld1/st1 of lane 1),
// where a half combined or split with the rest takes a register move each.
// The 8 bytes are accessed through a type that may alias the plane's bytes
// and be unaligned.
using unaligned_u64 [[gnu::may_alias, gnu::aligned(1)]] = std::uint64_t;
QORL_ALWAYS_INLINE vec with_high_half(uint8x8_t low, const std::uint8_t* high) noexcept {
  const std::uint64_t bytes = *reinterpret_cast<const unaligned_u64*>(high);
  return vreinterpretq_u8_u64(
      vsetq_lane_u64(bytes, vreinterpretq_u64_u8(vcombine_u8(low, low)), 1));
}
QORL_ALWAYS_INLINE void store_high_half(std::uint8_t* p, vec v) noexcept {
  *reinterpret_cast<unaligned_u64*>(p) = vgetq_lane_u64(vreinterpretq_u64_u8(v), 1);
}

// A band of pixels of C = 1, 2, 4 or 8 bytes: rows [above + 1, above + K]
// below the decoded row `above`, K = R * 16 / C - 1, decoded as a
// wavefront: at step t, band element e (element 0 is the row above, element
// e >= 1 band row e) handles pixel t - e. Element e of the step vectors
// lives in register e / n at lane e % n (n = 16 / C pixels per register).
// One step is one vector Paeth per register:
//   L  = the previous step's output;
//   U  = the previous step's output moved up one element (ext with the
//        register below; zeros into element 0);
//   UL = the previous step's U.
// Element 0 is fed the differences of the row above, above[t] - above[t - 1],
// with U = UL = 0, for which Paeth picks L: it reproduces the row above and
// hands it to row 1.
//
// A block is S = 8 / C steps. Each row's S pixels (8 bytes) are loaded as
// one half of a vector: rows r and r + S of a register share a vector, low
// and high half, so an S x S transpose of pixels inside each half (log2 S
// rounds of trn) turns the S loaded vectors into the S step vectors, and
// back.
template <std::size_t C, std::size_t R>
struct element_band {
  static constexpr std::size_t n = 16 / C;     // elements per register
  static constexpr std::size_t S = 8 / C;      // steps per block
  static constexpr std::size_t K = R * n - 1;  // band rows

  const std::uint8_t* src;
  std::uint8_t* dst;
  std::size_t width, stride, size;
  vec ids[R];  // byte i of register r: its element (r * n + i / C)

  explicit element_band(const std::uint8_t* s, std::uint8_t* d, const plane_shape& shape) noexcept
      : src(s), dst(d), width(shape.width), stride(shape.stride), size(shape.size) {
    for (std::size_t r = 0; r < R; ++r) {
      alignas(16) std::uint8_t t[16];
      for (std::size_t i = 0; i < 16; ++i) t[i] = static_cast<std::uint8_t>(r * n + i / C);
      ids[r] = vld1q_u8(t);
    }
  }

  // The S x S transpose of C-byte elements within each half.
  static void transpose(vec* v) noexcept {
    if constexpr (S >= 2) {
      QORL_UNROLL
      for (std::size_t k = 0; k < S; k += 2) {
        vec a, b;
        if constexpr (C == 1) {
          a = vtrn1q_u8(v[k], v[k + 1]);
          b = vtrn2q_u8(v[k], v[k + 1]);
        } else if constexpr (C == 2) {
          a = vreinterpretq_u8_u16(
              vtrn1q_u16(vreinterpretq_u16_u8(v[k]), vreinterpretq_u16_u8(v[k + 1])));
          b = vreinterpretq_u8_u16(
              vtrn2q_u16(vreinterpretq_u16_u8(v[k]), vreinterpretq_u16_u8(v[k + 1])));
        } else {
          a = vreinterpretq_u8_u32(
              vtrn1q_u32(vreinterpretq_u32_u8(v[k]), vreinterpretq_u32_u8(v[k + 1])));
          b = vreinterpretq_u8_u32(
              vtrn2q_u32(vreinterpretq_u32_u8(v[k]), vreinterpretq_u32_u8(v[k + 1])));
        }
        v[k] = a;
        v[k + 1] = b;
      }
    }
    if constexpr (S >= 4) {
      QORL_UNROLL
      for (std::size_t k = 0; k < S; k += 4) {
        QORL_UNROLL
        for (std::size_t m = 0; m < 2; ++m) {
          vec a, b;
          if constexpr (C == 1) {
            a = vreinterpretq_u8_u16(
                vtrn1q_u16(vreinterpretq_u16_u8(v[k + m]), vreinterpretq_u16_u8(v[k + m + 2])));
            b = vreinterpretq_u8_u16(
                vtrn2q_u16(vreinterpretq_u16_u8(v[k + m]), vreinterpretq_u16_u8(v[k + m + 2])));
          } else {
            a = vreinterpretq_u8_u32(
                vtrn1q_u32(vreinterpretq_u32_u8(v[k + m]), vreinterpretq_u32_u8(v[k + m + 2])));
            b = vreinterpretq_u8_u32(
                vtrn2q_u32(vreinterpretq_u32_u8(v[k + m]), vreinterpretq_u32_u8(v[k + m + 2])));
          }
          v[k + m] = a;
          v[k + m + 2] = b;
        }
      }
    }
    if constexpr (S >= 8) {
      QORL_UNROLL
      for (std::size_t m = 0; m < 4; ++m) {
        const vec a = vreinterpretq_u8_u32(
            vtrn1q_u32(vreinterpretq_u32_u8(v[m]), vreinterpretq_u32_u8(v[m + 4])));
        const vec b = vreinterpretq_u8_u32(
            vtrn2q_u32(vreinterpretq_u32_u8(v[m]), vreinterpretq_u32_u8(v[m + 4])));
        v[m] = a;
        v[m + 4] = b;
      }
    }
  }

  // --- edge blocks: pixels outside the row are zero on load and not stored.
  void edge_load(std::size_t above, std::size_t t0, vec* v) const noexcept {
    alignas(16) std::uint8_t buf[R * S][16] = {};
    for (std::size_t e = 0; e <= K; ++e) {
      const std::size_t reg = e / n, lane = e % n;
      std::uint8_t* out = buf[reg * S + lane % S] + (lane / S) * 8;
      for (std::size_t j = 0; j < S; ++j) {
        const std::size_t x = t0 + j - e;  // pixel (wraps below 0)
        if (x >= width) continue;
        const std::size_t at = above + e * stride + x * C;
        for (std::size_t b = 0; b < C; ++b) {
          out[j * C + b] =
              e == 0 ? static_cast<std::uint8_t>(dst[at + b] - (x == 0 ? 0 : dst[at + b - C]))
                     : src[at + b];
        }
      }
    }
    for (std::size_t k = 0; k < R * S; ++k) v[k] = vld1q_u8(buf[k]);
  }
  void edge_store(std::size_t above, std::size_t t0, const vec* v) const noexcept {
    alignas(16) std::uint8_t buf[R * S][16];
    for (std::size_t k = 0; k < R * S; ++k) vst1q_u8(buf[k], v[k]);
    for (std::size_t e = 1; e <= K; ++e) {
      const std::size_t reg = e / n, lane = e % n;
      const std::uint8_t* in = buf[reg * S + lane % S] + (lane / S) * 8;
      for (std::size_t j = 0; j < S; ++j) {
        const std::size_t x = t0 + j - e;
        if (x >= width) continue;
        const std::size_t at = above + e * stride + x * C;
        for (std::size_t b = 0; b < C; ++b) dst[at + b] = in[j * C + b];
      }
    }
  }

  // S steps on the step vectors s[reg * S + j].
  template <bool FirstColumn>
  static void run_steps(vec* s, vec* left, vec* up_prev, std::size_t t0, const vec* ids) noexcept {
    QORL_UNROLL
    for (std::size_t j = 0; j < S; ++j) {
      vec up[R];
      up[0] = vextq_u8(vdupq_n_u8(0), left[0], 16 - C);
      QORL_UNROLL
      for (std::size_t r = 1; r < R; ++r) up[r] = vextq_u8(left[r - 1], left[r], 16 - C);
      QORL_UNROLL
      for (std::size_t r = 0; r < R; ++r) {
        vec prediction = generic::paeth_choice<ops_neon>(left[r], up[r], up_prev[r]);
        if constexpr (FirstColumn) {
          // The element that reaches pixel 0 at this step takes U.
          const std::size_t t = t0 + j;
          const vec starting = vceqq_u8(ids[r], vdupq_n_u8(static_cast<std::uint8_t>(t)));
          prediction = t <= K ? vbslq_u8(starting, up[r], prediction) : prediction;
        }
        left[r] = vaddq_u8(s[r * S + j], prediction);
        up_prev[r] = up[r];
        s[r * S + j] = left[r];
      }
    }
  }

  void transpose_all(vec* v) const noexcept {
    QORL_UNROLL
    for (std::size_t r = 0; r < R; ++r) transpose(v + r * S);
  }

  // Out of line: a symbol for each kind of band (scripts/mca finds the
  // steady loop in it).
  QORL_OUT_OF_LINE void decode(std::size_t above_row) const noexcept {
    const std::size_t above = above_row * stride;
    vec left[R], up_prev[R];
    alignas(16) std::uint8_t first[16] = {};
    for (std::size_t b = 0; b < C; ++b) first[b] = dst[above + b];
    left[0] = vld1q_u8(first);
    up_prev[0] = vdupq_n_u8(0);
    for (std::size_t r = 1; r < R; ++r) left[r] = up_prev[r] = vdupq_n_u8(0);

    const std::size_t last_step = width - 1 + K;
    // Steady blocks: t0 >= K + 1 (no element starts), t0 + S <= width (row
    // 0's pixels inside), and the last row's 8-byte loads inside the plane.
    const std::size_t steady_begin = K + 1;
    std::size_t steady_end = width >= S ? width - S + 1 : 0;  // t0 < steady_end
    {
      // offset of the last row at t0, plus 8, <= size <=> t0 <= (size - 8 -
      // last row) / C + K
      const std::size_t last_row = above + K * stride;
      const std::size_t room = size - last_row;  // bytes from the last row's start
      const std::size_t max_t0 = room >= 8 ? (room - 8) / C + K : 0;
      if (max_t0 + 1 < steady_end) steady_end = max_t0 + 1;
    }
    std::size_t t0 = 1;
    vec s[R * S];
    // Edge blocks before the steady ones.
    for (; t0 <= last_step && (t0 < steady_begin || t0 >= steady_end); t0 += S) {
      edge_load(above, t0, s);
      transpose_all(s);
      run_steps<true>(s, left, up_prev, t0, ids);
      transpose_all(s);
      edge_store(above, t0, s);
    }
    // Element e's pixels at block t0 start at above + t0 * C + e * (stride -
    // C): the rows' addresses are one add apart, and the destination's are
    // the source's plus a constant.
    const std::size_t down = stride - C;
    const std::ptrdiff_t to_dst = dst - src;
    for (; t0 < steady_end; t0 += S) {
      const std::uint8_t* row0 = src + above + t0 * C;
      const std::uint8_t* rows[R * n];
      rows[0] = row0;
      QORL_UNROLL
      for (std::size_t e = 1; e < R * n; ++e) rows[e] = rows[e - 1] + down;
      QORL_UNROLL
      for (std::size_t r = 0; r < R; ++r) {
        QORL_UNROLL
        for (std::size_t k = 0; k < S; ++k) {
          const std::size_t lo = r * n + k, hi = lo + S;
          uint8x8_t low;
          if (lo == 0) {
            const std::uint8_t* a = row0 + to_dst;
            low = vsub_u8(vld1_u8(a), vld1_u8(a - C));
          } else {
            low = vld1_u8(rows[lo]);
          }
          s[r * S + k] = with_high_half(low, rows[hi]);
        }
      }
      transpose_all(s);
      run_steps<false>(s, left, up_prev, t0, ids);
      transpose_all(s);
      QORL_UNROLL
      for (std::size_t r = 0; r < R; ++r) {
        QORL_UNROLL
        for (std::size_t k = 0; k < S; ++k) {
          const std::size_t lo = r * n + k, hi = lo + S;
          if (lo != 0)
            vst1_u8(const_cast<std::uint8_t*>(rows[lo]) + to_dst, vget_low_u8(s[r * S + k]));
          store_high_half(const_cast<std::uint8_t*>(rows[hi]) + to_dst, s[r * S + k]);
        }
      }
    }
    for (; t0 <= last_step; t0 += S) {
      edge_load(above, t0, s);
      transpose_all(s);
      run_steps<true>(s, left, up_prev, t0, ids);
      transpose_all(s);
      edge_store(above, t0, s);
    }
  }
};

// Rows [y, height) in bands of K = R * 16 / C - 1 rows while they fit, for
// planes at least two slants wide (narrower ones are mostly wavefront ends).
template <std::size_t C, std::size_t R>
std::size_t decode_element_bands(const std::uint8_t* src, std::uint8_t* dst,
                                 const plane_shape& shape, std::size_t y) noexcept {
  using band = element_band<C, R>;
  if (shape.width < 2 * band::K) return y;
  const band b(src, dst, shape);
  for (; y + band::K <= shape.height; y += band::K) b.decode(y - 1);
  return y;
}

// Bands of R registers per step (R independent Paeth chains per step, which
// hide the latency of the chain; more would not fit the 32 registers with
// the S step vectors of each), then narrower ones for the rows left, then
// the scalar rows.
template <std::size_t C>
void decode_by_elements(const std::uint8_t* src, std::uint8_t* dst,
                        const plane_shape& shape) noexcept {
  constexpr std::size_t R = C == 1 ? 2 : C == 8 ? 8 : 4;
  std::size_t y = decode_element_bands<C, R>(src, dst, shape, 1);
  if constexpr (R > 2) y = decode_element_bands<C, R / 2>(src, dst, shape, y);
  y = decode_element_bands<C, 1>(src, dst, shape, y);
  decode_paeth_rows_from(src, dst, shape, y);
}

// The parts of the NEON Paeth decoder (generic/paeth_plan.hpp): the element
// bands above for 1, 2, 4 and 8 channels, the generic bands for the others.
struct paeth_neon {
  using bands = bands_neon;
  static constexpr filter_fn stagger2 = decode_generic_bands<2>;
  static constexpr filter_fn stagger8 = decode_paeth_bands_stagger8_neon;
  static constexpr filter_fn stagger16 = decode_paeth_bands_stagger16_neon;

  static bool decode_own_bands(const std::uint8_t* src, std::uint8_t* dst,
                               const plane_shape& shape) noexcept {
    switch (shape.channels) {
      case 1:
        decode_by_elements<1>(src, dst, shape);
        return true;
      case 2:
        decode_by_elements<2>(src, dst, shape);
        return true;
      case 4:
        decode_by_elements<4>(src, dst, shape);
        return true;
      case 8:
        decode_by_elements<8>(src, dst, shape);
        return true;
      default:
        return false;
    }
  }
};

}  // namespace

void decode_paeth_neon(const std::uint8_t* src, std::uint8_t* dst,
                       const plane_shape& shape) noexcept {
  generic::decode_paeth_plane<paeth_neon>(src, dst, shape);
}

}  // namespace qorl::filters::arm

#undef QORL_UNROLL
QORL_END_TARGET()
#endif  // QORL_NEON_KERNELS
