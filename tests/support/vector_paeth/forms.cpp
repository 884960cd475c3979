// The table of vector Paeth forms (vector_paeth.hpp).
#include <cstddef>
#include <cstdint>
#include <span>

#include "cpu.hpp"
#include "vector_paeth.hpp"

namespace qorl::test {

#if QORL_X86_KERNELS
#define QORL_FORMS_OF(level)                                                                  \
  void paeth_by_bounds_##level(const std::uint8_t*, const std::uint8_t*, const std::uint8_t*, \
                               std::uint8_t*, std::size_t) noexcept;
QORL_FORMS_OF(sse2)
QORL_FORMS_OF(sse41)
QORL_FORMS_OF(avx2)
QORL_FORMS_OF(avx512)
QORL_FORMS_OF(avx512vbmi)
#undef QORL_FORMS_OF

namespace {
constexpr vector_paeth_form forms[] = {
    {"by_bounds/sse2", cpu::sse2, paeth_by_bounds_sse2},
    {"by_bounds/sse41", cpu::sse41, paeth_by_bounds_sse41},
    {"by_bounds/avx2", cpu::avx2, paeth_by_bounds_avx2},
    {"by_bounds/avx512", cpu::avx512, paeth_by_bounds_avx512},
    {"by_bounds/avx512vbmi", cpu::avx512vbmi, paeth_by_bounds_avx512vbmi},
};
}  // namespace

std::span<const vector_paeth_form> vector_paeth_forms() noexcept { return forms; }
#elif QORL_NEON_KERNELS
void paeth_by_bounds_neon(const std::uint8_t*, const std::uint8_t*, const std::uint8_t*,
                          std::uint8_t*, std::size_t) noexcept;
void paeth_by_absdiff_neon(const std::uint8_t*, const std::uint8_t*, const std::uint8_t*,
                           std::uint8_t*, std::size_t) noexcept;

namespace {
constexpr vector_paeth_form forms[] = {
    {"by_bounds/neon", cpu::neon, paeth_by_bounds_neon},
    {"by_absdiff/neon", cpu::neon, paeth_by_absdiff_neon},
};
}  // namespace

std::span<const vector_paeth_form> vector_paeth_forms() noexcept { return forms; }
#elif QORL_RVV_KERNELS
void paeth_by_bounds_rvv32(const std::uint8_t*, const std::uint8_t*, const std::uint8_t*,
                           std::uint8_t*, std::size_t) noexcept;
void paeth_by_bounds_rvv16(const std::uint8_t*, const std::uint8_t*, const std::uint8_t*,
                           std::uint8_t*, std::size_t) noexcept;

namespace {
constexpr vector_paeth_form forms[] = {
    {"by_bounds/rvv32", cpu::rvv, paeth_by_bounds_rvv32},
    {"by_bounds/rvv16", cpu::rvv, paeth_by_bounds_rvv16},
};
}  // namespace

std::span<const vector_paeth_form> vector_paeth_forms() noexcept { return forms; }
#else
std::span<const vector_paeth_form> vector_paeth_forms() noexcept { return {}; }
#endif

}  // namespace qorl::test
