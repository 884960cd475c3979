// AVX-512 run-length kernels (F, BW, VL and DQ).
//
// The shape of the AVX2 kernels (see skeleton.hpp) on sixteen lanes, with
// what the mask registers add: boundaries come straight out of a compare as
// a bit mask, the first pass reads the last partial vector with a masked
// load instead of a scalar loop, and the decoder writes every run of up to
// sixteen values, and the end of every longer one, with one masked store of
// exactly the run's length, with no branch on the length.
#include "rle/x86/kernels.hpp"

#if QORL_X86_KERNELS
#include <immintrin.h>

#include "rle/generic/before_target.hpp"
#include "target.hpp"

QORL_BEGIN_TARGET(avx512)
#include "rle/generic/skeleton.hpp"
#include "rle/x86/avx512_isa.hpp"

namespace qorl::rle::x86 {

std::uint64_t encode_avx512(const std::uint32_t* values, std::size_t count, std::uint8_t* dst,
                            std::uint64_t capacity) noexcept {
  return encode_with<avx512>(values, count, dst, capacity);
}

std::int64_t decode_avx512(const std::uint8_t* src, std::size_t length, std::uint32_t* values,
                           std::size_t capacity) noexcept {
  return decode_with<avx512>(src, length, values, capacity);
}

}  // namespace qorl::rle::x86
QORL_END_TARGET()
#endif
