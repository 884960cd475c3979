#include "pnm.hpp"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <memory>
#include <system_error>

#include "names.hpp"
#include "png_reader.hpp"

namespace demo {
namespace {

constexpr int end_of_data = -1;

bool is_space(int b) {
  return b == ' ' || b == '\t' || b == '\n' || b == '\r' || b == '\v' || b == '\f';
}
bool is_digit(int b) { return b >= '0' && b <= '9'; }
// A comment runs from '#' to the end of its line, which may be marked by a
// carriage return as well as by a line feed.
bool ends_comment(int b) { return b == '\n' || b == '\r'; }

// Bytes of a file held in memory.
class memory_source {
 public:
  memory_source(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  int peek() const { return pos_ < size_ ? data_[pos_] : end_of_data; }
  void skip() { ++pos_; }
  std::size_t pos() const { return pos_; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

// Bytes of an open stream, one at a time, with one byte of look-ahead that
// goes back to the stream when the header is done.
class file_source {
 public:
  explicit file_source(std::FILE* file) : file_(file) {}
  int peek() {
    if (!peeked_) {
      next_ = std::getc(file_);
      peeked_ = true;
    }
    return next_ == EOF ? end_of_data : next_;
  }
  void skip() { peeked_ = false; }
  // Hands a byte that was looked at but not taken back to the stream.
  void release() {
    if (peeked_ && next_ != EOF) std::ungetc(next_, file_);
    peeked_ = false;
  }

 private:
  std::FILE* file_;
  int next_ = EOF;
  bool peeked_ = false;
};

// Reads the text header of a PNM file: numbers and tokens separated by
// whitespace and '#' comments. Reads at most max_pnm_header_bytes bytes;
// beyond them the data counts as ended.
template <class Source>
class header_reader {
 public:
  explicit header_reader(Source& in) : in_(in) {}

  int peek() { return used_ < max_pnm_header_bytes ? in_.peek() : end_of_data; }
  void skip() {
    in_.skip();
    ++used_;
  }
  bool too_long() const { return used_ >= max_pnm_header_bytes; }
  bool at_end() { return peek() == end_of_data; }

  void skip_comment() {
    while (!at_end() && !ends_comment(peek())) skip();
  }

  void skip_space_and_comments() {
    for (;;) {
      if (peek() == '#') {
        skip_comment();
      } else if (is_space(peek())) {
        skip();
      } else {
        return;
      }
    }
  }

  // A decimal number. Leading zeros are allowed in any number; at most 10
  // significant digits (values up to 9,999,999,999 fit in 64 bits; the
  // callers check the range).
  bool number(std::int64_t& value) {
    skip_space_and_comments();
    if (!is_digit(peek())) return false;
    value = 0;
    int significant = 0;
    while (is_digit(peek())) {
      const int digit = peek() - '0';
      if ((value != 0 || digit != 0) && ++significant > 10) return false;
      value = value * 10 + digit;
      skip();
    }
    return true;
  }

  // A token of at most 32 non-space bytes; longer ones come back cut short,
  // which no known keyword matches.
  std::string token() {
    skip_space_and_comments();
    std::string t;
    while (!at_end() && !is_space(peek())) {
      if (t.size() < 32) t += static_cast<char>(peek());
      skip();
    }
    return t;
  }

  // The rest of the current line (the value of TUPLTYPE).
  void skip_line() {
    while (!at_end() && peek() != '\n') skip();
  }

  // After the last header field comes exactly one whitespace byte. A comment
  // may stand between the field and that byte: then the line end that closes
  // the comment is the one.
  bool single_space() {
    if (peek() == '#') skip_comment();
    if (!is_space(peek())) return false;
    skip();
    return true;
  }

 private:
  Source& in_;
  std::uint64_t used_ = 0;
};

struct header_fields {
  std::int64_t width = -1, height = -1, depth = -1, maxval = -1;
};

template <class Source>
std::string truncated_or(header_reader<Source>& in, const std::string& otherwise) {
  if (in.too_long()) return "header longer than 1 MiB";
  return in.at_end() ? "truncated header" : otherwise;
}

template <class Source>
bool parse_pam_header(header_reader<Source>& in, header_fields& f, std::string& error) {
  for (;;) {
    const std::string key = in.token();
    if (key.empty()) {
      error = truncated_or(in, "truncated header");
      return false;
    }
    if (key == "ENDHDR") {
      if (!in.single_space()) {
        error = truncated_or(in, "truncated header");
        return false;
      }
      return true;
    }
    if (key == "TUPLTYPE") {
      in.skip_line();
      continue;
    }
    std::int64_t* field = key == "WIDTH"    ? &f.width
                          : key == "HEIGHT" ? &f.height
                          : key == "DEPTH"  ? &f.depth
                          : key == "MAXVAL" ? &f.maxval
                                            : nullptr;
    if (field == nullptr) {
      error = truncated_or(in, "unknown header field '" + key + "'");
      return false;
    }
    if (!in.number(*field)) {
      error = truncated_or(in, "bad value of header field " + key);
      return false;
    }
  }
}

// Parses the magic number and the header, and checks the fields. On success
// `bytes` is the size of the pixel data that follows and `maxval` the
// largest sample value the header allows.
template <class Source>
bool parse_header(header_reader<Source>& in, image& out, std::uint64_t& bytes, int& maxval,
                  std::string& error) {
  if (in.peek() != 'P') {
    error = "not a PNM image";
    return false;
  }
  in.skip();
  const int kind = in.peek();
  if (kind < '1' || kind > '7') {
    error = "not a PNM image";
    return false;
  }
  if (kind != '5' && kind != '6' && kind != '7') {
    error = std::string("unsupported PNM kind P") + static_cast<char>(kind) +
            " (only the binary P5, P6 and P7)";
    return false;
  }
  in.skip();
  header_fields f;
  if (kind == '7') {
    if (!parse_pam_header(in, f, error)) return false;
  } else {
    f.depth = kind == '5' ? 1 : 3;
    if (!in.number(f.width) || !in.number(f.height) || !in.number(f.maxval) || !in.single_space()) {
      error = truncated_or(in, "malformed header");
      return false;
    }
  }

  if (f.width < 0 || f.height < 0 || f.depth < 0 || f.maxval < 0) {
    error = "header lacks WIDTH, HEIGHT, DEPTH or MAXVAL";
    return false;
  }
  if (f.width == 0 || f.height == 0) {
    error = "empty image (" + std::to_string(f.width) + " x " + std::to_string(f.height) + ")";
    return false;
  }
  if (f.depth < 1 || f.depth > 4) {
    error = "unsupported channel count " + std::to_string(f.depth) + " (1 to 4 are supported)";
    return false;
  }
  if (f.maxval < 1 || f.maxval > 255) {
    error = "unsupported maxval " + std::to_string(f.maxval) + " (only 8-bit samples, up to 255)";
    return false;
  }
  // Each factor is below 10^10, so the product of the first two fits in 64
  // bits; check it before multiplying by the channel count.
  const auto pixels = static_cast<std::uint64_t>(f.width) * static_cast<std::uint64_t>(f.height);
  if (pixels > max_plane_bytes || pixels * static_cast<std::uint64_t>(f.depth) > max_plane_bytes) {
    error = "image too large (" + std::to_string(f.width) + " x " + std::to_string(f.height) +
            " x " + std::to_string(f.depth) + " bytes is over 2 GiB)";
    return false;
  }
  bytes = pixels * static_cast<std::uint64_t>(f.depth);
  maxval = static_cast<int>(f.maxval);
  out.width = static_cast<std::int32_t>(f.width);
  out.height = static_cast<std::int32_t>(f.height);
  out.channels = static_cast<std::int32_t>(f.depth);
  out.conversion.clear();
  return true;
}

std::string truncated_pixels(std::uint64_t available, std::uint64_t bytes) {
  return "truncated pixel data (" + std::to_string(available) + " of " + std::to_string(bytes) +
         " bytes)";
}

// Reads `bytes` bytes from the stream in blocks, so that the memory taken
// grows with the data actually there, not with what a header claims.
bool read_pixels(std::FILE* file, std::uint64_t bytes, std::vector<std::uint8_t>& samples,
                 std::string& error) {
  constexpr std::uint64_t block = std::uint64_t{16} << 20;
  samples.clear();
  while (samples.size() < bytes) {
    const std::size_t have = samples.size();
    const auto want = static_cast<std::size_t>(std::min(block, bytes - have));
    samples.resize(have + want);
    const std::size_t got = std::fread(samples.data() + have, 1, want, file);
    samples.resize(have + got);
    if (got < want) {
      error = std::ferror(file) ? "read error: " + std::generic_category().message(errno)
                                : truncated_pixels(samples.size(), bytes);
      return false;
    }
  }
  return true;
}

// Samples of a maxval below 255 take fewer than 8 bits: each is scaled to
// 0..255 (rounded to the nearest, so 0 stays 0 and the maxval becomes 255),
// as the PNG reader scales grey of fewer bits, and `conversion` says so. A
// sample above the maxval is refused: the file is not what its header says.
bool scale_samples(int maxval, image& out, std::string& error) {
  if (maxval == 255) return true;
  const auto max = static_cast<unsigned>(maxval);
  const auto channels = static_cast<std::size_t>(out.channels);
  for (std::size_t i = 0; i < out.samples.size(); ++i) {
    const unsigned s = out.samples[i];
    if (s > max) {
      const std::size_t pixel = i / channels;
      const auto width = static_cast<std::size_t>(out.width);
      error = "sample " + std::to_string(s) + " above the maxval " + std::to_string(maxval) +
              " (row " + std::to_string(pixel / width) + ", column " +
              std::to_string(pixel % width) + ", channel " + std::to_string(i % channels) + ")";
      return false;
    }
    out.samples[i] = static_cast<std::uint8_t>((s * 255 + max / 2) / max);
  }
  out.conversion = "PNM maxval " + std::to_string(maxval) + " scaled to 8 bits (0 to 0, " +
                   std::to_string(maxval) + " to 255)";
  return true;
}

}  // namespace

bool parse_pnm(const std::uint8_t* data, std::size_t size, image& out, std::string& error) {
  memory_source source(data, size);
  header_reader in(source);
  std::uint64_t bytes = 0;
  int maxval = 0;
  if (!parse_header(in, out, bytes, maxval, error)) return false;
  const std::uint64_t available = size - source.pos();
  if (available < bytes) {
    error = truncated_pixels(available, bytes);
    return false;
  }
  const std::uint8_t* const pixels = data + source.pos();
  out.samples.assign(pixels, pixels + bytes);
  return scale_samples(maxval, out, error);
}

bool read_pnm(std::FILE* file, image& out, std::string& error) {
  file_source source(file);
  header_reader in(source);
  std::uint64_t bytes = 0;
  int maxval = 0;
  const bool ok = parse_header(in, out, bytes, maxval, error);
  source.release();
  if (!ok) {
    if (std::ferror(file)) error = "read error: " + std::generic_category().message(errno);
    return false;
  }
  return read_pixels(file, bytes, out.samples, error) && scale_samples(maxval, out, error);
}

bool read_image(const std::string& path, image& out, std::string& error) {
  const auto fail = [&](const std::string& why) {
    error = quoted(path) + ": " + why;
    return false;
  };
  // An empty name names no file (a script's unset variable, say): it is
  // missing, not a sign for anything.
  if (path.empty()) return fail("cannot open the file: the name is empty");
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) return fail("is a directory");
  errno = 0;
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"),
                                                             std::fclose);
  if (!file) {
    const int why = errno;
    return fail("cannot open the file" +
                (why != 0 ? ": " + std::generic_category().message(why) : std::string()));
  }
  const int first = std::getc(file.get());
  if (first == EOF) {
    return fail(std::ferror(file.get()) ? "read error: " + std::generic_category().message(errno)
                                        : "empty file");
  }
  std::ungetc(first, file.get());
  std::string why;
  if (first == png_signature_first_byte) {
    if (!png_supported()) return fail("PNG file, but this build of qorl-demo reads no PNG");
    return read_png_file(file.get(), out, why) || fail(why);
  }
  if (!read_pnm(file.get(), out, why)) {
    if (why == "not a PNM image") {
      why = png_supported() ? "not a PNM or PNG image" : "not a PNM image";
    }
    return fail(why);
  }
  return true;
}

const char* pnm_extension(std::int32_t channels) {
  return channels == 1 ? "pgm" : channels == 3 ? "ppm" : "pam";
}

const char* channel_layout(std::int32_t channels) {
  static const char* const layouts[] = {"grey", "grey+alpha", "RGB", "RGBA"};
  return channels >= 1 && channels <= 4 ? layouts[channels - 1] : "";
}

bool write_pnm(std::FILE* file, const image& img) {
  std::string header;
  if (img.channels == 1 || img.channels == 3) {
    header = std::string(img.channels == 1 ? "P5\n" : "P6\n") + std::to_string(img.width) + ' ' +
             std::to_string(img.height) + "\n255\n";
  } else {
    static const char* const tuple_types[] = {"", "GRAYSCALE", "GRAYSCALE_ALPHA", "RGB",
                                              "RGB_ALPHA"};
    header = "P7\nWIDTH " + std::to_string(img.width) + "\nHEIGHT " + std::to_string(img.height) +
             "\nDEPTH " + std::to_string(img.channels) + "\nMAXVAL 255\n";
    if (img.channels >= 1 && img.channels <= 4) {
      header += std::string("TUPLTYPE ") + tuple_types[img.channels] + '\n';
    }
    header += "ENDHDR\n";
  }
  return std::fwrite(header.data(), 1, header.size(), file) == header.size() &&
         std::fwrite(img.samples.data(), 1, img.samples.size(), file) == img.samples.size() &&
         std::fflush(file) == 0;
}

}  // namespace demo
