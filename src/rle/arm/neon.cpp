// Advanced SIMD run-length kernels, on the passes every run-length kernel
// shares (rle/generic/skeleton.hpp and lane_scan.hpp: plain C++ over a vector
// layer).
//
// Encode: the first pass compares each vector of four values with the same
// values one element later, made from it and the next vector with ext, so
// every value is loaded once; the equal lanes are subtracted into counters,
// so it counts boundaries and ORs the values without leaving the vector unit.
// The second pass writes a vector of four runs of one value at once: the
// records' bytes put in place with tbl, the values made big-endian with
// rev16 (two bytes) or rev32 (four).
//
// Decode: four records of run 1 are recognised and taken apart with tbl;
// every other record is a fill of whole vectors whose last one ends exactly
// at the run's end (it may overlap the one before), so nothing is written
// past the run.
#include "rle/arm/kernels.hpp"

#if QORL_NEON_KERNELS
#include <arm_neon.h>

#include "out_of_line.hpp"
#include "rle/generic/before_target.hpp"
#include "target.hpp"

QORL_BEGIN_TARGET(neon)
#include "rle/generic/lane_scan.hpp"
#include "rle/generic/skeleton.hpp"

namespace qorl::rle::arm {
namespace {

using namespace generic;  // the shared passes and pieces

struct neon_vec {
  using reg = uint32x4_t;
  static constexpr std::size_t lanes = 4;
  static reg load(const std::uint32_t* p) noexcept { return vld1q_u32(p); }
  static reg set1(std::uint32_t x) noexcept { return vdupq_n_u32(x); }
  static reg zero() noexcept { return vdupq_n_u32(0); }
  static reg eq(reg a, reg b) noexcept { return vceqq_u32(a, b); }
  static reg sub(reg a, reg b) noexcept { return vsubq_u32(a, b); }
  static reg bor(reg a, reg b) noexcept { return vorrq_u32(a, b); }
  static reg bxor(reg a, reg b) noexcept { return veorq_u32(a, b); }
  static bool any(reg a) noexcept { return vmaxvq_u32(a) != 0; }
  // The skeleton applies it to compare results only, whose lanes are all
  // ones or zero: lane k contributes bit k.
  static std::uint32_t sign_mask(reg a) noexcept {
    const uint32x4_t bits = {1, 2, 4, 8};
    return vaddvq_u32(vandq_u32(a, bits));
  }
  static void store(std::uint32_t* out, reg a) noexcept { vst1q_u32(out, a); }
};

constexpr std::uint8_t z = 0xFF;  // table index that yields 0

struct neon_isa : lane_scan<neon_vec> {
  // First pass, four vectors per step: each vector is compared with the
  // same values one element later, formed from it and the next vector with
  // ext, so every value is loaded once.
  // Out of line (one call per block of pairs): a symbol of its own for
  // scripts/mca.
  QORL_OUT_OF_LINE static std::size_t count_block(const std::uint32_t* values, std::size_t a,
                                                  std::size_t b, std::uint32_t& bits) noexcept {
    uint32x4_t equal = vdupq_n_u32(0), ored = vdupq_n_u32(0);
    std::size_t i = a;
    // Pairs i .. i + 15 read values up to i + 16; the next vector is loaded
    // whole, so it must end by values[b].
    for (; i + 20 <= b + 1; i += 16) {
      const uint32x4x4_t x = vld1q_u32_x4(values + i);
      const uint32x4_t next = vld1q_u32(values + i + 16);
      equal = vsubq_u32(equal, vceqq_u32(x.val[0], vextq_u32(x.val[0], x.val[1], 1)));
      equal = vsubq_u32(equal, vceqq_u32(x.val[1], vextq_u32(x.val[1], x.val[2], 1)));
      equal = vsubq_u32(equal, vceqq_u32(x.val[2], vextq_u32(x.val[2], x.val[3], 1)));
      equal = vsubq_u32(equal, vceqq_u32(x.val[3], vextq_u32(x.val[3], next, 1)));
      ored =
          vorrq_u32(ored, vorrq_u32(vorrq_u32(x.val[0], x.val[1]), vorrq_u32(x.val[2], x.val[3])));
    }
    std::size_t same = vaddvq_u32(equal);
    const uint32x2_t half = vorr_u32(vget_low_u32(ored), vget_high_u32(ored));
    bits |= vget_lane_u32(half, 0) | vget_lane_u32(half, 1);
    for (; i < b; ++i) {
      bits |= values[i];
      same += values[i] == values[i + 1];
    }
    return (b - a) - same;
  }

