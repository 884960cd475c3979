// The vector Paeth forms on the NEON ops layer, compiled for the neon level.
#include "cpu.hpp"

#if QORL_NEON_KERNELS
#include <arm_neon.h>

#include "filters/generic/before_target.hpp"
#include "target.hpp"

QORL_BEGIN_TARGET(neon)
#include "filters/arm/ops_neon.hpp"
#include "filters/generic/paeth.hpp"
#include "vector_paeth/run_form.hpp"

namespace qorl::test {
namespace {
// The form the NEON encoders and band decoder use.
struct by_absdiff {
  template <class Ops>
  static typename Ops::vec apply(typename Ops::vec l, typename Ops::vec u,
                                 typename Ops::vec ul) noexcept {
    return filters::generic::paeth_by_absdiff<Ops>(l, u, ul);
  }
};
}  // namespace

void paeth_by_bounds_neon(const std::uint8_t* l, const std::uint8_t* u, const std::uint8_t* ul,
                          std::uint8_t* out, std::size_t n) noexcept {
  run_form<filters::arm::ops_neon, by_bounds>(l, u, ul, out, n);
}
void paeth_by_absdiff_neon(const std::uint8_t* l, const std::uint8_t* u, const std::uint8_t* ul,
                           std::uint8_t* out, std::size_t n) noexcept {
  run_form<filters::arm::ops_neon, by_absdiff>(l, u, ul, out, n);
}
void paeth_by_intervals_neon(const std::uint8_t* l, const std::uint8_t* u, const std::uint8_t* ul,
                             std::uint8_t* out, std::size_t n) noexcept {
  run_form<filters::arm::ops_neon, by_intervals>(l, u, ul, out, n);
}
}  // namespace qorl::test
QORL_END_TARGET()
#endif
