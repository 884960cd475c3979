// The table of strip decoders (strip_decoders.hpp).
#include <cstddef>
#include <cstdint>
#include <span>

#include "cpu.hpp"
#include "strip_decoders.hpp"

namespace qorl::test {

// The strip walks this support compiles (strip_decoders/<level>.cpp), each
// once: the tests check them against the kernel table both ways.
#if QORL_X86_KERNELS
#define QORL_STRIP_DECODERS(X) \
  X(up, sse2) X(up, avx2) X(up, avx512) X(gradient, ssse3) X(gradient, avx2) X(gradient, avx512vbmi)
#elif QORL_NEON_KERNELS
#define QORL_STRIP_DECODERS(X) X(up, neon) X(gradient, neon)
#elif QORL_RVV_KERNELS
#define QORL_STRIP_DECODERS(X) X(up, rvv)
#endif

#if defined(QORL_STRIP_DECODERS)

#define QORL_STRIP_DECODER(filter, level)                                            \
  void decode_##filter##_in_strips_##level(const std::uint8_t*, std::uint8_t*,       \
                                           const filters::plane_shape&, std::size_t, \
                                           std::size_t) noexcept;
QORL_STRIP_DECODERS(QORL_STRIP_DECODER)
#undef QORL_STRIP_DECODER

namespace {
#define QORL_ENTRY(filter, level)                                                 \
  strip_decoder{#filter "_" #level, filters::family::decode_##filter, cpu::level, \
                decode_##filter##_in_strips_##level},
constexpr strip_decoder decoders[] = {QORL_STRIP_DECODERS(QORL_ENTRY)};
#undef QORL_ENTRY
}  // namespace

std::span<const strip_decoder> strip_decoders() noexcept { return decoders; }
#else
std::span<const strip_decoder> strip_decoders() noexcept { return {}; }
#endif

}  // namespace qorl::test
