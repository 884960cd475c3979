// SSSE3 kernels: Left and Gradient decode as prefix sums, with pshufb as the
// byte shifter.
#include "filters/x86/kernels.hpp"

#if QORL_X86_KERNELS
#include <immintrin.h>

#include "filters/generic/before_target.hpp"
#include "target.hpp"

QORL_BEGIN_TARGET(ssse3)
#include "filters/generic/decode_prefix.hpp"
#include "filters/x86/ops_sse.hpp"

namespace qorl::filters::x86 {
// Rows of at most this many bytes go to the scalar model: a row sum on
// 16-byte vectors costs more than the model's loop over so short a row. A
// sweep of planes of 2 to 64 rows (bench/sweep_small.cpp ssse3) found, on
// rows of at most 12 bytes, Left decode 1.15 to 1.48 times the model on 49
// planes of 144 and Gradient decode 1.15 to 1.37 times on 48, and the model
// slower on none of them; with rows of up to 16 bytes the model was the
// slower on 28 planes of each.
constexpr std::size_t model_up_to_stride = 12;

void decode_left_ssse3(const std::uint8_t* src, std::uint8_t* dst,
                       const plane_shape& shape) noexcept {
  if (shape.stride <= model_up_to_stride) return scalar::decode_left(src, dst, shape);
  generic::decode_left_plane<ops_sse2, prefix_ssse3>(src, dst, shape);
}

void decode_gradient_ssse3(const std::uint8_t* src, std::uint8_t* dst,
                           const plane_shape& shape) noexcept {
  if (shape.stride <= model_up_to_stride) return scalar::decode_gradient(src, dst, shape);
  generic::decode_gradient_plane<ops_sse2, prefix_ssse3>(src, dst, shape);
}
}  // namespace qorl::filters::x86
QORL_END_TARGET()
#endif
