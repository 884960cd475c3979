// The demo's handling of file names: the folder --out gives each image, and
// names in JSON, CSV and text, on names of any bytes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "names.hpp"

namespace {

// One path and the exact folder name expected for it; the comparison is case-sensitive.
struct folder_case {
  std::string path, folder;
};

TEST(FileNames, FolderNamesStayInsideTheirFolder) {
  // The length limit applies before trailing dots go: 63 letters and "..b" are cut to 64 bytes,
  // which leaves one dot at the end, and dropping it gives 63. Replacement works by byte, so a
  // two-byte é becomes two underscores. A device name counts up to the first dot, hence
  // "_com1.tar", while "com10" is left alone.
  const std::vector<folder_case> cases = {
      {"photo.png", "photo"},
      {"dir/sub/scan.pgm", "scan"},
      {"", "builtin"},
      {"...", "image"},    // stem ".."
      {"..ppm", "image"},  // stem "."
      {".", "image"},
      {"..", "image"},
      {". .", "_"},  // stem ". "
      {" . .pgm", "_._"},
      {".hidden.pgm", "hidden"},
      {"x..pgm", "x"},  // trailing dots, which Windows drops
      {"a b,c;d.pgm", "a_b_c_d"},
#ifdef _WIN32
      {"a\\b.pgm", "b"},  // the file b.pgm in the folder a
      {"c:x.pgm", "x"},   // the file x.pgm on drive c
#else
      {"a\\b.pgm", "a_b"},
      {"c:x.pgm", "c_x"},
#endif
      {"\xff\xfe.pgm", "__"},
      {"caf\xc3\xa9.pgm", "caf__"},
      {"nul.pgm", "_nul"},
      {"NUL", "_NUL"},
      {"com1.tar.gz", "_com1.tar"},
      {"lpt9.pgm", "_lpt9"},
      {"com10.pgm", "com10"},
      {"console.pgm", "console"},
      {std::string(100, 'a') + ".pgm", std::string(64, 'a')},
      {std::string(63, 'a') + "..b.pgm", std::string(63, 'a')},
  };
  for (const folder_case& c : cases) {
    EXPECT_EQ(demo::folder_name(c.path), c.folder) << c.path;
  }
}

TEST(FileNames, FoldersOfARunAreDistinctIgnoringCase) {
  // One object serves the whole list, because each result depends on the names already handed out.
  demo::folder_names run;
  const std::vector<std::string> paths = {"a/x.pgm", "b/x.pgm", "X.png", "x-2.pgm", "...", "..ppm"};
  // "X" clashes with "x" and "X-2" with "x-2", so the third path gets "X-3". The fourth asks for
  // "x-2", which is taken, and gets a suffix of its own.
  const std::vector<std::string> folders = {"x", "x-2", "X-3", "x-2-2", "image", "image-2"};
  for (std::size_t i = 0; i < paths.size(); ++i) EXPECT_EQ(run.take(paths[i]), folders[i]);
}

struct text_case {
  std::string name, json, csv, shown;
  bool utf8;
};

TEST(FileNames, NamesInJsonCsvAndText) {
  // In JSON and CSV each byte of a malformed sequence becomes one U+FFFD, so the three-byte
  // surrogate yields three; the shown form keeps the bytes as \x escapes.
  const std::vector<text_case> cases = {
      {"plain.pgm", "\"plain.pgm\"", "plain.pgm", "plain.pgm", true},
      {"caf\xc3\xa9", "\"caf\xc3\xa9\"", "caf\xc3\xa9", "caf\xc3\xa9", true},
      {"a\"b\\c", "\"a\\\"b\\\\c\"", "\"a\"\"b\\c\"", "a\"b\\c", true},
      {"x,y", "\"x,y\"", "\"x,y\"", "x,y", true},
      {"l\ni\x1b\x7f", "\"l\\u000ai\\u001b\x7f\"", "\"l\ni\x1b\x7f\"", "l\\x0ai\\x1b\\x7f", true},
      {"\xc2\x9b", "\"\xc2\x9b\"", "\xc2\x9b", "\\xc2\\x9b", true},  // C1 control
      {"\xff", "\"\xef\xbf\xbd\"", "\xef\xbf\xbd", "\\xff", false},
      {"\xc0\xaf", "\"\xef\xbf\xbd\xef\xbf\xbd\"", "\xef\xbf\xbd\xef\xbf\xbd", "\\xc0\\xaf",
       false},  // overlong '/'
      {"\xed\xa0\x80", "\"\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\"",
       "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd", "\\xed\\xa0\\x80", false},  // surrogate
      {"\xf4\x90\x80\x80", "\"\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\"",
       "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd", "\\xf4\\x90\\x80\\x80",
       false},  // above U+10FFFF
      {"\xf0\x9f\x98\x80", "\"\xf0\x9f\x98\x80\"", "\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80", true},
      {"a\xe2\x82", "\"a\xef\xbf\xbd\xef\xbf\xbd\"", "a\xef\xbf\xbd\xef\xbf\xbd", "a\\xe2\\x82",
       false},  // cut short
  };
  for (const text_case& c : cases) {
    // Hex keeps control bytes and malformed UTF-8 out of the failure message.
    SCOPED_TRACE(demo::hex_bytes(c.name));
    EXPECT_EQ(demo::is_utf8(c.name), c.utf8);
    EXPECT_EQ(demo::json_string(c.name), c.json);
    EXPECT_EQ(demo::csv_field(c.name), c.csv);
    EXPECT_EQ(demo::printable(c.name), c.shown);
  }
  // The explicit length is needed because the literal starts with a NUL, where the plain
  // constructor would stop.
  EXPECT_EQ(demo::hex_bytes(std::string("\x00\xff a", 4)), "00ff2061");
  EXPECT_EQ(demo::quoted("a\nb"), "'a\\x0ab'");
}

}  // namespace
