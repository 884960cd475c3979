// The strip decoders on the avx2 ops layer, compiled for the avx2 level.
#include "cpu.hpp"

#if QORL_X86_KERNELS
#include <immintrin.h>

#include "filters/generic/before_target.hpp"
#include "filters/x86/kernels.hpp"
#include "strip_decoders.hpp"
#include "target.hpp"

QORL_BEGIN_TARGET(avx2)
#include "filters/generic/decode_prefix.hpp"
#include "filters/generic/decode_up.hpp"
#include "filters/x86/ops_avx2.hpp"

#define QORL_STRIP_LEVEL avx2
#define QORL_STRIP_UP 1
#define QORL_STRIP_OPS filters::x86::ops_avx2
#define QORL_STRIP_PERM filters::x86::prefix_avx2
#include "strip_decoders/level.hpp"
QORL_END_TARGET()
#endif
