// The strip decoders on the RVV ops layer, compiled for the rvv level: Up
// only (the RVV Gradient decoder goes row by row).
#include "cpu.hpp"

#if QORL_RVV_KERNELS
#include "filters/generic/before_target.hpp"
#include "filters/riscv/kernels.hpp"
#include "strip_decoders.hpp"
#include "target.hpp"

QORL_BEGIN_TARGET(rvv)
#include "filters/generic/decode_up.hpp"
#include "filters/riscv/ops_rvv.hpp"

#define QORL_STRIP_LEVEL rvv
#define QORL_STRIP_UP 1
#define QORL_STRIP_OPS filters::riscv::ops_rvv
#include "strip_decoders/level.hpp"
QORL_END_TARGET()
#endif
