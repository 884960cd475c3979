// The four encoders, written once over a vector ops layer (contract in
// spans.hpp). All of them share the frame: biased origin, first row from the
// left, the first pixel of later rows from above, the rest by the filter's
// predictor. Each output byte depends only on source bytes, so every span is
// coded a whole vector at a time.
#pragma once

#ifndef QORL_GENERIC_KERNELS_PREREQUISITES
#error "include filters/generic/before_target.hpp before the target region"
#endif

#include "filters/generic/as_constant.hpp"
#include "filters/generic/spans.hpp"

namespace qorl::filters::generic {
namespace {

// Encodes [begin, end) like encode_span, for predictors of the left
// neighbours (L, UL), c <= vector width, on layers that can shift bytes in
// from a second register (Ops::shifts_in). Unaligned loads of L and UL would
// cost as much as the rest of the work (each crosses a cache line), so they
// come from the registers instead: the vector of L is the previous and the
// current vector of samples, shifted by c bytes, and UL likewise from the row
// above. Only the first vector loads them.
template <class Ops, class P, bool Stream>
void encode_span_carried(const std::uint8_t* src, std::uint8_t* dst, std::size_t begin,
                         std::size_t end, std::size_t c, std::size_t stride) noexcept {
  using vec = typename Ops::vec;
  constexpr std::size_t width = Ops::width;
  std::size_t i = begin;
  const std::size_t head = bytes_to_alignment<Ops>(dst + begin, end - begin);
  if (head != 0) encode_part<Ops, P>(src, dst, i, head, c, stride);
  i += head;
  if (i + width <= end) {
    const vec shift = Ops::shift_in_index(c);
    vec x = Ops::load(src + i);
    vec u = x;
    vec ul = x;
    if constexpr (P::uses_up) {
      u = Ops::load(src + i - stride);
      ul = Ops::load(src + i - stride - c);
    }
    vec residuals = Ops::sub(x, P::combine(Ops::load(src + i - c), u, ul));
    for (; i + 2 * width <= end; i += width) {
      const vec next_x = Ops::load(src + i + width);
      const vec l = Ops::shift_in(x, next_x, shift);
      if constexpr (P::uses_up) {
        const vec next_u = Ops::load(src + i + width - stride);
        ul = Ops::shift_in(u, next_u, shift);
        u = next_u;
      }
      const vec next = Ops::sub(next_x, P::combine(l, u, ul));
      put<Ops, Stream>(dst + i, residuals);  // after the loads, as in encode_span
      residuals = next;
      x = next_x;
    }
    put<Ops, Stream>(dst + i, residuals);
    i += width;
  }
  if (i != end) encode_part<Ops, P>(src, dst, i, end - i, c, stride);
}

// The interior of an encoder's row: from the registers where the layer can
// shift bytes in, else with loads of the neighbours.
template <class Ops, class P, bool Stream>
void encode_interior(const std::uint8_t* src, std::uint8_t* dst, std::size_t begin, std::size_t end,
                     std::size_t c, std::size_t stride) noexcept {
  if constexpr (Ops::shifts_in) {
    if (c <= Ops::width) {
      encode_span_carried<Ops, P, Stream>(src, dst, begin, end, c, stride);
      return;
    }
  }
  encode_span<Ops, P, Stream>(src, dst, begin, end, c, stride);
}

// Gradient on layers that shift in by a constant (Ops::shift_in_by<C>),
// C below its limit: x - (L + U - UL) = (x - U) - (L - UL), and L - UL is
// the x - U of the pixel before. So the span loads only x and U, and the
// second term is each vector's vertical differences joined to those of the
// vector before, C bytes back: three operations and two loads per vector
// instead of three and four (on the NEON N1 model, where the loads were the
// limit, 8 cycles per 64 bytes instead of 10). The first vector takes the
// differences before it from loads, the last one ends at `end` (as in
// encode_span, a byte written twice gets the same value).
template <class Ops, std::size_t C, bool Stream>
void encode_gradient_span(const std::uint8_t* src, std::uint8_t* dst, std::size_t begin,
                          std::size_t end, std::size_t, std::size_t stride) noexcept {
  using vec = typename Ops::vec;
  constexpr std::size_t width = Ops::width;
  if (end - begin < 2 * width) {
    encode_span<Ops, gradient_pred<Ops>, Stream>(src, dst, begin, end, C, stride);
    return;
  }
  const auto down = [&](std::size_t i) {
    const vec u = Ops::load(src + i - stride);
    return Ops::sub(Ops::load(src + i), u);
  };
  std::size_t i = begin;
  vec prev = down(i);
  put<Ops, Stream>(dst + i, Ops::sub(prev, down(i - C)));
  const auto step = [&](std::size_t at, vec before) {
    const vec here = down(at);
    put<Ops, Stream>(dst + at, Ops::sub(here, Ops::template shift_in_by<C>(before, here)));
    return here;
  };
  for (i += width; i + 2 * width <= end; i += 2 * width) prev = step(i + width, step(i, prev));
  if (i + width <= end) {
    step(i, prev);
    i += width;
  }
  if (i != end) encode_vector<Ops, gradient_pred<Ops>>(src, dst, end - width, C, stride);
}

// The interior coder of a row of predictor P for c channels: a Gradient span
// for the channel count where the layer shifts in by a constant, else
// encode_interior.
using span_coder = void (*)(const std::uint8_t*, std::uint8_t*, std::size_t, std::size_t,
                            std::size_t, std::size_t) noexcept;
template <class Ops, class P, bool Stream>
span_coder interior_coder(std::size_t c) noexcept {
  span_coder coder = encode_interior<Ops, P, Stream>;
  if constexpr (std::is_same_v<P, gradient_pred<Ops>>) {
    as_constant<1, Ops::shift_in_by_limit - 1>(
        c, [&](auto k) { coder = encode_gradient_span<Ops, decltype(k)::value, Stream>; });
  }
  return coder;
}

// The first bytes of a row of Paeth or Gradient (row 2 and later), from the
// row start up to the first aligned destination address, in one masked
// vector: the first pixel as well, because with L = UL (both read as 0
// there) either predictor gives U, which is the first column's prediction.
// Returns how many bytes it coded, or 0 if the first pixel does not fit
// before the alignment point (the caller then codes the row in two spans).
template <class Ops, class P>
std::size_t encode_row_start(const std::uint8_t* src, std::uint8_t* dst, std::size_t row,
                             std::size_t c, std::size_t stride) noexcept {
  using vec = typename Ops::vec;
  using mask = typename Ops::mask;
  constexpr std::size_t width = Ops::width;
  if (c >= width) return 0;
  std::size_t n = bytes_to_alignment<Ops>(dst + row, stride);
  if (n == 0) n = stride < width ? stride : width;
  if (n < c) return 0;
  const mask all = n == width ? static_cast<mask>(~mask{0}) : Ops::first(n);
  const mask interior = all & static_cast<mask>(~Ops::first(c));
  const std::uint8_t* p = src + row;
  const vec l = Ops::load_masked(p - c, interior);
  const vec ul = Ops::load_masked(p - stride - c, interior);
  const vec u = Ops::load_masked(p - stride, all);
  Ops::store_masked(dst + row, Ops::sub(Ops::load_masked(p, all), P::combine(l, u, ul)), all);
  return n;
}

// Residual planes this large cannot stay in the caches, so the encoders
// write them with non-temporal stores: that saves reading each destination
// line before it is overwritten (about a third of the memory traffic).
// Smaller planes are stored normally so the caller finds them in cache.
// The encoders read only the source, never their own output.
inline constexpr std::size_t stream_threshold = std::size_t{16} << 20;

// Calls rows(stream) with stream a std::bool_constant: true (non-temporal
// stores, then a fence) for planes of stream_threshold bytes and more.
template <class Ops, class Rows>
void with_store_kind(const plane_shape& shape, Rows rows) noexcept {
  QORL_ASSERT_CONTRACT(ops_layer, Ops, void)  // every encoder comes through here
  if (shape.size >= stream_threshold) {
    rows(std::true_type{});
    Ops::fence();  // order the streaming stores before whatever follows
  } else {
    rows(std::false_type{});
  }
}

// The first row of every encoder: the biased origin, then from the left.
template <class Ops, bool Stream>
void encode_first_row(const std::uint8_t* src, std::uint8_t* dst,
                      const plane_shape& shape) noexcept {
  bias_pixel(src, dst, shape.channels);
  encode_interior<Ops, left_pred<Ops>, Stream>(src, dst, shape.channels, shape.stride,
                                               shape.channels, shape.stride);
}

// Planes of rows narrower than this, stored normally, are coded as one span
// over all their rows, their first pixels then coded again by their own
// rule: row by row, the set-up of each row's span (alignment, the first and
// last parts) costs more than the row's vectors on narrow rows (16x16x4:
// Left encode 3.1 against 5.6 times memcpy, Paeth 5.1 against 6.9,
// Gradient 4.5 against 5.0; on rows of 256 to 768 bytes with a threshold of
// 2048 against 256: Left 0.8-1.1 against 0.9-1.5, Paeth 1.3-2.3 against
// 1.6-2.5, Gradient 1.0-1.5 against 1.1-1.8). An encoder reads only its
// source, so the first pixels' second stores are the ones that count.
inline constexpr std::size_t one_span_below_stride = 2048;

// The first pixel of every row biased, for pixels of C samples: with C a
// constant each pixel is a few straight-line loads and stores, where the
// loop over a run-time count costs a loop per row.
template <std::size_t C>
void bias_first_pixels(const std::uint8_t* src, std::uint8_t* dst,
                       const plane_shape& shape) noexcept {
  for (std::size_t row = 0; row < shape.size; row += shape.stride) {
    for (std::size_t j = 0; j < C; ++j) dst[row + j] = add8(src[row + j], start_bias);
  }
}

// The first pixel of every row, biased (Left), or of every row below the
// first, from U (Paeth, Gradient).
template <class Ops>
void encode_first_pixels(const std::uint8_t* src, std::uint8_t* dst, const plane_shape& shape,
                         bool left) noexcept {
  const std::size_t c = shape.channels;
  const std::size_t stride = shape.stride;
  if (left && as_constant<1, 8>(
                  c, [&](auto k) { bias_first_pixels<decltype(k)::value>(src, dst, shape); })) {
    return;
  }
  for (std::size_t row = left ? 0 : stride; row < shape.size; row += stride) {
    if (left) {
      bias_pixel(src + row, dst + row, c);
    } else {
      encode_span<Ops, up_pred<Ops>>(src, dst, row, row + c, c, stride);
    }
  }
}

// Whether a plane's rows are coded as one span: narrow rows of small pixels
// (measured at 1 to 4 channels; with pixels of a vector or more the first
// pixels' second stores cost as much as the spans saved, 2x64x64 measured
// 5.4 times the scalar model's time).
inline bool encode_as_one_span(const plane_shape& shape) noexcept {
  return shape.stride < one_span_below_stride && shape.channels <= 8 &&
         shape.stride > shape.channels;
}

// Left: every row on its own, like the first.
template <class Ops, bool Stream>
void encode_left_rows(const std::uint8_t* src, std::uint8_t* dst,
                      const plane_shape& shape) noexcept {
  const std::size_t c = shape.channels;
  const std::size_t stride = shape.stride;
  if (!Stream && encode_as_one_span(shape)) {
    encode_interior<Ops, left_pred<Ops>, Stream>(src, dst, c, shape.size, c, stride);
    encode_first_pixels<Ops>(src, dst, shape, true);
    return;
  }
  encode_first_row<Ops, Stream>(src, dst, shape);
  for (std::size_t row = stride; row < shape.size; row += stride) {
    bias_pixel(src + row, dst + row, c);
    encode_interior<Ops, left_pred<Ops>, Stream>(src, dst, row + c, row + stride, c, stride);
  }
}

// Rows of the encoders in blocks of four where rows_in_blocks (spans.hpp).
constexpr std::size_t block_rows = 4;

// Calls column(x) for the vectors of [begin, end), end - begin >= width, the
// last one ending at end (overlapping the one before: the encoders read only
// the source, so a byte written twice gets the same value twice).
template <class Ops, class Column>
QORL_ALWAYS_INLINE void for_each_vector(std::size_t begin, std::size_t end,
                                        Column column) noexcept {
  std::size_t x = begin;
  for (; x + Ops::width <= end; x += Ops::width) column(x);
  if (x != end) column(end - Ops::width);
}

// Up encode of rows y to y + Rows - 1, stride >= width.
template <class Ops, std::size_t Rows>
void encode_up_block(const std::uint8_t* src, std::uint8_t* dst, std::size_t y,
                     std::size_t stride) noexcept {
  using vec = typename Ops::vec;
  const std::uint8_t* s = src + y * stride;
  std::uint8_t* d = dst + y * stride;
  for_each_vector<Ops>(0, stride, [&](std::size_t x) {
    vec above = Ops::load(s + x - stride);
    vec rows[Rows];
    for (std::size_t k = 0; k < Rows; ++k) rows[k] = Ops::load(s + k * stride + x);
    for (std::size_t k = 0; k < Rows; ++k) {
      Ops::store(d + k * stride + x, Ops::sub(rows[k], above));
      above = rows[k];
    }
  });
}

// Up: below the first row every sample is predicted from above, one span
// (streaming: the stores then align), or blocks of rows.
template <class Ops, bool Stream>
void encode_up_rows(const std::uint8_t* src, std::uint8_t* dst, const plane_shape& shape) noexcept {
  encode_first_row<Ops, Stream>(src, dst, shape);
  if (Stream || shape.stride < Ops::width || !rows_in_blocks(shape.stride)) {
    encode_span<Ops, up_pred<Ops>, Stream>(src, dst, shape.stride, shape.size, shape.channels,
                                           shape.stride);
    return;
  }
  std::size_t y = 1;
  for (; y + block_rows <= shape.height; y += block_rows) {
    encode_up_block<Ops, block_rows>(src, dst, y, shape.stride);
  }
  for (; y < shape.height; ++y) encode_up_block<Ops, 1>(src, dst, y, shape.stride);
}

// Paeth or Gradient encode of rows y to y + Rows - 1 past their first pixel,
// stride - c >= width: the row above (U, UL) from the registers of the row
// before.
template <class Ops, class P, std::size_t Rows>
void encode_predicted_block(const std::uint8_t* src, std::uint8_t* dst, std::size_t y,
                            std::size_t c, std::size_t stride) noexcept {
  using vec = typename Ops::vec;
  const std::uint8_t* s = src + y * stride;
  std::uint8_t* d = dst + y * stride;
  for (std::size_t k = 0; k < Rows; ++k) {
    const std::size_t row = (y + k) * stride;
    encode_span<Ops, up_pred<Ops>>(src, dst, row, row + c, c, stride);
  }
  for_each_vector<Ops>(c, stride, [&](std::size_t x) {
    vec up = Ops::load(s + x - stride);
    vec up_left = Ops::load(s + x - stride - c);
    vec here[Rows], left[Rows];
    for (std::size_t k = 0; k < Rows; ++k) {
      here[k] = Ops::load(s + k * stride + x);
      left[k] = Ops::load(s + k * stride + x - c);
    }
    for (std::size_t k = 0; k < Rows; ++k) {
      Ops::store(d + k * stride + x, Ops::sub(here[k], P::combine(left[k], up, up_left)));
      up = here[k];
      up_left = left[k];
    }
  });
}

// Paeth and Gradient: each later row's first pixel from above, the rest by P.
template <class Ops, class P, bool Stream>
void encode_predicted_rows(const std::uint8_t* src, std::uint8_t* dst,
                           const plane_shape& shape) noexcept {
  const std::size_t c = shape.channels;
  const std::size_t stride = shape.stride;
  encode_first_row<Ops, Stream>(src, dst, shape);
  if (shape.height == 1) return;
  if (!Stream && encode_as_one_span(shape)) {
    // Below the first row, from each row's second pixel on: the first pixel
    // of row 1 would read its UL before the plane.
    encode_interior<Ops, P, Stream>(src, dst, stride + c, shape.size, c, stride);
    encode_first_pixels<Ops>(src, dst, shape, false);
    return;
  }
  if constexpr (!Stream && !Ops::shifts_in) {
    // Blocks of rows where the left neighbours are loaded anyway (the
    // layers that shift them in from the registers keep doing so), and only
    // for rows of 8 KiB and more, whose row above has left the first-level
    // cache: on narrower rows the blocks of the heavier predictors measured
    // slower than one row at a time (1.60 against 1.33 times memcpy for
    // Paeth, 1 channel, 8 MiB, AVX2), on wider ones faster (1.31-1.38
    // against 1.54).
    if (stride >= 8192 && stride - c >= Ops::width && rows_in_blocks(stride)) {
      std::size_t y = 1;
      for (; y + block_rows <= shape.height; y += block_rows) {
        encode_predicted_block<Ops, P, block_rows>(src, dst, y, c, stride);
      }
      for (; y < shape.height; ++y) encode_predicted_block<Ops, P, 1>(src, dst, y, c, stride);
      return;
    }
  }
  if constexpr (ops_has_shift_in_by<Ops>) {
    const span_coder interior = interior_coder<Ops, P, Stream>(c);
    for (std::size_t row = stride; row < shape.size; row += stride) {
      encode_span<Ops, up_pred<Ops>>(src, dst, row, row + c, c, stride);
      interior(src, dst, row + c, row + stride, c, stride);
    }
    return;
  }
  for (std::size_t row = stride; row < shape.size; row += stride) {
    std::size_t done = 0;
    if constexpr (Ops::masked_tails) {
      if (row != stride) done = encode_row_start<Ops, P>(src, dst, row, c, stride);
    }
    if (done == 0) {
      encode_span<Ops, up_pred<Ops>>(src, dst, row, row + c, c, stride);
      done = c;
    }
    encode_interior<Ops, P, Stream>(src, dst, row + done, row + stride, c, stride);
  }
}

template <class Ops>
void encode_left_plane(const std::uint8_t* src, std::uint8_t* dst,
                       const plane_shape& shape) noexcept {
  with_store_kind<Ops>(
      shape, [&](auto stream) { encode_left_rows<Ops, decltype(stream)::value>(src, dst, shape); });
}

template <class Ops>
void encode_up_plane(const std::uint8_t* src, std::uint8_t* dst,
                     const plane_shape& shape) noexcept {
  with_store_kind<Ops>(
      shape, [&](auto stream) { encode_up_rows<Ops, decltype(stream)::value>(src, dst, shape); });
}

template <class Ops>
void encode_paeth_plane(const std::uint8_t* src, std::uint8_t* dst,
                        const plane_shape& shape) noexcept {
  with_store_kind<Ops>(shape, [&](auto stream) {
    encode_predicted_rows<Ops, paeth_pred<Ops>, decltype(stream)::value>(src, dst, shape);
  });
}

template <class Ops>
void encode_gradient_plane(const std::uint8_t* src, std::uint8_t* dst,
                           const plane_shape& shape) noexcept {
  with_store_kind<Ops>(shape, [&](auto stream) {
    encode_predicted_rows<Ops, gradient_pred<Ops>, decltype(stream)::value>(src, dst, shape);
  });
}

}  // namespace
}  // namespace qorl::filters::generic
