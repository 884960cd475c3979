// The filters module: encode and decode for each of the four filters, over a
// plane shape already checked by the caller (every dimension at least 1).
//
// The eight functions ("families": a filter and a direction) are listed once,
// in QORL_FILTERS; the exported entry points, the dispatch table, the scalar
// models, the kernel table, the tests and the benchmark all derive from it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string_view>

#include "cpu.hpp"
#include "filters/plane_shape.hpp"

// X(filter) for each filter; each has an encode_<filter> and a
// decode_<filter> function.
#define QORL_FILTERS(X) X(left) X(up) X(paeth) X(gradient)

namespace qorl::filters {

using filter_fn = void (*)(const std::uint8_t* src, std::uint8_t* dst,
                           const plane_shape& shape) noexcept;

enum class family : std::size_t {
#define QORL_FAMILY_NAMES(filter) encode_##filter, decode_##filter,
  QORL_FILTERS(QORL_FAMILY_NAMES)
#undef QORL_FAMILY_NAMES
};

// Declares a filter kernel `name` (the architectures' kernels.hpp).
#define QORL_DECLARE_FILTER_KERNEL(name) \
  void name(const std::uint8_t* src, std::uint8_t* dst, const plane_shape& shape) noexcept

// The plain scalar code: the fallback and the model for every fast kernel.
namespace scalar {
#define QORL_DECLARE_MODELS(filter)                                \
  void encode_##filter(const std::uint8_t* src, std::uint8_t* dst, \
                       const plane_shape& shape) noexcept;         \
  void decode_##filter(const std::uint8_t* src, std::uint8_t* dst, \
                       const plane_shape& shape) noexcept;
QORL_FILTERS(QORL_DECLARE_MODELS)
#undef QORL_DECLARE_MODELS
}  // namespace scalar

struct family_info {
  family id;
  std::string_view name;  // "encode_left", ...: the exported name without "qorl_"
  std::string_view filter;
  bool decodes;  // decoders predict from their own output and may run in place
  filter_fn model;
};

