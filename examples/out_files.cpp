#include "out_files.hpp"

#include <cerrno>
#include <filesystem>
#include <system_error>
#include <utility>

#include "names.hpp"

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace demo {
namespace {

std::string system_message(int error) { return std::generic_category().message(error); }

std::string link_refused(const std::string& path, bool folder) {
  return quoted(path) + " is a symbolic link: qorl-demo " +
         (folder ? "makes its folders inside --out itself" : "writes no file through a link") +
         " and follows no link there";
}

std::string input_refused(const std::string& path, const std::string& input) {
  return quoted(path) + " is the input " + quoted(input) +
         ": --out would replace it (choose another folder)";
}

std::string linked_refused(const std::string& path) {
  return quoted(path) + " has other names (hard links), which writing it would change too";
}

std::string not_regular(const std::string& path) { return quoted(path) + " is not a regular file"; }

file_ptr no_file() { return {nullptr, std::fclose}; }

// The folder `path` and its parents, where missing.
bool make_folders(const std::string& path, std::string& error) {
  std::error_code ec;
  std::filesystem::create_directories(path, ec);
  if (ec) error = "cannot create the directory " + quoted(path) + ": " + ec.message();
  return !ec;
}

}  // namespace

std::string output_folder::path_of(const std::string& name) const {
  return (std::filesystem::path(path_) / name).string();
}

#if !defined(_WIN32)

namespace {

// The status of `name` in the folder `dir` itself, not of what a link there
// points to; false when there is nothing of that name (or it cannot be
// examined, which opening it will then report).
bool status_here(int dir, const std::string& name, struct stat& st) {
  return fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

}  // namespace

output_folder::output_folder(std::string path, int fd)
    : path_(std::move(path)), fd_(new int(fd), [](const int* p) {
        ::close(*p);
        delete p;
      }) {}

void input_files::add(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return;
  files_.push_back(
      {path, static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)});
}

std::optional<std::string> input_files::find(const std::string& path) const {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return std::nullopt;
  return find_identity(st);
}

std::optional<std::string> input_files::find(int fd) const {
  struct stat st {};
  if (fstat(fd, &st) != 0) return std::nullopt;
  return find_identity(st);
}

std::optional<std::string> input_files::find_identity(const struct stat& st) const {
  for (const entry& e : files_) {
    if (e.device == static_cast<std::uint64_t>(st.st_dev) &&
        e.number == static_cast<std::uint64_t>(st.st_ino)) {
      return e.path;
    }
  }
  return std::nullopt;
}

std::optional<output_folder> output_folder::open(const std::string& path, std::string& error) {
  if (!make_folders(path, error)) return std::nullopt;
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    error = "cannot open the directory " + quoted(path) + ": " + system_message(errno);
    return std::nullopt;
  }
  return output_folder(path, fd);
}

std::optional<std::string> output_folder::check_folder(const std::string& name) const {
  struct stat st {};
  if (!status_here(*fd_, name, st)) return std::nullopt;
  if (S_ISLNK(st.st_mode)) return link_refused(path_of(name), true);
  if (!S_ISDIR(st.st_mode)) return quoted(path_of(name)) + " exists and is not a folder";
  return std::nullopt;
}

std::optional<output_folder> output_folder::subfolder(const std::string& name,
                                                      std::string& error) const {
  const std::string path = path_of(name);
  if (mkdirat(*fd_, name.c_str(), 0777) != 0 && errno != EEXIST) {
    error = "cannot create the directory " + quoted(path) + ": " + system_message(errno);
    return std::nullopt;
  }
  // O_NOFOLLOW: a link of that name, made before or after mkdirat, is not
  // opened.
  const int fd = openat(*fd_, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    const int why = errno;
    error = check_folder(name).value_or("cannot open the directory " + quoted(path) + ": " +
                                        system_message(why));
    return std::nullopt;
  }
  return output_folder(path, fd);
}

std::optional<std::string> output_folder::check_file(const std::string& name,
                                                     const input_files& inputs) const {
  struct stat st {};
  if (!status_here(*fd_, name, st)) return std::nullopt;
  const std::string path = path_of(name);
  if (S_ISLNK(st.st_mode)) return link_refused(path, false);
  if (const auto input = inputs.find(path)) return input_refused(path, *input);
  if (!S_ISREG(st.st_mode)) return not_regular(path);
  if (st.st_nlink > 1) return linked_refused(path);
  return std::nullopt;
}

