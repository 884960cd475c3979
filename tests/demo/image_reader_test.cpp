// The demo's image reader on good files, on every truncation of them and on
// damaged headers. The reader must refuse what it cannot read with one line
// of explanation, never crash and never read outside the bytes it is given
// (run these under the address sanitizer to see the last).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "out_files.hpp"
#include "png_reader.hpp"
#include "pnm.hpp"
#include "temp_stream.hpp"

#if !defined(_WIN32)
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

using namespace std::string_literals;

std::vector<std::uint8_t> bytes_of(const std::string& s) { return {s.begin(), s.end()}; }

using demo::test::file_ptr;

file_ptr stream_of(const std::vector<std::uint8_t>& data) {
  return demo::test::temp_stream(data.data(), data.size());
}

// Parses exactly `data`: a copy in a buffer of its own size, so that a read
// past the end is a heap overflow the sanitizer reports. The same bytes read
// from a stream must give the same image or the same error.
bool parse(const std::vector<std::uint8_t>& data, demo::image& img, std::string& error) {
  const std::vector<std::uint8_t> exact(data);
  const bool ok = demo::parse_pnm(exact.data(), exact.size(), img, error);
  const file_ptr file = stream_of(data);
  if (!file) {
    ADD_FAILURE() << "no temporary file";
    return ok;
  }
  demo::image from_stream;
  std::string stream_error;
  const bool stream_ok = demo::read_pnm(file.get(), from_stream, stream_error);
  EXPECT_EQ(stream_ok, ok);
  EXPECT_EQ(stream_error, error);
  if (ok && stream_ok) {
    EXPECT_EQ(from_stream.width, img.width);
    EXPECT_EQ(from_stream.height, img.height);
    EXPECT_EQ(from_stream.channels, img.channels);
    EXPECT_EQ(from_stream.samples, img.samples);
  }
  return ok;
}

// What any call must leave behind: a consistent image, or one line of error.
void expect_sane(bool ok, const demo::image& img, const std::string& error, std::size_t input) {
  if (ok) {
    EXPECT_GT(img.width, 0);
    EXPECT_GT(img.height, 0);
    EXPECT_GE(img.channels, 1);
    EXPECT_LE(img.channels, 4);
    EXPECT_EQ(img.samples.size(), static_cast<std::size_t>(img.width) *
                                      static_cast<std::size_t>(img.height) *
                                      static_cast<std::size_t>(img.channels));
    EXPECT_LE(img.samples.size(), input);
  } else {
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
  }
}

struct good_case {
  const char* name;
  std::string file;
  std::int32_t width, height, channels;
  std::string samples;  // the pixel bytes of the file
  // The samples read where they are not the file's bytes (a maxval below
  // 255), and what the reader says it did.
  std::vector<std::uint8_t> scaled = {};
  std::string conversion = {};
};

