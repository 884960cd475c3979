// Paeth decoding of pixels of 9 bytes or more by 16-byte chunks, without
// transposes, over the band layer of paeth_bands.hpp (whose top comment
// describes it) and compiled inside each level's target region; everything
// here has internal linkage.
#pragma once

#ifndef QORL_GENERIC_KERNELS_PREREQUISITES
#error "include filters/generic/before_target.hpp before the target region"
#endif

#include "filters/generic/as_constant.hpp"
#include "filters/generic/paeth.hpp"

namespace qorl::filters::generic {
namespace {

// Pixels of 16 bytes or more need no transpose: every byte's left neighbour
// is in the previous pixel, so a 16-byte chunk of a pixel is a whole vector
// of independent samples, and the chunks at the same place in consecutive
// pixels form a chain. A pixel is covered by chunks at bytes 0, 16, ... and
// one ending at its last byte (the last two overlap when 16 does not divide
// C: both compute the overlap alike). Each 16-byte lane is one row; `rows`
// rows run together, row r `delay` pixels behind row r - 1, so that U and UL
// are read back from the row above after it was stored. Before its first
// pixel a row's state and inputs are 0, so its first pixel gets L = UL = 0
// and takes U. All chunks of a pixel are loaded before any is stored, so the
// overlap is safe in place.
template <class B, std::size_t M>
class paeth_pixels {
 public:
  using vec = typename B::vec;
  using part = typename B::part;
  using P = typename B::part_ops;
  static constexpr std::size_t lanes = B::lanes;
  static constexpr std::size_t regs = 2;  // registers per chunk and step
  static constexpr std::size_t rows = regs * lanes;
  static constexpr std::size_t delay = 2;  // pixels; U's reload is then off the chain

  paeth_pixels(const std::uint8_t* src, std::uint8_t* dst, const plane_shape& shape) noexcept
      : src_(src), dst_(dst), width_(shape.width), stride_(shape.stride), c_(shape.channels) {
    for (std::size_t i = 0; i < M; ++i) chunk_[i] = 16 * i < c_ - 16 ? 16 * i : c_ - 16;
  }

  // Rows y0 .. y0 + n - 1 (n <= rows), row y0 - 1 decoded.
  void decode(std::size_t y0, std::size_t n) noexcept {
    for (std::size_t r = 0; r < rows; ++r) row_[r] = (y0 + (r < n ? r : n - 1)) * stride_;
    n_ = n;
    for (std::size_t i = 0; i < M * regs; ++i) left_[i] = up_left_[i] = B::zero();
    const std::size_t steps = width_ + (rows - 1) * delay;
    const std::size_t inside_from = (rows - 1) * delay;
    for (std::size_t t = 0; t < steps; ++t) {
      if (t >= inside_from && t < width_ && n == rows) {
        step<true>(t);
      } else {
        step<false>(t);
      }
    }
  }

 private:
  template <bool inside>
  QORL_ALWAYS_INLINE void step(std::size_t t) noexcept {
    QORL_PAETH_UNROLL
    for (std::size_t g = 0; g < regs; ++g) {
      // The pixel of each lane's row, and whether the row has it.
      std::size_t at[lanes];
      bool active[lanes];
      QORL_PAETH_UNROLL
      for (std::size_t h = 0; h < lanes; ++h) {
        const std::size_t r = g * lanes + h;
        const std::size_t x = t - r * delay;  // wraps before the row starts
        active[h] = inside || (r < n_ && x < width_);
        at[h] = row_[r] + x * c_;
      }
      vec out[M];
      QORL_PAETH_UNROLL
      for (std::size_t i = 0; i < M; ++i) {
        part residual[lanes], above[lanes];
        QORL_PAETH_UNROLL
        for (std::size_t h = 0; h < lanes; ++h) {
          if (active[h]) {
            residual[h] = P::load(src_ + at[h] + chunk_[i]);
            above[h] = P::load(dst_ + at[h] + chunk_[i] - stride_);
          } else {
            residual[h] = above[h] = P::broadcast(0);
          }
        }
        const vec u = B::combine(above);
        vec& l = left_[g * M + i];
        vec& ul = up_left_[g * M + i];
        out[i] = B::add(B::combine(residual), paeth_choice<B>(l, u, ul));
        l = out[i];
        ul = u;
      }
      QORL_PAETH_UNROLL
      for (std::size_t i = 0; i < M; ++i) store(out[i], at, active, chunk_[i]);
    }
  }

