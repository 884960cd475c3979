// Small planes: each iteration calls a filter function on every tile of a
// set of tiles that stays in the second-level cache (about 256 KiB of source,
// at least two tiles), then copies the same tiles with one memcpy each, so
// the ratio to memcpy shows what a fixed cost per call does on a small plane.
// The "ns_per_call" counter is the time of one call of the function.
//
// Names: tile/<function>/<width>x<height>x<channels>/<variant>, variant
// "dispatch" (the entry point), "scalar" (the model) or "k:<kernel>".
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "bench_util.hpp"
#include "cpu.hpp"
#include "filter_cases.hpp"
#include "filters/filters.hpp"
#include "filters/kernel_table.hpp"
#include "planes.hpp"

namespace qorl::bench {
namespace {

// Tiles of tiled formats, icons and thumbnails, and the single rows and
// columns of hosts that filter strips and borders.
constexpr struct {
  std::size_t width, height, channels;
} tile_shapes[] = {
    {16, 16, 4},   {32, 32, 3}, {64, 64, 1},  {64, 64, 4}, {128, 128, 3}, {256, 256, 1},
    {256, 256, 3}, {256, 1, 4}, {4096, 1, 3}, {1, 256, 4}, {1, 4096, 3},
};

constexpr std::size_t tile_set_bytes = std::size_t{256} << 10;

void run_tiles(benchmark::State& state, const filter_function& f, const filters::plane_shape& shape,
               filters::filter_fn kernel) {
  const std::size_t count = shape.size * 2 <= tile_set_bytes ? tile_set_bytes / shape.size : 2;
  const std::size_t bytes = count * shape.size;
  auto src = touched_buffer(bytes);
  auto dst = touched_buffer(bytes);
  for (std::size_t t = 0; t < count; ++t) fill_image(src.get() + t * shape.size, shape);
  // Kernels other than the scalar model run on the shape the entry point
  // hands over; the model on the plane as it is.
  const filters::plane_shape coded =
      kernel == filters::info(f.of).model ? shape : filters::coded_as(f.of, shape).shape;
  const auto w = static_cast<std::int32_t>(shape.width);
  const auto h = static_cast<std::int32_t>(shape.height);
  const auto c = static_cast<std::int32_t>(shape.channels);
  const auto copy_tiles = [&] {
    for (std::size_t t = 0; t < count; ++t) {
      std::memcpy(dst.get() + t * shape.size, src.get() + t * shape.size, shape.size);
    }
  };
  run_tiles_against_memcpy(state, count, shape.size, copy_tiles, [&] {
    for (std::size_t t = 0; t < count; ++t) {
      const std::uint8_t* s = src.get() + t * shape.size;
      std::uint8_t* d = dst.get() + t * shape.size;
      if (kernel != nullptr) {
        kernel(s, d, coded);
      } else {
        f.dispatched(s, d, w, h, c);
      }
    }
  });
}

// What a CPU whose features are exactly those `k` needs runs for the plane:
// the first kernel of the family the entry point codes the plane as whose
// needs are within k's (the dispatcher's choice on such a CPU).
filters::filter_fn kernel_for(const filters::coded_plane& as, const filters::kernel& k) {
  if (as.model) return filters::info(as.of).model;
  for (const filters::kernel& chosen : filters::kernels) {
    if (chosen.of == as.of && (chosen.needs & k.needs) == chosen.needs) return chosen.fn;
  }
  return filters::info(as.of).model;
}

void register_tile(const filter_function& f, const filters::plane_shape& shape,
                   const std::string& variant, filters::filter_fn kernel) {
  const std::string name = std::string("tile/") + std::string(filters::info(f.of).name) + "/" +
                           std::to_string(shape.width) + "x" + std::to_string(shape.height) + "x" +
                           std::to_string(shape.channels) + "/" + variant;
  benchmark::RegisterBenchmark(
      name.c_str(),
      [&f, shape, kernel](benchmark::State& state) { run_tiles(state, f, shape, kernel); })
      ->UseManualTime()
      ->Unit(benchmark::kMicrosecond);
}

// A kernel alone runs on the family and shape that the entry point hands
// over (single rows and columns go to the Left kernels), so ".../k:avx2" is
// what a CPU with AVX2 and no more gets from the entry point.
[[maybe_unused]] const bool registered = [] {
  for (const filter_function& f : functions) {
    for (const auto& t : tile_shapes) {
      const filters::plane_shape shape = test::shape_of(t.width, t.height, t.channels);
      register_tile(f, shape, "dispatch", nullptr);
      const filters::coded_plane as = filters::coded_as(f.of, shape);
      for (const filters::kernel& k : filters::kernels) {
        if (k.of == f.of && k.fn != filters::info(f.of).model && cpu::has(k.needs)) {
          register_tile(f, shape, std::string("k:") + k.name, kernel_for(as, k));
        }
      }
      register_tile(f, shape, "scalar", filters::info(f.of).model);
    }
  }
  return true;
}();

}  // namespace
}  // namespace qorl::bench
