// Left and Gradient decode as prefix sums, written once over a vector ops
// layer (contract in spans.hpp; an optional `half`, the layer of half its
// width) and a permute layer `Perm` (contract in vector_sum.hpp).
//
// Along a row, Left decode is d[x] = d[x - 1] + s[x] per channel: a running
// sum with step c bytes.
//
// Gradient decode needs no chain of its own: from d = s + L + U - UL, the
// difference e = d - U along a row satisfies e[x] = e[x - 1] + s[x] and
// e[0] = s[0]. So a row decodes as the Left prefix sum of its residuals,
// started from 0 instead of the bias, plus the row above.
//
// Both are a row sum (the contract of decode_strips.hpp): out = up + e, e
// the running sum continued from a state, so the same code decodes a row
// whole (planes that fit the caches) or strip by strip (larger ones).
//
// c below the permute's lane: vector_sum (vector_sum.hpp), log2 steps of
// shifts and adds inside a vector, and a carry from vector to vector.
//
// c of a lane or more (pixel_sum): a pixel does not fit a lane, so there is
// nothing to sum inside a vector. Each pixel is held in a few registers
// (parts at byte 0, w, 2w, ... and the last one at c - w, overlapping the one
// before), and a pixel's sum is the previous pixel's plus its residuals: one
// add per part on the chain, with no permute and no load of the previous
// pixel back from memory (which would wait for its store whenever the two
// overlap in part). The parts are vectors of the layer, or of its `half`
// when c is below the layer's width. The state is the previous pixel.
#pragma once

#ifndef QORL_GENERIC_KERNELS_PREREQUISITES
#error "include filters/generic/before_target.hpp before the target region"
#endif

#include "filters/generic/as_constant.hpp"
#include "filters/generic/decode_strips.hpp"
#include "filters/generic/decode_up.hpp"
#include "filters/generic/spans.hpp"
#include "filters/generic/vector_sum.hpp"

namespace qorl::filters::generic {
namespace {

// The running sum of c >= Part::width channels, a pixel at a time in Parts
// registers of Part (see the top of the file).
template <class Part, std::size_t Parts, bool WithUp>
struct pixel_sum {
  using vec = typename Part::vec;
  static constexpr std::size_t width = Part::width;

  std::size_t c;
  std::uint8_t first;

  struct state {
    vec pixel[Parts];
  };
  QORL_ALWAYS_INLINE state start() const noexcept {
    state st;
    for (std::size_t k = 0; k < Parts; ++k) st.pixel[k] = Part::broadcast(first);
    return st;
  }
  std::size_t unit() const noexcept { return c; }