const std::vector<good_case>& good_cases() {
  static const std::vector<good_case> cases = {
      {"P5", "P5\n4 1\n255\nABCD", 4, 1, 1, "ABCD"},
      {"P5 with comments",
       "P5 # c\n#x\n2#y\n 2\n7\n\x01\x02\x03\x07",
       2,
       2,
       1,
       "\x01\x02\x03\x07",
       {36, 73, 109, 255},
       "PNM maxval 7 scaled to 8 bits (0 to 0, 7 to 255)"},
      {"P6", "P6\t2 1 255\rABCDEF", 2, 1, 3, "ABCDEF"},
      {"P6 with trailing bytes", "P6 1 1 255\nABCxyz", 1, 1, 3, "ABC"},
      {"P7 grey", "P7\nWIDTH 3\nHEIGHT 1\nDEPTH 1\nMAXVAL 255\nENDHDR\nABC", 3, 1, 1, "ABC"},
      {"P7 grey alpha",
       "P7\nHEIGHT 1\nWIDTH 2\nDEPTH 2\nMAXVAL 255\nTUPLTYPE GRAYSCALE_ALPHA\nENDHDR\nABCD", 2, 1,
       2, "ABCD"},
      {"P7 RGB",
       "P7\nWIDTH 1\nHEIGHT 2\nDEPTH 3\nMAXVAL 100\nENDHDR\n\x00\x01\x32\x63"
       "dd"s,
       1,
       2,
       3,
       "\x00\x01\x32\x63"
       "dd"s,
       {0, 3, 128, 252, 255, 255},
       "PNM maxval 100 scaled to 8 bits (0 to 0, 100 to 255)"},
      {"P7 RGBA",
       "P7\n#c\nWIDTH 1\nHEIGHT 1\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\nABCD", 1, 1, 4,
       "ABCD"},
      {"pixel bytes that look like whitespace", "P5 2 1 255\n\n ", 2, 1, 1, "\n "},
      // A comment between the maxval and the single whitespace before the
      // pixels: the line end that closes it is that whitespace.
      {"comment right after the maxval", "P5\n2 1\n255#c\nAB", 2, 1, 1, "AB"},
      {"comment after the maxval and a space", "P5 2 1 255 #c", 2, 1, 1, "#c"},
      {"comments ended by carriage returns", "P6\r# one\r1 1\r# two\r255#three\rABC", 1, 1, 3,
       "ABC"},
      {"PAM comment ended by a carriage return",
       "P7\n# c\rWIDTH 1\nHEIGHT 1\nDEPTH 1\nMAXVAL 255\nENDHDR\nA", 1, 1, 1, "A"},
      {"zero-padded numbers", "P5 00000000002 00000000001 00000000255\nAB", 2, 1, 1, "AB"},
      {"zero-padded PAM fields",
       "P7\nWIDTH 000000000001\nHEIGHT 0001\nDEPTH 00000000001\nMAXVAL 00000000255\nENDHDR\nA", 1,
       1, 1, "A"},
  };
  return cases;
}

TEST(PnmReader, ReadsGoodFiles) {
  for (const good_case& c : good_cases()) {
    SCOPED_TRACE(c.name);
    demo::image img;
    std::string error;
    ASSERT_TRUE(parse(bytes_of(c.file), img, error)) << error;
    EXPECT_EQ(img.width, c.width);
    EXPECT_EQ(img.height, c.height);
    EXPECT_EQ(img.channels, c.channels);
    EXPECT_EQ(img.samples, c.scaled.empty() ? bytes_of(c.samples) : c.scaled);
    EXPECT_EQ(img.conversion, c.conversion);
  }
}

// Samples of fewer than 8 bits (a maxval below 255) are scaled to 0..255,
// rounded to the nearest, as the PNG reader scales grey of 1, 2 and 4 bits:
// every value of every maxval, in P5, P6 and P7.
TEST(PnmReader, ScalesSamplesOfASmallerMaxvalToEightBits) {
  for (int maxval = 1; maxval <= 255; ++maxval) {
    SCOPED_TRACE(maxval);
    std::string pixels;
    for (int s = 0; s <= maxval; ++s) pixels += static_cast<char>(s);
    const std::string size = std::to_string(maxval + 1);
    const std::string max = std::to_string(maxval);
    const std::string files[] = {
        "P5 " + size + " 1 " + max + "\n" + pixels,
        "P6 " + std::to_string(maxval + 1) + " 1 " + max + "\n" + pixels + pixels + pixels,
        "P7\nWIDTH " + size + "\nHEIGHT 1\nDEPTH 1\nMAXVAL " + max + "\nENDHDR\n" + pixels,
    };
    for (const std::string& file : files) {
      demo::image img;
      std::string error;
      ASSERT_TRUE(parse(bytes_of(file), img, error)) << error;
      for (std::size_t i = 0; i < img.samples.size(); ++i) {
        const int s = static_cast<unsigned char>(file[file.size() - img.samples.size() + i]);
        ASSERT_EQ(img.samples[i], std::lround(s * 255.0 / maxval)) << "sample " << s;
      }
      EXPECT_EQ(img.conversion,
                maxval == 255
                    ? ""
                    : "PNM maxval " + max + " scaled to 8 bits (0 to 0, " + max + " to 255)");
    }
  }
}

