// The table of strip decoders (strip_decoders.hpp).
#include <cstddef>
#include <cstdint>
#include <span>

#include "cpu.hpp"
#include "strip_decoders.hpp"

namespace qorl::test {

#if QORL_X86_KERNELS
#define QORL_STRIP_DECODER(filter, level)                                            \
  void decode_##filter##_in_strips_##level(const std::uint8_t*, std::uint8_t*,       \
                                           const filters::plane_shape&, std::size_t, \
                                           std::size_t) noexcept;
QORL_STRIP_DECODER(up, sse2)
QORL_STRIP_DECODER(up, avx2)
QORL_STRIP_DECODER(up, avx512)
QORL_STRIP_DECODER(gradient, ssse3)
QORL_STRIP_DECODER(gradient, avx2)
QORL_STRIP_DECODER(gradient, avx512vbmi)
#undef QORL_STRIP_DECODER

namespace {
#define QORL_ENTRY(filter, level)                                     \
  strip_decoder {                                                     \
#filter "_" #level, filters::family::decode_##filter, cpu::level, \
        decode_##filter##_in_strips_##level                           \
  }
constexpr strip_decoder decoders[] = {
    QORL_ENTRY(up, sse2),        QORL_ENTRY(up, avx2),       QORL_ENTRY(up, avx512),
    QORL_ENTRY(gradient, ssse3), QORL_ENTRY(gradient, avx2), QORL_ENTRY(gradient, avx512vbmi),
};
#undef QORL_ENTRY
}  // namespace

std::span<const strip_decoder> strip_decoders() noexcept { return decoders; }
#elif QORL_NEON_KERNELS
void decode_up_in_strips_neon(const std::uint8_t*, std::uint8_t*, const filters::plane_shape&,
                              std::size_t, std::size_t) noexcept;
void decode_gradient_in_strips_neon(const std::uint8_t*, std::uint8_t*, const filters::plane_shape&,
                                    std::size_t, std::size_t) noexcept;
namespace {
constexpr strip_decoder decoders[] = {
    {"up_neon", filters::family::decode_up, cpu::neon, decode_up_in_strips_neon},
    {"gradient_neon", filters::family::decode_gradient, cpu::neon, decode_gradient_in_strips_neon},
};
}  // namespace

std::span<const strip_decoder> strip_decoders() noexcept { return decoders; }
#else
std::span<const strip_decoder> strip_decoders() noexcept { return {}; }
#endif

}  // namespace qorl::test
