// Throughput of the run-length encoder and decoder on 64 MiB of values,
// against memcpy of the value array, for arrays with no runs (values of four
// bytes and of one byte), runs of about 4, about 64, and long runs past the
// 65,535 of one record. Each case runs through the library's entry point and
// on the scalar model.
//
// Names: rle/<encode|decode>/<case>/64MiB/<dispatch|scalar>.
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "bench_util.hpp"
#include "qorl_core.h"
#include "rle/rle.hpp"

namespace qorl::bench {
namespace {

constexpr std::size_t value_bytes = std::size_t{64} << 20;
constexpr std::size_t value_count = value_bytes / sizeof(std::uint32_t);

struct value_case {
  const char* name;
  std::uint32_t mask;               // the bits a value may have
  std::uint32_t shortest, longest;  // run lengths, uniformly distributed
};

constexpr value_case cases[] = {
    {"no_runs_w4", 0xFFFFFFFFu, 1, 1},
    {"no_runs_w1", 0xFFu, 1, 1},
    {"runs_4", 0xFFFFFFFFu, 1, 7},
    {"runs_64", 0xFFFFFFFFu, 32, 96},
    {"long_runs", 0xFFFFFFFFu, 100000, 300000},
};

void fill_values(std::uint32_t* v, const value_case& c) {
  std::mt19937 rng(42);
  std::uniform_int_distribution<std::uint32_t> length(c.shortest, c.longest);
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < value_count;) {
    std::uint32_t next = static_cast<std::uint32_t>(rng()) & c.mask;
    if (next == value) next ^= 1;
    value = next;
    for (std::uint32_t n = length(rng); n != 0 && i < value_count; --n) v[i++] = value;
  }
}

struct buffers {
  std::unique_ptr<std::uint8_t[]> values, stream, restored, copy;
  std::size_t stream_size;
};

buffers prepare(const value_case& c) {
  buffers b;
  b.values = touched_buffer(value_bytes);
  b.restored = touched_buffer(value_bytes);
  b.copy = touched_buffer(value_bytes);
  auto* v = reinterpret_cast<std::uint32_t*>(b.values.get());
  fill_values(v, c);
  const std::uint64_t size = rle::scalar::encode(v, value_count, nullptr, 0);
  b.stream = touched_buffer(size);
  b.stream_size = rle::scalar::encode(v, value_count, b.stream.get(), size);
  return b;
}

void run_encode(benchmark::State& state, const value_case& c, bool scalar) {
  buffers b = prepare(c);
  const auto* v = reinterpret_cast<const std::uint32_t*>(b.values.get());
  const memcpy_job copy{b.copy.get(), b.values.get(), value_bytes};
  if (scalar) {
    run_against_memcpy(state, value_bytes, copy, [&] {
      benchmark::DoNotOptimize(rle::scalar::encode(v, value_count, b.stream.get(), b.stream_size));
    });
  } else {
    run_against_memcpy(state, value_bytes, copy, [&] {
      auto size = static_cast<std::int32_t>(b.stream_size);
      benchmark::DoNotOptimize(
          qorl_rle_encode(v, static_cast<std::int32_t>(value_count), b.stream.get(), &size));
    });
  }
}

void run_decode(benchmark::State& state, const value_case& c, bool scalar) {
  buffers b = prepare(c);
  auto* out = reinterpret_cast<std::uint32_t*>(b.restored.get());
  const memcpy_job copy{b.copy.get(), b.values.get(), value_bytes};
  if (scalar) {
    run_against_memcpy(state, value_bytes, copy, [&] {
      benchmark::DoNotOptimize(
          rle::scalar::decode(b.stream.get(), b.stream_size, out, value_count));
    });
  } else {
    run_against_memcpy(state, value_bytes, copy, [&] {
      benchmark::DoNotOptimize(qorl_rle_decode(b.stream.get(),
                                               static_cast<std::int32_t>(b.stream_size), out,
                                               static_cast<std::int32_t>(value_count)));
    });
  }
}

[[maybe_unused]] const bool registered = [] {
  for (const value_case& c : cases) {
    for (const bool decode : {false, true}) {
      for (const bool scalar : {false, true}) {
        const std::string name = std::string("rle/") + (decode ? "decode/" : "encode/") + c.name +
                                 "/" + size_label(value_bytes) + (scalar ? "/scalar" : "/dispatch");
        benchmark::RegisterBenchmark(name.c_str(),
                                     [&c, decode, scalar](benchmark::State& state) {
                                       if (decode) {
                                         run_decode(state, c, scalar);
                                       } else {
                                         run_encode(state, c, scalar);
                                       }
                                     })
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
      }
    }
  }
  return true;
}();

}  // namespace
}  // namespace qorl::bench
