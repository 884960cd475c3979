// Many threads call into the library at once, starting with their very first
// calls: the first call of each function is where its kernel is chosen, so
// those choices race here. Every thread then keeps calling on its own buffers,
// and every result must equal what one thread alone gets. Run under
// ThreadSanitizer too, which must report nothing.
//
// Each test needs a fresh process to see genuine first calls; ctest starts
// one per test and kernel level. Run in one process, only the first test
// races the kernel choice, the rest still race the calls themselves.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "filter_api.hpp"
#include "qorl_core.h"

namespace qorl::test {
namespace {

using bytes = std::vector<std::uint8_t>;

constexpr int thread_count = 12;
constexpr int rounds = 20;

// Threads wait at the line until all have arrived, then leave together: a
// spinning barrier, so that they start within a few instructions of each
// other. Reusable: each wait() is one more phase.
class start_line {
 public:
  explicit start_line(int parties) : parties_(parties) {}
  void wait() {
    const int phase = phase_.load(std::memory_order_acquire);
    if (arrived_.fetch_add(1, std::memory_order_acq_rel) + 1 == parties_) {
      arrived_.store(0, std::memory_order_relaxed);
      phase_.store(phase + 1, std::memory_order_release);
      return;
    }
    while (phase_.load(std::memory_order_acquire) == phase) std::this_thread::yield();
  }

 private:
  const int parties_;
  std::atomic<int> arrived_{0};
  std::atomic<int> phase_{0};
};

// One function called by one thread on its own buffers. call() makes one call
// and returns what it produced (plus any status) as bytes.
struct job {
  std::string name;
  std::function<bytes()> call;
  bytes first;         // the result of the thread's first call
  bool stable = true;  // every later call gave the same bytes
};

using job_list = std::vector<job>;

job filter_job(const api_filter& f, bool encode, std::int32_t width, std::int32_t height,
               std::int32_t channels, std::mt19937& rng) {
  bytes input(static_cast<std::size_t>(width * height * channels));
  for (std::uint8_t& b : input) b = static_cast<std::uint8_t>(rng());
  const api_filter_fn fn = encode ? f.encode : f.decode;
  return {std::string(f.name) + (encode ? " encode" : " decode"),
          [=] {
            bytes out(input.size());
            fn(input.data(), out.data(), width, height, channels);
            return out;
          },
          {}};
}

// The encoder on values in short runs and some longer ones;
// the result is the status, the size and the stream.
job rle_encode_job(std::size_t count, std::mt19937& rng) {
  std::vector<std::uint32_t> values;
  while (values.size() < count) {
    const std::size_t run = rng() % 8 == 0 ? 1 + rng() % 400 : 1 + rng() % 5;
    values.insert(values.end(), std::min(run, count - values.size()),
                  static_cast<std::uint32_t>(rng() % 300));
  }
  return {"rle encode",
          [=] {
            std::int32_t size = 0;
            const auto n = static_cast<std::int32_t>(values.size());
            qorl_rle_encode(values.data(), n, nullptr, &size);
            bytes out(static_cast<std::size_t>(size));
            const std::int32_t status = qorl_rle_encode(values.data(), n, out.data(), &size);
            out.push_back(static_cast<std::uint8_t>(status));
            return out;
          },
          {}};
}

// The decoder on a stream of records of random values and run lengths; the
// result is the count and the values' bytes.
job rle_decode_job(std::size_t records, std::mt19937& rng) {
  bytes stream{2};
  std::size_t total = 0;
  for (std::size_t k = 0; k < records; ++k) {
    const auto run = static_cast<std::uint32_t>(rng() % 8 == 0 ? rng() % 600 : rng() % 9);
    stream.push_back(static_cast<std::uint8_t>(rng()));
    stream.push_back(static_cast<std::uint8_t>(rng()));
    stream.push_back(static_cast<std::uint8_t>(run >> 8));
    stream.push_back(static_cast<std::uint8_t>(run));
    total += run;
  }
  return {"rle decode",
          [=] {
            std::vector<std::uint32_t> values(total);
            const std::int32_t count =
                qorl_rle_decode(stream.data(), static_cast<std::int32_t>(stream.size()),
                                values.data(), static_cast<std::int32_t>(total));
            bytes out(values.size() * sizeof(std::uint32_t) + sizeof count);
            std::memcpy(out.data(), &count, sizeof count);
            std::memcpy(out.data() + sizeof count, values.data(), values.size() * 4);
            return out;
          },
          {}};
}

// Every function for every thread. Each thread gets different shapes (width,
// tail and channel count differ) and different content.
std::vector<job_list> make_jobs() {
  std::vector<job_list> jobs(static_cast<std::size_t>(thread_count));
  for (int t = 0; t < thread_count; ++t) {
    std::mt19937 rng(static_cast<std::uint32_t>(t + 1));
    job_list& mine = jobs[static_cast<std::size_t>(t)];
    for (const api_filter& f : api_filters) {
      for (bool encode : {true, false}) {
        const auto channels = static_cast<std::int32_t>(1 + (mine.size() + std::size_t(t)) % 9);
        mine.push_back(filter_job(f, encode, 61 + 7 * t, 3 + t % 4, channels, rng));
      }
    }
    mine.push_back(rle_encode_job(500 + 37 * static_cast<std::size_t>(t), rng));
    mine.push_back(rle_decode_job(40 + static_cast<std::size_t>(t), rng));
  }
  return jobs;
}

// After its first calls, a thread repeats every call and checks that each
// gives the same bytes every time.
void keep_calling(job_list& mine) {
  for (int round = 0; round < rounds; ++round) {
    for (job& j : mine) {
      if (j.call() != j.first) j.stable = false;
    }
  }
}

// The results of all threads against the same calls made afterwards by one
// thread alone.
void expect_serial_results(std::vector<job_list>& jobs) {
  for (std::size_t t = 0; t < jobs.size(); ++t) {
    for (job& j : jobs[t]) {
      EXPECT_EQ(j.first, j.call()) << j.name << ", thread " << t;
      EXPECT_TRUE(j.stable) << j.name << ", thread " << t << ": results changed between calls";
    }
  }
}

using thread_body = void (*)(std::size_t thread, start_line& line, job_list& mine);

void run_threads(std::vector<job_list>& jobs, thread_body body) {
  start_line line(static_cast<int>(jobs.size()));
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < jobs.size(); ++t) {
    threads.emplace_back([&, t] { body(t, line, jobs[t]); });
  }
  for (std::thread& th : threads) th.join();
}

// All threads make the first call of each function together: they meet at
// the line before every function.
TEST(Threads, AllThreadsMakeEachFirstCallTogether) {
  std::vector<job_list> jobs = make_jobs();
  run_threads(jobs, [](std::size_t, start_line& line, job_list& mine) {
    for (job& j : mine) {
      line.wait();
      j.first = j.call();
    }
    keep_calling(mine);
  });
  expect_serial_results(jobs);
}

// The threads start together, each on a different function, so first calls
// of different functions (and the shared CPU probe) race with each other.
TEST(Threads, ThreadsStartOnDifferentFunctions) {
  std::vector<job_list> jobs = make_jobs();
  run_threads(jobs, [](std::size_t t, start_line& line, job_list& mine) {
    line.wait();
    for (std::size_t k = 0; k < mine.size(); ++k) {
      job& j = mine[(t + k) % mine.size()];
      j.first = j.call();
    }
    keep_calling(mine);
  });
  expect_serial_results(jobs);
}

}  // namespace
}  // namespace qorl::test
