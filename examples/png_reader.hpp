// PNG input for the demo host, through libpng when the build found it; and
// PNG output of the viewable residual planes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "pnm.hpp"

namespace demo {

// The first byte of the PNG signature, which no PNM file starts with.
inline constexpr int png_signature_first_byte = 0x89;

// Whether the data starts with the PNG signature.
bool looks_like_png(const std::uint8_t* data, std::size_t size);

// Decodes a PNG file held in memory into 8-bit samples: grey, grey + alpha,
// RGB or RGBA as the file holds them (palettes and low bit depths expanded;
// libpng converts the rare file that declares a gamma other than sRGB's).
// `out.conversion` says what the file stored when that was not 8-bit
// samples of the same channels (a palette, fewer bits, a transparent colour,
// interlacing), and names a grey+alpha layout. 16-bit files are refused
// rather than reduced, since the demo measures lossless coding. A header that
// declares more pixels than the file could hold is refused before anything is
// allocated. On failure returns false and sets `error` to one line.
bool read_png(const std::uint8_t* data, std::size_t size, image& out, std::string& error);

// Reads a PNG file from an open stream chunk by chunk up to its end chunk,
// and nothing after it, then decodes it as read_png does. A header that
// declares an image the demo cannot take (over max_plane_bytes of samples,
// or 16-bit samples) is refused before anything after it is read; a stream
// that goes on beyond what a valid file with its header holds (the image
// data deflated, a quarter more, and 64 MiB of metadata) is refused there;
// reading stops at the first bytes that are no PNG chunk.
bool read_png_file(std::FILE* file, image& out, std::string& error);

// Writes the image as an 8-bit PNG (grey, grey+alpha, RGB or RGBA) to a file
// open for writing (out_files.hpp opens them). Only in builds that read PNG;
// otherwise returns false. On failure `error` says why, without a file name.
bool write_png(std::FILE* file, const image& img, std::string& error);

// libpng's version, or an empty string in builds without it.
std::string png_version();

}  // namespace demo
