// Decoding planes too large for the caches, written once over a vector ops
// layer (contract in spans.hpp) and a row sum `Sum` (decode_up.hpp,
// decode_prefix.hpp).
//
// A decoder reads the row above from its own output. Stored normally, every
// destination line is first read from memory (write-allocate) and then
// written back: a third more traffic than an encoder, which streams. Here
// the row above comes from a small buffer instead, so every row but a few
// can be written with non-temporal stores and never read back:
//
// - The plane below the first row goes in bands of `band` rows, each band in
//   column strips: strip k reads the residuals of columns [x0, x1) of every
//   row of the band, top to bottom, and keeps the samples of its last row in
//   one of two buffers, so the next row's sum reads the row above from there.
// - The band's last row is stored normally: the next band reads it back as
//   the row above of its first row, from the cache.
// - Non-temporal stores go to whole aligned cache lines only. A row's
//   columns and its lines do not line up, so strip k writes the lines of
//   row y that start in [x0 - 64, x1 - 64) (measured from the row start),
//   with the partial lines at the two ends of a row stored normally. Its
//   first line can begin up to 64 columns before x0: those columns belong to
//   the strip before, which leaves their samples, row by row, in `edges`.
// - A sum may carry a state along the row (the running sums of Left and
//   Gradient): the strip before leaves it, row by row, in `carried`.
// - Rows go through the buffers pipelined by one: while the sum of row y is
//   computed into one buffer, one line of row y - 1 goes out of the other
//   per 64 bytes summed (`line_writer`), so the loads of the sum and the
//   stores of the output overlap, and no output line is loaded from a
//   buffer line that was stored a moment before (which would wait for the
//   store to complete).
// - The lines of row y - 1 go out `lag_lines` lines behind the sum of row y,
//   not ahead of it. Where the stride is a multiple of 4 KiB and source and
//   destination agree in their low 12 bits (two large allocations do), row
//   y's residuals and row y - 1's output at the same column agree there too,
//   which is all the CPU compares at first: a load that follows a store to
//   such an address waits for that store. Written ahead, every line of row
//   y - 1 would be stored just before the sum loads the same columns of row
//   y (measured 20-35% slower at one channel and 8 KiB rows).
// - Each row prefetches the residuals of the row `near_rows` further down
//   into the first-level cache, and those `far_rows` further down into the
//   second-level one; once past the band, those of the next strip. The strip
//   walk visits each row in pieces of a strip's width, which the hardware
//   prefetcher does not follow on its own. One prefetch alone measured
//   10-25% slower: into the second-level cache only, some loads still miss
//   it (the CPU may drop such prefetches), and a prefix sum's loop holds too
//   few of them in flight to hide that; into the first only, too few lines
//   are in flight to cover the time to memory.
//
// In place this is safe: strip k reads only columns >= x0 of a row, which no
// earlier strip has written (they write below x0 - 64 + 64 = x0), and later
// rows only after their residuals are read. The edge columns it takes from
// `edge` rather than from the plane.
//
// Sum contract (row_sum in contracts.hpp, which checks it; Sum::state must
// be trivially copyable, and here at most 64 bytes):
//   state start() const              the state at the start of a row
//   std::size_t unit() const         a run must end on a multiple of this
//                                    (64 at most) to leave a state that the
//                                    next run of the row can continue
//   Writer run(s, up, out, n, st, ahead, writer) const
//                                    out[j] = up[j] + f(s)[j] for j < n,
//                                    continuing st and leaving it for the
//                                    next run; calls ahead.fetch(j) and
//                                    writer() once for every 64 bytes (j
//                                    from 0 in steps of 64) and returns the
//                                    writer.
#pragma once

#ifndef QORL_GENERIC_KERNELS_PREREQUISITES
#error "include filters/generic/before_target.hpp before the target region"
#endif

#include "filters/generic/contracts.hpp"