TEST(PnmReader, RefusesBadFilesWithTheReason) {
  const struct {
    std::string file;
    const char* reason;
  } cases[] = {
      {"", "not a PNM image"},
      {"P", "not a PNM image"},
      {"GIF89a", "not a PNM image"},
      {"P8\n1 1\n255\nA", "not a PNM image"},
      {"P1\n1 1\n1\n", "unsupported PNM kind P1"},
      {"P3\n1 1\n255\n1 2 3\n", "unsupported PNM kind P3"},
      {"P4\n8 1\nA", "unsupported PNM kind P4"},
      {"P5", "truncated header"},
      {"P5\n4 4\n255", "truncated header"},
      {"P5\n4 4\n255x", "malformed header"},
      {"P5\n-4 4\n255\n", "malformed header"},
      {"P5\n4 4\n0\n", "unsupported maxval 0"},
      {"P5\n4 4\n256\n", "unsupported maxval 256"},
      {"P5\n1 1\n65535\nAB", "unsupported maxval 65535"},
      // A sample above the maxval: the file is not what its header says.
      {"P5 4 1 15\n\x00\x05\x10\x0f"s,
       "sample 16 above the maxval 15 (row 0, column 2, channel 0)"},
      {"P6 2 2 200\nABCDEFGHI\xc9KL",
       "sample 201 above the maxval 200 (row 1, column 1, channel 0)"},
      {"P7\nWIDTH 1\nHEIGHT 1\nDEPTH 2\nMAXVAL 1\nENDHDR\n\x01\x02",
       "sample 2 above the maxval 1 (row 0, column 0, channel 1)"},
      {"P5\n12345678901 1\n255\n", "malformed header"},
      {"P5\n0012345678901 1\n255\n", "malformed header"},
      {"P5\n1 1\n255#c", "truncated header"},
      {"P5\n" + std::string((1 << 20) - 3, ' ') + "1 1 255\nA", "header longer than 1 MiB"},
      {"P5\n#" + std::string(1 << 20, 'c') + "\n1 1 255\nA", "header longer than 1 MiB"},
      {"P5\n1 1 " + std::string((1 << 20) - 8, '0') + "1\nA", "header longer than 1 MiB"},
      {"P5\n0 1\n255\n", "empty image"},
      {"P6\n1 0\n255\n", "empty image"},
      {"P5\n4 4\n255\nABC", "truncated pixel data (3 of 16 bytes)"},
      {"P6\n65536 65536\n255\nA", "image too large"},
      {"P7\nWIDTH 46341\nHEIGHT 46341\nDEPTH 1\nMAXVAL 255\nENDHDR\n", "image too large"},
      {"P7\nWIDTH 30000\nHEIGHT 30000\nDEPTH 3\nMAXVAL 255\nENDHDR\n", "image too large"},
      {"P7\nWIDTH 1\nHEIGHT 1\nDEPTH 5\nMAXVAL 255\nENDHDR\nABCDE", "unsupported channel count 5"},
      {"P7\nWIDTH 1\nHEIGHT 1\nDEPTH 0\nMAXVAL 255\nENDHDR\n", "unsupported channel count 0"},
      {"P7\nWIDTH 1\nHEIGHT 1\nMAXVAL 255\nENDHDR\nA", "lacks"},
      {"P7\nWIDTH 1\nHEIGHT 1\nDEPTH 1\nMAXVAL 255\n", "truncated header"},
      {"P7\nWIDTH 1\nHEIGHT 1\nDEPTH 1\nMAXVAL 255\nENDHDR", "truncated header"},
      {"P7\nWIDTH 1\nHEIGHT 1\nDEPTH 1\nMAXVAL 255\nENDHDR\n", "truncated pixel data"},
      {"P7\nWIDTH x\n", "bad value of header field WIDTH"},
      {"P7\nCOLOUR 3\n", "unknown header field 'COLOUR'"},
      {"P7\n" + std::string(100, 'K') + "\n", "unknown header field"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    demo::image img;
    std::string error;
    EXPECT_FALSE(parse(bytes_of(c.file), img, error));
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    expect_sane(false, img, error, c.file.size());
  }
}

TEST(PnmReader, EveryTruncationIsRefused) {
  for (const good_case& c : good_cases()) {
    SCOPED_TRACE(c.name);
    const std::vector<std::uint8_t> file = bytes_of(c.file);
    const std::size_t complete =
        file.size() - (c.file.size() - c.file.rfind(c.samples)) + c.samples.size();
    for (std::size_t n = 0; n < complete; ++n) {
      demo::image img;
      std::string error;
      EXPECT_FALSE(parse({file.begin(), file.begin() + static_cast<std::ptrdiff_t>(n)}, img, error))
          << "prefix of " << n << " bytes";
      expect_sane(false, img, error, n);
    }
  }
}

// Every byte of each good file replaced by bytes that matter to a header
// parser: digits, separators, comment starts, a sign, NUL and 0xFF.
TEST(PnmReader, DamagedHeadersAreRefusedOrReadConsistently) {
  const std::uint8_t replacements[] = {'0', '1', '9', ' ', '\n', '#', '-', 'P', '7', 'E', 0, 0xFF};
  for (const good_case& c : good_cases()) {
    SCOPED_TRACE(c.name);
    const std::vector<std::uint8_t> file = bytes_of(c.file);
    for (std::size_t at = 0; at < file.size(); ++at) {
      for (const std::uint8_t b : replacements) {
        std::vector<std::uint8_t> damaged = file;
        damaged[at] = b;
        demo::image img;
        std::string error;
        const bool ok = parse(damaged, img, error);
        expect_sane(ok, img, error, damaged.size());
      }
    }
  }
}

std::string rest_of(std::FILE* file) {
  std::string rest;
  for (int c = std::getc(file); c != EOF; c = std::getc(file)) rest += static_cast<char>(c);
  return rest;
}

// A stream is read up to the end of the pixels the header announces, and no
// further: a pipe or a device holding more is never read to its end.
TEST(PnmReader, StreamIsReadOnlyAsFarAsTheHeaderAnnounces) {
  const file_ptr file = stream_of(bytes_of("P6 1 1 255#c\nABCxyz"));
  ASSERT_TRUE(file);
  demo::image img;
  std::string error;
  ASSERT_TRUE(demo::read_pnm(file.get(), img, error)) << error;
  EXPECT_EQ(img.samples, bytes_of("ABC"));
  EXPECT_EQ(rest_of(file.get()), "xyz");
}

#if !defined(_WIN32)
// The image arrives through a pipe whose writer stays open. Reading past the
// announced pixels would fail with EAGAIN on the non-blocking read end (or
// wait for ever on a blocking one), so success shows that the reader stopped.
TEST(PnmReader, PipeWithMoreDataIsReadNoFurtherThanTheImage) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  ASSERT_EQ(fcntl(fds[0], F_SETFL, fcntl(fds[0], F_GETFL) | O_NONBLOCK), 0);
  const std::string written = "P5\n2 2\n255\nABCD and more";
  ASSERT_EQ(write(fds[1], written.data(), written.size()), static_cast<ssize_t>(written.size()));
  const file_ptr file(fdopen(fds[0], "rb"), std::fclose);
  ASSERT_TRUE(file);
  demo::image img;
  std::string error;
  EXPECT_TRUE(demo::read_pnm(file.get(), img, error)) << error;
  EXPECT_EQ(img.samples, bytes_of("ABCD"));
  close(fds[1]);
}

