// The vector Paeth forms on the avx512 ops layer, compiled for the avx512 level.
#include "cpu.hpp"

#if QORL_X86_KERNELS
#include <immintrin.h>

#include "filters/generic/before_target.hpp"
#include "filters/x86/kernels.hpp"
#include "target.hpp"

QORL_BEGIN_TARGET(avx512)
#include "filters/generic/paeth.hpp"
#include "filters/x86/bands_avx512.hpp"
#include "filters/x86/ops_avx512.hpp"
#include "vector_paeth/run_form.hpp"

namespace qorl::test {
void paeth_by_bounds_avx512(const std::uint8_t* l, const std::uint8_t* u, const std::uint8_t* ul,
                            std::uint8_t* out, std::size_t n) noexcept {
  run_form<filters::x86::ops_avx512, by_bounds>(l, u, ul, out, n);
}
void paeth_by_intervals_avx512(const std::uint8_t* l, const std::uint8_t* u, const std::uint8_t* ul,
                               std::uint8_t* out, std::size_t n) noexcept {
  run_form<filters::x86::ops_avx512, by_intervals>(l, u, ul, out, n);
}
// The Paeth decoder's 16- and 32-byte band layers, whose compares go into
// mask registers.
void paeth_by_bounds_joined16(const std::uint8_t* l, const std::uint8_t* u, const std::uint8_t* ul,
                              std::uint8_t* out, std::size_t n) noexcept {
  run_form<filters::x86::joined_avx512_x1, by_bounds>(l, u, ul, out, n);
}
void paeth_by_bounds_joined32(const std::uint8_t* l, const std::uint8_t* u, const std::uint8_t* ul,
                              std::uint8_t* out, std::size_t n) noexcept {
  run_form<filters::x86::joined_avx512_x2, by_bounds>(l, u, ul, out, n);
}
void paeth_by_intervals_joined16(const std::uint8_t* l, const std::uint8_t* u,
                                 const std::uint8_t* ul, std::uint8_t* out,
                                 std::size_t n) noexcept {
  run_form<filters::x86::joined_avx512_x1, by_intervals>(l, u, ul, out, n);
}
void paeth_by_intervals_joined32(const std::uint8_t* l, const std::uint8_t* u,
                                 const std::uint8_t* ul, std::uint8_t* out,
                                 std::size_t n) noexcept {
  run_form<filters::x86::joined_avx512_x2, by_intervals>(l, u, ul, out, n);
}
}  // namespace qorl::test
QORL_END_TARGET()
#endif
