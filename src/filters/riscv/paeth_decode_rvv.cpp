// Paeth decode with RISC-V Vector: one band of 15 rows per 16-byte vector
// (filters/generic/paeth_bands.hpp on bands_rvv, ops_rvv.hpp), rows 2 bytes
// apart in the wavefront; pixels of 9 to 64 bytes by 16-byte chunks, as
// generic/paeth_plan.hpp shares a plane out. The first row, planes too
// narrow for bands and pixels wider than those go to the portable code
// (paeth_decode_rows.hpp).
#include "filters/riscv/kernels.hpp"

#if QORL_RVV_KERNELS
#include "filters/generic/before_target.hpp"
#include "target.hpp"

QORL_BEGIN_TARGET(rvv)
#include "filters/generic/paeth_plan.hpp"
#include "filters/riscv/ops_rvv.hpp"

namespace qorl::filters::riscv {
namespace {

// The parts of the plan (generic/paeth_plan.hpp): the bands with rows 2
// bytes apart at every stride.
struct paeth_rvv {
  using bands = bands_rvv;
  static constexpr filter_fn stagger2 = generic::decode_paeth_bands_by_channels<bands_rvv, 2>;
};

}  // namespace

void decode_paeth_rvv(const std::uint8_t* src, std::uint8_t* dst,
                      const plane_shape& shape) noexcept {
  // Pixels of up to 8 bytes where bands do not pay: the model's walk.
  if (shape.channels <= 8 &&
      (!generic::paeth_bands_suit<bands_rvv>(shape) || shape.height <= 1 + generic::few_rows)) {
    scalar::decode_paeth(src, dst, shape);
    return;
  }
  generic::decode_paeth_plane<paeth_rvv>(src, dst, shape);
}

}  // namespace qorl::filters::riscv
QORL_END_TARGET()
#endif