  template <std::size_t h = 0>
  QORL_ALWAYS_INLINE void store(vec v, const std::size_t* at, const bool* active,
                                std::size_t chunk) noexcept {
    if constexpr (h < lanes) {
      if (active[h]) P::store(dst_ + at[h] + chunk, B::template lane_of<h>(v));
      store<h + 1>(v, at, active, chunk);
    }
  }

  const std::uint8_t* src_;
  std::uint8_t* dst_;
  std::size_t width_, stride_, c_, n_ = 0;
  std::size_t chunk_[M];
  std::size_t row_[rows];
  vec left_[M * regs], up_left_[M * regs];
};

template <class B, std::size_t M>
void decode_paeth_pixels(const std::uint8_t* src, std::uint8_t* dst,
                         const plane_shape& shape) noexcept {
  using pixels = paeth_pixels<B, M>;
  pixels p(src, dst, shape);
  for (std::size_t y = 1; y < shape.height; y += pixels::rows) {
    const std::size_t left = shape.height - y;
    p.decode(y, left < pixels::rows ? left : pixels::rows);
  }
}

// Pixels of 9 to 15 bytes one per 16-byte chunk, without transposes as
// above: a chunk starts at its pixel and runs into the next one. Its bytes
// past the pixel are computed from the wrong neighbours and stored anyway;
// the next pixel's chunk, one step later, stores over them. So the residuals
// of a row are loaded one pixel ahead of its stores (in place, the chunk
// stored would otherwise cover residuals not yet read), and the last pixel
// of a row is stored exactly. Rows run two pixels apart: the row above is
// then final up to two pixels past the one read (16 bytes at most), the
// bytes stored over last lying further right.
template <class B>
class paeth_narrow_pixels {
 public:
  using vec = typename B::vec;
  using part = typename B::part;
  using P = typename B::part_ops;
  static constexpr std::size_t lanes = B::lanes;
  static constexpr std::size_t regs = 2;
  static constexpr std::size_t rows = regs * lanes;
  static constexpr std::size_t delay = 2;

  paeth_narrow_pixels(const std::uint8_t* src, std::uint8_t* dst, const plane_shape& shape) noexcept
      : src_(src),
        dst_(dst),
        width_(shape.width),
        stride_(shape.stride),
        size_(shape.size),
        c_(shape.channels) {}

  void decode(std::size_t y0, std::size_t n) noexcept {
    for (std::size_t r = 0; r < rows; ++r) row_[r] = (y0 + (r < n ? r : n - 1)) * stride_;
    n_ = n;
    for (std::size_t g = 0; g < regs; ++g) {
      left_[g] = up_left_[g] = B::zero();
      next_[g] = residuals<false>(g, 0);
    }
    const std::size_t steps = width_ + (rows - 1) * delay;
    // Steps at which every row is inside and its next residuals are too.
    const std::size_t inside_from = (rows - 1) * delay;
    std::size_t inside_to = width_ - 1;            // x + 1 < width for the top row
    const std::size_t last = row_[rows - 1] + 16;  // the bottom row's next chunk must fit
    if (n == rows) {
      const std::size_t room = size_ > last ? (size_ - last) / c_ : 0;  // x + 1 <= room
      const std::size_t bottom_to = room + (rows - 1) * delay;  // t + 1 - (rows-1) d <= room
      if (bottom_to < inside_to) inside_to = bottom_to;
    } else {
      inside_to = 0;
    }
    for (std::size_t t = 0; t < steps; ++t) {
      if (t >= inside_from && t < inside_to) {
        step<true>(t);
      } else {
        step<false>(t);
      }
    }
  }

