// Up decode, written once over a vector ops layer (contract in spans.hpp):
// below the first row, a vertical add of the row above.
#pragma once

// decode_strips.hpp checks the prerequisites.
#include "filters/generic/decode_strips.hpp"
#include "filters/generic/spans.hpp"

namespace qorl::filters::generic {
namespace {

// The row sum of Up for the strip walk (decode_strips.hpp): out = up + s.
template <class Ops>
struct up_sum {
  struct state {};
  state start() const noexcept { return {}; }
  std::size_t unit() const noexcept { return line_bytes; }
  template <class Writer>
  QORL_ALWAYS_INLINE Writer run(const std::uint8_t* s, const std::uint8_t* up, std::uint8_t* out,
                                std::size_t n, state&, const read_ahead& ahead,
                                Writer writer) const noexcept {
    std::size_t j = 0;
    for (; j + line_bytes <= n; j += line_bytes) {
      ahead.fetch(j);
      for (std::size_t t = 0; t < line_bytes; t += Ops::width) {
        Ops::store(out + j + t, Ops::add(Ops::load(up + j + t), Ops::load(s + j + t)));
      }
      writer();
    }
    for (; j + Ops::width <= n; j += Ops::width) {
      Ops::store(out + j, Ops::add(Ops::load(up + j), Ops::load(s + j)));
    }
    for (; j < n; ++j) out[j] = add8(up[j], s[j]);
    return writer;
  }
};

// Rows y to y + Rows - 1, stride >= vector width. Each vector of the row
// above is loaded once and carried down the Rows rows in a register: a
// decoder that loads the row above for every row reads every line twice,
// once from memory and once from the first-level cache or the second, and
// at cache speeds that costs a fifth of the time. A column's residuals are
// all loaded before its sums are stored: loaded after the store of the row
// above, each would wait for it whenever the stride is a multiple of 4 KiB
// and source and destination are aligned alike (the two addresses then
// agree in their low 12 bits, which is all the CPU compares at first). The
// vectors stay inside their rows, so in place every residual is read before
// it is overwritten.
template <class Ops, std::size_t Rows>
QORL_ALWAYS_INLINE void up_rows(const std::uint8_t* src, std::uint8_t* dst, std::size_t y,
                                std::size_t stride) noexcept {
  using vec = typename Ops::vec;
  constexpr std::size_t width = Ops::width;
  const std::uint8_t* s = src + y * stride;
  std::uint8_t* d = dst + y * stride;
  std::size_t x = 0;
  for (; x + width <= stride; x += width) {
    vec v = Ops::load(d + x - stride);
    vec r[Rows];
    for (std::size_t k = 0; k < Rows; ++k) r[k] = Ops::load(s + k * stride + x);
    for (std::size_t k = 0; k < Rows; ++k) {
      v = Ops::add(v, r[k]);
      Ops::store(d + k * stride + x, v);
    }
  }
  if (x == stride) return;
  if constexpr (Ops::masked_tails) {
    const std::size_t n = stride - x;
    vec v = Ops::load_part(d + x - stride, n);
    for (std::size_t k = 0; k < Rows; ++k) {
      v = Ops::add(v, Ops::load_part(s + k * stride + x, n));
      Ops::store_part(d + k * stride + x, v, n);
    }
  } else {
    const std::uint8_t* above = d - stride;
    for (std::size_t k = 0; k < Rows; ++k) {
      for (std::size_t i = k * stride + x; i < (k + 1) * stride; ++i) {
        d[i] = add8(s[i], above[i]);
      }
    }
  }
}

// Rows 1 to height - 1 a column of vectors at a time, for planes that fit
// the first-level cache (stride >= vector width), and for rows narrower than
// a vector on layers with masked loads and stores: each vector of the row
// above stays in a register all the way down, so no load waits for the store
// of the row before (a 64-byte load of a line that was just stored, or that
// two 32-byte stores wrote, is not forwarded from the stores and waits for
// them to complete).
inline constexpr std::size_t up_columns_bytes = std::size_t{16} << 10;
inline constexpr std::size_t up_blocks_below_stride = 1024;

template <class Ops>
void up_columns(const std::uint8_t* src, std::uint8_t* dst, const plane_shape& shape) noexcept {
  using vec = typename Ops::vec;
  constexpr std::size_t width = Ops::width;
  const std::size_t stride = shape.stride;
  const auto column = [&](std::size_t x) {
    vec v = Ops::load(dst + x);
    for (std::size_t r = stride; r < shape.size; r += stride) {
      v = Ops::add(v, Ops::load(src + r + x));
      Ops::store(dst + r + x, v);
    }
  };
  std::size_t x = 0;
  for (; x + width <= stride; x += width) column(x);
  if (x == stride) return;
  if constexpr (Ops::masked_tails) {
    const std::size_t n = stride - x;
    vec v = Ops::load_part(dst + x, n);
    for (std::size_t r = stride; r < shape.size; r += stride) {
      v = Ops::add(v, Ops::load_part(src + r + x, n));
      Ops::store_part(dst + r + x, v, n);
    }
  } else {
    // The rest of each row byte by byte: a vector ending at the row's end
    // would overlap bytes already decoded, whose residuals a decoder in
    // place has overwritten.
    for (std::size_t r = stride; r < shape.size; r += stride) {
      for (std::size_t i = r + x; i < r + stride; ++i) dst[i] = add8(src[i], dst[i - stride]);
    }
  }
}

// Up decode below the first row in strips with non-temporal stores, for
// planes too large for the caches (decode_strips.hpp).
template <class Ops>
void decode_up_strips(const std::uint8_t* src, std::uint8_t* dst, const plane_shape& shape,
                      std::size_t bytes = strip_bytes, std::size_t band = max_band) noexcept {
  QORL_ASSERT_CONTRACT(ops_layer, Ops, void)
  decode_strips<Ops>(src, dst, shape, up_sum<Ops>{}, bytes, band);
}

// The first row is a Left decode of one row: FirstRow, the Left kernel of a
// level this one includes, or scalar code when it is null.
template <class Ops, auto FirstRow>
void decode_up_first_row(const std::uint8_t* src, std::uint8_t* dst,
                         const plane_shape& shape) noexcept {
  if constexpr (!std::is_same_v<decltype(FirstRow), std::nullptr_t>) {
    FirstRow(src, dst, first_row_of(shape));
  } else {
    decode_first_row(src, dst, shape);
  }
}

template <class Ops, auto FirstRow = nullptr>
void decode_up_plane(const std::uint8_t* src, std::uint8_t* dst,
                     const plane_shape& shape) noexcept {
  QORL_ASSERT_CONTRACT(ops_layer, Ops, void)
  const std::size_t stride = shape.stride;
  decode_up_first_row<Ops, FirstRow>(src, dst, shape);
  if (shape.size >= strip_threshold && stride >= min_strip_stride) {
    decode_up_strips<Ops>(src, dst, shape);
    return;
  }
  // Rows narrower than a vector, on layers with masked loads and stores: a
  // single column, the row above in a register (3x64x16 measured 5.2 times
  // the scalar model's time a byte at a time).
  if constexpr (Ops::masked_tails) {
    if (stride < Ops::width) {
      up_columns<Ops>(src, dst, shape);
      return;
    }
  }
  if (stride < Ops::width) {
    // Row by row, so that the compiler can take each row in vectors (the row
    // above does not overlap it): as one loop over the plane, whose every
    // byte depends on one `stride` bytes back, it ran a byte at a time, 3 to
    // 6 times the scalar model's time on rows of 16 to 48 bytes.
    for (std::size_t row = stride; row < shape.size; row += stride) {
      for (std::size_t i = row; i < row + stride; ++i) dst[i] = add8(src[i], dst[i - stride]);
    }
    return;
  }
  // Planes that fit the first-level cache a column at a time (16x16x4
  // measured 2.1 against 7.0 times memcpy row by row on AVX-512, 1.4 against
  // 2.6 on AVX2; a 192 KiB plane 1.30 against 0.82, its columns no longer in
  // the first-level cache when the walk comes back to their lines).
  if (shape.size <= up_columns_bytes) {
    up_columns<Ops>(src, dst, shape);
    return;
  }
  // Four rows at a time where rows_in_blocks (spans.hpp; eight measured no
  // faster than four), then the rest one by one; and on rows below 1 KiB
  // too, where one row after another waits for the stores of the row before
  // it (64x64x1 measured 0.82 against 3.8 times memcpy, 256x256x3 0.82
  // against 0.87).
  std::size_t y = 1;
  if (stride < up_blocks_below_stride || rows_in_blocks(stride)) {
    for (; y + 4 <= shape.height; y += 4) up_rows<Ops, 4>(src, dst, y, stride);
  }
  for (; y < shape.height; ++y) up_rows<Ops, 1>(src, dst, y, stride);
}

}  // namespace
}  // namespace qorl::filters::generic
