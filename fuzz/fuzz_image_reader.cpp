// The demo host's image reader on arbitrary files, placed flush against an
// inaccessible page at their end and then at their start: it must refuse
// each one with one line of explanation or read it into a consistent image,
// and never read outside it. The same bytes read from a stream, the way the
// demo reads a file, must give the same image, or be refused too.
//
// The same bytes taken as a file name drive the demo's name handling: the
// folder --out gives the file must be one folder directly inside DIR, apart
// from another file's; the name in JSON must be a string literal that a
// strict parser reads back as the name's UTF-8 form, in CSV a field that
// reads back the same, and in text one line without control characters.
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

#include "fuzz_support.hpp"
#include "names.hpp"
#include "png_reader.hpp"
#include "pnm.hpp"
#include "temp_stream.hpp"

namespace {

// --- Names ----------------------------------------------------------------------

bool hex_digit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

unsigned hex_value(std::string_view s) {
  unsigned v = 0;
  for (const char c : s) {
    v = v * 16 + static_cast<unsigned>(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
  }
  return v;
}

void append_utf8(std::string& out, unsigned cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | cp >> 6);
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | cp >> 12);
    out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | cp >> 18);
    out += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Reads a JSON string literal (RFC 8259) that must make up all of `text`:
// unescaped characters from U+0020 up except '"' and '\' as well-formed
// UTF-8, the two-character escapes, and \uXXXX with surrogates only in
// pairs. Returns false for anything else; on success `value` is the string.
bool parse_json_string(const std::string& text, std::string& value) {
  if (text.size() < 2 || text.front() != '"' || text.back() != '"') return false;
  if (!demo::is_utf8(text)) return false;
  const std::string_view body(text.data() + 1, text.size() - 2);
  value.clear();
  for (std::size_t i = 0; i < body.size(); ++i) {
    const auto c = static_cast<unsigned char>(body[i]);
    if (c == '"' || c < 0x20) return false;
    if (c != '\\') {
      value += body[i];
      continue;
    }
    if (++i == body.size()) return false;
    const char e = body[i];
    const std::string_view simple = "\"\\/bfnrt", meaning = "\"\\/\b\f\n\r\t";
    if (const std::size_t k = simple.find(e); k != std::string_view::npos) {
      value += meaning[k];
      continue;
    }
    const auto unit = [&](std::size_t at, unsigned& u) {
      if (at + 4 > body.size()) return false;
      for (std::size_t k = at; k < at + 4; ++k) {
        if (!hex_digit(body[k])) return false;
      }
      u = hex_value(body.substr(at, 4));
      return true;
    };
    unsigned u = 0;
    if (e != 'u' || !unit(i + 1, u)) return false;
    i += 4;
    if (u >= 0xDC00 && u <= 0xDFFF) return false;
    if (u >= 0xD800 && u <= 0xDBFF) {
      unsigned low = 0;
      if (i + 2 >= body.size() || body[i + 1] != '\\' || body[i + 2] != 'u' || !unit(i + 3, low) ||
          low < 0xDC00 || low > 0xDFFF) {
        return false;
      }
      i += 6;
      u = 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
    }
    append_utf8(value, u);
  }
  return true;
}

// Reads one CSV field (RFC 4180) that makes up all of `text`.
bool parse_csv_field(const std::string& text, std::string& value) {
  value.clear();
  if (text.empty() || text.front() != '"') {
    if (text.find_first_of(",\"\n\r") != std::string::npos) return false;
    value = text;
    return true;
  }
  if (text.size() < 2 || text.back() != '"') return false;
  for (std::size_t i = 1; i + 1 < text.size(); ++i) {
    if (text[i] == '"') {
      if (i + 2 >= text.size() || text[i + 1] != '"') return false;
      ++i;
    }
    value += text[i];
  }
  return true;
}

bool folder_character(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-' ||
         c == '_' || c == '.';
}

