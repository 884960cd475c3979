// Where --out writes: every thing that can already stand at a name the demo
// writes, and what the demo must do there. It replaces its own earlier
// output and nothing else: not an input (under any name), not the target of
// a link, not a file shared with other names, not a FIFO or a folder; and
// refusing leaves what is there as it was. The check made before anything
// is written and the opening of the file must agree.
#include "out_files.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#if !defined(_WIN32)
#include <sys/stat.h>
#endif

namespace {

namespace fs = std::filesystem;

std::string contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void put(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// A fresh folder of its own for each test, inside the build.
fs::path fresh(const std::string& name) {
  const fs::path dir = fs::path(QORL_DEMO_TEST_WORK) / name;
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

struct name_case {
  const char* what;
  // Makes what stands at `out/x` before the demo writes it; `outside` is a
  // folder beside `out`, `input` the file the run reads (outside/input.pgm).
  std::function<void(const fs::path& out, const fs::path& outside, const fs::path& input)> make;
  const char* refusal;  // a part of the error, or nothing when the file is written
  const char* input = "outside/input.pgm";
};

const std::vector<name_case>& name_cases() {
  static const std::vector<name_case> cases = {
    {"nothing", [](const fs::path&, const fs::path&, const fs::path&) {}, nullptr},
    {"an earlier output",
     [](const fs::path& out, const fs::path&, const fs::path&) {
       put(out / "x", "an earlier and longer output");
     },
     nullptr},
    {"the input", [](const fs::path&, const fs::path&, const fs::path&) {}, "is the input",
     "out/x"},
    {"a folder",
     [](const fs::path& out, const fs::path&, const fs::path&) { fs::create_directory(out / "x"); },
     "is not a regular file"},
#if !defined(_WIN32)
    {"a link to a file elsewhere",
     [](const fs::path& out, const fs::path& outside, const fs::path&) {
       put(outside / "victim", "not to be touched");
       fs::create_symlink("../outside/victim", out / "x");
     },
     "is a symbolic link"},
    {"a link to nothing yet",
     [](const fs::path& out, const fs::path&, const fs::path&) {
       fs::create_symlink("../outside/new", out / "x");
     },
     "is a symbolic link"},
    {"a link to the input",
     [](const fs::path& out, const fs::path&, const fs::path& input) {
       fs::create_symlink(input, out / "x");
     },
     "is a symbolic link"},
    {"a hard link to the input",
     [](const fs::path& out, const fs::path&, const fs::path& input) {
       fs::create_hard_link(input, out / "x");
     },
     "is the input"},
    {"a hard link to a file elsewhere",
     [](const fs::path& out, const fs::path& outside, const fs::path&) {
       put(outside / "victim", "not to be touched");
       fs::create_hard_link(outside / "victim", out / "x");
     },
     "has other names"},
    {"a FIFO",
     [](const fs::path& out, const fs::path&, const fs::path&) {
       ASSERT_EQ(mkfifo((out / "x").c_str(), 0600), 0);
     },
     "is not a regular file"},
#endif
  };
  return cases;
}

// What stands at a path, for comparing before and after: its kind and, for
// a file or a link, what it holds or points to.
std::string state_of(const fs::path& path) {
  std::error_code ec;
  const fs::file_status st = fs::symlink_status(path, ec);
  if (fs::is_symlink(st)) return "link to " + fs::read_symlink(path).string();
  if (fs::is_regular_file(st)) return "file: " + contents(path);
  if (fs::is_directory(st)) return "folder";
  return fs::exists(st) ? "other" : "nothing";
}

TEST(OutputFolder, WritesItsOwnFilesAndNothingElse) {
  for (const name_case& c : name_cases()) {
    SCOPED_TRACE(c.what);
    const fs::path top = fresh("names");
    const fs::path out = top / "out", outside = top / "outside", input = top / c.input;
    fs::create_directories(out);
    fs::create_directories(outside);
    put(input, "P5 1 1 255\nA");
    c.make(out, outside, input);
    std::string error;
    const auto dir = demo::output_folder::open(out.string(), error);
    ASSERT_TRUE(dir) << error;
    demo::input_files inputs;
    inputs.add(input.string());
    const std::string before = state_of(out / "x"), victim = state_of(outside / "victim"),
                      read = state_of(input);

    const auto check = dir->check_file("x", inputs);
    demo::file_ptr file = dir->create("x", inputs, error);
    if (c.refusal == nullptr) {
      EXPECT_FALSE(check) << *check;
      ASSERT_TRUE(file) << error;
      EXPECT_GE(std::fputs("written", file.get()), 0);
      file.reset();
      EXPECT_EQ(state_of(out / "x"), "file: written");
    } else {
      ASSERT_TRUE(check);
      EXPECT_NE(check->find(c.refusal), std::string::npos) << *check;
      EXPECT_NE(check->find((out / "x").string()), std::string::npos) << *check;
      EXPECT_FALSE(file);
      EXPECT_NE(error.find(c.refusal), std::string::npos) << error;
      EXPECT_EQ(state_of(out / "x"), before);
    }
    EXPECT_EQ(state_of(outside / "victim"), victim);
    EXPECT_EQ(state_of(input), read);
  }
}

// The folders made inside --out for several images: a link of that name is
// refused and nothing is made where it points.
TEST(OutputFolder, MakesItsFoldersAndFollowsNoLinkThere) {
  const fs::path top = fresh("folders");
  fs::create_directories(top / "out" / "made");
  fs::create_directories(top / "elsewhere");
  put(top / "out" / "file", "");
  std::string error;
  const auto dir = demo::output_folder::open((top / "out").string(), error);
  ASSERT_TRUE(dir) << error;
  const struct {
    const char* name;
    const char* refusal;
  } cases[] = {
    {"new", nullptr},
    {"made", nullptr},
    {"file", "exists and is not a folder"},
#if !defined(_WIN32)
    {"link", "is a symbolic link"},
#endif
  };
#if !defined(_WIN32)
  fs::create_directory_symlink("../elsewhere", top / "out" / "link");
#endif
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto check = dir->check_folder(c.name);
    const auto sub = dir->subfolder(c.name, error);
    if (c.refusal == nullptr) {
      EXPECT_FALSE(check) << *check;
      ASSERT_TRUE(sub) << error;
      EXPECT_EQ(sub->path(), (top / "out" / c.name).string());
      demo::file_ptr file = sub->create("image.pgm", {}, error);
      EXPECT_TRUE(file) << error;
      EXPECT_TRUE(fs::is_directory(fs::symlink_status(top / "out" / c.name)));
    } else {
      ASSERT_TRUE(check);
      EXPECT_NE(check->find(c.refusal), std::string::npos) << *check;
      EXPECT_FALSE(sub);
      EXPECT_NE(error.find(c.refusal), std::string::npos) << error;
    }
  }
  EXPECT_TRUE(fs::is_empty(top / "elsewhere"));
}

// --out DIR itself is the user's choice: made with its parents, and a link
// there is followed like any part of the path they gave.
TEST(OutputFolder, TheNamedFolderIsMadeAndALinkToItFollowed) {
  const fs::path top = fresh("named");
  std::string error;
  EXPECT_TRUE(demo::output_folder::open((top / "a" / "b").string(), error)) << error;
  EXPECT_TRUE(fs::is_directory(top / "a" / "b"));
  put(top / "file", "");
  EXPECT_FALSE(demo::output_folder::open((top / "file").string(), error));
  EXPECT_NE(error.find("cannot create the directory"), std::string::npos) << error;
#if !defined(_WIN32)
  fs::create_directory_symlink("a", top / "link");
  const auto dir = demo::output_folder::open((top / "link").string(), error);
  ASSERT_TRUE(dir) << error;
  EXPECT_TRUE(dir->create("x", {}, error)) << error;
  EXPECT_TRUE(fs::exists(top / "a" / "x"));
#endif
}

}  // namespace
