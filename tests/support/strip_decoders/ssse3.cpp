// The strip decoders on the ssse3 ops layer, compiled for the ssse3 level.
#include "cpu.hpp"

#if QORL_X86_KERNELS
#include <immintrin.h>

#include "filters/generic/before_target.hpp"
#include "filters/x86/kernels.hpp"
#include "strip_decoders.hpp"
#include "target.hpp"

QORL_BEGIN_TARGET(ssse3)
#include "filters/generic/decode_prefix.hpp"
#include "filters/x86/ops_sse.hpp"

#define QORL_STRIP_LEVEL ssse3
#define QORL_STRIP_OPS filters::x86::ops_sse2
#define QORL_STRIP_PERM filters::x86::prefix_ssse3
#include "strip_decoders/level.hpp"
QORL_END_TARGET()
#endif
