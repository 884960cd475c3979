// File names as the demo host uses them: the folder that --out gives each
// image, and names shown in text, CSV and JSON. A file name is whatever bytes
// the system allows (on Linux anything but '/' and NUL, in no particular
// encoding), so each use here is safe for any bytes.
#pragma once

#include <set>
#include <string>

namespace demo {

// The name of the folder, inside the --out folder, that receives an image's
// files: the stem of the image's file name with every byte other than an
// ASCII letter, digit, '-', '_' or '.' replaced by '_', without leading or
// trailing dots, at most max_folder_name_bytes long. Never empty, ".", "..",
// or a device name that Windows reserves in every folder (CON, NUL, COM1 and
// so on, with or without an extension): such names get a leading '_'. Since
// the name holds no separator and is none of these, DIR/name is a folder
// directly inside DIR on every system. An empty path (the built-in image)
// gives "builtin".
std::string folder_name(const std::string& path);

inline constexpr std::size_t max_folder_name_bytes = 64;

// The folders of one run: each image gets folder_name of its path, made
// unique with "-2", "-3", ... Names are compared ignoring ASCII case, so that
// two images never share a folder on a file system that ignores case either.
class folder_names {
 public:
  std::string take(const std::string& path);

 private:
  std::set<std::string> taken_;  // lower-case
};

// Whether the bytes are well-formed UTF-8 (no overlong forms, no surrogates,
// nothing above U+10FFFF).
bool is_utf8(const std::string& s);

// The bytes as well-formed UTF-8: each byte that does not start a
// well-formed sequence becomes U+FFFD (the replacement character).
std::string to_utf8(const std::string& s);

// The bytes as lower-case hexadecimal digits, two per byte.
std::string hex_bytes(const std::string& s);

// A JSON string literal (RFC 8259) holding to_utf8(s): '"' and '\' escaped,
// control characters as \u00XX.
std::string json_string(const std::string& s);

// A CSV field (RFC 4180) holding to_utf8(s): quoted, with '"' doubled, when
// it holds a comma, a quote or a line break.
std::string csv_field(const std::string& s);

// The name as one line for people, in text and in error messages: control
// characters (C0, DEL and C1) and bytes that are not well-formed UTF-8 shown
// as \xNN, the rest as it is.
std::string printable(const std::string& s);

// printable(s) in single quotes, as error messages name files.
std::string quoted(const std::string& s);

}  // namespace demo
