// Where qorl-demo writes with --out: the folder the user names, the folders
// it makes in it for several images, and the files in them. Nothing the
// demo writes may replace a file it was asked to read, and nothing it writes
// goes through a link already inside the folder: a name in it that is a
// symbolic link is refused, not followed, since its target may be anywhere.
// The folder the user names is theirs to choose, and a link there is
// followed like any other part of the path they gave.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#if !defined(_WIN32)
#include <sys/stat.h>
#endif

namespace demo {

using file_ptr = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

// The files a run reads, by identity: the device and file number where the
// system has them, so that an output is recognised as one of the inputs
// whatever name, link or hard link leads to it.
class input_files {
 public:
  // A path that cannot be examined (missing, say) is not recorded: the demo
  // cannot read it either.
  void add(const std::string& path);
  // The input that `path` is, followed through links, or nothing.
  std::optional<std::string> find(const std::string& path) const;
#if !defined(_WIN32)
  // The input that the open file is, or nothing.
  std::optional<std::string> find(int fd) const;
#endif

 private:
#if !defined(_WIN32)
  std::optional<std::string> find_identity(const struct stat& st) const;
#endif
  struct entry {
    std::string path;
    std::uint64_t device = 0, number = 0;
  };
  std::vector<entry> files_;
};

// A folder to write into. On POSIX systems it is held open, and the folders
// and files in it are made relative to it (openat and its kind), so that
// what is checked is what is written, whatever is renamed meanwhile.
class output_folder {
 public:
  // The folder `path`, created with its parents where missing. Returns
  // nothing and sets `error` if it cannot be made or opened.
  static std::optional<output_folder> open(const std::string& path, std::string& error);

  // The folder `name` (one component) directly inside this one, created if
  // missing. A symbolic link of that name is refused, as is anything else
  // that is not a folder.
  std::optional<output_folder> subfolder(const std::string& name, std::string& error) const;

  // Whether the file `name` could be written here without harm: nothing of
  // that name, or a file that is neither a symbolic link nor one of `inputs`.
  // Touches nothing: the demo checks every name it may write before writing
  // any. Returns the reason it could not, or nothing.
  std::optional<std::string> check_file(const std::string& name, const input_files& inputs) const;
  // The same for a folder `name` that subfolder() would make or open.
  std::optional<std::string> check_folder(const std::string& name) const;

  // Opens the file `name` here for writing, creating it or emptying the one
  // there. Refuses (and leaves as it is) a symbolic link, a file that is not
  // a regular file, one with other names (hard links, whose other names are
  // elsewhere), and one of `inputs`. On failure returns a null file and sets
  // `error` to one line that names the path.
  file_ptr create(const std::string& name, const input_files& inputs, std::string& error) const;

  // The path of `name` in this folder, as the demo reports it.
  std::string path_of(const std::string& name) const;
  const std::string& path() const { return path_; }

 private:
  output_folder() = default;
  std::string path_;
#if !defined(_WIN32)
  output_folder(std::string path, int fd);
  std::shared_ptr<const int> fd_;  // the open folder, closed with its last copy
#endif
};

}  // namespace demo
