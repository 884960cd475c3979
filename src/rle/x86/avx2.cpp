// AVX2 run-length kernels.
//
// Encode: the first pass compares each vector of eight values with the same
// data one element later and subtracts the equal-lane masks into counters,
// so it counts boundaries and ORs the values without leaving the vector
// unit; blocks without a boundary go to the cold path for long runs. The
// second pass takes the boundary mask of each vector and writes one record
// per set bit; a vector of eight runs of one value is written with byte
// shuffles in one go.
//
// Decode: eight records of run length 1 are recognised and unpacked with
// byte shuffles; every other record is a fill with whole-vector stores, the
// last of which ends exactly at the run's end, so nothing is written past
// the run. A run shorter than a vector is one masked store of exactly its
// length, which costs less than the mispredicted branches of a choice among
// store sizes.
#include "rle/x86/kernels.hpp"

#if QORL_X86_KERNELS
#include <immintrin.h>

#include "rle/generic/before_target.hpp"
#include "target.hpp"

QORL_BEGIN_TARGET(avx2)
#include "rle/generic/lane_scan.hpp"
#include "rle/generic/skeleton.hpp"

namespace qorl::rle::x86 {
namespace {

using namespace generic;  // the shared passes and pieces

inline __m256i load8(const std::uint32_t* p) noexcept {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}
inline __m128i load16(const std::uint8_t* p) noexcept {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
inline __m256i load_lanes(const std::uint8_t* lo, const std::uint8_t* hi) noexcept {
  return _mm256_inserti128_si256(_mm256_castsi128_si256(load16(lo)), load16(hi), 1);
}
inline void store16(std::uint8_t* p, __m128i v) noexcept {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}
inline void store8(std::uint8_t* p, __m128i v) noexcept {
  _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v);
}
inline void store32(std::uint32_t* p, __m256i v) noexcept {
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
}

constexpr char z = -1;  // shuffle index that yields 0

struct avx2_vec {
  using reg = __m256i;
  static constexpr std::size_t lanes = 8;
  static reg load(const std::uint32_t* p) noexcept { return load8(p); }
  static reg set1(std::uint32_t x) noexcept { return _mm256_set1_epi32(static_cast<int>(x)); }
  static reg zero() noexcept { return _mm256_setzero_si256(); }
  static reg eq(reg a, reg b) noexcept { return _mm256_cmpeq_epi32(a, b); }
  static reg sub(reg a, reg b) noexcept { return _mm256_sub_epi32(a, b); }
  static reg bor(reg a, reg b) noexcept { return _mm256_or_si256(a, b); }
  static reg bxor(reg a, reg b) noexcept { return _mm256_xor_si256(a, b); }
  static bool any(reg a) noexcept { return !_mm256_testz_si256(a, a); }
  static std::uint32_t sign_mask(reg a) noexcept {
    return static_cast<std::uint32_t>(_mm256_movemask_ps(_mm256_castsi256_ps(a)));
  }
  static void store(std::uint32_t* out, reg a) noexcept { store32(out, a); }
};

struct avx2 : lane_scan<avx2_vec> {
  template <unsigned W>
  static constexpr std::ptrdiff_t singles_reach = W == 1   ? 28
                                                  : W == 2 ? 32
                                                           : 48;

  template <unsigned W>
  static std::uint8_t* put_singles(std::uint8_t* out, const std::uint32_t* values) noexcept {
    const __m256i x = load8(values);
    if constexpr (W == 1) {
      // Per lane: v0 00 01 v1 00 01 v2 00 01 v3 00 01, then 4 bytes that the
      // next store overwrites.
      const __m256i idx = _mm256_setr_epi8(0, z, z, 4, z, z, 8, z, z, 12, z, z, z, z, z, z,  //
                                           0, z, z, 4, z, z, 8, z, z, 12, z, z, z, z, z, z);
      const __m256i ones = _mm256_setr_epi8(0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0,  //
                                            0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0);
      const __m256i r = _mm256_or_si256(_mm256_shuffle_epi8(x, idx), ones);
      store16(out, _mm256_castsi256_si128(r));
      store16(out + 12, _mm256_extracti128_si256(r, 1));
      return out + 24;
    } else if constexpr (W == 2) {
      // Each value below 65,536 becomes hi lo 00 01.
      const __m256i r = _mm256_or_si256(
          _mm256_or_si256(_mm256_srli_epi32(x, 8),
                          _mm256_and_si256(_mm256_slli_epi32(x, 8), _mm256_set1_epi32(0xFF00))),
          _mm256_set1_epi32(0x01000000));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), r);
      return out + 32;
    } else {
      // Per lane, 24 bytes: a = records 0 and 1 and the value of record 2,
      // b = the run of record 2 and record 3.
      const __m256i ia = _mm256_setr_epi8(3, 2, 1, 0, z, z, 7, 6, 5, 4, z, z, 11, 10, 9, 8,  //
                                          3, 2, 1, 0, z, z, 7, 6, 5, 4, z, z, 11, 10, 9, 8);
      const __m256i ca = _mm256_setr_epi8(0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0,  //
                                          0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0);
      const __m256i ib = _mm256_setr_epi8(z, z, 15, 14, 13, 12, z, z, z, z, z, z, z, z, z, z,  //
                                          z, z, 15, 14, 13, 12, z, z, z, z, z, z, z, z, z, z);
      const __m256i cb = _mm256_setr_epi8(0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0,  //
                                          0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0);
      const __m256i ra = _mm256_or_si256(_mm256_shuffle_epi8(x, ia), ca);
      const __m256i rb = _mm256_or_si256(_mm256_shuffle_epi8(x, ib), cb);
      store16(out, _mm256_castsi256_si128(ra));
      store8(out + 16, _mm256_castsi256_si128(rb));
      store16(out + 24, _mm256_extracti128_si256(ra, 1));
      store8(out + 40, _mm256_extracti128_si256(rb, 1));
      return out + 48;
    }
  }