// A header that announces 1.6 GB followed by a few bytes: refused as
// truncated, having taken memory only for the bytes that are there.
TEST(PnmReader, PipeShorterThanItsHeaderIsTruncated) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const std::string written = "P5 40000 40000 255\nABCDEFGHIJ";
  ASSERT_EQ(write(fds[1], written.data(), written.size()), static_cast<ssize_t>(written.size()));
  close(fds[1]);
  const file_ptr file(fdopen(fds[0], "rb"), std::fclose);
  ASSERT_TRUE(file);
  demo::image img;
  std::string error;
  EXPECT_FALSE(demo::read_pnm(file.get(), img, error));
  EXPECT_EQ(error, "truncated pixel data (10 of 1600000000 bytes)");
  EXPECT_LT(img.samples.capacity(), std::size_t{64} << 20);
}
#endif

std::vector<std::uint8_t> read_file(const std::string& name) {
  std::ifstream in(std::string(QORL_DEMO_TEST_DATA) + "/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool parse_png(const std::vector<std::uint8_t>& data, demo::image& img, std::string& error) {
  const std::vector<std::uint8_t> exact(data);
  return demo::read_png(exact.data(), exact.size(), img, error);
}

TEST(PngReader, RecognisesTheSignature) {
  const std::vector<std::uint8_t> png = read_file("rgba-3x2.png");
  ASSERT_FALSE(png.empty());
  EXPECT_TRUE(demo::looks_like_png(png.data(), png.size()));
  EXPECT_FALSE(demo::looks_like_png(png.data(), 7));
  const std::vector<std::uint8_t> pnm = bytes_of("P5\n1 1\n255\nA");
  EXPECT_FALSE(demo::looks_like_png(pnm.data(), pnm.size()));
}

struct png_case {
  const char* file;
  std::int32_t width, height, channels;
  std::vector<std::uint8_t> samples;
  const char* conversion;
};

// The files of tests/demo/data (make_png.py wrote the newer ones).
const std::vector<png_case>& png_cases() {
  static const std::vector<png_case> cases = {
      {"rgba-3x2.png",
       3,
       2,
       4,
       {10, 20, 30, 255, 11, 21, 31, 128, 12, 22, 32, 0,
        13, 23, 33, 1,   14, 24, 34, 2,   15, 25, 35, 3},
       ""},
      {"palette-4x2.png",
       4,
       2,
       3,
       {0, 0, 0, 255, 0, 0, 0, 255, 0, 255, 0, 0, 0, 255, 0, 0, 255, 0, 0, 0, 0, 0, 0, 0},
       "PNG palette of 3 colours (8-bit indices) expanded to RGB"},
      {"palette-trns-3x1.png",
       3,
       1,
       4,
       {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 255},
       "PNG palette of 3 colours (2-bit indices) expanded to RGBA (the palette has transparency)"},
      {"grey1-5x2.png",
       5,
       2,
       1,
       {255, 0, 255, 255, 0, 0, 255, 0, 0, 255},
       "PNG 1-bit grey scaled to 8 bits (0 to 0, 1 to 255)"},
      {"grey-alpha-2x2.png",
       2,
       2,
       2,
       {10, 255, 20, 128, 30, 0, 40, 1},
       "PNG grey+alpha: 2 channels, grey then alpha"},
      {"grey-trns-3x1.png",
       3,
       1,
       2,
       {7, 0, 8, 255, 7, 0},
       "PNG grey with a transparent grey level expanded to grey+alpha"},
      {"interlaced-3x3.png",
       3,
       3,
       3,
       {0,   100, 200, 10,  100, 199, 20,  100, 198, 1,   101, 200, 11, 101,
        199, 21,  101, 198, 2,   102, 200, 12,  102, 199, 22,  102, 198},
       "interlaced PNG, de-interlaced"},
  };
  return cases;
}

void expect_png_case(const png_case& c, const demo::image& img) {
  EXPECT_EQ(img.width, c.width);
  EXPECT_EQ(img.height, c.height);
  EXPECT_EQ(img.channels, c.channels);
  EXPECT_EQ(img.samples, c.samples);
  EXPECT_EQ(img.conversion, c.conversion);
}

TEST(PngReader, ReadsEightBitFilesAndSaysWhatWasExpanded) {
  if (!demo::png_supported()) GTEST_SKIP() << "built without libpng";
  for (const png_case& c : png_cases()) {
    SCOPED_TRACE(c.file);
    demo::image img;
    std::string error;
    ASSERT_TRUE(parse_png(read_file(c.file), img, error)) << error;
    expect_png_case(c, img);
  }
}

// From a stream the reader takes the chunks up to IEND and leaves what
// follows unread; a stream cut short reads like the same bytes in memory
// (refused, or accepted when only the end chunk is missing).
TEST(PngReader, StreamIsReadUpToItsEndChunk) {
  if (!demo::png_supported()) GTEST_SKIP() << "built without libpng";
  for (const png_case& c : png_cases()) {
    SCOPED_TRACE(c.file);
    std::vector<std::uint8_t> data = read_file(c.file);
    const std::size_t png_size = data.size();
    for (const char b : std::string("trailing bytes")) data.push_back(static_cast<std::uint8_t>(b));
    const file_ptr file = stream_of(data);
    ASSERT_TRUE(file);
    demo::image img;
    std::string error;
    ASSERT_TRUE(demo::read_png_file(file.get(), img, error)) << error;
    expect_png_case(c, img);
    EXPECT_EQ(rest_of(file.get()), "trailing bytes");
    for (std::size_t n = 0; n < png_size; ++n) {
      const std::vector<std::uint8_t> part(data.begin(),
                                           data.begin() + static_cast<std::ptrdiff_t>(n));
      demo::image from_memory, from_stream;
      std::string memory_error, stream_error;
      const bool memory_ok = parse_png(part, from_memory, memory_error);
      const bool stream_ok = demo::read_png_file(stream_of(part).get(), from_stream, stream_error);
      EXPECT_EQ(stream_ok, memory_ok) << n << " bytes";
      EXPECT_EQ(stream_error, memory_error) << n << " bytes";
      EXPECT_EQ(from_stream.samples, from_memory.samples) << n << " bytes";
      expect_sane(stream_ok, from_stream, stream_error, 1u << 20);
    }
  }
  demo::image img;
  std::string error;
  EXPECT_FALSE(demo::read_png_file(stream_of(bytes_of("\x89PNG no")).get(), img, error));
  EXPECT_NE(error.find("bad PNG header"), std::string::npos) << error;
}

// The viewable planes of --out --viewable: every layout written as PNG reads
// back as the same samples.
TEST(PngWriter, WritesWhatTheReaderReadsBack) {
  if (!demo::png_supported()) GTEST_SKIP() << "built without libpng";
  std::string error;
  const auto dir = demo::output_folder::open(
      (std::filesystem::path(QORL_DEMO_TEST_WORK) / "png_writer").string(), error);
  ASSERT_TRUE(dir) << error;
  const demo::input_files no_inputs;
  for (std::int32_t channels = 1; channels <= 4; ++channels) {
    SCOPED_TRACE(channels);
    demo::image img{5, 3, channels, {}, {}};
    for (int i = 0; i < 5 * 3 * channels; ++i)
      img.samples.push_back(static_cast<std::uint8_t>(i * 37));
    const std::string name = std::to_string(channels) + ".png";
    demo::file_ptr file = dir->create(name, no_inputs, error);
    ASSERT_TRUE(file) << error;
    ASSERT_TRUE(demo::write_png(file.get(), img, error)) << error;
    file.reset();
    demo::image back;
    EXPECT_TRUE(demo::read_image(dir->path_of(name), back, error)) << error;
    EXPECT_EQ(back.channels, channels);
    EXPECT_EQ(back.samples, img.samples);
  }
  std::filesystem::remove_all(dir->path());
}

TEST(PngReader, RefusesSixteenBitAndDamagedFiles) {
  demo::image img;
  std::string error;
  EXPECT_FALSE(parse_png(read_file("grey16-2x2.png"), img, error));
  if (!demo::png_supported()) {
    EXPECT_NE(error.find("no PNG"), std::string::npos) << error;
    return;
  }
  EXPECT_NE(error.find("16-bit"), std::string::npos) << error;
  // 900 million pixels declared by a file of 90 bytes: refused before the
  // image is allocated.
  EXPECT_FALSE(parse_png(read_file("oversized-30000x30000.png"), img, error));
  EXPECT_NE(error.find("cannot fit"), std::string::npos) << error;

  const std::vector<std::uint8_t> good = read_file("rgba-3x2.png");
  for (std::size_t n = 0; n < good.size(); ++n) {
    demo::image part;
    std::string why;
    const bool ok =
        parse_png({good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n)}, part, why);
    expect_sane(ok, part, why, 1u << 20);
  }
  for (std::size_t at = 0; at < good.size(); ++at) {
    for (const std::uint8_t b : {std::uint8_t{0}, std::uint8_t{0x7F}, std::uint8_t{0xFF}}) {
      std::vector<std::uint8_t> damaged = good;
      damaged[at] = b;
      demo::image d;
      std::string why;
      const bool ok = parse_png(damaged, d, why);
      expect_sane(ok, d, why, 1u << 20);
    }
  }
}

