// Paeth decode with AVX2: two bands of 15 rows per register, one per 16-byte
// lane (filters/generic/paeth_bands.hpp); pixels of 9 to 64 bytes by 16-byte
// chunks (paeth_chunks.hpp); the plan that shares a plane out between them
// and the portable code is generic/paeth_plan.hpp. Bands of the wider
// staggers are compiled in paeth_decode_avx2_wide.cpp.
#include "filters/x86/kernels.hpp"

#if QORL_X86_KERNELS
#include <immintrin.h>

#include "filters/generic/before_target.hpp"
#include "target.hpp"

QORL_BEGIN_TARGET(avx2)
#include "filters/generic/paeth_plan.hpp"
#include "filters/x86/ops_avx2.hpp"

namespace qorl::filters::x86 {
namespace {
constexpr std::size_t paeth_sse41_up_to_rows = 16;
constexpr std::size_t paeth_sse41_below_stride = 512;
struct paeth_avx2 : generic::paeth_parts<bands_avx2, decode_paeth_bands_stagger8_avx2,
                                         decode_paeth_bands_stagger16_avx2> {
  // The first row by the Left decoder of the level.
  static constexpr filter_fn first_row = decode_left_avx2;
};
}  // namespace

void decode_paeth_avx2(const std::uint8_t* src, std::uint8_t* dst,
                       const plane_shape& shape) noexcept {
  // Pixels of up to 8 bytes in planes of up to 16 rows, which give the two
  // lanes' bands half their rows or less each, or in rows below 512 bytes,
  // where the second lane's lag is a large part of the wavefront: SSE4.1's
  // one band per register (AVX2 measured 1.1 to 2.8 times as slow on 8 to 16
  // rows of 16 to 4096 bytes, 1.0 to 2.6 on rows of 64 to 384 bytes; on 24
  // rows and more of 512 bytes and more 0.6 to 1.0).
  if (shape.channels <= 8 &&
      (shape.height <= paeth_sse41_up_to_rows || shape.stride < paeth_sse41_below_stride)) {
    decode_paeth_sse41(src, dst, shape);
    return;
  }
  generic::decode_paeth_plane<paeth_avx2>(src, dst, shape);
}

}  // namespace qorl::filters::x86

QORL_END_TARGET()
#endif  // QORL_X86_KERNELS
