// AVX-512 run-length kernels with VBMI: those of avx512.cpp, plus a
// branch-free encoder path for vectors of short runs.
//
// For a vector of sixteen values whose boundary mask is neither empty nor
// full, the values that end a run and the positions after them are
// compressed to the low lanes; the run lengths are those positions minus the
// ones before them. One or two two-table byte permutes (vpermt2b) lay the
// records out, value bytes and run bytes in big-endian order. Whole-vector
// stores write them while the stream has room (the bytes past the records
// are overwritten by the next ones); near its end, masked byte stores write
// exactly popcount(mask) records. No loop over the set bits, so no branch
// mispredicted on their number. (Masked byte stores cost more than plain
// ones, which is also why vectors of sixteen single values keep the shuffle
// path of avx512.cpp.)
#include "rle/x86/kernels.hpp"

#if QORL_X86_KERNELS
#include <immintrin.h>

#include <array>

#include "rle/generic/before_target.hpp"
#include "target.hpp"

QORL_BEGIN_TARGET(avx512vbmi)
#include "rle/generic/skeleton.hpp"
#include "rle/x86/avx512_isa.hpp"

namespace qorl::rle::x86 {
namespace {

using namespace generic;  // the shared passes and pieces

// Byte permute indices that build records of width W from a vector of values
// (indices 0..63, four bytes per value, little-endian) and one of run lengths
// (64..127): output byte r * (W + 2) + t of record r, records first .. first
// + per_table - 1.
template <unsigned W>
constexpr std::array<std::uint8_t, 64> record_layout(unsigned first) {
  std::array<std::uint8_t, 64> idx{};
  const unsigned size = W + 2;
  for (unsigned o = 0; o < 64; ++o) {
    const unsigned r = first + o / size;
    const unsigned t = o % size;
    if (r >= 16) break;
    idx[o] =
        static_cast<std::uint8_t>(t < W ? 4 * r + (W - 1 - t)            // value, high byte first
                                        : 64 + 4 * r + (size - 1 - t));  // run, high byte first
  }
  return idx;
}

// Records one permute lays out: 16 for widths 1 and 2, 10 for width 4.
template <unsigned W>
inline constexpr unsigned per_permute = 64 / (W + 2) < 16 ? 64 / (W + 2) : 16;

template <unsigned W>
alignas(64) inline constexpr std::array<std::uint8_t, 64> layout_low = record_layout<W>(0);
template <unsigned W>
alignas(64) inline constexpr std::array<std::uint8_t, 64> layout_high =
    record_layout<W>(per_permute<W>);

inline __mmask64 first_bytes(unsigned n) noexcept {  // n <= 64
  return _bzhi_u64(~std::uint64_t{0}, n);
}

// Writes `records` records whose values are the low lanes of `ending` and
// whose run lengths are the low lanes of `runs`: exactly records * (W + 2)
// bytes.
template <unsigned W>
inline std::uint8_t* put_records(std::uint8_t* out, const std::uint8_t* end, __m512i ending,
                                 __m512i runs, unsigned records) noexcept {
  constexpr unsigned size = W + 2;
  if (end - out >= 128) {
    // Room for whole-vector stores; the bytes past the records are
    // overwritten by the ones that follow.
    _mm512_storeu_si512(
        out, _mm512_permutex2var_epi8(ending, _mm512_load_si512(layout_low<W>.data()), runs));
    if constexpr (per_permute<W> < 16) {
      _mm512_storeu_si512(
          out + per_permute<W> * size,
          _mm512_permutex2var_epi8(ending, _mm512_load_si512(layout_high<W>.data()), runs));
    }
    return out + records * size;
  }
  const __m512i low =
      _mm512_permutex2var_epi8(ending, _mm512_load_si512(layout_low<W>.data()), runs);
  const unsigned in_low = records < per_permute<W> ? records : per_permute<W>;
  _mm512_mask_storeu_epi8(out, first_bytes(in_low * size), low);
  if constexpr (per_permute<W> < 16) {
    if (records > per_permute<W>) {
      const __m512i high =
          _mm512_permutex2var_epi8(ending, _mm512_load_si512(layout_high<W>.data()), runs);
      _mm512_mask_storeu_epi8(out + in_low * size, first_bytes((records - per_permute<W>)*size),
                              high);
    }
  }
  return out + records * size;
}

struct avx512vbmi : avx512 {
  static constexpr bool writes_mixed = true;

  template <unsigned W>
  static std::uint8_t* put_mixed(std::uint8_t* out, const std::uint8_t* end,
                                 const std::uint32_t* values, std::size_t i, mask_t mask,
                                 std::size_t& start) noexcept {
    const auto m = static_cast<__mmask16>(mask);
    // Position after each lane, relative to the current run's start (below
    // 65,536 + 16, so 32 bits hold it).
    const __m512i after =
        _mm512_add_epi32(_mm512_setr_epi32(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16),
                         _mm512_set1_epi32(static_cast<int>(i - start)));
    const __m512i ends = _mm512_maskz_compress_epi32(m, after);
    // Each run starts where the one before it ended; the first at 0.
    const __m512i starts = _mm512_maskz_alignr_epi32(0xFFFF, ends, _mm512_setzero_si512(), 15);
    const __m512i runs = _mm512_sub_epi32(ends, starts);
    const __m512i ending = _mm512_maskz_compress_epi32(m, load16(values + i));
    start = i + 32 - static_cast<std::size_t>(__builtin_clz(mask));
    return put_records<W>(out, end, ending, runs, static_cast<unsigned>(__builtin_popcount(mask)));
  }
};

}  // namespace

QORL_DEFINE_RLE_ENCODER(avx512vbmi, avx512vbmi)

}  // namespace qorl::rle::x86
QORL_END_TARGET()
#endif