// --- PNG headers that declare what the demo cannot take ------------------------

std::uint32_t crc32(const std::uint8_t* p, std::size_t n) {
  std::uint32_t c = 0xFFFFFFFF;
  for (std::size_t i = 0; i < n; ++i) {
    c ^= p[i];
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
  }
  return ~c;
}

void put_32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

// The signature and an IHDR chunk (with its CRC), nothing after it.
std::vector<std::uint8_t> png_header_only(std::uint32_t width, std::uint32_t height,
                                          std::uint8_t bit_depth, std::uint8_t colour_type) {
  std::vector<std::uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  put_32(out, 13);
  const std::size_t type_at = out.size();
  for (const char c : std::string("IHDR")) out.push_back(static_cast<std::uint8_t>(c));
  put_32(out, width);
  put_32(out, height);
  for (const std::uint8_t b :
       {bit_depth, colour_type, std::uint8_t{0}, std::uint8_t{0}, std::uint8_t{0}}) {
    out.push_back(b);
  }
  put_32(out, crc32(&out[type_at], out.size() - type_at));
  return out;
}

struct png_header_case {
  std::uint32_t width, height;
  std::uint8_t bit_depth, colour_type;
  // nullptr: a size the demo takes (the rest is read and found wanting);
  // "": a header no valid file has, left to the decoder, the rest unread.
  const char* error;
};

