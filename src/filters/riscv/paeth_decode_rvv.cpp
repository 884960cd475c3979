// Paeth decode with RISC-V Vector, on the plan of generic/paeth_plan.hpp.
// Pixels of 1 to 8 bytes in bands of up to 16 rows moved by strided loads
// and stores (paeth_rows_rvv.hpp, the level's own bands): on the pipeline
// models they take a fifth to a third of the time of the shared bands
// (filters/generic/paeth_bands.hpp), whose 16 x 16 transposes take three to
// four instructions per interleave here. Pixels of 9 to 64 bytes by 16-byte
// chunks, and wider ones in the shared bands (bands_rvv, ops_rvv.hpp), rows
// 2 bytes apart at every stride. The first row, and planes too narrow for
// bands, go to the portable code (paeth_decode_rows.hpp).
#include "filters/riscv/kernels.hpp"

#if QORL_RVV_KERNELS
#include <riscv_vector.h>

#include "filters/generic/before_target.hpp"
#include "out_of_line.hpp"
#include "target.hpp"

QORL_BEGIN_TARGET(rvv)
#include "filters/generic/paeth_plan.hpp"
#include "filters/riscv/ops_rvv.hpp"
#include "filters/riscv/paeth_rows_rvv.hpp"

namespace qorl::filters::riscv {
namespace {

// The parts of the plan: the strided bands for pixels of up to 8 bytes, the
// shared bands with rows 2 bytes apart for the others.
struct paeth_parts_rvv {
  using bands = bands_rvv;
  static constexpr filter_fn stagger2 = generic::decode_paeth_bands_by_channels<bands_rvv, 2>;

  static bool decode_own_bands(const std::uint8_t* src, std::uint8_t* dst,
                               const plane_shape& shape) noexcept {
    return generic::as_constant<1, 8>(
        shape.channels, [&](auto c) { decode_paeth_strided<decltype(c)::value>(src, dst, shape); });
  }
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
  generic::decode_paeth_plane<paeth_parts_rvv>(src, dst, shape);
}

}  // namespace qorl::filters::riscv
QORL_END_TARGET()
#endif