namespace qorl::filters::generic {
namespace {

// Planes from this size up are decoded in strips with non-temporal stores;
// smaller ones are stored normally, so that the caller finds them in the
// cache. Below it (measured with a consumer that reads the decoded plane
// once: 16 and 24 MiB planes as fast or faster stored normally, from 32 MiB
// on 3-17% faster streamed), a plane and its residuals still fit in a
// last-level cache of 32 MiB.
constexpr std::size_t strip_threshold = std::size_t{32} << 20;
// Rows narrower than this go through the strip walk's bookkeeping too often
// for it to pay.
constexpr std::size_t min_strip_stride = 256;

// The geometry of a strip walk: strips of 2 KiB and bands of 16 rows keep
// the buffers at about 6 KiB; narrower strips measured slower (1 KiB: 15-20%)
// and larger ones no faster. A sum that carries a state along the row needs
// strips of whole units (Sum::unit: its vectors, or its pixels), and the
// first strip is at least 64 bytes wider than the others: then a strip's
// lines start where it begins to read, which measured 5-8% faster than lines
// starting 64 bytes earlier.
constexpr std::size_t strip_bytes = 2048;
constexpr std::size_t max_band = 16;
constexpr std::size_t line_bytes = 64;
// Units of up to 64 bytes: a first strip of up to 2048 + 64 + 63 bytes.
constexpr std::size_t max_unit = 64;
constexpr std::size_t max_strip = strip_bytes + 2 * max_unit;
// How far down a row prefetches, into the first-level cache and into the
// second (measured: 1 or 3 and 4 to 12 rows alike, within noise).
constexpr std::size_t near_rows = 2;
constexpr std::size_t far_rows = 6;
// How far the lines of the row above go out behind the sum (see the top of
// the file; 2 to 8 lines measured alike, 16 slower).
constexpr std::size_t lag_lines = 4;

// The residuals a sum prefetches while it runs: the same columns `near_rows`
// and `far_rows` rows further down (or of the next strip), either null.
struct read_ahead {
  const std::uint8_t* near = nullptr;
  const std::uint8_t* far = nullptr;
  QORL_ALWAYS_INLINE void fetch(std::size_t j) const noexcept {
    if (near != nullptr) __builtin_prefetch(near + j, 0, 3);
    if (far != nullptr) __builtin_prefetch(far + j, 0, 1);
  }
  // The same for a run that starts j bytes further on.
  QORL_ALWAYS_INLINE read_ahead from(std::size_t j) const noexcept {
    return {near != nullptr ? near + j : nullptr, far != nullptr ? far + j : nullptr};
  }
};

struct strip_plan {
  std::size_t strip, first, band;
};
// bytes <= strip_bytes, band <= max_band, unit <= max_unit.
inline strip_plan plan_strips(std::size_t bytes, std::size_t band, std::size_t unit) noexcept {
  const std::size_t strip = bytes < unit ? unit : bytes / unit * unit;
  return {strip, strip + (line_bytes + unit - 1) / unit * unit, band};
}

// Bytes from column x of a row to the next line boundary in memory.
inline std::size_t next_line(const std::uint8_t* row, std::size_t x) noexcept {
  const std::size_t at = reinterpret_cast<std::uintptr_t>(row + x) % line_bytes;
  return x + (at == 0 ? 0 : line_bytes - at);
}

// Copies n bytes (any n) with vectors and a short tail.
template <class Ops>
QORL_ALWAYS_INLINE void copy_bytes(std::uint8_t* to, const std::uint8_t* from,
                                   std::size_t n) noexcept {
  std::size_t j = 0;
  for (; j + Ops::width <= n; j += Ops::width) Ops::store(to + j, Ops::load(from + j));
  if (j == n) return;
  if constexpr (Ops::masked_tails) {
    Ops::store_part(to + j, Ops::load_part(from + j, n - j), n - j);
  } else {
    __builtin_memcpy(to + j, from + j, n - j);
  }
}

// What a sum calls when it has no lines to write.
struct no_writer {
  QORL_ALWAYS_INLINE void operator()() noexcept {}
};

// Writes the whole lines of one row's columns [out, to) from a buffer whose
// first byte holds column `origin`, one line per call after the first
// `lag_lines` calls.
template <class Ops>
struct line_writer {
  // A line is written in whole vectors.
  static_assert(line_bytes % Ops::width == 0, "vectors wider than a line");
  std::uint8_t* row;
  const std::uint8_t* buffer;
  std::size_t origin;
  std::size_t out, to;
  bool stream;
  std::size_t wait = lag_lines;
  QORL_ALWAYS_INLINE const std::uint8_t* at(std::size_t x) const noexcept {
    return buffer + (x - origin);
  }
  QORL_ALWAYS_INLINE void operator()() noexcept {
    if (wait != 0) {
      --wait;
      return;
    }
    if (out + line_bytes > to) return;
    for (std::size_t t = 0; t < line_bytes; t += Ops::width) {
      const typename Ops::vec v = Ops::load(at(out) + t);
      if (stream) {
        Ops::stream(row + out + t, v);
      } else {
        Ops::store(row + out + t, v);
      }
    }
    out += line_bytes;
  }
  // The lines left over, then the partial line at the end, stored normally.
  QORL_ALWAYS_INLINE void finish() noexcept {
    wait = 0;
    while (out + line_bytes <= to) (*this)();
    copy_bytes<Ops>(row + out, at(out), to - out);
  }
};

// Decodes rows 1 to height - 1 (row 0 is final, in dst) with sum, in strips
// of about `bytes` bytes and bands of `band` rows.
template <class Ops, class Sum>
void decode_strips(const std::uint8_t* src, std::uint8_t* dst, const plane_shape& shape,
                   const Sum& sum, std::size_t bytes = strip_bytes,
                   std::size_t band_rows = max_band) noexcept {
  QORL_ASSERT_CONTRACT(ops_layer, Ops, void)
  QORL_ASSERT_CONTRACT(row_sum, Sum, line_writer<Ops>)
  static_assert(sizeof(typename Sum::state) <= max_unit);
  const strip_plan plan = plan_strips(bytes, band_rows, sum.unit());
  const std::size_t stride = shape.stride;
  const std::size_t height = shape.height;
  const std::size_t band = plan.band;
  // Byte i of a buffer holds column x0 - 64 + i of its row. The buffers
  // start on a line (aligned by hand: not every target aligns the stack to
  // 64 bytes).
  std::uint8_t space[2 * (max_strip + line_bytes) + max_band * line_bytes + line_bytes];
  std::uint8_t* const lines =
      space + (line_bytes - reinterpret_cast<std::uintptr_t>(space) % line_bytes) % line_bytes;
  std::uint8_t* const buffers[2] = {lines, lines + max_strip + line_bytes};
  std::uint8_t* const edges = lines + 2 * (max_strip + line_bytes);
  typename Sum::state carried[max_band];
  const std::size_t strips =
      stride <= plan.first ? 1 : 1 + (stride - plan.first + plan.strip - 1) / plan.strip;

  for (std::size_t y0 = 1; y0 < height; y0 += band) {
    const std::size_t rows = height - y0 < band ? height - y0 : band;
    for (std::size_t k = 0; k < strips; ++k) {
      const std::size_t x0 = k == 0 ? 0 : plan.first + (k - 1) * plan.strip;
      const std::size_t x1 = k + 1 == strips ? stride : (k == 0 ? plan.first : x0 + plan.strip);
      const std::size_t n = x1 - x0;
      const bool last_strip = k + 1 == strips;
      std::uint8_t* above = buffers[0];
      std::uint8_t* current = buffers[1];
      copy_bytes<Ops>(above + line_bytes, dst + (y0 - 1) * stride + x0, n);
      // Row y is summed; row y - 1 goes out (the band's last row, y0 + rows
      // - 1, in the extra step y = y0 + rows).
      for (std::size_t y = y0; y <= y0 + rows; ++y) {
        const std::size_t r = y - y0;
        line_writer<Ops> writer{dst + (y - 1) * stride, above, x0 - line_bytes, 0, 0,
                                y != y0 + rows};
        if (y != y0) {
          const std::size_t from = k == 0 ? 0 : next_line(writer.row, x0 - line_bytes);
          writer.to = last_strip ? stride : next_line(writer.row, x1 - line_bytes);
          writer.out = next_line(writer.row, from);
          if (writer.out > writer.to) writer.out = writer.to;
          copy_bytes<Ops>(writer.row + from, writer.at(from), writer.out - from);
        }
        if (y != y0 + rows) {
          if (k != 0) copy_bytes<Ops>(current, edges + r * line_bytes, line_bytes);
          typename Sum::state state = k == 0 ? sum.start() : carried[r];
          // The same columns `rows_down` rows further down, or of the next
          // strip once that is past the band; null past the plane.
          const auto residuals_of = [&](std::size_t rows_down) -> const std::uint8_t* {
            const std::size_t later = y + rows_down;
            const std::size_t at = later < y0 + rows ? later * stride + x0
                                   : !last_strip     ? (later - rows) * stride + x1
                                                     : later * stride;
            return at + n <= shape.size ? src + at : nullptr;
          };
          const read_ahead ahead{residuals_of(near_rows), residuals_of(far_rows)};
          const std::size_t later = y + far_rows;
          // The lines a later row stores normally: claimed early, so that the
          // stores do not wait for them to arrive.
          if (later < height) {
            std::uint8_t* later_row = dst + later * stride;
            if (later == y0 + rows - 1) {
              for (std::size_t j = 0; j < n; j += line_bytes)
                __builtin_prefetch(later_row + x0 + j, 1);
            }
            if (k == 0) __builtin_prefetch(later_row, 1);
            if (last_strip) __builtin_prefetch(later_row + stride - 1, 1);
          }
          writer = sum.run(src + y * stride + x0, above + line_bytes, current + line_bytes, n,
                           state, ahead, writer);
          if (!last_strip) {
            carried[r] = state;
            copy_bytes<Ops>(edges + r * line_bytes, current + n, line_bytes);
          }
        }
        if (y != y0) writer.finish();
        std::uint8_t* const done = above;
        above = current;
        current = done;
      }
    }
  }
  Ops::fence();
}

}  // namespace
}  // namespace qorl::filters::generic
