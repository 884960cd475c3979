// The x86-64 kernels, one source file per instruction set. Each file is built
// with the baseline flags and marks its functions with target attributes, so
// the library runs on any x86-64 CPU and picks a kernel at run time
// (dispatch.cpp). On other architectures QORL_X86_KERNELS is 0 and only the
// scalar code exists.
#pragma once

#include "filters/filters.hpp"

#if (defined(__x86_64__) || defined(_M_X64)) && (defined(__GNUC__) || defined(__clang__))
#define QORL_X86_KERNELS 1
#else
#define QORL_X86_KERNELS 0
#endif

#if QORL_X86_KERNELS
namespace qorl::filters::x86 {

#define QORL_DECLARE_FILTER_KERNEL(name) \
  void name(const std::uint8_t* src, std::uint8_t* dst, const plane_shape& shape) noexcept

// SSE2 (sse2.cpp): the vertical encoders and Up decode.
QORL_DECLARE_FILTER_KERNEL(encode_left_sse2);
QORL_DECLARE_FILTER_KERNEL(encode_up_sse2);
QORL_DECLARE_FILTER_KERNEL(encode_paeth_sse2);
QORL_DECLARE_FILTER_KERNEL(encode_gradient_sse2);
QORL_DECLARE_FILTER_KERNEL(decode_up_sse2);

// SSSE3 (ssse3.cpp): the prefix-sum decoders, which need byte shuffles.
QORL_DECLARE_FILTER_KERNEL(decode_left_ssse3);
QORL_DECLARE_FILTER_KERNEL(decode_gradient_ssse3);

// AVX2 (avx2.cpp); its prefix-sum decoders hand 16 to 31 channels to SSSE3's.
QORL_DECLARE_FILTER_KERNEL(encode_left_avx2);
QORL_DECLARE_FILTER_KERNEL(encode_up_avx2);
QORL_DECLARE_FILTER_KERNEL(encode_paeth_avx2);
QORL_DECLARE_FILTER_KERNEL(encode_gradient_avx2);
QORL_DECLARE_FILTER_KERNEL(decode_up_avx2);
QORL_DECLARE_FILTER_KERNEL(decode_left_avx2);
QORL_DECLARE_FILTER_KERNEL(decode_gradient_avx2);

// AVX-512 BW (avx512.cpp); avx512vbmi.cpp has the prefix-sum decoders and
// the encoders that shift their left neighbours in from the registers.
QORL_DECLARE_FILTER_KERNEL(encode_left_avx512);
QORL_DECLARE_FILTER_KERNEL(encode_up_avx512);
QORL_DECLARE_FILTER_KERNEL(encode_paeth_avx512);
QORL_DECLARE_FILTER_KERNEL(encode_gradient_avx512);
QORL_DECLARE_FILTER_KERNEL(decode_up_avx512);
QORL_DECLARE_FILTER_KERNEL(decode_left_avx512vbmi);
QORL_DECLARE_FILTER_KERNEL(decode_gradient_avx512vbmi);
QORL_DECLARE_FILTER_KERNEL(encode_left_avx512vbmi);
QORL_DECLARE_FILTER_KERNEL(encode_paeth_avx512vbmi);
QORL_DECLARE_FILTER_KERNEL(encode_gradient_avx512vbmi);

// Paeth decode over several rows at once (paeth_decode_*.cpp).
QORL_DECLARE_FILTER_KERNEL(decode_paeth_sse41);
QORL_DECLARE_FILTER_KERNEL(decode_paeth_avx2);

#undef QORL_DECLARE_FILTER_KERNEL

}  // namespace qorl::filters::x86
#endif
