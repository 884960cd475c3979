// Paeth decode with AVX2: two bands of 15 rows per register, one per 16-byte
// lane (filters/generic/paeth_bands.hpp);
// pixels of 9 to 64 bytes by 16-byte chunks. The first row, planes too
// narrow for bands and pixels wider than those go to the portable code
// (paeth_decode_rows.hpp); bands of the wider staggers are compiled in
// paeth_decode_avx2_stagger8.cpp and _stagger16.cpp.
#include "filters/x86/kernels.hpp"

#if QORL_X86_KERNELS
#include <immintrin.h>

#include "filters/generic/before_target.hpp"
#include "target.hpp"

QORL_BEGIN_TARGET(avx2)
#include "filters/generic/paeth_plan.hpp"
#include "filters/x86/ops_avx2.hpp"

namespace qorl::filters::x86 {

void decode_paeth_avx2(const std::uint8_t* src, std::uint8_t* dst,
                       const plane_shape& shape) noexcept {
  decode_paeth_first_row(src, dst, shape);
  if (shape.height < 2 || generic::decode_paeth_by_chunks<bands_avx2>(src, dst, shape)) return;
  if (!generic::paeth_bands_suit<bands_avx2>(shape)) {
    decode_paeth_rows_from(src, dst, shape, 1);
    return;
  }
  const std::size_t stagger = generic::paeth_stagger<bands_avx2>(shape.stride);
  if (stagger == 2) {
    generic::decode_paeth_bands_by_channels<bands_avx2, 2>(src, dst, shape);
  } else if (stagger == 8) {
    decode_paeth_bands_stagger8_avx2(src, dst, shape);
  } else {
    decode_paeth_bands_stagger16_avx2(src, dst, shape);
  }
}

}  // namespace qorl::filters::x86

QORL_END_TARGET()
#endif  // QORL_X86_KERNELS
