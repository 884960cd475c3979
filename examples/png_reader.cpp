#include "png_reader.hpp"

#include <cstring>

#if defined(QORL_DEMO_HAVE_PNG)
#include <png.h>
#endif

namespace demo {

bool looks_like_png(const std::uint8_t* data, std::size_t size) {
  static const std::uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  return size >= sizeof signature && std::memcmp(data, signature, sizeof signature) == 0;
}

#if defined(QORL_DEMO_HAVE_PNG)

bool png_supported() { return true; }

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
  out.samples.assign(static_cast<std::size_t>(bytes), 0);
  if (!png_image_finish_read(&png, nullptr, out.samples.data(), 0, nullptr)) {
    return give_up("bad PNG data");
  }
  return true;
}

#else

bool png_supported() { return false; }

bool read_png(const std::uint8_t*, std::size_t, image&, std::string& error) {
  error = "this build reads no PNG";
  return false;
}

#endif

}  // namespace demo