// Sizes at and just past the 2 GiB of samples the demo takes, counted in
// the channels the image is read into (a palette gives at least RGB).
const png_header_case png_header_cases[] = {
    {0x40000000, 0x40000000, 8, 2, "image too large (1073741824 x 1073741824 pixels)"},
    {0xFFFFFFFF, 0xFFFFFFFF, 8, 6, ""},
    {0, 5, 8, 0, ""},
    {0x7FFFFFFF, 1, 8, 0, nullptr},
    {0x7FFFFFFF, 2, 8, 0, "image too large (2147483647 x 2 pixels)"},
    {1, 0x7FFFFFFF, 8, 2, "image too large (1 x 2147483647 pixels)"},
    {715827882, 1, 8, 2, nullptr},
    {715827883, 1, 8, 2, "image too large (715827883 x 1 pixels)"},
    {715827883, 1, 1, 3, "image too large (715827883 x 1 pixels)"},
    {536870911, 1, 8, 6, nullptr},
    {536870912, 1, 8, 6, "image too large (536870912 x 1 pixels)"},
    {1073741824, 1, 8, 4, "image too large (1073741824 x 1 pixels)"},
    {1, 1, 16, 0, "16-bit PNG (only 8-bit samples are supported)"},
};

TEST(PngReader, StreamRefusesAHeaderTheDemoCannotTakeBeforeItsBody) {
  if (!demo::png_supported()) GTEST_SKIP() << "built without libpng";
  for (const png_header_case& c : png_header_cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + " depth " +
                 std::to_string(c.bit_depth) + " type " + std::to_string(c.colour_type));
    // What follows the header would be taken as chunks, if read at all.
    std::vector<std::uint8_t> data = png_header_only(c.width, c.height, c.bit_depth, c.colour_type);
    const std::size_t header_size = data.size();
    data.resize(header_size + 4096, 'x');
    const file_ptr file = stream_of(data);
    ASSERT_TRUE(file);
    demo::image img;
    std::string error;
    EXPECT_FALSE(demo::read_png_file(file.get(), img, error));
    if (c.error != nullptr) {
      if (*c.error != '\0') {
        EXPECT_EQ(error, c.error);
      }
      EXPECT_EQ(rest_of(file.get()).size(), 4096u);
    } else {
      EXPECT_EQ(error.find("too large"), std::string::npos) << error;
    }
  }
}

