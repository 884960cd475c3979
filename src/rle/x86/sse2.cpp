// SSE2 run-length kernels: the baseline of every x86-64 CPU.
//
// The passes have the shape of the AVX2 kernels (see skeleton.hpp) on four
// lanes. Without byte shuffles, only width 2 has a vector path for runs of
// one value: each record is then one 32-bit lane, hi lo 00 01, built and
// taken apart with shifts. Widths 1 and 4 write and read records one by one.
#include "rle/x86/kernels.hpp"

#if QORL_RLE_X86
#include <emmintrin.h>

#define QORL_RLE_TARGET __attribute__((target("sse2")))
#include "rle/x86/skeleton.hpp"

namespace qorl::rle::x86 {
namespace {

#define T QORL_RLE_TARGET

T inline __m128i load4(const void* p) noexcept {
  return _mm_loadu_si128(static_cast<const __m128i*>(p));
}
T inline void store4(void* p, __m128i v) noexcept { _mm_storeu_si128(static_cast<__m128i*>(p), v); }

struct sse2 {
  static constexpr std::size_t lanes = 4;
  using mask_t = std::uint32_t;

  T static std::size_t count_block(const std::uint32_t* values, std::size_t a, std::size_t b,
                                   std::uint32_t& bits) noexcept {
    __m128i equal = _mm_setzero_si128();
    __m128i ored = _mm_setzero_si128();
    std::size_t i = a;
    for (; i + 4 <= b; i += 4) {
      const __m128i x = load4(values + i);
      equal = _mm_sub_epi32(equal, _mm_cmpeq_epi32(x, load4(values + i + 1)));
      ored = _mm_or_si128(ored, x);
    }
    alignas(16) std::uint32_t same_lanes[4], or_lanes[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(same_lanes), equal);
    _mm_store_si128(reinterpret_cast<__m128i*>(or_lanes), ored);
    std::size_t same = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      same += same_lanes[k];
      bits |= or_lanes[k];
    }
    for (; i < b; ++i) {
      bits |= values[i];
      same += values[i] == values[i + 1];
    }
    return (b - a) - same;
  }

  T static mask_t boundary_mask(const std::uint32_t* values, std::size_t i) noexcept {
    const __m128i eq = _mm_cmpeq_epi32(load4(values + i), load4(values + i + 1));
    return ~static_cast<mask_t>(_mm_movemask_ps(_mm_castsi128_ps(eq))) & 0xFu;
  }

  T static std::size_t run_end(const std::uint32_t* values, std::size_t i,
                               std::size_t count) noexcept {
    const std::uint32_t value = values[i];
    const __m128i v = _mm_set1_epi32(static_cast<int>(value));
    std::size_t j = i + 1;
    for (; j + 4 <= count; j += 4) {
      const __m128i eq = _mm_cmpeq_epi32(load4(values + j), v);
      const auto differ = ~static_cast<mask_t>(_mm_movemask_ps(_mm_castsi128_ps(eq))) & 0xFu;
      if (differ != 0) return j + static_cast<std::size_t>(__builtin_ctz(differ));
    }
    while (j < count && values[j] == value) ++j;
    return j;
  }

  T static std::size_t run_start(const std::uint32_t* values, std::size_t i) noexcept {
    const std::uint32_t value = values[i];
    const __m128i v = _mm_set1_epi32(static_cast<int>(value));
    std::size_t s = i;  // values[s .. i] are equal
    for (; s >= 4; s -= 4) {
      const __m128i eq = _mm_cmpeq_epi32(load4(values + s - 4), v);
      const auto differ = ~static_cast<mask_t>(_mm_movemask_ps(_mm_castsi128_ps(eq))) & 0xFu;
      if (differ != 0) return s - 4 + static_cast<std::size_t>(32 - __builtin_clz(differ));
    }
    while (s > 0 && values[s - 1] == value) --s;
    return s;
  }

  template <unsigned W>
  static constexpr std::ptrdiff_t singles_reach = W == 2 ? 16 : 0;

  template <unsigned W>
  T static std::uint8_t* put_singles(std::uint8_t* out, const std::uint32_t* values) noexcept {
    // Each value below 65,536 becomes hi lo 00 01.
    const __m128i x = load4(values);
    const __m128i r =
        _mm_or_si128(_mm_or_si128(_mm_srli_epi32(x, 8),
                                  _mm_and_si128(_mm_slli_epi32(x, 8), _mm_set1_epi32(0xFF00))),
                     _mm_set1_epi32(0x01000000));
    store4(out, r);
    return out + 16;
  }

  template <unsigned W>
  static constexpr std::ptrdiff_t singles_read = W == 2 ? 16 : 0;

  template <unsigned W>
  T static bool take_singles(const std::uint8_t* p, std::uint32_t* dst) noexcept {
    // Four records hi lo 00 01 read as little-endian lanes: 0x0100 << 16 | lo << 8 | hi.
    const __m128i x = load4(p);
    const __m128i runs = _mm_and_si128(x, _mm_set1_epi32(static_cast<int>(0xFFFF0000u)));
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(runs, _mm_set1_epi32(0x01000000))) != 0xFFFF) {
      return false;
    }
    const __m128i values =
        _mm_or_si128(_mm_and_si128(_mm_srli_epi32(x, 8), _mm_set1_epi32(0xFF)),
                     _mm_and_si128(_mm_slli_epi32(x, 8), _mm_set1_epi32(0xFF00)));
    store4(dst, values);
    return true;
  }

  T static void fill(std::uint32_t* dst, std::size_t n, std::uint32_t value) noexcept {
    if (n >= 4) {
      const __m128i v = _mm_set1_epi32(static_cast<int>(value));
      std::size_t k = 0;
      for (; k + 16 <= n; k += 16) {
        store4(dst + k, v);
        store4(dst + k + 4, v);
        store4(dst + k + 8, v);
        store4(dst + k + 12, v);
      }
      for (; k + 4 <= n; k += 4) store4(dst + k, v);
      if (k != n) store4(dst + n - 4, v);  // ends exactly at the run's end
    } else if (n >= 2) {
      const std::uint64_t v = value | (std::uint64_t{value} << 32);
      std::memcpy(dst, &v, 8);
      std::memcpy(dst + n - 2, &v, 8);
    } else if (n == 1) {
      dst[0] = value;
    }
  }
};

#undef T

}  // namespace

QORL_RLE_TARGET std::uint64_t encode_sse2(const std::uint32_t* values, std::size_t count,
                                          std::uint8_t* dst, std::uint64_t capacity) noexcept {
  return encode_with<sse2>(values, count, dst, capacity);
}

QORL_RLE_TARGET std::int64_t decode_sse2(const std::uint8_t* src, std::size_t length,
                                         std::uint32_t* values, std::size_t capacity) noexcept {
  return decode_with<sse2>(src, length, values, capacity);
}

}  // namespace qorl::rle::x86
#endif