  template <unsigned W>
  static constexpr std::ptrdiff_t singles_read = W == 1   ? 28
                                                 : W == 2 ? 32
                                                          : 48;

  template <unsigned W>
  static bool take_singles(const std::uint8_t* p, std::uint32_t* dst) noexcept {
    __m256i values, runs;
    if constexpr (W == 1) {
      const __m256i x = load_lanes(p, p + 12);
      values = _mm256_shuffle_epi8(
          x, _mm256_setr_epi8(0, z, z, z, 3, z, z, z, 6, z, z, z, 9, z, z, z,  //
                              0, z, z, z, 3, z, z, z, 6, z, z, z, 9, z, z, z));
      runs = _mm256_shuffle_epi8(
          x, _mm256_setr_epi8(1, 2, 4, 5, 7, 8, 10, 11, z, z, z, z, z, z, z, z,  //
                              1, 2, 4, 5, 7, 8, 10, 11, z, z, z, z, z, z, z, z));
    } else if constexpr (W == 2) {
      const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
      values = _mm256_shuffle_epi8(
          x, _mm256_setr_epi8(1, 0, z, z, 5, 4, z, z, 9, 8, z, z, 13, 12, z, z,  //
                              1, 0, z, z, 5, 4, z, z, 9, 8, z, z, 13, 12, z, z));
      runs = _mm256_shuffle_epi8(
          x, _mm256_setr_epi8(2, 3, 6, 7, 10, 11, 14, 15, z, z, z, z, z, z, z, z,  //
                              2, 3, 6, 7, 10, 11, 14, 15, z, z, z, z, z, z, z, z));
    } else {
      // Per lane: a holds bytes 0..15 of four records, b bytes 8..23.
      const __m256i a = load_lanes(p, p + 24);
      const __m256i b = load_lanes(p + 8, p + 32);
      values = _mm256_or_si256(
          _mm256_shuffle_epi8(a, _mm256_setr_epi8(3, 2, 1, 0, 9, 8, 7, 6, z, z, z, z, z, z, z, z, 3,
                                                  2, 1, 0, 9, 8, 7, 6, z, z, z, z, z, z, z, z)),
          _mm256_shuffle_epi8(
              b, _mm256_setr_epi8(z, z, z, z, z, z, z, z, 7, 6, 5, 4, 13, 12, 11, 10, z, z, z, z, z,
                                  z, z, z, 7, 6, 5, 4, 13, 12, 11, 10)));
      runs =
          _mm256_or_si256(_mm256_shuffle_epi8(a, _mm256_setr_epi8(4, 5, 10, 11, z, z, z, z, z, z, z,
                                                                  z, z, z, z, z, 4, 5, 10, 11, z, z,
                                                                  z, z, z, z, z, z, z, z, z, z)),
                          _mm256_shuffle_epi8(b, _mm256_setr_epi8(z, z, z, z, 8, 9, 14, 15, z, z, z,
                                                                  z, z, z, z, z, z, z, z, z, 8, 9,
                                                                  14, 15, z, z, z, z, z, z, z, z)));
    }
    // Run lengths 1, big-endian: 00 01 four times per lane, then zeros.
    const __m256i ones = _mm256_setr_epi8(0, 1, 0, 1, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0,  //
                                          0, 1, 0, 1, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0);
    if (_mm256_movemask_epi8(_mm256_cmpeq_epi8(runs, ones)) != -1) return false;
    store32(dst, values);
    return true;
  }

  static void fill(std::uint32_t* dst, std::size_t n, std::uint32_t value) noexcept {
    if (n >= 8) {
      fill_vectors(dst, n, value);
    } else {
      // Up to seven values: one masked store of exactly n lanes.
      const __m256i lanes_below_n = _mm256_cmpgt_epi32(_mm256_set1_epi32(static_cast<int>(n)),
                                                       _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
      _mm256_maskstore_epi32(reinterpret_cast<int*>(dst), lanes_below_n,
                             _mm256_set1_epi32(static_cast<int>(value)));
    }
  }
};

}  // namespace

QORL_DEFINE_RLE_ENCODER(avx2, avx2)
QORL_DEFINE_RLE_DECODER(avx2, avx2)

}  // namespace qorl::rle::x86
QORL_END_TARGET()
#endif
