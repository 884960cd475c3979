// Shared helpers of the benchmarks. Every figure is reported beside the time
// of memcpy over the same bytes, measured in the same iterations: the
// "vs_memcpy" counter is (time of the function) / (time of memcpy), so a
// shared, noisy machine slows both sides alike. Lower is better; 1.0 means
// the function runs as fast as copying its bytes.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

namespace qorl::bench {

// The memcpy that a benchmark is compared with.
struct memcpy_job {
  void* dst;
  const void* src;
  std::size_t bytes;
};

// Runs `work` once per iteration, followed by `copy`, timing each on its
// own; returns the seconds of each in all. The benchmark must be registered
// with UseManualTime(): its time is that of `work` alone.
struct work_and_copy_seconds {
  double work = 0;
  double copy = 0;
};

template <class Copy, class Work>
work_and_copy_seconds time_against_copy(benchmark::State& state, Copy&& copy, Work&& work) {
  using clock = std::chrono::steady_clock;
  work_and_copy_seconds total;
  for (auto _ : state) {
    const auto t0 = clock::now();
    work();
    benchmark::ClobberMemory();
    const auto t1 = clock::now();
    copy();
    benchmark::ClobberMemory();
    const auto t2 = clock::now();
    const double w = std::chrono::duration<double>(t1 - t0).count();
    state.SetIterationTime(w);
    total.work += w;
    total.copy += std::chrono::duration<double>(t2 - t1).count();
  }
  return total;
}

// `work` against one memcpy of `copy` per iteration. Throughput is `bytes`
// per call of `work`.
template <class Work>
void run_against_memcpy(benchmark::State& state, std::size_t bytes, const memcpy_job& copy,
                        Work&& work) {
  const work_and_copy_seconds t = time_against_copy(
      state, [&] { std::memcpy(copy.dst, copy.src, copy.bytes); }, work);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(bytes));
  if (t.copy > 0) state.counters["vs_memcpy"] = t.work / t.copy;
}

// The same for a loop of `calls` calls over small planes of `bytes` bytes
// each: `work` makes the calls, `copy` copies the same planes one memcpy
// each. Adds the time of one call, "ns_per_call".
template <class Copy, class Work>
void run_tiles_against_memcpy(benchmark::State& state, std::size_t calls, std::size_t bytes,
                              Copy&& copy, Work&& work) {
  const work_and_copy_seconds t = time_against_copy(state, copy, work);
  const auto done = static_cast<double>(state.iterations()) * static_cast<double>(calls);
  state.SetBytesProcessed(static_cast<std::int64_t>(done * static_cast<double>(bytes)));
  if (t.copy > 0) state.counters["vs_memcpy"] = t.work / t.copy;
  if (done > 0) state.counters["ns_per_call"] = t.work * 1e9 / done;
}

// A byte buffer whose pages are all touched before it is measured.
inline std::unique_ptr<std::uint8_t[]> touched_buffer(std::size_t bytes) {
  auto buffer = std::make_unique_for_overwrite<std::uint8_t[]>(bytes);
  std::memset(buffer.get(), 0, bytes);
  return buffer;
}

// "256KiB", "8MiB", "64MiB".
inline std::string size_label(std::size_t bytes) {
  if (bytes >= (std::size_t{1} << 20)) return std::to_string(bytes >> 20) + "MiB";
  return std::to_string(bytes >> 10) + "KiB";
}

// The size classes: in cache, last-level cache, DRAM.
inline constexpr std::size_t size_classes[] = {std::size_t{256} << 10, std::size_t{8} << 20,
                                               std::size_t{64} << 20};

}  // namespace qorl::bench
