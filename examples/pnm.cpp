#include "pnm.hpp"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "png_reader.hpp"

namespace demo {
namespace {

bool is_space(std::uint8_t b) {
  return b == ' ' || b == '\t' || b == '\n' || b == '\r' || b == '\v' || b == '\f';
}
bool is_digit(std::uint8_t b) { return b >= '0' && b <= '9'; }

// Reads the text header of a PNM file: numbers and tokens separated by
// whitespace and '#' comments. Never reads past the end of the data.
class header_reader {
 public:
  header_reader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  void skip_space_and_comments() {
    while (pos_ < size_) {
      if (data_[pos_] == '#') {
        while (pos_ < size_ && data_[pos_] != '\n') ++pos_;
      } else if (is_space(data_[pos_])) {
        ++pos_;
      } else {
        break;
      }
    }
  }

  // A decimal number of at most 10 digits (values up to 9,999,999,999 fit in
  // 64 bits; the callers check the range).
  bool number(std::int64_t& value) {
    skip_space_and_comments();
    if (pos_ >= size_ || !is_digit(data_[pos_])) return false;
    value = 0;
    int digits = 0;
    while (pos_ < size_ && is_digit(data_[pos_])) {
      if (++digits > 10) return false;
      value = value * 10 + (data_[pos_] - '0');
      ++pos_;
    }
    return true;
  }

  // A token of at most 32 non-space bytes; longer ones come back cut short,
  // which no known keyword matches.
  std::string token() {
    skip_space_and_comments();
    std::string t;
    while (pos_ < size_ && !is_space(data_[pos_])) {
      if (t.size() < 32) t += static_cast<char>(data_[pos_]);
      ++pos_;
    }
    return t;
  }

  // The rest of the current line (the value of TUPLTYPE).
  void skip_line() {
    while (pos_ < size_ && data_[pos_] != '\n') ++pos_;
  }

  // After the last header field comes exactly one whitespace byte.
  bool single_space() {
    if (pos_ >= size_ || !is_space(data_[pos_])) return false;
    ++pos_;
    return true;
  }

  std::size_t pos() const { return pos_; }
  bool at_end() const { return pos_ >= size_; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 2;  // after the magic number
};

struct header_fields {
  std::int64_t width = -1, height = -1, depth = -1, maxval = -1;
};

bool parse_pam_header(header_reader& in, header_fields& f, std::string& error) {
  for (;;) {
    const std::string key = in.token();
    if (key.empty()) {
      error = "truncated header";
      return false;
    }
    if (key == "ENDHDR") {
      if (!in.single_space()) {
        error = "truncated header";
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
      error = "unknown header field '" + key + "'";
      return false;
    }
    if (!in.number(*field)) {
      error = in.at_end() ? "truncated header" : "bad value of header field " + key;
      return false;
    }
  }
}

bool parse_pnm_header(header_reader& in, std::uint8_t kind, header_fields& f, std::string& error) {
  if (kind == '7') return parse_pam_header(in, f, error);
  f.depth = kind == '5' ? 1 : 3;
  if (!in.number(f.width) || !in.number(f.height) || !in.number(f.maxval) || !in.single_space()) {
    error = in.at_end() ? "truncated header" : "malformed header";
    return false;
  }
  return true;
}

bool check_fields(const header_fields& f, std::string& error) {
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
  return true;
}

}  // namespace

bool parse_pnm(const std::uint8_t* data, std::size_t size, image& out, std::string& error) {
  if (size < 2 || data[0] != 'P' || data[1] < '1' || data[1] > '7') {
    error = "not a PNM image";
    return false;
  }
  const std::uint8_t kind = data[1];
  if (kind != '5' && kind != '6' && kind != '7') {
    error = std::string("unsupported PNM kind P") + static_cast<char>(kind) +
            " (only the binary P5, P6 and P7)";
    return false;
  }
  header_reader in(data, size);
  header_fields f;
  if (!parse_pnm_header(in, kind, f, error) || !check_fields(f, error)) return false;

  // Each factor is below 10^10, so the product of the first two fits in 64
  // bits; check it before multiplying by the channel count.
  const auto pixels = static_cast<std::uint64_t>(f.width) * static_cast<std::uint64_t>(f.height);
  if (pixels > max_plane_bytes || pixels * static_cast<std::uint64_t>(f.depth) > max_plane_bytes) {
    error = "image too large (" + std::to_string(f.width) + " x " + std::to_string(f.height) +
            " x " + std::to_string(f.depth) + " bytes is over 2 GiB)";
    return false;
  }
  const std::uint64_t bytes = pixels * static_cast<std::uint64_t>(f.depth);
  const std::uint64_t available = size - in.pos();
  if (available < bytes) {
    error = "truncated pixel data (" + std::to_string(available) + " of " + std::to_string(bytes) +
            " bytes)";
    return false;
  }
  out.width = static_cast<std::int32_t>(f.width);
  out.height = static_cast<std::int32_t>(f.height);
  out.channels = static_cast<std::int32_t>(f.depth);
  out.samples.assign(data + in.pos(), data + in.pos() + bytes);
  return true;
}

bool read_image(const std::string& path, image& out, std::string& error) {
  const auto fail = [&](const std::string& why) {
    error = "'" + path + "': " + why;
    return false;
  };
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) return fail("is a directory");
  std::ifstream file(path, std::ios::binary);
  if (!file) return fail("cannot open the file");
  const std::vector<std::uint8_t> data{std::istreambuf_iterator<char>(file),
                                       std::istreambuf_iterator<char>()};
  if (file.bad()) return fail("read error");
  if (data.empty()) return fail("empty file");
  if (looks_like_png(data.data(), data.size())) {
    if (!png_supported()) return fail("PNG file, but this build of qorl-demo reads no PNG");
    std::string why;
    return read_png(data.data(), data.size(), out, why) || fail(why);
  }
  std::string why;
  if (!parse_pnm(data.data(), data.size(), out, why)) {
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

bool write_pnm(const std::string& path, const image& img, std::string& error) {
  std::ofstream file(path, std::ios::binary);
  if (!file) {
    error = "cannot write '" + path + "'";
    return false;
  }
  if (img.channels == 1 || img.channels == 3) {
    file << (img.channels == 1 ? "P5\n" : "P6\n") << img.width << ' ' << img.height << "\n255\n";
  } else {
    static const char* const tuple_types[] = {"", "GRAYSCALE", "GRAYSCALE_ALPHA", "RGB",
                                              "RGB_ALPHA"};
    file << "P7\nWIDTH " << img.width << "\nHEIGHT " << img.height << "\nDEPTH " << img.channels
         << "\nMAXVAL 255\n";
    if (img.channels <= 4) file << "TUPLTYPE " << tuple_types[img.channels] << '\n';
    file << "ENDHDR\n";
  }
  file.write(reinterpret_cast<const char*>(img.samples.data()),
             static_cast<std::streamsize>(img.samples.size()));
  file.close();
  if (!file) {
    error = "failed writing '" + path + "'";
    return false;
  }
  return true;
}

}  // namespace demo