file_ptr output_folder::create(const std::string& name, const input_files& inputs,
                               std::string& error) const {
  const std::string path = path_of(name);
  // Not truncated on opening: what is there is examined first. O_NOFOLLOW
  // refuses a link; O_NONBLOCK keeps a FIFO of that name from blocking the
  // open (it is refused below as not a regular file).
  const int fd =
      openat(*fd_, name.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd < 0) {
    const int why = errno;
    struct stat st {};
    const bool there = status_here(*fd_, name, st);
    error = there && S_ISLNK(st.st_mode) ? link_refused(path, false)
            : there && !S_ISREG(st.st_mode)
                ? not_regular(path)
                : "cannot write " + quoted(path) + ": " + system_message(why);
    return no_file();
  }
  struct stat st {};
  std::optional<std::string> refused;
  if (fstat(fd, &st) != 0) {
    refused = "cannot write " + quoted(path) + ": " + system_message(errno);
  } else if (const auto input = inputs.find(fd)) {
    refused = input_refused(path, *input);
  } else if (!S_ISREG(st.st_mode)) {
    refused = not_regular(path);
  } else if (st.st_nlink > 1) {
    refused = linked_refused(path);
  } else if (fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0 || ftruncate(fd, 0) != 0) {
    refused = "cannot write " + quoted(path) + ": " + system_message(errno);
  }
  if (refused) {
    ::close(fd);
    error = *refused;
    return no_file();
  }
  file_ptr file(fdopen(fd, "wb"), std::fclose);
  if (!file) {
    error = "cannot write " + quoted(path) + ": " + system_message(errno);
    ::close(fd);
  }
  return file;
}

#else  // Windows: by path, with the checks made just before each open.

void input_files::add(const std::string& path) {
  std::error_code ec;
  if (std::filesystem::exists(path, ec)) files_.push_back({path, 0, 0});
}

std::optional<std::string> input_files::find(const std::string& path) const {
  for (const entry& e : files_) {
    std::error_code ec;
    if (std::filesystem::equivalent(e.path, path, ec) && !ec) return e.path;
  }
  return std::nullopt;
}

std::optional<output_folder> output_folder::open(const std::string& path, std::string& error) {
  if (!make_folders(path, error)) return std::nullopt;
  output_folder folder;
  folder.path_ = path;
  return folder;
}

std::optional<std::string> output_folder::check_folder(const std::string& name) const {
  std::error_code ec;
  const auto st = std::filesystem::symlink_status(path_of(name), ec);
  if (ec || !std::filesystem::exists(st)) return std::nullopt;
  if (std::filesystem::is_symlink(st)) return link_refused(path_of(name), true);
  if (!std::filesystem::is_directory(st)) {
    return quoted(path_of(name)) + " exists and is not a folder";
  }
  return std::nullopt;
}

std::optional<output_folder> output_folder::subfolder(const std::string& name,
                                                      std::string& error) const {
  if (const auto why = check_folder(name)) {
    error = *why;
    return std::nullopt;
  }
  const std::string path = path_of(name);
  std::error_code ec;
  std::filesystem::create_directory(path, ec);
  if (ec) {
    error = "cannot create the directory " + quoted(path) + ": " + ec.message();
    return std::nullopt;
  }
  output_folder folder;
  folder.path_ = path;
  return folder;
}

std::optional<std::string> output_folder::check_file(const std::string& name,
                                                     const input_files& inputs) const {
  const std::string path = path_of(name);
  std::error_code ec;
  const auto st = std::filesystem::symlink_status(path, ec);
  if (ec || !std::filesystem::exists(st)) return std::nullopt;
  if (std::filesystem::is_symlink(st)) return link_refused(path, false);
  if (const auto input = inputs.find(path)) return input_refused(path, *input);
  if (!std::filesystem::is_regular_file(st)) return not_regular(path);
  if (std::filesystem::hard_link_count(path, ec) > 1 && !ec) return linked_refused(path);
  return std::nullopt;
}

file_ptr output_folder::create(const std::string& name, const input_files& inputs,
                               std::string& error) const {
  if (const auto why = check_file(name, inputs)) {
    error = *why;
    return no_file();
  }
  const std::string path = path_of(name);
  file_ptr file(std::fopen(path.c_str(), "wb"), std::fclose);
  if (!file) error = "cannot write " + quoted(path) + ": " + system_message(errno);
  return file;
}

#endif

}  // namespace demo
