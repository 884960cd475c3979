// What the demo measures on an image: for the raw samples ("none") and for
// each filter's residual plane, the order-0 entropy, the deflate size and the
// run-length stream; for each filter its throughput and whether decoding
// restores the image; for the run-length coder its throughput and round trip.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "library.hpp"
#include "pnm.hpp"

namespace demo {

// How throughput is taken: the best of `timing_runs` runs, each repeating the
// call over the same buffers until it has lasted `timing_min_seconds`.
inline constexpr int timing_runs = 5;
inline constexpr double timing_min_seconds = 2e-3;

// Where the timed calls find their data. In cache: every call of a run on
// the same buffers, so after the first one the data is in the CPU's caches
// if it fits there. Out of cache: the calls go round copies of the buffers
// whose total is at least twice the last-level cache (out_of_cache_bytes
// when its size is unknown), each copy starting on its own cache line, so a
// call finds its buffers evicted by the calls before it.
struct timing_mode {
  bool out_of_cache = false;
  std::uint64_t last_level_cache_bytes = 0;
};
inline constexpr std::uint64_t out_of_cache_bytes = std::uint64_t{64} << 20;

// The zlib level of the deflate sizes (zlib's own default).
inline constexpr int deflate_level = 6;

// The filters in the order the demo runs them.
inline constexpr const char* filter_names[] = {"left", "up", "paeth", "gradient"};

// Whether this build measures deflate sizes, and zlib's version if so.
bool deflate_supported();
std::string deflate_library_version();

// The largest stream size the 32-bit interface can report.
inline constexpr std::int64_t max_stream_bytes = 0x7FFFFFFF;

struct rle_result {
  bool measured = false;  // false when the library lacks the run-length coder
  std::uint64_t values = 0;
  // Stream size in bytes. When over_2gib is set the stream would be longer
  // than max_stream_bytes: nothing was encoded and the rest is unset.
  std::int64_t stream_bytes = 0;
  bool over_2gib = false;
  double encode_mbs = 0, decode_mbs = 0;  // of 32-bit values (4 bytes each)
  // Against memcpy of the value array, timed the same way in the same run.
  double encode_memcpy_ratio = 0, decode_memcpy_ratio = 0;
  bool exact = false;
};

struct plane_result {
  std::string name;       // "none" or a filter's name
  bool exported = true;   // false for a filter the library lacks; then nothing else is set
  bool is_filter = true;  // false for "none"
  double zero_percent = 0, entropy = 0;
  std::optional<std::uint64_t> deflate_bytes;  // without zlib: none
  rle_result rle;
  double encode_mbs = 0, decode_mbs = 0;  // filters only
  // Filters: the time of a call against that of memcpy of the same bytes,
  // measured the same way in the same run (1 = as fast as a copy).
  double encode_memcpy_ratio = 0, decode_memcpy_ratio = 0;
  bool exact = true;  // filters: both decodes restored the image
  // Against "none": the entropy, the deflate size.
  bool worse_entropy = false, worse_deflate = false;
  std::vector<std::uint8_t> residuals;  // kept only when asked for
};

struct image_result {
  double raw_entropy = 0;
  // memcpy of the image's bytes, timed as the filters are, and how many
  // copies of each buffer the timed calls went round (1 in cache).
  double memcpy_mbs = 0;
  std::size_t copies = 1;
  // memcpy of the plane's pixels as 32-bit values, the run-length coder's
  // input, timed as the coder is (on the same buffers, in any mode).
  double value_memcpy_mbs = 0;
  std::vector<plane_result> planes;  // "none" first, then filter_names in order
  // The plane with the smallest deflate size (without zlib: the lowest
  // entropy); ties go to the earlier row, so a filter is best only when it
  // beats "none".
  std::size_t best = 0;
  bool ranked_by_deflate = false;
  // Relative change of the ranking measure of each plane against "none", in
  // percent (negative: smaller).
  double change_percent(std::size_t plane) const;
  // The ranking measure of a plane: deflate bytes or bits per sample.
  double ranking_value(std::size_t plane) const;
  bool all_exact() const;
};

// Runs the image through every filter the library exports and through its
// run-length coder. Keeps each filter's residual plane if asked to.
image_result measure_image(const library& lib, const image& img, bool keep_residuals,
                           const timing_mode& timing);

// The number of copies of each buffer that out-of-cache timing goes round
// for planes of `bytes` bytes (source and destination each), 1 in cache.
std::size_t timing_copies(const timing_mode& timing, std::uint64_t bytes);

// Order-0 entropy of bytes in bits per byte.
double entropy_bits(const std::vector<std::uint8_t>& data);

double percent(double part, double whole);

}  // namespace demo