void check_names(const std::string& name) {
  const std::string folder = demo::folder_name(name);
  QORL_FUZZ_CHECK(!folder.empty() && folder.size() <= demo::max_folder_name_bytes + 1 &&
                      folder.front() != '.' && folder.back() != '.',
                  "folder '%s'", folder.c_str());
  for (const char c : folder) QORL_FUZZ_CHECK(folder_character(c), "folder '%s'", folder.c_str());
  const std::filesystem::path dir = "out";
  const std::filesystem::path inside = (dir / folder).lexically_normal();
  QORL_FUZZ_CHECK(inside.parent_path() == dir && inside.filename() == folder, "'%s' leaves 'out'",
                  inside.string().c_str());
  // Two files of this name, and the same name in upper case, get three folders.
  demo::folder_names run;
  std::string upper = name;
  for (char& c : upper) c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  const std::string a = run.take(name), b = run.take(name), c = run.take(upper);
  QORL_FUZZ_CHECK(a == folder && a != b && b != c && a != c, "'%s' '%s' '%s'", a.c_str(), b.c_str(),
                  c.c_str());

  const std::string utf8 = demo::to_utf8(name);
  QORL_FUZZ_CHECK(demo::is_utf8(utf8) && demo::to_utf8(utf8) == utf8, "to_utf8 not well-formed");
  QORL_FUZZ_CHECK(demo::is_utf8(name) == (utf8 == name), "is_utf8 and to_utf8 disagree");
  std::string parsed;
  QORL_FUZZ_CHECK(parse_json_string(demo::json_string(name), parsed) && parsed == utf8, "JSON %s",
                  demo::json_string(name).c_str());
  QORL_FUZZ_CHECK(parse_csv_field(demo::csv_field(name), parsed) && parsed == utf8, "CSV %s",
                  demo::csv_field(name).c_str());
  const std::string hex = demo::hex_bytes(name);
  QORL_FUZZ_CHECK(hex.size() == 2 * name.size(), "hex of %zu bytes", name.size());
  for (std::size_t i = 0; i < name.size(); ++i) {
    QORL_FUZZ_CHECK(
        hex_value(std::string_view(hex).substr(2 * i, 2)) == static_cast<unsigned char>(name[i]),
        "hex byte %zu", i);
  }
  const std::string shown = demo::printable(name);
  QORL_FUZZ_CHECK(demo::is_utf8(shown), "printable not UTF-8");
  for (std::size_t i = 0; i < shown.size(); ++i) {
    const auto u = static_cast<unsigned char>(shown[i]);
    const bool c1 =
        u == 0xC2 && i + 1 < shown.size() && static_cast<unsigned char>(shown[i + 1]) < 0xA0;
    QORL_FUZZ_CHECK(u >= 0x20 && u != 0x7F && !c1, "control byte %02x shown", u);
  }
}

// --- Images ---------------------------------------------------------------------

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

// Reads the input from a temporary file with the stream readers and checks
// that they agree with the reading from memory.
void check_stream_agrees(const std::uint8_t* data, std::size_t size, bool png, bool ok,
                         const demo::image& img, const std::string& error) {
  const demo::test::file_ptr file = demo::test::temp_stream(data, size);
  QORL_FUZZ_CHECK(file != nullptr, "no temporary file");
  demo::image from_stream;
  std::string stream_error;
  const bool stream_ok = png ? demo::read_png_file(file.get(), from_stream, stream_error)
                             : demo::read_pnm(file.get(), from_stream, stream_error);
  // A PNG stream is read only up to IEND, so an error that names the file's
  // size may name another one; PNM errors must be the same.
  QORL_FUZZ_CHECK(stream_ok == ok && (png || stream_error == error),
                  "stream: %d '%s', memory: %d '%s'", stream_ok, stream_error.c_str(), ok,
                  error.c_str());
  check_result(stream_ok, from_stream, stream_error);
  QORL_FUZZ_CHECK(
      !ok || (from_stream.samples == img.samples && from_stream.width == img.width &&
              from_stream.height == img.height && from_stream.channels == img.channels &&
              from_stream.conversion == img.conversion),
      "stream and memory read different images");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static qorl::fuzz::guarded_scratch scratch;
  for (const qorl::fuzz::flush side : {qorl::fuzz::flush::end, qorl::fuzz::flush::start}) {
    const std::uint8_t* const file = scratch.place_copy(data, size, side);
    demo::image img;
    std::string error;
    const bool png = demo::looks_like_png(file, size);
    const bool ok =
        png ? demo::read_png(file, size, img, error) : demo::parse_pnm(file, size, img, error);
    check_result(ok, img, error);
    // PNM samples are a slice of the file.
    QORL_FUZZ_CHECK(png || !ok || img.samples.size() <= size, "%zu samples from %zu bytes",
                    img.samples.size(), size);
    if (side == qorl::fuzz::flush::end) check_stream_agrees(data, size, png, ok, img, error);
  }
  // File names are short; a long input is an image, not a name.
  if (size <= 4096) check_names(std::string(reinterpret_cast<const char*>(data), size));
  return 0;
}
