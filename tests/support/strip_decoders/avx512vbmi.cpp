// The strip decoders on the avx512vbmi ops layer, compiled for the avx512vbmi level.
#include "cpu.hpp"

#if QORL_X86_KERNELS
#include <immintrin.h>

#include "filters/generic/before_target.hpp"
#include "filters/x86/kernels.hpp"
#include "strip_decoders.hpp"
#include "target.hpp"

QORL_BEGIN_TARGET(avx512vbmi)
#include "filters/generic/decode_prefix.hpp"
#include "filters/x86/ops_avx512.hpp"

#define QORL_STRIP_LEVEL avx512vbmi
#define QORL_STRIP_OPS filters::x86::ops_avx512vbmi
#define QORL_STRIP_PERM filters::x86::prefix_avx512vbmi
#include "strip_decoders/level.hpp"
QORL_END_TARGET()
#endif
