// Images for the demo host: binary PNM (P5 grey, P6 RGB, P7 with 1 to 4
// channels) with samples of one byte (a maxval up to 255), and PNG when the
// demo is built with libpng.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace demo {

struct image {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::int32_t channels = 0;
  std::vector<std::uint8_t> samples;  // width * height * channels, interleaved
  // What reading did to the file's samples when they are not stored as
  // interleaved 8-bit channels ("palette of 4 colours, 2-bit indices,
  // expanded to RGB", "PNM maxval 15 scaled to 8 bits"); empty when the
  // samples are the file's own bytes.
  std::string conversion;
};

// The largest plane the demo accepts: the library takes 32-bit sizes.
inline constexpr std::uint64_t max_plane_bytes = 0x7FFFFFFF;

// The longest PNM header read before the file is refused: real headers take
// a few dozen bytes, and a stream of endless comments must not keep the
// reader busy forever.
inline constexpr std::uint64_t max_pnm_header_bytes = 1u << 20;

// Parses a PNM file held in memory. Any byte sequence is safe to pass: on
// failure returns false and sets `error` to one line (without a file name).
// Samples of a maxval below 255 are scaled to 0..255, rounded to the nearest
// (the maxval becomes 255), and `conversion` says so; a sample above the
// maxval is refused.
bool parse_pnm(const std::uint8_t* data, std::size_t size, image& out, std::string& error);

// Reads a PNM image from an open stream: parses the header first, then reads
// exactly the pixel bytes that it announces and nothing after them, so a pipe
// or a device is read no further than the image. The result and the error
// messages are those of parse_pnm on the same bytes.
bool read_pnm(std::FILE* file, image& out, std::string& error);

// Reads an image file, PNM or (if built with libpng) PNG, recognised by its
// first byte. On failure returns false and sets `error` to one line that
// names the file.
bool read_image(const std::string& path, image& out, std::string& error);

// Writes P5 for one channel, P6 for three, P7 otherwise, with maxval 255,
// to a file open for writing (out_files.hpp opens them). Returns whether
// every byte was written.
bool write_pnm(std::FILE* file, const image& img);

// The file name extension usual for what write_pnm writes: pgm, ppm or pam.
const char* pnm_extension(std::int32_t channels);

// What the channels of an image are taken to be: "grey", "grey+alpha", "RGB"
// or "RGBA" for 1 to 4 channels.
const char* channel_layout(std::int32_t channels);

// Whether this build reads PNG files.
bool png_supported();

}  // namespace demo
