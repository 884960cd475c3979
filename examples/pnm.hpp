// Minimal reader and writer of binary PNM images: P5 (grey), P6 (RGB) and P7
// (PAM with 1 to 4 channels), 8 bits per sample.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace demo {

struct image {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::int32_t channels = 0;
  std::vector<std::uint8_t> samples;
};

// Reads a PNM file. On failure returns false and sets `error` to one line.
bool read_pnm(const std::string& path, image& out, std::string& error);

// Writes P5 for one channel, P6 for three, P7 otherwise.
bool write_pnm(const std::string& path, const image& img, std::string& error);

}  // namespace demo
