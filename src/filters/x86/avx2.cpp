// AVX2 kernels: the vertical encoders and Up decode, 32 bytes at a time; and
// Left and Gradient decode as prefix sums over two 16-byte lanes, with
// vpshufb as the in-lane byte shifter and vperm2i128 to cross the lanes.
#include "filters/x86/kernels.hpp"

#if QORL_X86_KERNELS
#include <immintrin.h>

#include "filters/generic/before_target.hpp"
#include "target.hpp"

QORL_BEGIN_TARGET(avx2)
#include "filters/generic/decode_prefix.hpp"
#include "filters/generic/decode_up.hpp"
#include "filters/generic/encode.hpp"
#include "filters/x86/ops_avx2.hpp"

namespace qorl::filters::x86 {
QORL_DEFINE_FILTER_KERNEL(encode_left, avx2, generic::encode_left_plane<ops_avx2>)
QORL_DEFINE_FILTER_KERNEL(encode_up, avx2, generic::encode_up_plane<ops_avx2>)
QORL_DEFINE_FILTER_KERNEL(encode_paeth, avx2, generic::encode_paeth_plane<ops_avx2>)
QORL_DEFINE_FILTER_KERNEL(encode_gradient, avx2, generic::encode_gradient_plane<ops_avx2>)
QORL_DEFINE_FILTER_KERNEL(decode_up, avx2, generic::decode_up_plane<ops_avx2, decode_left_avx2>)

// Rows of at most this many bytes go to the scalar model: a row sum on
// 32-byte vectors costs more than the model's loop over so short a row. A
// sweep of planes of 2 to 64 rows (bench/sweep_small.cpp avx2) found, on
// rows of at most 24 bytes, Left decode 1.15 to 1.85 times the model on 169
// planes of 256 and Gradient decode 1.16 to 1.93 times on 156, and the model
// slower on none of them; on rows of 32 bytes the kernels were the faster
// (Left 2x16x16: 46 ns against 89).
constexpr std::size_t model_up_to_stride = 24;

void decode_left_avx2(const std::uint8_t* src, std::uint8_t* dst,
                      const plane_shape& shape) noexcept {
  if (shape.stride <= model_up_to_stride) return scalar::decode_left(src, dst, shape);
  generic::decode_left_plane<ops_avx2, prefix_avx2>(src, dst, shape);
}

void decode_gradient_avx2(const std::uint8_t* src, std::uint8_t* dst,
                          const plane_shape& shape) noexcept {
  if (shape.stride <= model_up_to_stride) return scalar::decode_gradient(src, dst, shape);
  generic::decode_gradient_plane<ops_avx2, prefix_avx2>(src, dst, shape);
}
}  // namespace qorl::filters::x86
QORL_END_TARGET()
#endif
