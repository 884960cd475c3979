// The vector Paeth forms on the RVV ops layers, compiled for the rvv level:
// the 32-byte vectors of the encoders and the 16-byte ones of the band
// decoder.
#include "cpu.hpp"

#if QORL_RVV_KERNELS
#include "filters/generic/before_target.hpp"
#include "target.hpp"

QORL_BEGIN_TARGET(rvv)
#include "filters/generic/paeth.hpp"
#include "filters/riscv/ops_rvv.hpp"
#include "vector_paeth/run_form.hpp"

namespace qorl::test {
void paeth_by_bounds_rvv32(const std::uint8_t* l, const std::uint8_t* u, const std::uint8_t* ul,
                           std::uint8_t* out, std::size_t n) noexcept {
  run_form<filters::riscv::ops_rvv, by_bounds>(l, u, ul, out, n);
}
void paeth_by_bounds_rvv16(const std::uint8_t* l, const std::uint8_t* u, const std::uint8_t* ul,
                           std::uint8_t* out, std::size_t n) noexcept {
  run_form<filters::riscv::bands_rvv, by_bounds>(l, u, ul, out, n);
}
void paeth_by_intervals_rvv32(const std::uint8_t* l, const std::uint8_t* u, const std::uint8_t* ul,
                              std::uint8_t* out, std::size_t n) noexcept {
  run_form<filters::riscv::ops_rvv, by_intervals>(l, u, ul, out, n);
}
void paeth_by_intervals_rvv16(const std::uint8_t* l, const std::uint8_t* u, const std::uint8_t* ul,
                              std::uint8_t* out, std::size_t n) noexcept {
  run_form<filters::riscv::bands_rvv, by_intervals>(l, u, ul, out, n);
}
}  // namespace qorl::test
QORL_END_TARGET()
#endif
