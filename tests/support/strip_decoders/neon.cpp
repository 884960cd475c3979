// The strip decoders on the NEON ops layers, compiled for the neon level:
// Up on the four-register layer, Gradient on the prefix sums' layers, as the
// kernels compile them.
#include "cpu.hpp"

#if QORL_NEON_KERNELS
#include <arm_neon.h>

#include "filters/generic/before_target.hpp"
#include "strip_decoders.hpp"
#include "target.hpp"

QORL_BEGIN_TARGET(neon)
#include "filters/arm/ops_neon.hpp"
#include "filters/arm/prefix_neon.hpp"
#include "filters/generic/decode_prefix.hpp"
#include "filters/generic/decode_up.hpp"

#define QORL_STRIP_LEVEL neon
#define QORL_STRIP_UP 1
#define QORL_STRIP_OPS filters::arm::ops_neon_x4
#define QORL_STRIP_PERM filters::arm::prefix_neon
#define QORL_STRIP_PERM_OPS filters::arm::ops_neon_prefix
#include "strip_decoders/level.hpp"
QORL_END_TARGET()
#endif
