// Everything the vector run-length kernels use from outside their own headers
// (common.hpp, lane_scan.hpp, skeleton.hpp, avx512_isa.hpp). A kernel file
// includes this before its target region (target.hpp) and those headers
// inside it: they include nothing but each other, so no header's inline code
// is ever compiled for a vector level by accident.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "contract_check.hpp"
#include "rle/format.hpp"

#define QORL_RLE_KERNELS_PREREQUISITES 1
