// The vector Paeth forms on the avx512vbmi ops layer, compiled for the avx512vbmi level.
#include "cpu.hpp"

#if QORL_X86_KERNELS
#include <immintrin.h>

#include "filters/generic/before_target.hpp"
#include "filters/x86/kernels.hpp"
#include "target.hpp"

QORL_BEGIN_TARGET(avx512vbmi)
#include "filters/generic/paeth.hpp"
#include "filters/x86/ops_avx512.hpp"
#include "vector_paeth/run_form.hpp"

namespace qorl::test {
void paeth_by_bounds_avx512vbmi(const std::uint8_t* l, const std::uint8_t* u,
                                const std::uint8_t* ul, std::uint8_t* out, std::size_t n) noexcept {
  run_form<filters::x86::ops_avx512vbmi, by_bounds>(l, u, ul, out, n);
}
void paeth_by_intervals_avx512vbmi(const std::uint8_t* l, const std::uint8_t* u,
                                   const std::uint8_t* ul, std::uint8_t* out,
                                   std::size_t n) noexcept {
  run_form<filters::x86::ops_avx512vbmi, by_intervals>(l, u, ul, out, n);
}
}  // namespace qorl::test
QORL_END_TARGET()
#endif
