// The x86-64 filter kernels, one source file per level. Each file is built
// with the baseline flags and compiles its kernels in a target region
// (target.hpp), so the library runs on any x86-64 CPU and picks a kernel
// at run time (dispatch.cpp, from kernel_table.hpp). A kernel may hand part
// of a plane to a kernel of a lower level: the levels are nested, so it
// needs nothing beyond its own.
#pragma once

#include "cpu.hpp"
#include "filters/filters.hpp"

#if QORL_X86_KERNELS
namespace qorl::filters::x86 {

// SSE2 (sse2.cpp): the vertical encoders and Up decode.
QORL_DECLARE_FILTER_KERNEL(encode_left_sse2);
QORL_DECLARE_FILTER_KERNEL(encode_up_sse2);
QORL_DECLARE_FILTER_KERNEL(encode_paeth_sse2);
QORL_DECLARE_FILTER_KERNEL(encode_gradient_sse2);
QORL_DECLARE_FILTER_KERNEL(decode_up_sse2);

// SSSE3 (ssse3.cpp): the prefix-sum decoders, which need byte shuffles.
QORL_DECLARE_FILTER_KERNEL(decode_left_ssse3);
QORL_DECLARE_FILTER_KERNEL(decode_gradient_ssse3);

// SSE4.1 (paeth_decode_sse41.cpp): Paeth decode over several rows at once.
QORL_DECLARE_FILTER_KERNEL(decode_paeth_sse41);

// AVX2 (avx2.cpp, paeth_decode_avx2.cpp); its Left decoder also decodes the
// first row of the AVX2 and AVX-512 Up decoders.
QORL_DECLARE_FILTER_KERNEL(encode_left_avx2);
QORL_DECLARE_FILTER_KERNEL(encode_up_avx2);
QORL_DECLARE_FILTER_KERNEL(encode_paeth_avx2);
QORL_DECLARE_FILTER_KERNEL(encode_gradient_avx2);
QORL_DECLARE_FILTER_KERNEL(decode_up_avx2);
QORL_DECLARE_FILTER_KERNEL(decode_left_avx2);
QORL_DECLARE_FILTER_KERNEL(decode_gradient_avx2);
QORL_DECLARE_FILTER_KERNEL(decode_paeth_avx2);

// The Paeth bands of each level's decoder with the wider staggers
// (filters/generic/paeth_plan.hpp: for strides that would crowd a band's
// rows into a few cache sets), in a file of their own beside the level's
// Paeth decoder (paeth_decode_<level>_wide.cpp), so that no file takes long
// to compile. Each decodes rows
// [1, height) in bands, row 0 decoded; only the level's own Paeth decoder
// calls them.
QORL_DECLARE_FILTER_KERNEL(decode_paeth_bands_stagger8_sse41);
QORL_DECLARE_FILTER_KERNEL(decode_paeth_bands_stagger16_sse41);
QORL_DECLARE_FILTER_KERNEL(decode_paeth_bands_stagger8_avx2);
QORL_DECLARE_FILTER_KERNEL(decode_paeth_bands_stagger16_avx2);

// AVX-512 F/BW/VL/DQ (avx512.cpp).
QORL_DECLARE_FILTER_KERNEL(encode_left_avx512);
QORL_DECLARE_FILTER_KERNEL(encode_up_avx512);
QORL_DECLARE_FILTER_KERNEL(encode_paeth_avx512);
QORL_DECLARE_FILTER_KERNEL(encode_gradient_avx512);
QORL_DECLARE_FILTER_KERNEL(decode_up_avx512);
QORL_DECLARE_FILTER_KERNEL(decode_paeth_avx512);  // paeth_decode_avx512.cpp
// Its bands of 64 rows with rows 8 and 16 bytes apart (rows [1, height), row
// 0 decoded, 1 to 4 channels), in paeth_decode_avx512_wide.cpp.
QORL_DECLARE_FILTER_KERNEL(decode_paeth_joined_skew8_avx512);
QORL_DECLARE_FILTER_KERNEL(decode_paeth_joined_skew16_avx512);

// AVX-512 VBMI (avx512vbmi.cpp): the prefix-sum decoders, and the encoders
// that take their left neighbours from the registers.
QORL_DECLARE_FILTER_KERNEL(encode_left_avx512vbmi);
QORL_DECLARE_FILTER_KERNEL(encode_paeth_avx512vbmi);
QORL_DECLARE_FILTER_KERNEL(encode_gradient_avx512vbmi);
QORL_DECLARE_FILTER_KERNEL(decode_left_avx512vbmi);
QORL_DECLARE_FILTER_KERNEL(decode_gradient_avx512vbmi);

}  // namespace qorl::filters::x86

// Defines the kernel <function>_<level> (declared above) as a call of the
// generic plane coder given after them, inside the file's target region;
// planes that the kernel leaves to the scalar model (its row of
// kernel_model_up_to in filters.hpp, if it has one) go to the model.
#define QORL_DEFINE_FILTER_KERNEL(function, level, ...)                                  \
  void function##_##level(const std::uint8_t* src, std::uint8_t* dst,                    \
                          const ::qorl::filters::plane_shape& shape) noexcept {          \
    constexpr std::size_t model_up_to_stride =                                           \
        ::qorl::filters::kernel_model_stride(#function, ::qorl::cpu::level);             \
    if constexpr (model_up_to_stride != 0) {                                             \
      constexpr ::qorl::filters::filter_fn model = ::qorl::filters::model_of(#function); \
      if (shape.stride <= model_up_to_stride) return model(src, dst, shape);             \
    }                                                                                    \
    __VA_ARGS__(src, dst, shape);                                                        \
  }
#endif
