// The pieces every generic filter kernel is built from: the predictors in
// vector form, and the span coders that apply one predictor to a range of
// bytes. Written once over a vector ops layer `Ops` and compiled inside each
// instruction set's target region; everything here has internal linkage, so
// the copies of different levels never mix.
//
// The ops contract, ops_layer in contracts.hpp (which checks it where a layer
// is defined and where a kernel takes one; each layer says at its top what
// it has of the optional parts):
//   vec, mask               a vector of bytes; a per-byte condition
//   width                   bytes per vector (the strip decoders, which
//                           write 64-byte lines, take at most 64)
//   load(p), store(p, v)    unaligned
//   stream(p, v), fence()   non-temporal store to p aligned to width; fence()
//                           orders a run of them before what follows
//   add, sub                modulo 256
//   subs                    unsigned, saturating at 0
//   min, max                unsigned
//   ge(a, b)                unsigned a >= b, as a mask
//   select(m, a, b)         m ? a : b, byte by byte
//   broadcast(byte)
//   masked_tails            true if the layer also has first(n) (the mask of
//                           bytes [0, n)), load_masked(p, m), store_masked(p,
//                           v, m), load_part(p, n) and store_part(p, v, n),
//                           which touch only the bytes masked in
//   shifts_in               true if the layer also has shift_in_index(k) and
//                           shift_in(prev, cur, index): the vector that starts
//                           k bytes before cur in the concatenation prev, cur
// and optionally, detected with `requires`:
//   narrow                  a layer of narrower vectors for the spans shorter
//                           than this one's (a layer whose vectors are several
//                           registers, its last partial vector in single ones)
//   absdiff(a, b), lt(a, b) |a - b| and a < b, unsigned (paeth_choice)
//   shift_in_by<k>(prev, cur), shift_in_by_limit
//                           the vector that starts k bytes before cur, for a
//                           constant 0 < k < shift_in_by_limit
//
// Vector-length-agnostic instruction sets (RISC-V Vector; Arm SVE alike)
// fit this contract as fixed-width layers: `width` stays a compile-time
// constant and vectors stay values that arrays and structs hold. The layer
// is made of the compiler's generic vectors of `width` bytes, compiled in
// the level's target region (riscv/ops_rvv.hpp): each operation runs under
// a vsetvli of exactly `width` bytes on as many registers as the least
// vector length the target guarantees needs, so one build is correct at
// every vector length. Work whose length is a run-time quantity (a running
// sum over chunks of a multiple of the channel count, a run-length fill)
// is written at the hardware's length (vsetvl) in the ISA's own files,
// beside the generic kernels. Not chosen:
// - fixed-length builds for each vector length (the intrinsics' fixed-size
//   types): they need the vector extension for the whole file, not a target
//   region, and are wrong at any other length: a 128-bit build whose
//   vectors spill corrupts its stack at 256 and 512 bits (whole-register
//   spills into 16-byte slots; a crash under qemu);
// - run-time widths in this contract: every kernel here would be rewritten
//   (arrays of vectors, steps unrolled by the width), while the fixed width
//   costs little where the registers are no longer than it: on the 128-bit
//   pipeline model (llvm-mca, sifive-p670) the 32-byte layer's Up encoder
//   takes 1.25 times an RVV copy loop. Longer registers are partly idle:
//   on the 512-bit model (sifive-x280) 10.6 times. A level whose target
//   string guarantees more (rvv512: +zvl512b, granted when the vector length
//   is at least that) with a wider `width` is a second instantiation of the
//   same kernels and brings that to 2.65 (a width of 128 bytes).
//
// Every kernel produces exactly the bytes of the scalar frame (frame.hpp) and
// touches only the plane: loads and stores stay inside [0, size). Tails are
// one overlapping vector (encoders only: they read the source alone, so
// writing a byte twice with the same value is harmless), a masked vector
// (masked_tails), or scalar code.
#pragma once

