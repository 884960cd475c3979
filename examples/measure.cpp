#include "measure.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <utility>

#if defined(QORL_DEMO_HAVE_ZLIB)
#include <zlib.h>
#endif

namespace demo {
namespace {

// Throughput of `fn` over `bytes` bytes in MB/s (10^6 bytes per second):
// the best of timing_runs runs, each repeating the call often enough to last
// timing_min_seconds, so that small images are measured too. `fn` is called
// with the call's number, counted across the runs.
template <class Fn>
double megabytes_per_second(std::size_t bytes, Fn&& fn) {
  using clock = std::chrono::steady_clock;
  std::size_t call = 0;
  const auto seconds = [&](int reps) {
    const auto start = clock::now();
    for (int i = 0; i < reps; ++i) fn(call++);
    return std::chrono::duration<double>(clock::now() - start).count();
  };
  const double once = std::max(seconds(1), 1e-9);
  const int reps = static_cast<int>(std::clamp(timing_min_seconds / once, 1.0, 10000.0));
  double best = 1e30;
  for (int run = 0; run < timing_runs; ++run) best = std::min(best, seconds(reps) / reps);
  return static_cast<double>(bytes) / 1e6 / std::max(best, 1e-12);
}

#if defined(QORL_DEMO_HAVE_ZLIB)
// Raw deflate (no zlib header or checksum) of the whole plane in one stream.
std::optional<std::uint64_t> deflate_size(const std::vector<std::uint8_t>& plane) {
  z_stream z{};
  if (deflateInit2(&z, deflate_level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    return std::nullopt;
  }
  std::vector<std::uint8_t> out(deflateBound(&z, static_cast<uLong>(plane.size())));
  z.next_in = const_cast<Bytef*>(plane.data());
  z.avail_in = static_cast<uInt>(plane.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  const int status = deflate(&z, Z_FINISH);
  const std::uint64_t size = z.total_out;
  deflateEnd(&z);
  if (status != Z_STREAM_END) return std::nullopt;
  return size;
}
#else
std::optional<std::uint64_t> deflate_size(const std::vector<std::uint8_t>&) { return std::nullopt; }
#endif

// Pixels as 32-bit values, the first channel in the most significant of the
// bytes used: 0x00RRGGBB for RGB, 0xRRGGBBAA for RGBA, 0x000000YY for grey.
// A residual pixel of all zeros is then the value 0.
std::vector<std::uint32_t> pack_pixels(const std::vector<std::uint8_t>& plane, int channels) {
  const auto c = static_cast<std::size_t>(channels);
  std::vector<std::uint32_t> values(plane.size() / c);
  for (std::size_t i = 0; i < values.size(); ++i) {
    std::uint32_t v = 0;
    for (std::size_t k = 0; k < c; ++k) v = v << 8 | plane[i * c + k];
    values[i] = v;
  }
  return values;
}

// The run-length coder on one plane packed as pixels.
rle_result run_length(const library& lib, const std::vector<std::uint8_t>& plane, int channels) {
  rle_result r;
  const auto encode = lib.function<rle_encode_fn>("qorl_rle_encode");
  const auto decode = lib.function<rle_decode_fn>("qorl_rle_decode");
  if (encode == nullptr || decode == nullptr) return r;
  r.measured = true;
  const std::vector<std::uint32_t> values = pack_pixels(plane, channels);
  const auto count = static_cast<std::int32_t>(values.size());
  r.values = values.size();

  // A call with capacity 0 asks for the stream size. The encoder reports
  // 2,147,483,647 both for a stream of exactly that size and, saturated, for
  // one that would be longer; a call with that capacity tells them apart: it
  // succeeds only for the first.
  std::int32_t size = 0;
  const std::int32_t asked = encode(values.data(), count, nullptr, &size);
  // Uninitialised, so that pages the encoder does not write are never
  // touched: a 2 GiB capacity costs only the stream actually written.
  const std::unique_ptr<std::uint8_t[]> stream(
      new std::uint8_t[static_cast<std::size_t>(std::max<std::int32_t>(size, 1))]);
  std::int32_t written = size;
  std::int32_t status = encode(values.data(), count, stream.get(), &written);
  if (size == max_stream_bytes && status == -1) {
    r.over_2gib = true;
    r.exact = true;  // nothing was coded, so nothing can be wrong
    return r;
  }
  r.stream_bytes = size;
  const std::size_t value_bytes = values.size() * sizeof(std::uint32_t);
  r.encode_mbs = megabytes_per_second(value_bytes, [&](std::size_t) {
    written = size;
    status = encode(values.data(), count, stream.get(), &written);
  });
  std::vector<std::uint32_t> restored(values.size());
  std::int32_t decoded = 0;
  r.decode_mbs = megabytes_per_second(value_bytes, [&](std::size_t) {
    decoded = decode(stream.get(), size, restored.data(), count);
  });
  r.exact = (asked == -1 || count == 0) && status == 0 && written == size && decoded == count &&
            restored == values;
  return r;
}

void plane_statistics(plane_result& r, const std::vector<std::uint8_t>& plane) {
  const auto zeros = static_cast<double>(std::count(plane.begin(), plane.end(), std::uint8_t{0}));
  r.zero_percent = percent(zeros, static_cast<double>(plane.size()));
  r.entropy = entropy_bits(plane);
  r.deflate_bytes = deflate_size(plane);
}

// Copies of one plane for the timed calls to go round: `count` of them, each
// starting on its own cache line. One copy of an existing plane is that
// plane itself, not a copy.
class plane_ring {
 public:
  plane_ring(std::size_t size, std::size_t count)
      : size_(size),
        stride_((size + 63) / 64 * 64),
        count_(count),
        storage_(count == 1 ? size : stride_ * count + 64) {
    base_ = storage_.data();
    if (count != 1) base_ += (64 - reinterpret_cast<std::uintptr_t>(base_) % 64) % 64;
  }
  plane_ring(const std::vector<std::uint8_t>& plane, std::size_t count)
      : plane_ring(count == 1 ? 0 : plane.size(), count) {
    if (count == 1) {
      size_ = plane.size();
      base_ = const_cast<std::uint8_t*>(plane.data());
      return;
    }
    for (std::size_t i = 0; i < count; ++i) std::copy(plane.begin(), plane.end(), at(i));
  }
  std::uint8_t* at(std::size_t call) const { return base_ + (call % count_) * stride_; }

 private:
  std::size_t size_, stride_, count_;
  std::vector<std::uint8_t> storage_;
  std::uint8_t* base_ = nullptr;
};

void* plain_copy(void* dst, const void* src, std::size_t size) {
  return std::memcpy(dst, src, size);
}
// Called through a volatile pointer, so that no copy can be left out as
// unused.
void* (*const volatile copy_bytes)(void*, const void*, std::size_t) = plain_copy;

// Runs one filter over the image: throughput (and against memcpy), the
// round trip into a second buffer and in place, and the statistics of its
// residuals. `samples` holds the image's copies for timing.
plane_result run_filter(const library& lib, const std::string& name, const image& img,
                        const plane_ring& samples, std::size_t copies, double memcpy_mbs) {
  plane_result r;
  r.name = name;
  const auto encode = lib.function<filter_fn>("qorl_encode_" + name);
  const auto decode = lib.function<filter_fn>("qorl_decode_" + name);
  if (encode == nullptr || decode == nullptr) {
    r.exported = false;
    return r;
  }
  const std::size_t size = img.samples.size();
  std::vector<std::uint8_t> residuals(size), restored(size);
  encode(img.samples.data(), residuals.data(), img.width, img.height, img.channels);
  {
    const plane_ring out(size, copies);
    r.encode_mbs = megabytes_per_second(size, [&](std::size_t call) {
      encode(samples.at(call), out.at(call), img.width, img.height, img.channels);
    });
  }
  {
    const plane_ring in(residuals, copies), out(size, copies);
    r.decode_mbs = megabytes_per_second(size, [&](std::size_t call) {
      decode(in.at(call), out.at(call), img.width, img.height, img.channels);
    });
  }
  r.encode_memcpy_ratio = r.encode_mbs > 0 ? memcpy_mbs / r.encode_mbs : 0;
  r.decode_memcpy_ratio = r.decode_mbs > 0 ? memcpy_mbs / r.decode_mbs : 0;
  decode(residuals.data(), restored.data(), img.width, img.height, img.channels);
  r.exact = restored == img.samples;
  // In place, into the buffer that held the samples restored above.
  restored = residuals;
  decode(restored.data(), restored.data(), img.width, img.height, img.channels);
  r.exact = r.exact && restored == img.samples;
  r.residuals = std::move(residuals);
  return r;
}

}  // namespace

#if defined(QORL_DEMO_HAVE_ZLIB)
bool deflate_supported() { return true; }
std::string deflate_library_version() { return zlibVersion(); }
#else
bool deflate_supported() { return false; }
std::string deflate_library_version() { return {}; }
#endif

double percent(double part, double whole) { return whole > 0 ? 100.0 * part / whole : 0.0; }

double entropy_bits(const std::vector<std::uint8_t>& data) {
  std::array<std::uint64_t, 256> counts{};
  for (const std::uint8_t b : data) ++counts[b];
  double bits = 0.0;
  const auto n = static_cast<double>(data.size());
  for (const std::uint64_t count : counts) {
    if (count == 0) continue;
    const double p = static_cast<double>(count) / n;
    bits -= p * std::log2(p);
  }
  return bits;
}

double image_result::ranking_value(std::size_t plane) const {
  const plane_result& p = planes[plane];
  return ranked_by_deflate ? static_cast<double>(*p.deflate_bytes) : p.entropy;
}

double image_result::change_percent(std::size_t plane) const {
  const double none = ranking_value(0);
  return none > 0 ? 100.0 * (ranking_value(plane) - none) / none : 0.0;
}

bool image_result::all_exact() const {
  return std::all_of(planes.begin(), planes.end(), [](const plane_result& p) {
    return !p.exported || (p.exact && (!p.rle.measured || p.rle.exact));
  });
}

std::size_t timing_copies(const timing_mode& timing, std::uint64_t bytes) {
  if (!timing.out_of_cache || bytes == 0) return 1;
  const std::uint64_t cache =
      timing.last_level_cache_bytes != 0 ? timing.last_level_cache_bytes : out_of_cache_bytes;
  // Source and destination together at least twice the cache.
  const std::uint64_t per_copy = 2 * ((bytes + 63) / 64 * 64);
  return static_cast<std::size_t>(
      std::max<std::uint64_t>(1, (2 * cache + per_copy - 1) / per_copy));
}

image_result measure_image(const library& lib, const image& img, bool keep_residuals,
                           const timing_mode& timing) {
  image_result result;
  const std::size_t size = img.samples.size();
  result.copies = timing_copies(timing, size);
  const plane_ring samples(img.samples, result.copies);
  {
    const plane_ring out(size, result.copies);
    result.memcpy_mbs = megabytes_per_second(
        size, [&](std::size_t call) { copy_bytes(out.at(call), samples.at(call), size); });
  }
  plane_result none;
  none.name = "none";
  none.is_filter = false;
  plane_statistics(none, img.samples);
  none.rle = run_length(lib, img.samples, img.channels);
  if (none.rle.measured) {
    const std::size_t value_bytes = none.rle.values * sizeof(std::uint32_t);
    const std::vector<std::uint8_t> from(value_bytes);
    std::vector<std::uint8_t> to(value_bytes);
    result.value_memcpy_mbs = megabytes_per_second(
        value_bytes, [&](std::size_t) { copy_bytes(to.data(), from.data(), value_bytes); });
  }
  result.raw_entropy = none.entropy;
  result.ranked_by_deflate = none.deflate_bytes.has_value();
  result.planes.push_back(std::move(none));

  const auto against_memcpy = [&](rle_result& rle) {
    if (!rle.measured || rle.over_2gib) return;
    rle.encode_memcpy_ratio = rle.encode_mbs > 0 ? result.value_memcpy_mbs / rle.encode_mbs : 0;
    rle.decode_memcpy_ratio = rle.decode_mbs > 0 ? result.value_memcpy_mbs / rle.decode_mbs : 0;
  };
  against_memcpy(result.planes.front().rle);
  for (const char* name : filter_names) {
    plane_result r = run_filter(lib, name, img, samples, result.copies, result.memcpy_mbs);
    if (r.exported) {
      plane_statistics(r, r.residuals);
      r.rle = run_length(lib, r.residuals, img.channels);
      against_memcpy(r.rle);
      const plane_result& raw = result.planes.front();
      r.worse_entropy = r.entropy > raw.entropy;
      r.worse_deflate =
          r.deflate_bytes && raw.deflate_bytes && *r.deflate_bytes > *raw.deflate_bytes;
      if (!keep_residuals) r.residuals = {};
    }
    result.planes.push_back(std::move(r));
  }

  for (std::size_t i = 1; i < result.planes.size(); ++i) {
    const plane_result& p = result.planes[i];
    if (p.exported && p.exact && result.ranking_value(i) < result.ranking_value(result.best)) {
      result.best = i;
    }
  }
  return result;
}

}  // namespace demo
