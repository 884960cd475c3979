// The x86-64 run-length kernels, one source file per instruction set. Each
// file is built with the baseline flags and marks its functions with target
// attributes; dispatch.cpp picks one at run time. On other architectures
// QORL_RLE_X86 is 0 and only the scalar code exists.
#pragma once

#include "rle/rle.hpp"

#if (defined(__x86_64__) || defined(_M_X64)) && (defined(__GNUC__) || defined(__clang__))
#define QORL_RLE_X86 1
#else
#define QORL_RLE_X86 0
#endif

#if QORL_RLE_X86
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
