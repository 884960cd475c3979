// qorl-demo: loads the qorl_core shared library at run time, the way a host
// program does, and runs an image through every filter it exports. For each
// filter it checks that decoding restores the image exactly and prints the
// share of zero residuals, an entropy estimate of the residuals and the
// encode and decode throughput.
//
//   qorl-demo [--library PATH] [IMAGE.pnm]
//
// Without an image it uses a built-in synthetic one.
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "pnm.hpp"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#include <unistd.h>
#endif

namespace {

using filter_fn = void (*)(const std::uint8_t*, std::uint8_t*, std::int32_t, std::int32_t,
                           std::int32_t);

// --- Loading the library -----------------------------------------------------

std::string executable_dir() {
#if defined(_WIN32)
  char path[MAX_PATH];
  const DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string s(path, n);
#else
  char path[4096];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  std::string s(path, n > 0 ? static_cast<std::size_t>(n) : 0);
#endif
  const std::size_t slash = s.find_last_of("/\\");
  return slash == std::string::npos ? std::string() : s.substr(0, slash + 1);
}

class library {
 public:
  bool open(const std::string& path) {
#if defined(_WIN32)
    handle_ = LoadLibraryA(path.c_str());
#else
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
#endif
    return handle_ != nullptr;
  }
  void* symbol(const char* name) const {
#if defined(_WIN32)
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), name));
#else
    return dlsym(handle_, name);
#endif
  }

 private:
  void* handle_ = nullptr;
};

// --- The built-in image ------------------------------------------------------

// 640 x 480 RGB: a smooth, photo-like gradient with gentle noise on the left,
// and a flat-colour graphic with sharp-edged shapes on the right.
demo::image builtin_image() {
  demo::image img;
  img.width = 640;
  img.height = 480;
  img.channels = 3;
  img.samples.resize(static_cast<std::size_t>(img.width) * static_cast<std::size_t>(img.height) *
                     3);
  std::uint32_t noise = 12345;
  for (int y = 0; y < img.height; ++y) {
    for (int x = 0; x < img.width; ++x) {
      std::uint8_t rgb[3];
      if (x < img.width / 2) {
        noise = noise * 1664525u + 1013904223u;
        const int n = static_cast<int>((noise >> 29) & 3) - 1;
        const double fx = x / 320.0, fy = y / 480.0;
        rgb[0] = static_cast<std::uint8_t>(std::clamp(
            static_cast<int>(120 + 90 * std::sin(6.0 * fx + 1.5 * fy)) + n, 0, 255));
        rgb[1] = static_cast<std::uint8_t>(std::clamp(
            static_cast<int>(100 + 80 * std::cos(4.0 * fy - 2.0 * fx)) + n, 0, 255));
        rgb[2] = static_cast<std::uint8_t>(std::clamp(
            static_cast<int>(60 + 150 * fx * fy) + n, 0, 255));
      } else {
        const int gx = x - img.width / 2;
        const bool in_box = gx > 40 && gx < 200 && y > 60 && y < 180;
        const bool in_disc = (gx - 160) * (gx - 160) + (y - 330) * (y - 330) < 90 * 90;
        const bool stripe = ((gx + y) / 24) % 2 == 0 && y > 400;
        const std::uint8_t* c = nullptr;
        static const std::uint8_t white[3] = {245, 245, 240}, red[3] = {200, 30, 40},
                                  blue[3] = {20, 60, 180}, black[3] = {10, 10, 10};
        c = in_box ? red : in_disc ? blue : stripe ? black : white;
        std::memcpy(rgb, c, 3);
      }
      std::memcpy(&img.samples[(static_cast<std::size_t>(y) * 640 + static_cast<std::size_t>(x)) *
                               3],
                  rgb, 3);
    }
  }
  return img;
}

// --- Measuring ---------------------------------------------------------------

double entropy_bits(const std::vector<std::uint8_t>& data) {
  std::array<std::uint64_t, 256> counts{};
  for (std::uint8_t b : data) ++counts[b];
  double bits = 0.0;
  const double n = static_cast<double>(data.size());
  for (std::uint64_t count : counts) {
    if (count == 0) continue;
    const double p = static_cast<double>(count) / n;
    bits -= p * std::log2(p);
  }
  return bits;
}

