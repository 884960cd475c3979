#include "names.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string_view>

namespace demo {
namespace {

bool is_ascii_alnum(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string ascii_lower(std::string s) {
  for (char& c : s) c = ascii_lower(c);
  return s;
}

// Windows resolves these names to devices in every folder, with any
// extension: "nul.pgm" is the null device.
bool windows_device_name(const std::string& name) {
  const std::string base = ascii_lower(name.substr(0, name.find('.')));
  if (base == "con" || base == "prn" || base == "aux" || base == "nul") return true;
  return base.size() == 4 && (base.starts_with("com") || base.starts_with("lpt")) &&
         base[3] >= '0' && base[3] <= '9';
}

// The length of the well-formed UTF-8 sequence at s[i], or 0 if the bytes
// there start none (the table of well-formed sequences in the Unicode
// standard: no overlong forms, no surrogates D800 to DFFF, nothing above
// 10FFFF).
std::size_t utf8_sequence(const std::string& s, std::size_t i) {
  const auto byte = [&](std::size_t k) {
    return i + k < s.size() ? static_cast<unsigned char>(s[i + k]) : 0u;
  };
  const unsigned lead = byte(0);
  if (lead < 0x80) return 1;
  const auto tail = [&](std::size_t k, unsigned lo = 0x80, unsigned hi = 0xBF) {
    return byte(k) >= lo && byte(k) <= hi;
  };
  if (lead >= 0xC2 && lead <= 0xDF) return tail(1) ? 2 : 0;
  if (lead >= 0xE0 && lead <= 0xEF) {
    const unsigned lo = lead == 0xE0 ? 0xA0 : 0x80, hi = lead == 0xED ? 0x9F : 0xBF;
    return tail(1, lo, hi) && tail(2) ? 3 : 0;
  }
  if (lead >= 0xF0 && lead <= 0xF4) {
    const unsigned lo = lead == 0xF0 ? 0x90 : 0x80, hi = lead == 0xF4 ? 0x8F : 0xBF;
    return tail(1, lo, hi) && tail(2) && tail(3) ? 4 : 0;
  }
  return 0;
}

// Calls take(sequence) for each well-formed sequence and bad(byte) for each
// byte that starts none.
template <class Take, class Bad>
void for_each_sequence(const std::string& s, Take&& take, Bad&& bad) {
  for (std::size_t i = 0; i < s.size();) {
    if (const std::size_t n = utf8_sequence(s, i); n != 0) {
      take(std::string_view(s).substr(i, n));
      i += n;
    } else {
      bad(static_cast<unsigned char>(s[i]));
      ++i;
    }
  }
}

std::string hex_escape(unsigned char c) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "\\x%02x", c);
  return buf;
}

// The stem of the path's file name, split as std::filesystem splits it but
// on the bytes themselves: on Windows a path goes to the wide form and back
// through the code page, which turns bytes it does not map into others, so
// the same name would give other folders there. Windows also ends a folder
// at a backslash and a drive at a colon ("c:x.pgm" is x.pgm on drive c).
std::string file_stem(const std::string& path) {
#ifdef _WIN32
  const std::size_t cut = path.find_last_of("/\\:");
#else
  const std::size_t cut = path.find_last_of('/');
#endif
  const std::string name = cut == std::string::npos ? path : path.substr(cut + 1);
  if (name == "." || name == "..") return name;
  const std::size_t dot = name.rfind('.');
  return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

}  // namespace

std::string folder_name(const std::string& path) {
  if (path.empty()) return "builtin";
  std::string name = file_stem(path);
  for (char& c : name) {
    const auto u = static_cast<unsigned char>(c);
    if (!is_ascii_alnum(u) && c != '-' && c != '_' && c != '.') c = '_';
  }
  // No leading dot ("." and ".." are the folder itself and its parent, and
  // a leading dot hides a folder), no trailing one (Windows drops them, so
  // "x." would be the folder "x").
  const std::size_t first = name.find_first_not_of('.');
  name =
      first == std::string::npos ? "" : name.substr(first, name.find_last_not_of('.') + 1 - first);
  if (name.size() > max_folder_name_bytes) {
    name.resize(max_folder_name_bytes);
    name.erase(name.find_last_not_of('.') + 1);
  }
  if (name.empty()) return "image";
  return windows_device_name(name) ? "_" + name : name;
}

std::string folder_names::take(const std::string& path) {
  const std::string stem = folder_name(path);
  std::string name = stem;
  for (int n = 2; !taken_.insert(ascii_lower(name)).second; ++n) {
    name = stem + "-" + std::to_string(n);
  }
  return name;
}

bool is_utf8(const std::string& s) {
  bool ok = true;
  for_each_sequence(
      s, [](std::string_view) {}, [&](unsigned char) { ok = false; });
  return ok;
}

std::string to_utf8(const std::string& s) {
  std::string out;
  out.reserve(s.size());
  for_each_sequence(
      s, [&](std::string_view seq) { out += seq; }, [&](unsigned char) { out += "\xEF\xBF\xBD"; });
  return out;
}

std::string hex_bytes(const std::string& s) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (const char c : s) {
    const auto u = static_cast<unsigned char>(c);
    out += digits[u >> 4];
    out += digits[u & 15];
  }
  return out;
}

std::string json_string(const std::string& s) {
  std::string out = "\"";
  for (const char c : to_utf8(s)) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", u);
      out += buf;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string csv_field(const std::string& s) {
  const std::string text = to_utf8(s);
  if (text.find_first_of(",\"\n\r") == std::string::npos) return text;
  std::string quoted = "\"";
  for (const char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

std::string printable(const std::string& s) {
  std::string out;
  const auto escape_all = [&](std::string_view seq) {
    for (const char c : seq) out += hex_escape(static_cast<unsigned char>(c));
  };
  for_each_sequence(
      s,
      [&](std::string_view seq) {
        const auto lead = static_cast<unsigned char>(seq[0]);
        const bool c0_or_del = seq.size() == 1 && (lead < 0x20 || lead == 0x7F);
        const bool c1 =
            seq.size() == 2 && lead == 0xC2 && static_cast<unsigned char>(seq[1]) < 0xA0;
        if (c0_or_del || c1) {
          escape_all(seq);
        } else {
          out += seq;
        }
      },
      [&](unsigned char c) { out += hex_escape(c); });
  return out;
}

std::string quoted(const std::string& s) {
  std::string out(1, '\'');
  out += printable(s);
  out += '\'';
  return out;
}

}  // namespace demo
