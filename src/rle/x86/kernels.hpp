// The x86-64 run-length kernels, one source file per level. Each file is
// built with the baseline flags and compiles its kernels in a target region
// (target.hpp); dispatch.cpp picks one at run time.
#pragma once

#include "cpu.hpp"
#include "rle/rle.hpp"

#if QORL_X86_KERNELS
namespace qorl::rle::x86 {

std::uint64_t encode_sse2(const std::uint32_t* values, std::size_t count, std::uint8_t* dst,
                          std::uint64_t capacity) noexcept;
std::int64_t decode_sse2(const std::uint8_t* src, std::size_t length, std::uint32_t* values,
                         std::size_t capacity) noexcept;

std::uint64_t encode_avx2(const std::uint32_t* values, std::size_t count, std::uint8_t* dst,
                          std::uint64_t capacity) noexcept;
std::int64_t decode_avx2(const std::uint8_t* src, std::size_t length, std::uint32_t* values,
                         std::size_t capacity) noexcept;

std::uint64_t encode_avx512(const std::uint32_t* values, std::size_t count, std::uint8_t* dst,
                            std::uint64_t capacity) noexcept;
std::int64_t decode_avx512(const std::uint8_t* src, std::size_t length, std::uint32_t* values,
                           std::size_t capacity) noexcept;

// With VBMI the encoder writes vectors of short runs without a loop over
// them; the decoder is that of avx512.cpp.
std::uint64_t encode_avx512vbmi(const std::uint32_t* values, std::size_t count, std::uint8_t* dst,
                                std::uint64_t capacity) noexcept;

}  // namespace qorl::rle::x86
#endif
