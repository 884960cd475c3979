// Paeth decode with SSE4.1: one band of 15 rows per register
// (filters/generic/paeth_bands.hpp); pixels of 9 to 64 bytes by 16-byte
// chunks (paeth_chunks.hpp); the plan that shares a plane out between them
// and the portable code is generic/paeth_plan.hpp. Bands of the wider
// staggers are compiled in paeth_decode_sse41_wide.cpp.
#include "filters/x86/kernels.hpp"

#if QORL_X86_KERNELS
#include <immintrin.h>

#include "filters/generic/before_target.hpp"
#include "target.hpp"

QORL_BEGIN_TARGET(sse41)
#include "filters/generic/paeth_plan.hpp"
#include "filters/x86/ops_sse.hpp"

namespace qorl::filters::x86 {
namespace {
struct paeth_sse41 : generic::paeth_parts<bands_sse41, decode_paeth_bands_stagger8_sse41,
                                          decode_paeth_bands_stagger16_sse41> {
  // The first row by the Left decoder of SSSE3 (which SSE4.1 includes).
  static constexpr filter_fn first_row = decode_left_ssse3;
  // Planes of short rows in bands over a padded copy (generic/paeth_plan.hpp).
  static bool decode_own_bands(const std::uint8_t* src, std::uint8_t* dst,
                               const plane_shape& shape) noexcept {
    return generic::decode_paeth_padded_by_channels<bands_sse41>(src, dst, shape);
  }
};
}  // namespace

void decode_paeth_sse41(const std::uint8_t* src, std::uint8_t* dst,
                        const plane_shape& shape) noexcept {
  // Pixels of up to 8 bytes in rows too narrow for bands, in planes with no
  // more rows than the bands leave to scalar code, or in planes of up to 4
  // rows of less than 128 bytes: the model's walk, which measured 1.2 to 2.5
  // times as fast as the interleaved rows on rows below 64 bytes, and up to
  // twice as fast as a band on 4 rows of 64 to 72 bytes.
  if (shape.channels <= 8 &&
      (!generic::paeth_bands_suit<bands_sse41>(shape) || shape.height <= 1 + generic::few_rows ||
       (shape.height <= 4 && shape.stride < 128))) {
    scalar::decode_paeth(src, dst, shape);
    return;
  }
  generic::decode_paeth_plane<paeth_sse41>(src, dst, shape);
}

}  // namespace qorl::filters::x86

QORL_END_TARGET()
#endif  // QORL_X86_KERNELS
