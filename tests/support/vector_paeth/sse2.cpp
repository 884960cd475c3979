// The vector Paeth forms on the sse2 ops layer, compiled for the sse2 level.
#include "cpu.hpp"

#if QORL_X86_KERNELS
#include <immintrin.h>

#include "filters/generic/before_target.hpp"
#include "filters/x86/kernels.hpp"
#include "target.hpp"

QORL_BEGIN_TARGET(sse2)
#include "filters/generic/paeth.hpp"
#include "filters/x86/ops_sse.hpp"
#include "vector_paeth/run_form.hpp"

namespace qorl::test {
void paeth_by_bounds_sse2(const std::uint8_t* l, const std::uint8_t* u, const std::uint8_t* ul,
                          std::uint8_t* out, std::size_t n) noexcept {
  run_form<filters::x86::ops_sse2, by_bounds>(l, u, ul, out, n);
}
void paeth_by_intervals_sse2(const std::uint8_t* l, const std::uint8_t* u, const std::uint8_t* ul,
                             std::uint8_t* out, std::size_t n) noexcept {
  run_form<filters::x86::ops_sse2, by_intervals>(l, u, ul, out, n);
}
}  // namespace qorl::test
QORL_END_TARGET()
#endif
