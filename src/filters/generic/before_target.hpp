// Everything the generic kernels (filters/generic/*.hpp) use from outside
// them. A kernel file includes this, and any other header it needs, before
// its target region (target.hpp), then the generic kernel headers inside
// the region: those include nothing but each other, so no header's inline
// code is ever compiled for a vector level by accident.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

#include "contract_check.hpp"
#include "filters/filters.hpp"
#include "filters/frame.hpp"
#include "filters/paeth_decode_rows.hpp"
#include "filters/plane_shape.hpp"
#include "filters/predictors.hpp"
#include "out_of_line.hpp"

#define QORL_GENERIC_KERNELS_PREREQUISITES 1

// For the small helpers of the hot loops (vector operations, predictors,
// one-vector steps): the loops are only fast with them inlined, which the
// compiler's size heuristics do not always choose on their own.
#define QORL_ALWAYS_INLINE [[gnu::always_inline]] inline

// The loops over a Paeth band group's 16 steps and rows must be unrolled
// completely, so that the vectors stay in registers and every index is a
// constant.
#if defined(__clang__)
#define QORL_PAETH_UNROLL _Pragma("clang loop unroll(full)")
#else
#define QORL_PAETH_UNROLL _Pragma("GCC unroll 16")
#endif