#ifndef QORL_GENERIC_KERNELS_PREREQUISITES
#error "include filters/generic/before_target.hpp before the target region"
#endif

#include "filters/generic/contracts.hpp"
#include "filters/generic/paeth.hpp"

namespace qorl::filters::generic {
namespace {

inline std::uint8_t add8(std::uint8_t a, std::uint8_t b) noexcept {
  return static_cast<std::uint8_t>(a + b);
}
inline std::uint8_t sub8(std::uint8_t a, std::uint8_t b) noexcept {
  return static_cast<std::uint8_t>(a - b);
}

// How a predictor loads its neighbours: whole vectors, or (masked tails)
// only the first n bytes of each.
template <class Ops>
struct full_load {
  QORL_ALWAYS_INLINE typename Ops::vec operator()(const std::uint8_t* p) const noexcept {
    return Ops::load(p);
  }
};
template <class Ops>
struct part_load {
  std::size_t n;
  QORL_ALWAYS_INLINE typename Ops::vec operator()(const std::uint8_t* p) const noexcept {
    return Ops::load_part(p, n);
  }
};

// The predictors in vector form. `p` points at the sample being predicted;
// only the neighbours a predictor uses are loaded. combine() makes the
// prediction from neighbours already in registers; scalar() is the same
// prediction for one sample, for scalar tails.
template <class Ops>
struct left_pred {
  using vec = typename Ops::vec;
  template <class Other>
  using on = left_pred<Other>;  // the same predictor on another layer
  static constexpr bool uses_up = false;
  QORL_ALWAYS_INLINE static vec combine(vec l, vec, vec) noexcept { return l; }
  template <class Load>
  QORL_ALWAYS_INLINE static vec predict(const std::uint8_t* p, std::size_t c, std::size_t,
                                        Load load) noexcept {
    return load(p - c);
  }
  static std::uint8_t scalar(const std::uint8_t* p, std::size_t c, std::size_t) noexcept {
    return *(p - c);
  }
};

template <class Ops>
struct up_pred {
  using vec = typename Ops::vec;
  template <class Other>
  using on = up_pred<Other>;  // the same predictor on another layer
  template <class Load>
  QORL_ALWAYS_INLINE static vec predict(const std::uint8_t* p, std::size_t, std::size_t stride,
                                        Load load) noexcept {
    return load(p - stride);
  }
  static std::uint8_t scalar(const std::uint8_t* p, std::size_t, std::size_t stride) noexcept {
    return *(p - stride);
  }
};

template <class Ops>
struct gradient_pred {
  using vec = typename Ops::vec;
  template <class Other>
  using on = gradient_pred<Other>;  // the same predictor on another layer
  static constexpr bool uses_up = true;
  QORL_ALWAYS_INLINE static vec combine(vec l, vec u, vec ul) noexcept {
    return Ops::sub(Ops::add(l, u), ul);
  }
  template <class Load>
  QORL_ALWAYS_INLINE static vec predict(const std::uint8_t* p, std::size_t c, std::size_t stride,
                                        Load load) noexcept {
    return combine(load(p - c), load(p - stride), load(p - stride - c));
  }
  static std::uint8_t scalar(const std::uint8_t* p, std::size_t c, std::size_t stride) noexcept {
    return gradient_predict(*(p - c), *(p - stride), *(p - stride - c));
  }
};

template <class Ops>
struct paeth_pred {
  using vec = typename Ops::vec;
  template <class Other>
  using on = paeth_pred<Other>;  // the same predictor on another layer
  static constexpr bool uses_up = true;
  QORL_ALWAYS_INLINE static vec combine(vec l, vec u, vec ul) noexcept {
    return paeth_choice<Ops>(l, u, ul);
  }
  template <class Load>
  QORL_ALWAYS_INLINE static vec predict(const std::uint8_t* p, std::size_t c, std::size_t stride,
                                        Load load) noexcept {
    return combine(load(p - c), load(p - stride), load(p - stride - c));
  }
  static std::uint8_t scalar(const std::uint8_t* p, std::size_t c, std::size_t stride) noexcept {
    return paeth_predict(*(p - c), *(p - stride), *(p - stride - c));
  }
};

// dst[i] = src[i] + 128 for the c samples of one pixel.
inline void bias_pixel(const std::uint8_t* src, std::uint8_t* dst, std::size_t c) noexcept {
  for (std::size_t j = 0; j < c; ++j) dst[j] = add8(src[j], start_bias);
}

// Bytes from p to the next vector-aligned address (0 if p is aligned), at
// most `limit`. The span loops align their stores: an unaligned store of a
// whole vector that crosses a cache line costs two, and for 64-byte vectors
// every one does.
template <class Ops>
std::size_t bytes_to_alignment(const std::uint8_t* p, std::size_t limit) noexcept {
  const std::size_t misalignment = reinterpret_cast<std::uintptr_t>(p) % Ops::width;
  const std::size_t n = misalignment == 0 ? 0 : Ops::width - misalignment;
  return n < limit ? n : limit;
}

template <class Ops, class P>
QORL_ALWAYS_INLINE typename Ops::vec residuals_at(const std::uint8_t* src, std::size_t i,
                                                  std::size_t c, std::size_t stride) noexcept {
  return Ops::sub(Ops::load(src + i), P::predict(src + i, c, stride, full_load<Ops>{}));
}

template <class Ops, class P>
QORL_ALWAYS_INLINE void encode_vector(const std::uint8_t* src, std::uint8_t* dst, std::size_t i,
                                      std::size_t c, std::size_t stride) noexcept {
  Ops::store(dst + i, residuals_at<Ops, P>(src, i, c, stride));
}

template <class Ops, class P>
QORL_ALWAYS_INLINE void decode_vector(const std::uint8_t* src, std::uint8_t* dst, std::size_t i,
                                      std::size_t c, std::size_t stride) noexcept {
  const typename Ops::vec residual = Ops::load(src + i);
  Ops::store(dst + i, Ops::add(residual, P::predict(dst + i, c, stride, full_load<Ops>{})));
}

// The same on bytes [i, i + n) only, n < vector width (masked tails).
template <class Ops, class P>
QORL_ALWAYS_INLINE void encode_part(const std::uint8_t* src, std::uint8_t* dst, std::size_t i,
                                    std::size_t n, std::size_t c, std::size_t stride) noexcept {
  const part_load<Ops> part{n};
  Ops::store_part(dst + i, Ops::sub(part(src + i), P::predict(src + i, c, stride, part)), n);
}

template <class Ops, class P>
QORL_ALWAYS_INLINE void decode_part(const std::uint8_t* src, std::uint8_t* dst, std::size_t i,
                                    std::size_t n, std::size_t c, std::size_t stride) noexcept {
  const part_load<Ops> part{n};
  const typename Ops::vec residual = part(src + i);
  Ops::store_part(dst + i, Ops::add(residual, P::predict(dst + i, c, stride, part)), n);
}

// Whether rows are coded in blocks of a few, each vector of a row loaded
// once and serving as the row above of the next (the encoders' blocks of
// rows, encode.hpp, and Up decode's, decode_up.hpp): coding each row on its
// own loads the row above again, and once rows are too wide for the
// first-level cache that reads every source line twice, from memory and
// from the second-level cache (a fifth of the time on planes that fit the
// last-level cache; blocks measured 5-15% faster on 8 MiB planes). Only on
// rows of 6 KiB and more: on narrower ones, whose row above is still in the
// first-level cache, blocks measured 10-20% slower. Not where the stride is
// a multiple of 2 KiB: then the lines of the block, the row above and the
// destination all fall into the same sets of the first-level cache, more
// than a set holds (measured 1.5 to 2 times slower).
inline bool rows_in_blocks(std::size_t stride) noexcept {
  return stride >= 6144 && stride % 2048 != 0;
}

// Stores one aligned vector; Stream bypasses the caches (encoders of planes
// too large to stay in them: see encode.hpp).
template <class Ops, bool Stream>
QORL_ALWAYS_INLINE void put(std::uint8_t* p, typename Ops::vec v) noexcept {
  if constexpr (Stream) {
    Ops::stream(p, v);
  } else {
    Ops::store(p, v);
  }
}

// Encodes indices [begin, end) with predictor P read from the source.
template <class Ops, class P, bool Stream = false>
void encode_span(const std::uint8_t* src, std::uint8_t* dst, std::size_t begin, std::size_t end,
                 std::size_t c, std::size_t stride) noexcept {
  using vec = typename Ops::vec;
  constexpr std::size_t width = Ops::width;
  std::size_t i = begin;
  const std::size_t head = bytes_to_alignment<Ops>(dst + begin, end - begin);
  if constexpr (Ops::masked_tails) {
    if (head != 0) encode_part<Ops, P>(src, dst, i, head, c, stride);
    i += head;
  } else if (head != 0 && end - begin >= width) {
    // One unaligned vector covers the head; the aligned ones start after it.
    encode_vector<Ops, P>(src, dst, i, c, stride);
    i += head;
  }
  // Pipelined by one vector: the loads of the next vector go before the store
  // of this one. Loaded after it, the left neighbours (c bytes back) would
  // overlap the store in their address bits below 4 KiB whenever source and
  // destination are aligned alike, and the CPU would wait for the store.
  // Not on layers whose vectors are several registers (Ops::narrow): their
  // stores take consecutive registers, and a vector carried to the next
  // iteration would be moved into them one register at a time.
  if constexpr (ops_has_narrow<Ops>) {
    for (; i + width <= end; i += width)
      put<Ops, Stream>(dst + i, residuals_at<Ops, P>(src, i, c, stride));
  } else if (i + width <= end) {
    vec residuals = residuals_at<Ops, P>(src, i, c, stride);
    for (; i + 2 * width <= end; i += width) {
      const vec next = residuals_at<Ops, P>(src, i + width, c, stride);
      put<Ops, Stream>(dst + i, residuals);
      residuals = next;
    }
    put<Ops, Stream>(dst + i, residuals);
    i += width;
  }
  if (i == end) return;
  if constexpr (Ops::masked_tails) {
    encode_part<Ops, P>(src, dst, i, end - i, c, stride);
  } else if (end - begin >= width) {
    encode_vector<Ops, P>(src, dst, end - width, c, stride);
  } else if constexpr (ops_has_narrow<Ops>) {
    using narrow = typename Ops::narrow;
    encode_span<narrow, typename P::template on<narrow>, Stream>(src, dst, i, end, c, stride);
  } else {
    for (; i < end; ++i) dst[i] = sub8(src[i], P::scalar(src + i, c, stride));
  }
}

// Decodes indices [begin, end) with predictor P read from the destination.
// Vectors are only correct when every neighbour P reads lies at least one
// vector back (the caller's guarantee): then each loaded neighbour is final.
// Nothing is written twice, so in-place decoding reads every residual before
// its byte is overwritten.
template <class Ops, class P>
void decode_span(const std::uint8_t* src, std::uint8_t* dst, std::size_t begin, std::size_t end,
                 std::size_t c, std::size_t stride) noexcept {
  std::size_t i = begin;
  if constexpr (Ops::masked_tails) {
    const std::size_t head = bytes_to_alignment<Ops>(dst + begin, end - begin);
    if (head != 0) decode_part<Ops, P>(src, dst, i, head, c, stride);
    i += head;
  }
  for (; i + Ops::width <= end; i += Ops::width) decode_vector<Ops, P>(src, dst, i, c, stride);
  if (i == end) return;
  if constexpr (Ops::masked_tails) {
    decode_part<Ops, P>(src, dst, i, end - i, c, stride);
  } else {
    for (; i < end; ++i) dst[i] = add8(src[i], P::scalar(dst + i, c, stride));
  }
}

}  // namespace
}  // namespace qorl::filters::generic
