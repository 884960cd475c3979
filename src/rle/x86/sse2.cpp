// SSE2 run-length kernels: the baseline of every x86-64 CPU.
//
// The passes have the shape of the AVX2 kernels (see skeleton.hpp) on four
// lanes. Without byte shuffles, only width 2 has a vector path for runs of
// one value: each record is then one 32-bit lane, hi lo 00 01, built and
// taken apart with shifts. Widths 1 and 4 write and read records one by one.
#include "rle/x86/kernels.hpp"

#if QORL_X86_KERNELS
#include <emmintrin.h>

#include "rle/generic/before_target.hpp"
#include "target.hpp"

QORL_BEGIN_TARGET(sse2)
#include "rle/generic/lane_scan.hpp"
#include "rle/generic/skeleton.hpp"

namespace qorl::rle::x86 {
namespace {

using namespace generic;  // the shared passes and pieces

inline __m128i load4(const void* p) noexcept {
  return _mm_loadu_si128(static_cast<const __m128i*>(p));
}
inline void store4(void* p, __m128i v) noexcept { _mm_storeu_si128(static_cast<__m128i*>(p), v); }

struct sse2_vec {
  using reg = __m128i;
  static constexpr std::size_t lanes = 4;
  static reg load(const std::uint32_t* p) noexcept { return load4(p); }
  static reg set1(std::uint32_t x) noexcept { return _mm_set1_epi32(static_cast<int>(x)); }
  static reg zero() noexcept { return _mm_setzero_si128(); }
  static reg eq(reg a, reg b) noexcept { return _mm_cmpeq_epi32(a, b); }
  static reg sub(reg a, reg b) noexcept { return _mm_sub_epi32(a, b); }
  static reg bor(reg a, reg b) noexcept { return _mm_or_si128(a, b); }
  static reg bxor(reg a, reg b) noexcept { return _mm_xor_si128(a, b); }
  static bool any(reg a) noexcept {
    return _mm_movemask_epi8(_mm_cmpeq_epi32(a, _mm_setzero_si128())) != 0xFFFF;
  }
  static std::uint32_t sign_mask(reg a) noexcept {
    return static_cast<std::uint32_t>(_mm_movemask_ps(_mm_castsi128_ps(a)));
  }
  static void store(std::uint32_t* out, reg a) noexcept { store4(out, a); }
};

struct sse2 : lane_scan<sse2_vec> {
  template <unsigned W>
  static constexpr std::ptrdiff_t singles_reach = W == 2 ? 16 : 0;

  template <unsigned W>
  static std::uint8_t* put_singles(std::uint8_t* out, const std::uint32_t* values) noexcept {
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
  static bool take_singles(const std::uint8_t* p, std::uint32_t* dst) noexcept {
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

  static void fill(std::uint32_t* dst, std::size_t n, std::uint32_t value) noexcept {
    if (n >= 4) {
      fill_vectors(dst, n, value);
    } else if (n >= 2) {
      const std::uint64_t v = value | (std::uint64_t{value} << 32);
      std::memcpy(dst, &v, 8);
      std::memcpy(dst + n - 2, &v, 8);
    } else if (n == 1) {
      dst[0] = value;
    }
  }
};

}  // namespace

QORL_DEFINE_RLE_ENCODER(sse2, sse2)
QORL_DEFINE_RLE_DECODER(sse2, sse2)

}  // namespace qorl::rle::x86
QORL_END_TARGET()
#endif
