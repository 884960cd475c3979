// Paeth decode with AVX-512 BW: one band of up to 64 rows per register, 16 in
// each 16-byte lane, with masked edges (filters/generic/paeth_joined.hpp), for
// pixels of up to 4 bytes. Wider pixels go to the AVX2 decoder.
#include "filters/x86/kernels.hpp"

#if QORL_X86_KERNELS
#include <immintrin.h>

#include "filters/generic/before_target.hpp"
#include "target.hpp"

QORL_BEGIN_TARGET(avx512)
#include "filters/generic/paeth_joined.hpp"
#include "filters/x86/bands_avx512.hpp"

namespace qorl::filters::x86 {
namespace {
// Planes larger than this are taken to be beyond the last-level cache.
constexpr std::size_t dram_from_bytes = std::size_t{32} << 20;
}  // namespace

void decode_paeth_avx512(const std::uint8_t* src, std::uint8_t* dst,
                         const plane_shape& shape) noexcept {
  // Pixels of 1 to 4 bytes, the images most planes are; wider ones go to the
  // AVX2 decoder (its bands up to 8 bytes, its chunks above). The joined
  // bands of each channel count take some 20 s to compile in the sanitizer
  // builds, and 5 to 8 channels would have doubled that for rare formats.
  if (shape.channels > generic::joined_max_channels) return decode_paeth_avx2(src, dst, shape);
  // Planes too small for a band's set-up: one row below the first, up to 5
  // rows of less than 128 bytes, rows of less than 16 bytes. SSE4.1's decoder
  // sends them to the model or its padded bands (qorl_sweep, decode_paeth:
  // with the joined bands on them 110 of 1008 small shapes were more than
  // 15% and 3 ns slower than the model; handed over, as many as before them).
  if (shape.height <= 2 || shape.stride < 16 || (shape.height <= 5 && shape.stride < 128)) {
    return decode_paeth_sse41(src, dst, shape);
  }
  decode_left_avx2(src, dst, {shape.width, 1, shape.channels, shape.stride, shape.stride});
  if (shape.height < 2) return;
  // The narrowest register that holds the plane's rows in one band: a band
  // takes about as long whatever its register, and the shift across lanes is
  // longer in wider ones. Bands of 16 and 32 rows (tiles) keep their rows 2
  // bytes apart at every channel count: on short rows the slant is a large
  // part of the groups (16x16x4 344 ns against 358 at 4 bytes, 32x32x3 695
  // against 744).
  if (shape.height <= 16) {
    generic::decode_paeth_joined_by_channels<joined_avx512_x1, 2>(src, dst, shape);
  } else if (shape.height <= 32) {
    generic::decode_paeth_joined_by_channels<joined_avx512_x2, 2>(src, dst, shape);
  } else {
    // Wider skews where narrower ones would crowd the band's rows into a few
    // cache sets (compiled in paeth_decode_avx512_wide.cpp).
    switch (generic::joined_skew_for(joined_avx512_x4::lanes * 16, shape)) {
      case 8:
        return decode_paeth_joined_skew8_avx512(src, dst, shape);
      case 16:
        // Beyond the last-level cache, at strides of 4 KiB multiples, AVX2's
        // bands of 30 rows measured faster from 3 channels on (64 MiB of
        // 4096x4096x4 1.2 times as fast, 4096x5461x3 1.25; 8192x8192x1 0.85).
        if (shape.size > dram_from_bytes && shape.channels >= 3) {
          return decode_paeth_avx2(src, dst, shape);
        }
        return decode_paeth_joined_skew16_avx512(src, dst, shape);
      default:
        return generic::decode_paeth_joined_by_channels<joined_avx512_x4>(src, dst, shape);
    }
  }
}

}  // namespace qorl::filters::x86

QORL_END_TARGET()
#endif  // QORL_X86_KERNELS
