// Sweep of small planes against the scalar model: for every function and
// every shape of a grid (widths 1-100, heights 1-64, channels 1-64), the best
// of 9 timings of a loop of calls through the dispatched path, or through the
// kernels of one level, and through the scalar model, taken in turn. Prints,
// per function, the shapes more than 15% and 3 ns slower than the model, and
// the total.
//
//   qorl_sweep [level] [--list]
//
// level: "dispatch" (the default: filters::run, as the entry points call it)
// or a kernel level such as "avx2": each function then runs the first kernel
// of the family the entry point codes the plane as that needs no feature
// bit but the level's own (so "ssse3" times the SSSE3 decoders and the
// portable kernels, the model elsewhere), on the shape the entry point hands
// over, or the model where the entry point takes it. --list prints every
// shape's two times.
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cpu.hpp"
#include "filter_cases.hpp"
#include "filters/filters.hpp"
#include "filters/kernel_table.hpp"
#include "planes.hpp"

namespace {

using namespace qorl;

constexpr std::size_t widths[] = {1, 2, 3, 4, 5, 6, 8, 12, 16, 24, 32, 48, 64, 100};
constexpr std::size_t heights[] = {1, 2, 3, 4, 5, 8, 16, 32, 64};
constexpr std::size_t channel_counts[] = {1, 2, 3, 4, 6, 8, 16, 32, 64};

// The first kernel of the family the entry point codes the plane as whose
// feature bits are among `needs`.
filters::filter_fn kernel_at(const filters::coded_plane& as, std::uint32_t needs) {
  if (as.model) return filters::info(as.of).model;
  for (const filters::kernel& k : filters::kernels) {
    if (k.of == as.of && (k.needs & needs) == k.needs) return k.fn;
  }
  return filters::info(as.of).model;
}

// Nanoseconds per call, best of 9 loops, for the two calls taken in turn.
template <class A, class B>
void time_pair(A&& a, B&& b, std::size_t calls, double& ta, double& tb) {
  using clock = std::chrono::steady_clock;
  ta = tb = 1e30;
  a();
  b();
  for (int r = 0; r < 9; ++r) {
    auto t0 = clock::now();
    for (std::size_t i = 0; i < calls; ++i) a();
    auto t1 = clock::now();
    for (std::size_t i = 0; i < calls; ++i) b();
    auto t2 = clock::now();
    ta = std::min(
        ta, std::chrono::duration<double, std::nano>(t1 - t0).count() / static_cast<double>(calls));
    tb = std::min(
        tb, std::chrono::duration<double, std::nano>(t2 - t1).count() / static_cast<double>(calls));
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::string level = "dispatch";
  bool list = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--list") == 0) {
      list = true;
    } else {
      level = argv[i];
    }
  }
  std::uint32_t needs = 0;
  if (level != "dispatch") {
    bool found = false;
    for (const filters::kernel& k : filters::kernels) {
      if (level == k.name) {
        needs = k.needs;
        found = true;
      }
    }
    if (!found || !cpu::has(needs)) {
      std::fprintf(stderr, "no level %s on this CPU\n", level.c_str());
      return 2;
    }
  }
  const std::size_t largest = 100 * 64 * 64;
  std::vector<std::uint8_t> src(largest), dst(largest);
  std::size_t total = 0, slow_total = 0;
  for (const bench::filter_function& f : bench::functions) {
    std::size_t slow = 0;
    for (const std::size_t w : widths) {
      for (const std::size_t h : heights) {
        for (const std::size_t c : channel_counts) {
          const filters::plane_shape shape = test::shape_of(w, h, c);
          bench::fill_image(src.data(), shape);
          const filters::filter_fn model = filters::info(f.of).model;
          const filters::coded_plane as = filters::coded_as(f.of, shape);
          const filters::filter_fn fn = kernel_at(as, needs);
          const std::size_t calls = std::clamp<std::size_t>(8192 / shape.size, 4, 256);
          double tk = 0, tm = 0;
          if (level == "dispatch") {
            time_pair([&] { filters::run(f.of, src.data(), dst.data(), shape); },
                      [&] { model(src.data(), dst.data(), shape); }, calls, tk, tm);
          } else {
            time_pair([&] { fn(src.data(), dst.data(), as.shape); },
                      [&] { model(src.data(), dst.data(), shape); }, calls, tk, tm);
          }
          ++total;
          const bool is_slow = tk > tm * 1.15 && tk > tm + 3;
          if (is_slow) ++slow;
          if (list) {
            std::printf("  %s %zux%zux%zu: %.1f ns, model %.1f ns%s\n",
                        std::string(filters::info(f.of).name).c_str(), w, h, c, tk, tm,
                        is_slow ? " slow" : "");
          }
        }
      }
    }
    std::printf("%-16s %zu slow\n", std::string(filters::info(f.of).name).c_str(), slow);
    slow_total += slow;
  }
  std::printf("%s: %zu of %zu shapes more than 15%% and 3 ns slower than the scalar model\n",
              level.c_str(), slow_total, total);
  return 0;
}