inline constexpr family_info families[] = {
#define QORL_FAMILY_INFO(filter)                                                         \
  {family::encode_##filter, "encode_" #filter, #filter, false, scalar::encode_##filter}, \
      {family::decode_##filter, "decode_" #filter, #filter, true, scalar::decode_##filter},
    QORL_FILTERS(QORL_FAMILY_INFO)
#undef QORL_FAMILY_INFO
};

inline constexpr std::size_t family_count = std::size(families);

[[nodiscard]] constexpr const family_info& info(family f) noexcept {
  return families[static_cast<std::size_t>(f)];
}

constexpr bool families_in_enum_order() noexcept {
  for (std::size_t i = 0; i < family_count; ++i) {
    if (static_cast<std::size_t>(families[i].id) != i) return false;
  }
  return true;
}
static_assert(families_in_enum_order());

// Planes whose whole work in the scalar model costs less than a vector
// kernel's entry and set-up: the one place that sends planes to the model.
// The dispatcher reads the limits of each function (model_is_faster) for
// every architecture; a kernel whose own set-up makes it slower than the
// model on more planes than those reads its further limits from
// kernel_model_up_to below, where each is named. The figures come from a
// sweep (bench/sweep_small.cpp: best of 9 loops of calls, AVX-512 VBMI as
// dispatched and AVX2 alone, widths 1-100, heights 1-64, channels 1-64):
// each limit is the one that left fewest shapes more than 15% and 3 ns
// slower than the model while sending the fewest to a model that is slower.
// All of them were measured on x86-64; AArch64 and RISC-V apply the
// functions' limits as measured there, unmeasured on their own CPUs (their
// suites run under qemu, whose times say nothing of a CPU's).
//
// Single columns (and single pixels): the model goes row by row, the Left
// kernel that codes the column takes it whole after a fixed set-up, so the
// number of rows decides. For every function and channel count the kernel
// took 1.2 to 4.6 times the model on a single pixel, 1.1 to 2.4 times on 2
// rows and about the model's time on 4 to 5 rows; pixels of 32 and 64
// samples pay from 2 rows on.
inline constexpr std::size_t model_column_rows = 4;
inline constexpr std::size_t model_column_bytes = 64;

// Per function: single rows (wider than one pixel) of at most `row` bytes;
// other planes of at most `plane` bytes, and of rows at most `narrow_width`
// pixels wide whose pixels have at least `narrow_channels` samples (narrow
// rows of wide pixels, where the encoders' row loops pay a first pixel and a
// tail per row). The encoders' single rows go to the Left encoder, whose
// entry costs about as much as the model's vectorised loop over 100 to 500
// bytes; the decoders' Left kernels pay from about 32 bytes on.
struct model_limits {
  std::size_t row, plane, narrow_width, narrow_channels;
};
inline constexpr model_limits model_up_to[] = {
    // encode_left: single rows 1.2 to 3 times the model up to about 150
    // bytes; rows of at most 5 pixels of 8 or more samples 1.0 to 1.5.
    {192, 16, 5, 8},
    {32, 32, 0, 0},  // decode_left
    // encode_up: the Up model codes a single row as a vectorised loop of
    // differences; the Left encoder reached 512 bytes before it paid.
    {512, 0, 0, 0},
    {32, 48, 0, 0},    // decode_up
    {96, 16, 0, 0},    // encode_paeth
    {32, 48, 0, 0},    // decode_paeth
    {192, 24, 2, 16},  // encode_gradient
    {32, 32, 0, 0},    // decode_gradient
};
static_assert(std::size(model_up_to) == family_count);

[[nodiscard]] constexpr bool model_is_faster(family f, const plane_shape& shape) noexcept {
  if (shape.width == 1) {
    return shape.height <= model_column_rows && shape.size <= model_column_bytes;
  }
  const model_limits& at = model_up_to[static_cast<std::size_t>(f)];
  if (shape.height == 1) return shape.size <= at.row;
  return shape.size <= at.plane ||
         (shape.width <= at.narrow_width && shape.channels >= at.narrow_channels);
}

// The kernels that send planes to the model beyond model_is_faster's, each
// with its limit: rows of at most `stride` bytes. A kernel reads its row
// where it is defined (QORL_DEFINE_FILTER_KERNEL, x86/kernels.hpp); the
// Paeth decoders' shape rules live with their bands (paeth_decode_*.cpp,
// paeth_decode_rows.cpp).
struct kernel_model_limit {
  family of;
  cpu::feature level;
  std::size_t stride;
};
inline constexpr kernel_model_limit kernel_model_up_to[] = {
    // Left and Gradient decode as row sums on 32-byte vectors (x86/avx2.cpp),
    // measured on x86-64 (bench/sweep_small.cpp avx2, planes of 2 to 64
    // rows): on rows of at most 24 bytes Left decode took 1.15 to 1.85 times
    // the model on 169 planes of 256 and Gradient decode 1.16 to 1.93 times
    // on 156, the model slower on none; on rows of 32 bytes the kernels were
    // the faster (Left 2x16x16: 46 ns against 89).
    {family::decode_left, cpu::avx2, 24},
    {family::decode_gradient, cpu::avx2, 24},
    // The same on 16-byte vectors (x86/ssse3.cpp; sweep_small.cpp ssse3): on
    // rows of at most 12 bytes Left decode 1.15 to 1.48 times the model on
    // 49 planes of 144 and Gradient decode 1.15 to 1.37 times on 48, the
    // model slower on none; with rows of up to 16 bytes the model was the
    // slower on 28 planes of each.
    {family::decode_left, cpu::ssse3, 12},
    {family::decode_gradient, cpu::ssse3, 12},
};

// The Paeth decoders send planes to the model by shape rather than by row
// length, and decide in their own files, beside the bands whose limits they
// are: x86/paeth_decode_sse41.cpp and riscv/paeth_decode_rvv.cpp (pixels of
// up to 8 bytes in rows too narrow for bands, in planes of no more rows than
// the bands leave to scalar code, and with SSE4.1 planes of up to 4 rows of
// less than 128 bytes; measured with SSE4.1 on x86-64, applied unmeasured on
// RISC-V), paeth_decode_rows.cpp (planes of up to 256 KiB, x86-64). The AVX2
// and AVX-512 Paeth decoders hand planes to the level below them (SSE4.1 and
// AVX2), never to the model directly.
//
// The kernel_model_up_to limit of the kernel <function>_<level>, 0 if it
// has none (and for the functions that are no family's, such as the Paeth
// decoders' band functions).
[[nodiscard]] constexpr std::size_t kernel_model_stride(std::string_view function,
                                                        cpu::feature level) noexcept {
  for (const kernel_model_limit& at : kernel_model_up_to) {
    if (info(at.of).name == function && at.level == level) return at.stride;
  }
  return 0;
}
// The scalar model of the family named `function`; null if there is none.
[[nodiscard]] constexpr filter_fn model_of(std::string_view function) noexcept {
  for (const family_info& f : families) {
    if (f.name == function) return f.model;
  }
  return nullptr;
}

// The family and shape a plane is coded as: planes too small for a vector
// kernel go to the scalar model of their own function (model_is_faster), single
// rows and single columns to the Left kernels as one row or one pixel, the
// shapes those are fast on. Every filter codes a single row from the left
// (the origin biased, every later sample from L), so the Left kernel of the
// direction codes it, and it is the cheapest: no row above, no set-up of
// multi-row schemes (Paeth decode of a 4096x1x3 row measured 9.1 us against
// 1.3 us through the Left decoder). Up, Paeth and Gradient predict a single
// column from above all the way down, and the sample above is `channels`
// bytes back: in memory that is a single row of `height` pixels. Left
// biases every sample of a single column, as it does a single pixel whose
// channels are all the plane's samples. The kernels' own paths for such
// planes go row by row, a row of one pixel each (Up decode of 1x4096x3
// measured 9.9 us, 20 times memcpy).
struct coded_plane {
  family of;
  plane_shape shape;
  bool model = false;  // run the scalar model of `of`: see model_is_faster
};
// coded_as for a plane that model_is_faster leaves to the kernels.
[[nodiscard]] constexpr coded_plane coded_by_kernel(family f, const plane_shape& shape) noexcept {
  const family left = info(f).decodes ? family::decode_left : family::encode_left;
  if (shape.height == 1) return {left, shape};
  if (shape.width != 1) return {f, shape};
  plane_shape row = shape;
  if (f == left) {
    row.channels = shape.size;
  } else {
    row.width = shape.height;
  }
  row.height = 1;
  row.stride = shape.size;
  return {left, row};
}

[[nodiscard]] constexpr coded_plane coded_as(family f, const plane_shape& shape) noexcept {
  if (model_is_faster(f, shape)) return {f, shape, true};
  return coded_by_kernel(f, shape);
}

// Runs family f on the fastest kernel this CPU has, on the shape coded_as
// gives.
void run(family f, const std::uint8_t* src, std::uint8_t* dst, const plane_shape& shape) noexcept;

}  // namespace qorl::filters
