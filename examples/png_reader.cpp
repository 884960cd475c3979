#include "png_reader.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <vector>

#if defined(QORL_DEMO_HAVE_PNG)
#include <png.h>
#endif

namespace demo {
namespace {

constexpr std::uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

std::uint32_t big_endian_32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
         static_cast<std::uint32_t>(p[2]) << 8 | p[3];
}

// The fields of the IHDR chunk, which a valid file has first, right after
// the signature.
struct png_header {
  std::uint32_t width = 0, height = 0;
  int bit_depth = 0, colour_type = 0;
  bool interlaced = false;
};

bool parse_ihdr(const std::uint8_t* data, std::size_t size, png_header& h) {
  if (size < 8 + 8 + 13 || big_endian_32(data + 8) != 13 ||
      std::memcmp(data + 12, "IHDR", 4) != 0) {
    return false;
  }
  h.width = big_endian_32(data + 16);
  h.height = big_endian_32(data + 20);
  h.bit_depth = data[24];
  h.colour_type = data[25];
  h.interlaced = data[28] != 0;
  return true;
}

// Samples per pixel as the file stores them, by colour type.
std::uint64_t stored_channels(int colour_type) {
  switch (colour_type) {
    case 2:
      return 3;
    case 4:
      return 2;
    case 6:
      return 4;
    default:
      return 1;  // grey, palette indices
  }
}

// The fewest channels the image read from the file can have: a palette
// gives RGB at least, and a transparent colour adds alpha to grey or RGB.
std::uint64_t fewest_read_channels(int colour_type) {
  return colour_type == 3 ? 3 : stored_channels(colour_type);
}

// The size of the image data before deflate: each row of each pass (one
// pass, or the seven of interlacing) is a filter byte and the row's packed
// samples. Width and height are below 2^31, so nothing here overflows.
std::uint64_t filtered_bytes(const png_header& h) {
  const std::uint64_t bits =
      stored_channels(h.colour_type) * static_cast<std::uint64_t>(h.bit_depth);
  const auto rows = [&](std::uint64_t width, std::uint64_t height) {
    return width == 0 || height == 0 ? 0 : height * (1 + (width * bits + 7) / 8);
  };
  if (!h.interlaced) return rows(h.width, h.height);
  // Pass k takes the pixels at x = x0 + dx * i, y = y0 + dy * j.
  static constexpr std::uint64_t x0[] = {0, 4, 0, 2, 0, 1, 0}, dx[] = {8, 8, 4, 4, 2, 2, 1};
  static constexpr std::uint64_t y0[] = {0, 0, 4, 0, 2, 0, 1}, dy[] = {8, 8, 8, 4, 4, 2, 2};
  std::uint64_t total = 0;
  for (int k = 0; k < 7; ++k) {
    const auto count = [](std::uint64_t n, std::uint64_t start, std::uint64_t step) {
      return n > start ? (n - start + step - 1) / step : 0;
    };
    total += rows(count(h.width, x0[k], dx[k]), count(h.height, y0[k], dy[k]));
  }
  return total;
}

// A chunk type is four ASCII letters.
bool valid_chunk_type(const std::uint8_t* type) {
  return std::all_of(type, type + 4, [](std::uint8_t c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
  });
}

// Whether the demo can take the image the header declares: not when it has
// more than max_plane_bytes of samples or 16-bit samples (then `error` says
// so). If it can, `room` is what a valid file with this header holds after
// it, less its metadata; 0 for a header that no valid file has (a zero or
// too large size, a bad depth), which is left to the decoder to judge.
bool judge_header(const png_header& h, std::uint64_t& room, std::string& error) {
  room = 0;
  constexpr std::uint64_t max_dimension = 0x7FFFFFFF;
  if (h.width == 0 || h.height == 0 || h.width > max_dimension || h.height > max_dimension) {
    return true;
  }
  const std::uint64_t pixels = std::uint64_t{h.width} * h.height;
  if (pixels > max_plane_bytes || pixels * fewest_read_channels(h.colour_type) > max_plane_bytes) {
    error = "image too large (" + std::to_string(h.width) + " x " + std::to_string(h.height) +
            " pixels)";
    return false;
  }
  if (h.bit_depth == 16) {
    error = "16-bit PNG (only 8-bit samples are supported)";
    return false;
  }
  if (h.bit_depth > 16) return true;
  // The image data deflated by a poor encoder (fixed codes take up to 9 bits
  // for a byte) in IDAT chunks of a hundred bytes or so (12 more bytes each)
  // is at most a quarter larger than itself; the rest is metadata.
  const std::uint64_t filtered = filtered_bytes(h);
  room = filtered + filtered / 4;
  return true;
}

}  // namespace