#if !defined(_WIN32)
// The header arrives through a pipe whose writer stays open, followed by
// zeros (a never-ending stream, as far as the reader can tell): reading on
// would fail with EAGAIN on the non-blocking read end, so refusing with the
// header's or the chunk's own reason shows that the reader stopped.
TEST(PngReader, PipeWithEndlessDataIsReadNoFurtherThanItsHeaderAllows) {
  if (!demo::png_supported()) GTEST_SKIP() << "built without libpng";
  const struct {
    std::uint32_t width, height;
    const char* error;
  } cases[] = {
      // 2^60 samples declared: refused at the header.
      {0x40000000, 0x40000000, "image too large (1073741824 x 1073741824 pixels)"},
      // A size it takes, then zeros: no chunk type is four zero bytes.
      {1, 1, "invalid chunk type"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    ASSERT_EQ(fcntl(fds[0], F_SETFL, fcntl(fds[0], F_GETFL) | O_NONBLOCK), 0);
    std::vector<std::uint8_t> written = png_header_only(c.width, c.height, 8, 2);
    written.resize(written.size() + 32768, 0);
    ASSERT_EQ(write(fds[1], written.data(), written.size()), static_cast<ssize_t>(written.size()));
    const file_ptr file(fdopen(fds[0], "rb"), std::fclose);
    ASSERT_TRUE(file);
    demo::image img;
    std::string error;
    EXPECT_FALSE(demo::read_png_file(file.get(), img, error));
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
    close(fds[1]);
  }
}
#endif

}  // namespace
