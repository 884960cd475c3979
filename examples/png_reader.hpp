// PNG input for the demo host, through libpng when the build found it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "pnm.hpp"

namespace demo {

// Whether the data starts with the PNG signature.
bool looks_like_png(const std::uint8_t* data, std::size_t size);

// Decodes a PNG file held in memory into 8-bit samples: grey, grey + alpha,
// RGB or RGBA as the file holds them (palettes and low bit depths expanded;
// libpng converts the rare file that declares a gamma other than sRGB's).
// 16-bit files are refused rather than reduced, since the demo measures
// lossless coding. A header that declares more pixels than the file could
// hold is refused before anything is allocated. On failure returns false and
// sets `error` to one line.
bool read_png(const std::uint8_t* data, std::size_t size, image& out, std::string& error);

}  // namespace demo