bool looks_like_png(const std::uint8_t* data, std::size_t size) {
  return size >= sizeof signature && std::memcmp(data, signature, sizeof signature) == 0;
}

bool read_png_file(std::FILE* file, image& out, std::string& error) {
  // Signature, then chunks of length, type, data and CRC. Reading stops at
  // IEND, at the end of the stream, at a length or type no PNG chunk can
  // have, or at a first chunk that is not the header (IHDR, 13 bytes), and
  // what was read is left to the decoder to judge. The header is judged here
  // as soon as it has come: an image the demo cannot take is refused before
  // the rest is read, and the rest may not exceed what a valid file with
  // that header holds.
  std::vector<std::uint8_t> data(sizeof signature);
  data.resize(std::fread(data.data(), 1, data.size(), file));
  // Room for metadata chunks, and once IHDR has come for the image data too.
  constexpr std::uint64_t metadata_room = std::uint64_t{64} << 20;
  std::uint64_t limit = metadata_room;
  bool first = true;
  while (looks_like_png(data.data(), data.size())) {
    const std::size_t start = data.size();
    data.resize(start + 8);
    data.resize(start + std::fread(data.data() + start, 1, 8, file));
    if (data.size() < start + 8) break;
    const std::uint32_t length = big_endian_32(&data[start]);
    const std::uint8_t* const type = &data[start + 4];
    if (length > 0x7FFFFFFF || !valid_chunk_type(type)) break;
    if (first && (length != 13 || std::memcmp(type, "IHDR", 4) != 0)) break;
    const bool last = std::memcmp(type, "IEND", 4) == 0;
    // The body is read in blocks, so that a length that the file does not
    // back takes no more memory than the bytes that are there.
    std::size_t left = std::size_t{length} + 4;
    while (left > 0) {
      if (data.size() >= limit) {
        error = "PNG file larger than its image could need (over " + std::to_string(limit >> 20) +
                " MiB)";
        return false;
      }
      const auto block = static_cast<std::size_t>(
          std::min<std::uint64_t>({left, std::uint64_t{16} << 20, limit - data.size()}));
      const std::size_t at = data.size();
      data.resize(at + block);
      const std::size_t got = std::fread(data.data() + at, 1, block, file);
      data.resize(at + got);
      left -= got;
      if (got < block) break;
    }
    if (left > 0 || last) break;
    if (first) {
      first = false;
      png_header h;
      std::uint64_t room = 0;
      parse_ihdr(data.data(), data.size(), h);
      if (!judge_header(h, room, error)) return false;
      if (room == 0) break;
      limit += room;
    }
  }
  if (std::ferror(file)) {
    error = "read error: " + std::generic_category().message(errno);
    return false;
  }
  return read_png(data.data(), data.size(), out, error);
}

#if defined(QORL_DEMO_HAVE_PNG)

namespace {

// What reading did to the file's samples, or an empty string when the image
// holds the file's 8-bit samples as they are.
std::string describe_conversion(const png_header& h, const png_image& png, std::int32_t channels) {
  const std::string layout = channel_layout(channels);
  std::string what;
  if (h.colour_type == 3) {
    what = "PNG palette of " + std::to_string(png.colormap_entries) + " colours (" +
           std::to_string(h.bit_depth) + "-bit indices) expanded to " + layout;
    if (channels == 4) what += " (the palette has transparency)";
  } else if (h.colour_type == 0 || h.colour_type == 4) {
    if (h.bit_depth < 8) {
      what = "PNG " + std::to_string(h.bit_depth) + "-bit grey scaled to 8 bits (0 to 0, " +
             std::to_string((1 << h.bit_depth) - 1) + " to 255)";
    }
    if (h.colour_type == 0 && channels == 2) {
      what += (what.empty() ? "PNG grey" : ",") +
              std::string(" with a transparent grey level expanded to grey+alpha");
    } else if (h.colour_type == 4) {
      what = "PNG grey+alpha: 2 channels, grey then alpha";
    }
  } else if (h.colour_type == 2 && channels == 4) {
    what = "PNG RGB with a transparent colour expanded to RGBA";
  }
  if (h.interlaced) what += what.empty() ? "interlaced PNG, de-interlaced" : ", de-interlaced";
  return what;
}

}  // namespace

