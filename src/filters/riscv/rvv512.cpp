// The encoders of rvv.cpp for vectors of 512 bits or more: the same generic
// kernels on 128-byte vectors (ops_rvv.hpp), compiled for a target that
// guarantees that length, so that each operation takes two registers where
// the 32-byte layer leaves three quarters of one idle. Up decode stays at the
// rvv level: its strip walk writes 64-byte lines in whole vectors.
#include "filters/riscv/kernels.hpp"

#if QORL_RVV_KERNELS
#include "filters/generic/before_target.hpp"
#include "target.hpp"

QORL_BEGIN_TARGET(rvv512)
#include "filters/generic/encode.hpp"
#include "filters/riscv/ops_rvv.hpp"

namespace qorl::filters::riscv {

#define QORL_DEFINE_RVV512_KERNEL(function, ...)                               \
  void function##_rvv512(const std::uint8_t* src, std::uint8_t* dst,           \
                         const ::qorl::filters::plane_shape& shape) noexcept { \
    __VA_ARGS__(src, dst, shape);                                              \
  }
QORL_DEFINE_RVV512_KERNEL(encode_left, generic::encode_left_plane<ops_rvv512>)
QORL_DEFINE_RVV512_KERNEL(encode_up, generic::encode_up_plane<ops_rvv512>)
QORL_DEFINE_RVV512_KERNEL(encode_paeth, generic::encode_paeth_plane<ops_rvv512>)
QORL_DEFINE_RVV512_KERNEL(encode_gradient, generic::encode_gradient_plane<ops_rvv512>)
#undef QORL_DEFINE_RVV512_KERNEL

}  // namespace qorl::filters::riscv
QORL_END_TARGET()
#endif
