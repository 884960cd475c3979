// RVV kernels on the generic layer: the vertical encoders and Up decode,
// 32 bytes at a time (ops_rvv.hpp).
#include "filters/riscv/kernels.hpp"

#if QORL_RVV_KERNELS
#include "filters/generic/before_target.hpp"
#include "target.hpp"

QORL_BEGIN_TARGET(rvv)
#include "filters/generic/decode_up.hpp"
#include "filters/generic/encode.hpp"
#include "filters/riscv/ops_rvv.hpp"

namespace qorl::filters::riscv {

#define QORL_DEFINE_RVV_KERNEL(function, ...)                               \
  void function##_rvv(const std::uint8_t* src, std::uint8_t* dst,           \
                      const ::qorl::filters::plane_shape& shape) noexcept { \
    __VA_ARGS__(src, dst, shape);                                           \
  }
QORL_DEFINE_RVV_KERNEL(encode_left, generic::encode_left_plane<ops_rvv>)
QORL_DEFINE_RVV_KERNEL(encode_up, generic::encode_up_plane<ops_rvv>)
QORL_DEFINE_RVV_KERNEL(encode_paeth, generic::encode_paeth_plane<ops_rvv>)
QORL_DEFINE_RVV_KERNEL(encode_gradient, generic::encode_gradient_plane<ops_rvv>)
QORL_DEFINE_RVV_KERNEL(decode_up, generic::decode_up_plane<ops_rvv, decode_left_rvv>)
#undef QORL_DEFINE_RVV_KERNEL

}  // namespace qorl::filters::riscv
QORL_END_TARGET()
#endif
