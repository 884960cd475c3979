#include "pnm.hpp"

#include <cctype>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <limits>

namespace demo {
namespace {

class header_reader {
 public:
  explicit header_reader(const std::vector<std::uint8_t>& data) : data_(data) {}

  void skip_space_and_comments() {
    while (pos_ < data_.size()) {
      if (data_[pos_] == '#') {
        while (pos_ < data_.size() && data_[pos_] != '\n') ++pos_;
      } else if (std::isspace(data_[pos_])) {
        ++pos_;
      } else {
        break;
      }
    }
  }

  bool number(std::int64_t& value) {
    skip_space_and_comments();
    if (pos_ >= data_.size() || !std::isdigit(data_[pos_])) return false;
    value = 0;
    while (pos_ < data_.size() && std::isdigit(data_[pos_])) {
      value = value * 10 + (data_[pos_] - '0');
      if (value > std::numeric_limits<std::int32_t>::max()) return false;
      ++pos_;
    }
    return true;
  }

  std::string token() {
    skip_space_and_comments();
    std::string t;
    while (pos_ < data_.size() && !std::isspace(data_[pos_])) t += static_cast<char>(data_[pos_++]);
    return t;
  }

  // After the last header field comes exactly one whitespace byte.
  bool single_space() {
    if (pos_ >= data_.size() || !std::isspace(data_[pos_])) return false;
    ++pos_;
    return true;
  }

  std::size_t pos() const { return pos_; }

 private:
  const std::vector<std::uint8_t>& data_;
  std::size_t pos_ = 2;
};

bool parse_pam_header(header_reader& in, std::int64_t& w, std::int64_t& h, std::int64_t& depth,
                      std::int64_t& maxval, std::string& error) {
  w = h = depth = maxval = -1;
  for (;;) {
    const std::string key = in.token();
    if (key.empty()) {
      error = "truncated PAM header";
      return false;
    }
    if (key == "ENDHDR") return in.single_space();
    if (key == "TUPLTYPE") {
      in.token();
      continue;
    }
    std::int64_t* field = key == "WIDTH"    ? &w
                          : key == "HEIGHT" ? &h
                          : key == "DEPTH"  ? &depth
                          : key == "MAXVAL" ? &maxval
                                            : nullptr;
    if (field == nullptr || !in.number(*field)) {
      error = "bad PAM header field '" + key + "'";
      return false;
    }
  }
}

}  // namespace

bool read_pnm(const std::string& path, image& out, std::string& error) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    error = "cannot open '" + path + "'";
    return false;
  }
  const std::vector<std::uint8_t> data{std::istreambuf_iterator<char>(file),
                                       std::istreambuf_iterator<char>()};
  if (data.size() < 2 || data[0] != 'P' || (data[1] != '5' && data[1] != '6' && data[1] != '7')) {
    error = "'" + path + "' is not a binary PNM image (P5, P6 or P7)";
    return false;
  }
  header_reader in(data);
  std::int64_t w = 0, h = 0, c = 0, maxval = 0;
  if (data[1] == '7') {
    if (!parse_pam_header(in, w, h, c, maxval, error)) {
      if (error.empty()) error = "malformed PAM header";
      error = "'" + path + "': " + error;
      return false;
    }
  } else {
    c = data[1] == '5' ? 1 : 3;
    if (!in.number(w) || !in.number(h) || !in.number(maxval) || !in.single_space()) {
      error = "'" + path + "': malformed or truncated header";
      return false;
    }
  }
  if (w <= 0 || h <= 0 || c < 1 || c > 4) {
    error = "'" + path + "': unsupported shape (width and height of at least 1, 1 to 4 channels)";
    return false;
  }
  if (maxval < 1 || maxval > 255) {
    error = "'" + path + "': only 8-bit samples are supported (maxval " + std::to_string(maxval) +
            ")";
    return false;
  }
  const auto size = static_cast<std::uint64_t>(w) * static_cast<std::uint64_t>(h) *
                    static_cast<std::uint64_t>(c);
  if (size > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()) ||
      data.size() - in.pos() < size) {
    error = "'" + path + "': truncated pixel data";
    return false;
  }
  out.width = static_cast<std::int32_t>(w);
  out.height = static_cast<std::int32_t>(h);
  out.channels = static_cast<std::int32_t>(c);
  const auto begin = data.begin() + static_cast<std::ptrdiff_t>(in.pos());
  out.samples.assign(begin, begin + static_cast<std::ptrdiff_t>(size));
  return true;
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
    file << "P7\nWIDTH " << img.width << "\nHEIGHT " << img.height << "\nDEPTH " << img.channels
         << "\nMAXVAL 255\nENDHDR\n";
  }
  file.write(reinterpret_cast<const char*>(img.samples.data()),
             static_cast<std::streamsize>(img.samples.size()));
  if (!file) {
    error = "failed writing '" + path + "'";
    return false;
  }
  return true;
}

}  // namespace demo