  template <unsigned W>
  static constexpr std::ptrdiff_t singles_reach = W == 1   ? 16
                                                  : W == 2 ? 16
                                                           : 24;

  template <unsigned W>
  static std::uint8_t* put_singles(std::uint8_t* out, const std::uint32_t* values) noexcept {
    const uint8x16_t x = vreinterpretq_u8_u32(vld1q_u32(values));
    if constexpr (W == 1) {
      // v0 00 01 v1 00 01 v2 00 01 v3 00 01, then 4 bytes the next record
      // overwrites.
      const uint8x16_t idx = {0, z, z, 4, z, z, 8, z, z, 12, z, z, z, z, z, z};
      const uint8x16_t ones = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0};
      vst1q_u8(out, vorrq_u8(vqtbl1q_u8(x, idx), ones));
      return out + 12;
    } else if constexpr (W == 2) {
      // Each value below 65,536 becomes hi lo 00 01: rev16 swaps its two low
      // bytes (the high two are zero), the run goes on top.
      const uint8x16_t ones = vreinterpretq_u8_u32(vdupq_n_u32(0x01000000));
      vst1q_u8(out, vorrq_u8(vrev16q_u8(x), ones));
      return out + 16;
    } else {
      // rev32 makes each value big-endian; the table lookups space them out
      // by the two run bytes.
      const uint8x16_t be = vrev32q_u8(x);
      const uint8x16_t ia = {0, 1, 2, 3, z, z, 4, 5, 6, 7, z, z, 8, 9, 10, 11};
      const uint8x16_t ca = {0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0};
      const uint8x8_t ib = {z, z, 12, 13, 14, 15, z, z};
      const uint8x8_t cb = {0, 1, 0, 0, 0, 0, 0, 1};
      vst1q_u8(out, vorrq_u8(vqtbl1q_u8(be, ia), ca));
      vst1_u8(out + 16, vorr_u8(vqtbl1_u8(be, ib), cb));
      return out + 24;
    }
  }

  template <unsigned W>
  static constexpr std::ptrdiff_t singles_read = W == 1   ? 16
                                                 : W == 2 ? 16
                                                          : 24;

  template <unsigned W>
  static bool take_singles(const std::uint8_t* p, std::uint32_t* dst) noexcept {
    uint8x16_t values;
    uint8x8_t runs;
    if constexpr (W == 1) {
      const uint8x16_t x = vld1q_u8(p);
      values = vqtbl1q_u8(x, uint8x16_t{0, z, z, z, 3, z, z, z, 6, z, z, z, 9, z, z, z});
      runs = vqtbl1_u8(x, uint8x8_t{1, 2, 4, 5, 7, 8, 10, 11});
    } else if constexpr (W == 2) {
      const uint8x16_t x = vld1q_u8(p);
      values = vqtbl1q_u8(x, uint8x16_t{1, 0, z, z, 5, 4, z, z, 9, 8, z, z, 13, 12, z, z});
      runs = vqtbl1_u8(x, uint8x8_t{2, 3, 6, 7, 10, 11, 14, 15});
    } else {
      const uint8x16x2_t x = {{vld1q_u8(p), vcombine_u8(vld1_u8(p + 16), vdup_n_u8(0))}};
      values = vqtbl2q_u8(x, uint8x16_t{3, 2, 1, 0, 9, 8, 7, 6, 15, 14, 13, 12, 21, 20, 19, 18});
      runs = vqtbl2_u8(x, uint8x8_t{4, 5, 10, 11, 16, 17, 22, 23});
    }
    // Four run lengths of 1, big-endian: 00 01 00 01 00 01 00 01.
    if (vget_lane_u64(vreinterpret_u64_u8(runs), 0) != 0x0100010001000100ull) return false;
    vst1q_u32(dst, vreinterpretq_u32_u8(values));
    return true;
  }

  static void fill(std::uint32_t* dst, std::size_t n, std::uint32_t value) noexcept {
    if (n >= 4) {
      fill_vectors(dst, n, value);
    } else if (n >= 2) {
      const uint32x2_t v = vdup_n_u32(value);
      vst1_u32(dst, v);
      vst1_u32(dst + n - 2, v);
    } else if (n == 1) {
      dst[0] = value;
    }
  }
};

}  // namespace

QORL_DEFINE_RLE_ENCODER(neon, neon_isa)
QORL_DEFINE_RLE_DECODER(neon, neon_isa)

}  // namespace qorl::rle::arm
QORL_END_TARGET()
#endif  // QORL_NEON_KERNELS