// Best time of a few runs, in seconds.
template <class Fn>
double best_seconds(Fn&& fn) {
  double best = 1e30;
  for (int run = 0; run < 7; ++run) {
    const auto start = std::chrono::steady_clock::now();
    fn();
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    best = std::min(best, elapsed.count());
  }
  return best;
}

void usage(std::FILE* to) {
  std::fprintf(to,
               "usage: qorl-demo [--library PATH] [IMAGE]\n"
               "  Runs an image through every prediction filter of qorl_core and checks\n"
               "  that each round trip is exact. IMAGE is a binary PNM file (P5, P6, or P7\n"
               "  with 1 to 4 channels); without one a built-in synthetic image is used.\n");
}

}  // namespace

int main(int argc, char** argv) {
  std::string library_path = executable_dir() + QORL_DEMO_LIBRARY;
  std::string image_path;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      usage(stdout);
      return 0;
    }
    if (arg == "--library" && i + 1 < argc) {
      library_path = argv[++i];
    } else if (!arg.empty() && arg[0] == '-') {
      std::fprintf(stderr, "qorl-demo: unknown option '%s'\n", arg.c_str());
      usage(stderr);
      return 2;
    } else if (image_path.empty()) {
      image_path = arg;
    } else {
      usage(stderr);
      return 2;
    }
  }

  library lib;
  if (!lib.open(library_path)) {
    std::fprintf(stderr, "qorl-demo: cannot load the library '%s'\n", library_path.c_str());
    return 1;
  }

  demo::image img;
  std::string error;
  if (image_path.empty()) {
    img = builtin_image();
    image_path = "built-in image";
  } else if (!demo::read_pnm(image_path, img, error)) {
    std::fprintf(stderr, "qorl-demo: %s\n", error.c_str());
    return 1;
  }

  std::printf("%s: %d x %d pixels, %d channel%s, %zu bytes\n", image_path.c_str(), img.width,
              img.height, img.channels, img.channels == 1 ? "" : "s", img.samples.size());
  std::printf("%-9s %8s %10s %12s %12s %6s\n", "filter", "zeros %", "bits/smp", "enc MB/s",
              "dec MB/s", "exact");

  static const char* const names[] = {"left", "up", "paeth", "gradient"};
  bool all_exact = true;
  int found = 0;
  for (const char* name : names) {
    const auto encode = reinterpret_cast<filter_fn>(lib.symbol(("qorl_encode_" + std::string(name)).c_str()));
    const auto decode = reinterpret_cast<filter_fn>(lib.symbol(("qorl_decode_" + std::string(name)).c_str()));
    if (encode == nullptr || decode == nullptr) continue;
    ++found;
    std::vector<std::uint8_t> residuals(img.samples.size()), restored(img.samples.size());
    const double enc = best_seconds(
        [&] { encode(img.samples.data(), residuals.data(), img.width, img.height, img.channels); });
    const double dec = best_seconds(
        [&] { decode(residuals.data(), restored.data(), img.width, img.height, img.channels); });
    const bool exact = restored == img.samples;
    all_exact = all_exact && exact;
    const auto zeros = std::count(residuals.begin(), residuals.end(), std::uint8_t{0});
    const double mb = static_cast<double>(img.samples.size()) / 1e6;
    std::printf("%-9s %8.2f %10.3f %12.0f %12.0f %6s\n", name,
                100.0 * static_cast<double>(zeros) / static_cast<double>(residuals.size()),
                entropy_bits(residuals), mb / enc, mb / dec, exact ? "yes" : "NO");
  }
  std::printf("raw samples: %.3f bits/sample\n", entropy_bits(img.samples));
  if (found == 0) {
    std::fprintf(stderr, "qorl-demo: the library exports no filter functions\n");
    return 1;
  }
  if (!all_exact) {
    std::fprintf(stderr, "qorl-demo: a round trip was not exact\n");
    return 1;
  }
  return 0;
}
