// The demo host's image reader on arbitrary files, placed flush against an
// inaccessible page at their end and then at their start: it must refuse
// each one with one line of explanation or read it into a consistent image,
// and never read outside it.
#include <string>

#include "fuzz_support.hpp"
#include "png_reader.hpp"
#include "pnm.hpp"

namespace {

void check_result(bool ok, const demo::image& img, const std::string& error) {
  if (!ok) {
    QORL_FUZZ_CHECK(!error.empty() && error.find('\n') == std::string::npos, "error '%s'",
                    error.c_str());
    return;
  }
  QORL_FUZZ_CHECK(img.width > 0 && img.height > 0 && img.channels >= 1 && img.channels <= 4,
                  "shape %dx%dx%d", img.width, img.height, img.channels);
  const auto bytes = static_cast<std::uint64_t>(img.width) *
                     static_cast<std::uint64_t>(img.height) *
                     static_cast<std::uint64_t>(img.channels);
  QORL_FUZZ_CHECK(img.samples.size() == bytes, "%zu samples for %dx%dx%d", img.samples.size(),
                  img.width, img.height, img.channels);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static qorl::fuzz::guarded_scratch scratch;
  for (const qorl::fuzz::flush side : {qorl::fuzz::flush::end, qorl::fuzz::flush::start}) {
    const std::uint8_t* const file = scratch.place_copy(data, size, side);
    demo::image img;
    std::string error;
    if (demo::looks_like_png(file, size)) {
      check_result(demo::read_png(file, size, img, error), img, error);
    } else {
      const bool ok = demo::parse_pnm(file, size, img, error);
      check_result(ok, img, error);
      // PNM samples are a slice of the file.
      QORL_FUZZ_CHECK(!ok || img.samples.size() <= size, "%zu samples from %zu bytes",
                      img.samples.size(), size);
    }
  }
  return 0;
}