 private:
  // The residual chunks of step t's pixels, for register g; 0 where a row
  // has no pixel.
  template <bool inside>
  QORL_ALWAYS_INLINE vec residuals(std::size_t g, std::size_t t) const noexcept {
    part parts[lanes];
    QORL_PAETH_UNROLL
    for (std::size_t h = 0; h < lanes; ++h) {
      const std::size_t r = g * lanes + h;
      const std::size_t x = t - r * delay;  // wraps before the row starts
      if (inside) {
        parts[h] = P::load(src_ + row_[r] + x * c_);
      } else if (r < n_ && x < width_) {
        parts[h] = load_within(src_, row_[r] + x * c_);
      } else {
        parts[h] = P::broadcast(0);
      }
    }
    return B::combine(parts);
  }

  // 16 bytes at `at`, those past the plane's end as 0.
  part load_within(const std::uint8_t* plane, std::size_t at) const noexcept {
    if (at + 16 <= size_) return P::load(plane + at);
    alignas(16) std::uint8_t bytes[16] = {};
    for (std::size_t i = 0; at + i < size_; ++i) bytes[i] = plane[at + i];
    return P::load(bytes);
  }

  template <bool inside>
  QORL_ALWAYS_INLINE void step(std::size_t t) noexcept {
    QORL_PAETH_UNROLL
    for (std::size_t g = 0; g < regs; ++g) {
      const vec residual = next_[g];
      next_[g] = residuals<inside>(g, t + 1);  // before the stores below cover them
      std::size_t at[lanes];
      bool active[lanes];
      part above[lanes];
      QORL_PAETH_UNROLL
      for (std::size_t h = 0; h < lanes; ++h) {
        const std::size_t r = g * lanes + h;
        const std::size_t x = t - r * delay;
        active[h] = inside || (r < n_ && x < width_);
        at[h] = row_[r] + x * c_;
        above[h] = active[h] ? P::load(dst_ + at[h] - stride_) : P::broadcast(0);
      }
      const vec u = B::combine(above);
      const vec out = B::add(residual, paeth_choice<B>(left_[g], u, up_left_[g]));
      left_[g] = out;
      up_left_[g] = u;
      store(out, at, active, t, g);
    }
  }

  // Whole chunks, but the exact pixel at the end of a row.
  template <std::size_t h = 0>
  QORL_ALWAYS_INLINE void store(vec v, const std::size_t* at, const bool* active, std::size_t t,
                                std::size_t g) noexcept {
    if constexpr (h < lanes) {
      if (active[h]) {
        const part p = B::template lane_of<h>(v);
        if (t - (g * lanes + h) * delay + 1 < width_) {
          P::store(dst_ + at[h], p);
        } else {
          alignas(16) std::uint8_t bytes[16];
          P::store(bytes, p);
          for (std::size_t i = 0; i < c_; ++i) dst_[at[h] + i] = bytes[i];
        }
      }
      store<h + 1>(v, at, active, t, g);
    }
  }

  const std::uint8_t* src_;
  std::uint8_t* dst_;
  std::size_t width_, stride_, size_, c_, n_ = 0;
  std::size_t row_[rows];
  vec left_[regs], up_left_[regs], next_[regs];
};

template <class B>
void decode_paeth_narrow_pixels(const std::uint8_t* src, std::uint8_t* dst,
                                const plane_shape& shape) noexcept {
  using pixels = paeth_narrow_pixels<B>;
  pixels p(src, dst, shape);
  for (std::size_t y = 1; y < shape.height; y += pixels::rows) {
    const std::size_t left = shape.height - y;
    p.decode(y, left < pixels::rows ? left : pixels::rows);
  }
}

// Pixels of 9 to 64 bytes by chunks (below 9 bytes a chunk would mostly be
// next pixels, and bands measured faster); false (nothing decoded) for other
// channel counts.
template <class B>
bool decode_paeth_by_chunks(const std::uint8_t* src, std::uint8_t* dst,
                            const plane_shape& shape) noexcept {
  if (shape.channels < 9 || shape.channels > 64) return false;
  if (shape.channels < 16) {
    decode_paeth_narrow_pixels<B>(src, dst, shape);
    return true;
  }
  return as_constant<1, 4>((shape.channels + 15) / 16, [&](auto parts) {
    decode_paeth_pixels<B, decltype(parts)::value>(src, dst, shape);
  });
}

}  // namespace
}  // namespace qorl::filters::generic