bool png_supported() { return true; }

std::string png_version() { return png_get_libpng_ver(nullptr); }

bool read_png(const std::uint8_t* data, std::size_t size, image& out, std::string& error) {
  // libpng's simplified interface: it catches its own errors and reports them
  // in `message`, so no longjmp crosses this C++ code.
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  const auto give_up = [&](const char* what) {
    error = std::string(what) + (png.message[0] != '\0' ? ": " : "") + png.message;
    png_image_free(&png);
    return false;
  };
  if (!png_image_begin_read_from_memory(&png, data, size)) return give_up("bad PNG header");
  if ((png.format & PNG_FORMAT_FLAG_LINEAR) != 0) {
    png_image_free(&png);
    error = "16-bit PNG (only 8-bit samples are supported)";
    return false;
  }
  // Keep grey or colour, with or without alpha; expand a palette.
  png.format &= PNG_FORMAT_FLAG_COLOR | PNG_FORMAT_FLAG_ALPHA;
  const std::uint64_t channels = PNG_IMAGE_PIXEL_CHANNELS(png.format);
  const std::uint64_t bytes = static_cast<std::uint64_t>(png.width) * png.height * channels;
  if (bytes > max_plane_bytes) {
    png_image_free(&png);
    error = "image too large (" + std::to_string(png.width) + " x " + std::to_string(png.height) +
            " pixels)";
    return false;
  }
  // Deflate expands at most 1032-fold, and a 1-bit palette row expands
  // 32-fold into RGBA: a header that declares more samples than that cannot
  // be backed by this file, so refuse it before allocating the image.
  if (bytes / (1032 * 32) > size) {
    png_image_free(&png);
    error = "truncated PNG (" + std::to_string(png.width) + " x " + std::to_string(png.height) +
            " pixels cannot fit in " + std::to_string(size) + " bytes)";
    return false;
  }
  out.width = static_cast<std::int32_t>(png.width);
  out.height = static_cast<std::int32_t>(png.height);
  out.channels = static_cast<std::int32_t>(channels);
  png_header header;
  out.conversion =
      parse_ihdr(data, size, header) ? describe_conversion(header, png, out.channels) : "";
  out.samples.assign(static_cast<std::size_t>(bytes), 0);
  if (!png_image_finish_read(&png, nullptr, out.samples.data(), 0, nullptr)) {
    return give_up("bad PNG data");
  }
  return true;
}

bool write_png(std::FILE* file, const image& img, std::string& error) {
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(img.width);
  png.height = static_cast<png_uint_32>(img.height);
  static const png_uint_32 formats[] = {PNG_FORMAT_GRAY, PNG_FORMAT_GA, PNG_FORMAT_RGB,
                                        PNG_FORMAT_RGBA};
  if (img.channels < 1 || img.channels > 4) {
    error = "no PNG of " + std::to_string(img.channels) + " channels";
    return false;
  }
  png.format = formats[img.channels - 1];
  if (!png_image_write_to_stdio(&png, file, 0, img.samples.data(), 0, nullptr)) {
    error = png.message;
    png_image_free(&png);
    return false;
  }
  if (std::fflush(file) != 0) {
    error = std::generic_category().message(errno);
    return false;
  }
  return true;
}

#else

bool png_supported() { return false; }

std::string png_version() { return {}; }

bool read_png(const std::uint8_t*, std::size_t, image&, std::string& error) {
  error = "this build reads no PNG";
  return false;
}

bool write_png(std::FILE*, const image&, std::string& error) {
  error = "this build writes no PNG";
  return false;
}

#endif

}  // namespace demo
