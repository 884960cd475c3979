// A level's Paeth decoder, written once: how it cuts a plane into the rows
// that go to bands (paeth_bands.hpp), at which stagger, the pixels that go by
// chunks (paeth_chunks.hpp), and what is left to the portable code
// (paeth_decode_rows.hpp). Compiled inside each level's target region;
// everything here has internal linkage.
#pragma once

#ifndef QORL_GENERIC_KERNELS_PREREQUISITES
#error "include filters/generic/before_target.hpp before the target region"
#endif

#include "filters/generic/as_constant.hpp"
#include "filters/generic/paeth_bands.hpp"
#include "filters/generic/paeth_chunks.hpp"

namespace qorl::filters::generic {
namespace {

// The largest number of a band's rows that share one L1 cache set (64 sets
// of 64 bytes, the common x86 L1) when the rows are `stagger` bytes apart in
// the wavefront: the rows' bytes at the same step.
inline std::size_t rows_per_busiest_set(std::size_t stride, std::size_t stagger, std::size_t lanes,
                                        std::size_t lag) noexcept {
  return rows_in_busiest_l1_set(16 * lanes, [&](std::size_t i) {
    const std::size_t h = i / 16, k = i % 16;
    return (h * 15 + k) * stride - k * stagger - h * lag;
  });
}

// Rows [1, height) in bands, row 0 decoded: bands of 15 rows in every lane,
// then the rows left shared out evenly over the lanes of one more band, or,
// if there are no more than few_rows of them, decoded by the scalar rows: a
// band takes about as long whatever its height, about as long as one row of
// scalar code (four rows of scalar code after a band of 15 measured 4 to 6
// times the band's time with SSE4.1, 512- to 4096-byte rows of 1, 3 and 4
// channels).
inline constexpr std::size_t few_rows = 1;

template <class B, std::size_t C_static, std::size_t S>
void decode_paeth_bands(const std::uint8_t* src, std::uint8_t* dst,
                        const plane_shape& shape) noexcept {
  constexpr std::size_t lanes = B::lanes;
  paeth_bands<B, C_static, S> bands(src, dst, shape);
  std::size_t y = 1;
  std::size_t n[lanes];
  for (; shape.height - y >= 15 * lanes; y += 15 * lanes) {
    for (std::size_t& rows : n) rows = 15;
    bands.decode(y, n);
  }
  const std::size_t left = shape.height - y;
  if (left == 0) return;
  if (left <= few_rows) {
    decode_paeth_rows_from(src, dst, shape, y);
    return;
  }
  for (std::size_t h = 0; h < lanes; ++h) n[h] = left / lanes + (h < left % lanes ? 1 : 0);
  bands.decode(y, n);
}

// The narrow stagger at C channels: 2 bytes, or 4 from 3 channels on. At 2
// the chain through the row above (S steps of the chain through the left
// neighbour, plus the shift that brings the row above) binds at 3 and 4
// channels; at 4 it does not (AVX2, 256 KiB planes of 3 and 4 channels 1.2
// times as fast; 8 gives nothing more and lengthens the slant).
template <std::size_t C, std::size_t S>
inline constexpr std::size_t band_stagger = S == 2 && C >= 3 ? 4 : S;

template <class B, std::size_t S>
void decode_paeth_bands_by_channels(const std::uint8_t* src, std::uint8_t* dst,
                                    const plane_shape& shape) noexcept {
  const bool constant = as_constant<1, 8>(shape.channels, [&](auto c) {
    constexpr std::size_t C = decltype(c)::value;
    decode_paeth_bands<B, C, band_stagger<C, S>>(src, dst, shape);
  });
  if (!constant) decode_paeth_bands<B, 0, S>(src, dst, shape);
}

// Planes of short rows, rows [1, height) with row 0 decoded, in bands over
// a copy of each band on the stack with zero padding around its rows (see
// the padded constructor of paeth_bands): on such planes the groups near
// the wavefront's ends, which mask their loads and stores row by row, are
// most of a band, and the copy costs less than they do (on 64-byte rows of
// 4 channels they were 4,800 of a call's 10,100 instructions). Up to rows
// of 256 bytes, 4.9 KiB of stack: the copy saved 5% of the instructions of
// 256x17x1, 1% of 384x32x1 and nothing of 512x32x1 (callgrind), and timed
// the same as the bands at 128x128x3 (384-byte rows).
inline constexpr std::size_t padded_up_to_stride = 256;

template <class B, std::size_t C>
void decode_paeth_padded(const std::uint8_t* src, std::uint8_t* dst,
                         const plane_shape& shape) noexcept {
  constexpr std::size_t S = 2;
  using bands_type = paeth_bands<B, C, S>;
  using P = typename B::part_ops;
  constexpr std::size_t pad = bands_type::padding_for_all_inside;
  alignas(64) std::uint8_t copy[pad + 16 * (padded_up_to_stride + pad)];
  const std::size_t stride = shape.stride;
  const std::size_t pitch = stride + pad;
  std::uint8_t* const rows = copy + pad;
  // Row bytes by 16-byte parts, the last one ending at the row's end (rows
  // are 64 bytes or more).
  const auto copy_row = [stride](const std::uint8_t* from, std::uint8_t* to) noexcept {
    for (std::size_t i = 0; i + 16 < stride; i += 16) P::store(to + i, P::load(from + i));
    P::store(to + stride - 16, P::load(from + stride - 16));
  };
  for (std::size_t i = 0; i < pad; i += 16) P::store(copy + i, P::broadcast(0));
  std::size_t y = 1;
  while (y < shape.height) {
    const std::size_t left = shape.height - y;
    if (left <= few_rows) {
      decode_paeth_rows_from(src, dst, shape, y);
      return;
    }
    const std::size_t n = left < 15 ? left : 15;
    // Row 0 of the copy is the row above the band, decoded; the padding
    // after every row is set to 0 again, as the last band wrote into it.
    for (std::size_t r = 0; r <= n; ++r) {
      const std::uint8_t* from = r == 0 ? dst + (y - 1) * stride : src + (y + r - 1) * stride;
      std::uint8_t* to = rows + r * pitch;
      copy_row(from, to);
      for (std::size_t i = 0; i < pad; i += 16) P::store(to + stride + i, P::broadcast(0));
    }
    bands_type bands(rows, stride, pitch, shape.channels);
    bands.decode(1, &n);
    for (std::size_t r = 1; r <= n; ++r) copy_row(rows + r * pitch, dst + (y + r - 1) * stride);
    y += n;
  }
}

// The padded bands where they suit the plane: pixels of up to 8 bytes, rows
// of 64 to padded_up_to_stride bytes. True if it decoded rows [1, height).
template <class B>
bool decode_paeth_padded_by_channels(const std::uint8_t* src, std::uint8_t* dst,
                                     const plane_shape& shape) noexcept {
  if (shape.stride < 64 || shape.stride > padded_up_to_stride) return false;
  return as_constant<1, 8>(
      shape.channels, [&](auto c) { decode_paeth_padded<B, decltype(c)::value>(src, dst, shape); });
}

// Whether bands suit the plane: rows long enough to amortise a band's slant,
// pixels within the ring of past steps (with the widest stagger).
template <class B>
bool paeth_bands_suit(const plane_shape& shape) noexcept {
  return shape.stride >= 64 && shape.channels <= paeth_bands<B, 0, 16>::max_channels;
}

// The stagger of a plane's bands: 2 bytes, unless that puts more than 12 of a
// band's rows (as many as an L1 set has ways) into one cache set, as strides
// near an odd multiple of 2 KiB do; then 8, which spreads those, or for
// strides near a multiple of 4 KiB 16. Each wider stagger lengthens the
// wavefront's slant, so it is taken only where the narrower ones crowd
// (measured on 2048-byte rows: 8 is 28% faster than 2 and 16; on 6144: 50%;
// on multiples of 4 KiB 16 is 10-35% faster than 8).
template <class B>
std::size_t paeth_stagger(std::size_t stride) noexcept {
  constexpr std::size_t ways = 12;
  if (rows_per_busiest_set(stride, 2, B::lanes, paeth_bands<B, 1, 2>::lag) <= ways) return 2;
  if (rows_per_busiest_set(stride, 8, B::lanes, paeth_bands<B, 1, 8>::lag) <= ways / 2) return 8;
  return 16;
}

// The Paeth decoder of a level. `Level` names the level's parts:
//   bands                     its band layer (see paeth_bands.hpp)
//   stagger2, stagger8,       its band decoders (rows [1, height) in bands,
//   stagger16                 row 0 decoded) with rows 2, 8 and 16 bytes
//                             apart; the wider ones compiled in a file
//                             of their own, so that no file takes long to
//                             compile, and optional: a level without them
//                             keeps its rows 2 bytes apart at every stride
//   decode_own_bands(src, dst, shape)
//                             optional: bands of the level's own for some
//                             channel counts; true if it decoded rows
//                             [1, height), false if it left them to the plan
//   first_row                 optional: the level's Left decoder, for the
//                             first row (a plane of one row)
// The first row without it, and planes too narrow for bands, go to the
// portable code.
template <class Level>
void decode_paeth_plane(const std::uint8_t* src, std::uint8_t* dst,
                        const plane_shape& shape) noexcept {
  QORL_ASSERT_CONTRACT(paeth_level, Level, void)
  using B = typename Level::bands;
  QORL_ASSERT_CONTRACT(paeth_band_layer, B, void)
  if constexpr (level_has_first_row<Level>) {
    Level::first_row(src, dst, {shape.width, 1, shape.channels, shape.stride, shape.stride});
  } else {
    decode_first_row(src, dst, shape);
  }
  if (shape.height < 2 || decode_paeth_by_chunks<B>(src, dst, shape)) return;
  if constexpr (level_has_own_bands<Level>) {
    if (Level::decode_own_bands(src, dst, shape)) return;
  }
  if (!paeth_bands_suit<B>(shape)) {
    decode_paeth_rows_from(src, dst, shape, 1);
    return;
  }
  if constexpr (level_has_wide_staggers<Level>) {
    const std::size_t stagger = paeth_stagger<B>(shape.stride);
    if (stagger == 8) return Level::stagger8(src, dst, shape);
    if (stagger == 16) return Level::stagger16(src, dst, shape);
  }
  Level::stagger2(src, dst, shape);
}

// The parts of a level whose band layer serves every channel count: the
// bands with rows 2 bytes apart compiled here, the wider staggers in the
// functions given.
template <class B, filter_fn Stagger8, filter_fn Stagger16>
struct paeth_parts {
  using bands = B;
  static constexpr filter_fn stagger2 = decode_paeth_bands_by_channels<B, 2>;
  static constexpr filter_fn stagger8 = Stagger8;
  static constexpr filter_fn stagger16 = Stagger16;
};

}  // namespace
}  // namespace qorl::filters::generic
