// The vector Paeth forms on the 128-byte RVV ops layer of the rvv512 encoders,
// compiled for the rvv512 level.
#include "cpu.hpp"

#if QORL_RVV_KERNELS
#include "filters/generic/before_target.hpp"
#include "target.hpp"

QORL_BEGIN_TARGET(rvv512)
#include "filters/generic/paeth.hpp"
#include "filters/riscv/ops_rvv.hpp"
#include "vector_paeth/run_form.hpp"

namespace qorl::test {
void paeth_by_bounds_rvv512(const std::uint8_t* l, const std::uint8_t* u, const std::uint8_t* ul,
                            std::uint8_t* out, std::size_t n) noexcept {
  run_form<filters::riscv::ops_rvv512, by_bounds>(l, u, ul, out, n);
}
void paeth_by_intervals_rvv512(const std::uint8_t* l, const std::uint8_t* u, const std::uint8_t* ul,
                               std::uint8_t* out, std::size_t n) noexcept {
  run_form<filters::riscv::ops_rvv512, by_intervals>(l, u, ul, out, n);
}
}  // namespace qorl::test
QORL_END_TARGET()
#endif
