// Throughput of the eight filter functions against memcpy of the same bytes,
// for channel counts 1, 2, 3, 4, 16 and 24 and the three size classes. Each case
// runs twice: through the library's entry point (the kernel chosen for this
// CPU) and on the scalar model, so both figures sit side by side.
//
// Names: filter/<function>/c<channels>/<size>/<dispatch|scalar>. Each fast
// kernel this CPU runs is also measured on its own as .../k:<kernel>
// (scripts/bench leaves these out unless asked for). Paeth decode, whose
// speed depends most on the shape, also runs on the planes of
// paeth_decode_shapes, and Gradient decode on gradient_decode_shapes, named
// .../c<channels>/<width>x<height>/....
#include <cmath>
#include <cstdint>
#include <string>

#include "bench_util.hpp"
#include "cpu.hpp"
#include "filter_cases.hpp"
#include "filters/filters.hpp"
#include "filters/kernel_table.hpp"
#include "planes.hpp"

namespace qorl::bench {
namespace {

constexpr std::size_t channel_counts[] = {1, 2, 3, 4, 16, 24};

// A roughly square plane of about `bytes` bytes.
filters::plane_shape shape_for(std::size_t bytes, std::size_t channels) {
  const std::size_t pixels = bytes / channels;
  const auto width = static_cast<std::size_t>(std::sqrt(static_cast<double>(pixels)));
  return test::shape_of(width, pixels / width, channels);
}

// Widths that are not powers of two, odd widths, and strides that are
// multiples of 4 KiB (rows that share cache sets).
constexpr struct {
  std::size_t width, height, channels;
} paeth_decode_shapes[] = {
    {8192, 8192, 1}, {4096, 4096, 4}, {4096, 5461, 3}, {5000, 3000, 3},
    {5000, 3000, 1}, {4999, 3001, 2}, {1920, 1080, 4}, {1920, 1080, 3},
    {1023, 1023, 5}, {256, 1024, 1},  {512, 128, 4},   {301, 290, 3},
};

// Gradient decode at row strides near 12,000 bytes (4000-pixel RGB rows),
// beside strides a little shorter and longer, in planes of about 64 MiB.
constexpr struct {
  std::size_t width, height, channels;
} gradient_decode_shapes[] = {
    {4000, 5592, 3}, {12000, 5592, 1}, {3000, 5592, 4},  {4096, 5461, 3},
    {3500, 6391, 3}, {4500, 4971, 3},  {2000, 11184, 3},
};

// `kernel` is null for the library's entry point, else the kernel to run.
void run_filter(benchmark::State& state, const filter_function& f,
                const filters::plane_shape& shape, filters::filter_fn kernel) {
  auto src = touched_buffer(shape.size);
  auto dst = touched_buffer(shape.size);
  fill_image(src.get(), shape);
  const memcpy_job copy{dst.get(), src.get(), shape.size};
  const auto w = static_cast<std::int32_t>(shape.width);
  const auto h = static_cast<std::int32_t>(shape.height);
  const auto c = static_cast<std::int32_t>(shape.channels);
  if (kernel != nullptr) {
    run_against_memcpy(state, shape.size, copy, [&] { kernel(src.get(), dst.get(), shape); });
  } else {
    run_against_memcpy(state, shape.size, copy,
                       [&] { f.dispatched(src.get(), dst.get(), w, h, c); });
  }
}

void register_case(const filter_function& f, const filters::plane_shape& shape,
                   const std::string& size, const std::string& variant, filters::filter_fn kernel) {
  const std::string name = std::string("filter/") + std::string(filters::info(f.of).name) + "/c" +
                           std::to_string(shape.channels) + "/" + size + "/" + variant;
  benchmark::RegisterBenchmark(
      name.c_str(),
      [&f, shape, kernel](benchmark::State& state) { run_filter(state, f, shape, kernel); })
      ->UseManualTime()
      ->Unit(benchmark::kMicrosecond);
}

// The entry point and every fast kernel of the function that this CPU runs.
void register_fast_cases(const filter_function& f, const filters::plane_shape& shape,
                         const std::string& size) {
  register_case(f, shape, size, "dispatch", nullptr);
  for (const filters::kernel& k : filters::kernels) {
    if (k.of == f.of && k.fn != filters::info(f.of).model && cpu::has(k.needs)) {
      register_case(f, shape, size, std::string("k:") + k.name, k.fn);
    }
  }
}

[[maybe_unused]] const bool registered = [] {
  for (const filter_function& f : functions) {
    for (const std::size_t channels : channel_counts) {
      for (const std::size_t bytes : size_classes) {
        const filters::plane_shape shape = shape_for(bytes, channels);
        register_fast_cases(f, shape, size_label(bytes));
        register_case(f, shape, size_label(bytes), "scalar", filters::info(f.of).model);
      }
    }
  }
  for (const filter_function& f : functions) {
    if (f.of != filters::family::decode_paeth) continue;
    for (const auto& p : paeth_decode_shapes) {
      register_fast_cases(f, test::shape_of(p.width, p.height, p.channels),
                          std::to_string(p.width) + "x" + std::to_string(p.height));
    }
  }
  for (const filter_function& f : functions) {
    if (f.of != filters::family::decode_gradient) continue;
    for (const auto& p : gradient_decode_shapes) {
      register_fast_cases(f, test::shape_of(p.width, p.height, p.channels),
                          std::to_string(p.width) + "x" + std::to_string(p.height));
    }
  }
  return true;
}();

}  // namespace
}  // namespace qorl::bench