  template <class Writer>
  QORL_ALWAYS_INLINE Writer run(const std::uint8_t* s, [[maybe_unused]] const std::uint8_t* up,
                                std::uint8_t* out, std::size_t n, state& st,
                                const read_ahead& ahead, Writer writer) const noexcept {
    const std::size_t step = c;  // in a register (see vector_sum::run)
    std::size_t part[Parts];
    for (std::size_t k = 0; k < Parts; ++k) part[k] = k + 1 < Parts ? k * width : step - width;
    vec e[Parts];
    for (std::size_t k = 0; k < Parts; ++k) e[k] = st.pixel[k];
    std::size_t j = 0;
    std::size_t next_line = 0;
    for (; j + step <= n; j += step) {
      if (j >= next_line) {
        ahead.fetch(next_line);
        next_line += line_bytes;
        writer();
      }
      // Every part's residuals before any part's store: the parts overlap.
      vec r[Parts];
      for (std::size_t k = 0; k < Parts; ++k) r[k] = Part::load(s + j + part[k]);
      for (std::size_t k = 0; k < Parts; ++k) {
        e[k] = Part::add(e[k], r[k]);
        vec v = e[k];
        if constexpr (WithUp) v = Part::add(v, Part::load(up + j + part[k]));
        Part::store(out + j + part[k], v);
      }
    }
    for (std::size_t k = 0; k < Parts; ++k) st.pixel[k] = e[k];
    if (j == n) return writer;
    // A part of a pixel at the end of the row, fewer than c bytes (c <=
    // Parts * width, which `pixel` says again for the compiler).
    const std::size_t pixel = step < Parts * width ? step : Parts * width;
    std::uint8_t sums[2 * Parts * width] = {};
    for (std::size_t k = 0; k < Parts; ++k) {
      Part::store(sums + (k + 1 < Parts ? k * width : pixel - width), e[k]);
    }
    const std::size_t rest = n - j < pixel ? n - j : pixel;
    for (std::size_t t = 0; t < rest; ++t) {
      sums[pixel + t] = add8(sums[t], s[j + t]);
      out[j + t] = WithUp ? add8(up[j + t], sums[pixel + t]) : sums[pixel + t];
    }
    return writer;
  }
};

// The ops of the parts of a pixel_sum: the layer's half where it has one and
// c is below its width, else the layer itself.
template <class Ops>
struct half_of {
  using type = Ops;
};
template <ops_has_half Ops>
struct half_of<Ops> {
  using type = typename Ops::half;
};

constexpr std::size_t max_parts = 4;

template <class Ops, class Perm, bool WithUp, std::size_t Steps, class F>
void with_vector_sum(std::size_t c, std::uint8_t first, F&& f) noexcept {
  if (Perm::lane_bytes % c == 0) {
    using sum_type = vector_sum<Ops, Perm, Steps, WithUp, true>;
    const sum_type sum = make_vector_sum<Ops, Perm, Steps, WithUp, true>(c, first);
    if constexpr (perm_has_whole_sum<Perm, sum_type>) {
      f(typename Perm::template whole_sum<sum_type>{sum});
    } else {
      f(sum);
    }
  } else if constexpr (perm_has_shift_up<Perm, Ops>) {
    // c as a constant: those of Steps steps are lane_bytes >> Steps and up,
    // below twice that.
    constexpr std::size_t lowest = Perm::lane_bytes >> Steps;
    as_constant<lowest, 2 * lowest - 1>(c, [&](auto k) {
      f(make_vector_sum<Ops, Perm, Steps, WithUp, false, decltype(k)::value>(c, first));
    });
  } else {
    f(make_vector_sum<Ops, Perm, Steps, WithUp, false>(c, first));
  }
}

// c <= max_parts * Part::width: in as few registers as hold a pixel.
template <class Part, bool WithUp, class F>
void with_pixel_sum(std::size_t c, std::uint8_t first, F&& f) noexcept {
  as_constant<1, max_parts>((c + Part::width - 1) / Part::width, [&](auto parts) {
    f(pixel_sum<Part, decltype(parts)::value, WithUp>{c, first});
  });
}

// Calls f(sum) with the row sum for c channels that starts every channel at
// `first`; false if c needs more registers than a pixel_sum holds.
template <class Ops, class Perm, bool WithUp, class F>
bool with_row_sum(std::size_t c, std::uint8_t first, F&& f) noexcept {
  // Every prefix-sum decoder comes through here.
  QORL_ASSERT_CONTRACT(ops_layer, Ops, void)
  QORL_ASSERT_CONTRACT(permute_layer, Perm, Ops)
  if (c < Perm::lane_bytes) {
    std::size_t steps = 0;
    for (std::size_t k = c; k < Perm::lane_bytes; k *= 2) ++steps;
    as_constant<1, Perm::max_steps>(steps, [&](auto k) {
      with_vector_sum<Ops, Perm, WithUp, decltype(k)::value>(c, first, f);
    });
    return true;
  }
  using half = typename half_of<Ops>::type;
  if (c < Ops::width && c >= half::width) {
    with_pixel_sum<half, WithUp>(c, first, f);
    return true;
  }
  if (c >= Ops::width && c <= max_parts * Ops::width) {
    with_pixel_sum<Ops, WithUp>(c, first, f);
    return true;
  }
  return false;
}

// Pixels too wide for a pixel_sum: spans with the left neighbour loaded
// back, at least max_parts vectors back, so its stores have long completed.
template <class Ops>
void wide_pixel_plane(const std::uint8_t* src, std::uint8_t* dst, const plane_shape& shape,
                      bool gradient) noexcept {
  const std::size_t c = shape.channels;
  const std::size_t stride = shape.stride;
  bias_pixel(src, dst, c);
  decode_span<Ops, left_pred<Ops>>(src, dst, c, stride, c, stride);
  for (std::size_t r = stride; r < shape.size; r += stride) {
    if (gradient) {
      decode_span<Ops, up_pred<Ops>>(src, dst, r, r + c, c, stride);
      decode_span<Ops, gradient_pred<Ops>>(src, dst, r + c, r + stride, c, stride);
    } else {
      bias_pixel(src + r, dst + r, c);
      decode_span<Ops, left_pred<Ops>>(src, dst, r + c, r + stride, c, stride);
    }
  }
}

// The rows [begin, end) of a plane, each by `sum` from its start value, with
// the row above (in dst) if Up.
template <bool Up, class Sum>
QORL_ALWAYS_INLINE void sum_rows(const Sum& sum, const std::uint8_t* src, std::uint8_t* dst,
                                 std::size_t begin, std::size_t end, std::size_t stride) noexcept {
  QORL_ASSERT_CONTRACT(row_sum, Sum, no_writer)
  for (std::size_t r = begin; r < end; r += stride) {
    auto st = sum.start();
    sum.run(src + r, Up ? dst + r - stride : nullptr, dst + r, stride, st, read_ahead{},
            no_writer{});
  }
}
// The same out of line, once per plane, where the permute layer asks for it
// (Perm::rows_out_of_line): each row sum's loop then has a symbol of its own
// for scripts/mca. (Elsewhere the call measured 10-40% slower on tiles of
// 16x16x4 to 64x64x1.)
template <bool Up, class Sum>
QORL_OUT_OF_LINE void sum_rows_out_of_line(const Sum& sum, const std::uint8_t* src,
                                           std::uint8_t* dst, std::size_t begin, std::size_t end,
                                           std::size_t stride) noexcept {
  sum_rows<Up>(sum, src, dst, begin, end, stride);
}
// sum_rows, out of line where the permute layer asks for it.
template <class Perm, bool Up, class Sum>
QORL_ALWAYS_INLINE void rows_by(const Sum& sum, const std::uint8_t* src, std::uint8_t* dst,
                                std::size_t begin, std::size_t end, std::size_t stride) noexcept {
  if constexpr (perm_rows_out_of_line<Perm>) {
    sum_rows_out_of_line<Up>(sum, src, dst, begin, end, stride);
  } else {
    sum_rows<Up>(sum, src, dst, begin, end, stride);
  }
}

template <class Ops, class Perm>
void decode_left_plane(const std::uint8_t* src, std::uint8_t* dst,
                       const plane_shape& shape) noexcept {
  const std::size_t stride = shape.stride;
  const bool done = with_row_sum<Ops, Perm, false>(
      shape.channels, start_bias,
      [&](const auto& sum) { rows_by<Perm, false>(sum, src, dst, 0, shape.size, stride); });
  if (!done) wide_pixel_plane<Ops>(src, dst, shape, false);
}

template <class Ops, class Perm>
void decode_gradient_strips(const std::uint8_t* src, std::uint8_t* dst, const plane_shape& shape,
                            std::size_t bytes = strip_bytes, std::size_t band = max_band) noexcept;

template <class Ops, class Perm>
void decode_gradient_plane(const std::uint8_t* src, std::uint8_t* dst,
                           const plane_shape& shape) noexcept {
  const std::size_t c = shape.channels;
  const std::size_t stride = shape.stride;
  if (c > max_parts * Ops::width) {
    wide_pixel_plane<Ops>(src, dst, shape, true);
    return;
  }
  // The first row is a Left row.
  with_row_sum<Ops, Perm, false>(c, start_bias, [&](const auto& sum) {
    rows_by<Perm, false>(sum, src, dst, 0, stride, stride);
  });
  if (shape.height == 1) return;
  if (shape.size >= strip_threshold && stride >= min_strip_stride) {
    decode_gradient_strips<Ops, Perm>(src, dst, shape);
    return;
  }
  // On 64-byte vectors, planes that fit the first-level cache in two
  // passes: each row's e = d - U (its residuals' running sum, which needs
  // nothing from the row above), every row on its own; then d = e + U down
  // the plane a column at a time, the row above in a register (Up decode's
  // walk over e). Row by row, each row's sums wait for the 64-byte stores of
  // the row above, which are not forwarded to its loads (16x16x4 measured
  // 77-106 ns against 131-136, 64x64x1 300-398 against 476-494). With 32-byte
  // vectors, whose stores are forwarded, the rows measured as fast or faster
  // (16x16x4 67-72 ns against 71-141).
  if (Ops::width >= 64 && shape.size <= up_columns_bytes) {
    with_row_sum<Ops, Perm, false>(c, 0, [&](const auto& sum) {
      rows_by<Perm, false>(sum, src, dst, stride, shape.size, stride);
    });
    up_columns<Ops>(dst, dst, shape);
    return;
  }
  with_row_sum<Ops, Perm, true>(c, 0, [&](const auto& sum) {
    rows_by<Perm, true>(sum, src, dst, stride, shape.size, stride);
  });
}

// Gradient decode below the first row in strips with non-temporal stores
// (decode_strips.hpp), for planes too large for the caches. Pixels of more
// than 64 bytes (whose sums the walk does not carry from strip to strip) are
// decoded a row at a time, stored normally.
template <class Ops, class Perm>
void decode_gradient_strips(const std::uint8_t* src, std::uint8_t* dst, const plane_shape& shape,
                            std::size_t bytes, std::size_t band) noexcept {
  const std::size_t stride = shape.stride;
  const bool done = with_row_sum<Ops, Perm, true>(shape.channels, 0, [&](const auto& sum) {
    if constexpr (sizeof(typename std::decay_t<decltype(sum)>::state) <= max_unit) {
      if (shape.channels <= max_unit) {
        decode_strips<Ops>(src, dst, shape, sum, bytes, band);
        return;
      }
    }
    rows_by<Perm, true>(sum, src, dst, stride, shape.size, stride);
  });
  if (!done) {
    for (std::size_t r = stride; r < shape.size; r += stride) {
      decode_span<Ops, up_pred<Ops>>(src, dst, r, r + shape.channels, shape.channels, stride);
      decode_span<Ops, gradient_pred<Ops>>(src, dst, r + shape.channels, r + stride, shape.channels,
                                           stride);
    }
  }
}

}  // namespace
}  // namespace qorl::filters::generic
