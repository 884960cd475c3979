// qorl-demo: loads the qorl_core shared library at run time, the way a host
// program does, and runs images through every filter it exports and through
// the run-length coder. For the raw samples and each filter's residuals it
// prints the share of zero residuals, the order-0 entropy, the deflate size
// and the run-length stream size; for each filter its encode and decode
// throughput and whether decoding (into a second buffer and in place)
// restores the image exactly; then which filter is best for the image and by
// how much. Text for people, CSV or JSON for programs.
//
// Without an image it uses a built-in one. Run `qorl-demo --help`.
#include <algorithm>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "builtin_image.hpp"
#include "cpu_level.hpp"
#include "library.hpp"
#include "measure.hpp"
#include "names.hpp"
#include "out_files.hpp"
#include "png_reader.hpp"
#include "pnm.hpp"
#include "qorl_core.h"
#include "report.hpp"

namespace {

// Every failure prints one line on stderr. Messages name files, whose names
// may hold line breaks or terminal controls: printable() shows those escaped.
int fail(int status, const std::string& message) {
  std::fprintf(stderr, "qorl-demo: %s\n", demo::printable(message).c_str());
  return status;
}

// --- Command line ------------------------------------------------------------

void usage() {
  std::printf(
      "usage: qorl-demo [--format text|csv|json] [--out DIR [--viewable]] [--library PATH]\n"
      "                 [--out-of-cache] [IMAGE...]\n"
      "       qorl-demo --help | --version\n"
      "\n"
      "Runs images through every prediction filter of the qorl_core library and through\n"
      "its run-length coder, checks that every round trip is exact, and says which\n"
      "filter suits each image and by how much. Without IMAGE a built-in 640 x 480 RGB\n"
      "image (half photo-like, half flat graphic) is used.\n"
      "\n"
      "  IMAGE           PNM (P5, P6, or P7 with 1 to 4 channels; a maxval below 255\n"
      "                  is scaled to 8 bits)%s; several may be given, each gets its\n"
      "                  own report\n"
      "  --format F      text (the default), csv (one row per image and filter, with a\n"
      "                  header row naming the columns below) or json (one document\n"
      "                  for the whole run, the same figures as members).\n"
      "                  CSV and JSON are UTF-8: in a file name that is not, each byte\n"
      "                  that starts no well-formed UTF-8 sequence is shown as U+FFFD\n"
      "                  and the name's bytes are given in hex beside it (CSV: the\n"
      "                  column image_bytes; JSON: a member KEY_bytes beside the\n"
      "                  string member KEY); text and error lines show such bytes and\n"
      "                  control characters as \\xNN\n"
      "  --out DIR       write the image and each filter's residual plane (the residual\n"
      "                  bytes as they are) into DIR as PNM files, and list them (in\n"
      "                  CSV in the file columns, in JSON as \"files\"); with several\n"
      "                  images, each gets a folder in DIR named after its file: the\n"
      "                  name without extension, each character other than an ASCII\n"
      "                  letter, digit, '-', '_' or '.' as '_', without leading or\n"
      "                  trailing dots, '-2', '-3', ... added to a name already used\n"
      "                  (ignoring case); nothing is written outside DIR. Before\n"
      "                  writing anything the demo refuses a run where a name it\n"
      "                  may write in DIR is an input, a symbolic link or a file\n"
      "                  with other names (hard links)\n"
      "  --viewable      with --out, also write each residual plane + 128 (mod 256) as\n"
      "                  FILTER-view.%s: zero residuals mid-grey, small ones near it\n"
      "  --library PATH  load this build of the library instead of the one beside the\n"
      "                  demo\n"
      "  --out-of-cache  time each filter call and memcpy on buffers that are not in\n"
      "                  the CPU's caches: the calls go round copies of the image and\n"
      "                  of the output planes that together take at least twice the\n"
      "                  last-level cache (taken as %llu MiB where unknown), as a\n"
      "                  plane larger than the cache would be read and written (the\n"
      "                  run-length coder is still timed on the same buffers)\n"
      "  --version       print the version of the demo and of what it was built with\n"
      "\n"
      "The rows: 'none' is the raw samples, the others the residuals of each filter.\n"
      "  zeros %%         share of bytes of the plane that are 0\n"
      "  bits/sample     order-0 Shannon entropy of the plane's bytes, all channels\n"
      "                  pooled: the bits per sample an ideal coder reaches that codes\n"
      "                  each byte on its own, without context (8 = incompressible)\n"
      "  deflate bytes   the plane compressed with zlib's deflate at level %d (raw\n"
      "                  deflate, one stream, default strategy)%s\n"
      "  deflate %%       deflate bytes as a share of the raw image bytes\n"
      "  rle bytes       the library's run-length stream of the plane, its pixels packed\n"
      "                  as 32-bit values, the first channel most significant\n"
      "                  (0x00RRGGBB for RGB, 0xRRGGBBAA for RGBA, 0x000000YY for grey),\n"
      "                  so a run of all-zero residual pixels is one record; '> 2 GiB'\n"
      "                  when the stream would not fit the interface's 32-bit size\n"
      "  rle %%           rle bytes as a share of the raw image bytes\n"
      "  encode MB/s     the filter's throughput, 10^6 bytes of image per second\n"
      "  decode MB/s     likewise for decoding into a second buffer\n"
      "  enc/memcpy      the encoder's time against that of memcpy of the same bytes,\n"
      "  dec/memcpy      timed the same way in the same run (the line under each\n"
      "                  image's header gives memcpy's MB/s): 1.00 is as fast as a\n"
      "                  copy, which reads and writes each byte once, as the\n"
      "                  filters do\n"
      "  round trip      'exact' when decoding, into a second buffer and in place,\n"
      "                  restored every byte\n"
      "  (note)          'best' on the row of the best filter; 'worse than none' on a\n"
      "                  filter whose residuals have more bits/sample or deflate bytes\n"
      "                  than the raw samples\n"
      "The best filter is the one with the fewest deflate bytes (the lowest bits/sample\n"
      "in builds without zlib); it must beat 'none' to be named. The run-length table\n"
      "gives the coder's throughput in 10^6 bytes of 32-bit values per second, its\n"
      "time against memcpy of those values (timed on the same buffers) and its round\n"
      "trip.\n"
      "\n"
      "Timing: each figure is the best of %d runs; a run repeats the call until it has\n"
      "lasted %.0f ms, on the same buffers unless --out-of-cache is given, so after the\n"
      "first call the data is in the CPU's caches if it fits there. The line under each\n"
      "image's header says whether it does (source plus destination against the\n"
      "last-level cache). The kernel level\n"
      "line names the instruction set that the library's dispatch picks on this CPU: the\n"
      "library exports no call that reports it, so qorl-demo runs the library's own\n"
      "CPU probe (CPUID on x86, the hardware capabilities and on RISC-V the vector\n"
      "length elsewhere), compiled into it from the library's source, and names what\n"
      "the next level needs; a function without a kernel at that level runs its best\n"
      "narrower one.\n"
      "\n"
      "Exit status: 0 when every image was read and every round trip is exact, 1 when\n"
      "an image could not be read or a round trip was not exact (the other images are\n"
      "still reported), 2 on a bad command line.\n",
      demo::png_supported() ? " or PNG" : "", demo::png_supported() ? "png" : "pgm/ppm/pam",
      static_cast<unsigned long long>(demo::out_of_cache_bytes >> 20), demo::deflate_level,
      demo::deflate_supported() ? "" : "; not in this build (no zlib)", demo::timing_runs,
      demo::timing_min_seconds * 1e3);
}

void version() {
  std::printf("qorl-demo %s (qorl_core.h %s", QORL_DEMO_VERSION, QORL_CORE_VERSION_STRING);
  const std::string png = demo::png_version();
  std::printf("; PNG: %s",
              png.empty() ? "not read (built without libpng)" : ("libpng " + png).c_str());
  const std::string zlib = demo::deflate_library_version();
  std::printf("; deflate: %s)\n",
              zlib.empty() ? "not measured (built without zlib)" : ("zlib " + zlib).c_str());
}

struct options {
  std::vector<std::string> images;
  // Given or not: an empty value is refused on the command line, never taken
  // to mean "not given".
  std::optional<std::string> out_dir;
  std::optional<std::string> library_path;
  demo::output_format format = demo::output_format::text;
  bool viewable = false;
  bool out_of_cache = false;
  bool help = false;
  bool version = false;
};

// Returns an error message, or nothing when the command line is good.
std::optional<std::string> parse_options(int argc, char** argv, options& opt) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      opt.help = true;
    } else if (arg == "--version") {
      opt.version = true;
    } else if (arg == "--viewable") {
      opt.viewable = true;
    } else if (arg == "--out-of-cache") {
      opt.out_of_cache = true;
    } else if (arg == "--out" || arg == "--library" || arg == "--format") {
      if (i + 1 >= argc) return arg + " needs a value (try --help)";
      const std::string value = argv[++i];
      if (value.empty() && arg != "--format") return arg + " needs a value, not an empty one";
      if (arg == "--out") {
        opt.out_dir = value;
      } else if (arg == "--library") {
        opt.library_path = value;
      } else if (value == "text" || value == "csv" || value == "json") {
        opt.format = value == "text"  ? demo::output_format::text
                     : value == "csv" ? demo::output_format::csv
                                      : demo::output_format::json;
      } else {
        return "unknown format '" + value + "' (text, csv or json)";
      }
    } else if (arg == "--") {
      opt.images.insert(opt.images.end(), argv + i + 1, argv + argc);
      break;
    } else if (arg.size() > 1 && arg[0] == '-') {
      return "unknown option '" + arg + "' (try --help)";
    } else {
      opt.images.push_back(arg);
    }
  }
  if (opt.viewable && !opt.out_dir) return "--viewable needs --out DIR (try --help)";
  return std::nullopt;
}

// --- Output files ------------------------------------------------------------

// The names of the files --out writes for one image: the image, each
// filter's residuals and with --viewable the viewable residuals, by the
// extension of the image's channel count (`ext`).
std::string image_file(const std::string& ext) { return "image." + ext; }
std::string plane_file(const std::string& filter, const std::string& ext) {
  return filter + "." + ext;
}
std::string view_file(const std::string& filter, const std::string& ext) {
  return filter + "-view." + (demo::png_supported() ? std::string("png") : ext);
}

// Every name --out may write in an image's folder, whatever the image's
// channel count turns out to be.
std::vector<std::string> possible_files(bool viewable) {
  std::vector<std::string> names;
  for (const char* ext : {"pgm", "ppm", "pam"}) {
    names.push_back(image_file(ext));
    for (const char* filter : demo::filter_names) {
      names.push_back(plane_file(filter, ext));
      if (viewable) names.push_back(view_file(filter, ext));
    }
  }
  return names;
}

// Where each image's files go: DIR itself for a single image, else a folder
// inside DIR named after the file (folder_names says how), in the order of
// the images. Empty names for DIR itself.
std::vector<std::string> image_folders(const std::vector<std::string>& images) {
  std::vector<std::string> folders(images.size());
  if (images.size() <= 1) return folders;
  demo::folder_names taken;
  for (std::size_t i = 0; i < images.size(); ++i) folders[i] = taken.take(images[i]);
  return folders;
}

// Checks every name the run may write against what is already in DIR,
// before anything is written: no input may be among them, and none may be a
// symbolic link (nor an image's folder). Returns the first refusal.
std::optional<std::string> check_outputs(const demo::output_folder& root,
                                         const std::vector<std::string>& folders, bool viewable,
                                         const demo::input_files& inputs) {
  const std::vector<std::string> names = possible_files(viewable);
  for (const std::string& folder : folders) {
    std::optional<demo::output_folder> dir = root;
    if (!folder.empty()) {
      if (auto why = root.check_folder(folder)) return why;
      std::error_code ec;
      // A folder not made yet holds nothing to check.
      if (!std::filesystem::is_directory(root.path_of(folder), ec)) continue;
      std::string error;
      dir = root.subfolder(folder, error);
      if (!dir) return error;
    }
    for (const std::string& name : names) {
      if (auto why = dir->check_file(name, inputs)) return why;
    }
  }
  return std::nullopt;
}

// Writes one file of --out and records it.
std::optional<std::string> write_file(const demo::output_folder& dir, const std::string& name,
                                      const demo::image& img, bool png,
                                      const demo::input_files& inputs, const std::string& plane,
                                      const std::string& content,
                                      std::vector<demo::written_file>& files) {
  std::string error;
  demo::file_ptr file = dir.create(name, inputs, error);
  if (!file) return error;
  const bool written =
      png ? demo::write_png(file.get(), img, error) : demo::write_pnm(file.get(), img);
  if (!written || std::fclose(file.release()) != 0) {
    return "failed writing " + demo::quoted(dir.path_of(name)) +
           (error.empty() ? "" : ": " + error);
  }
  files.push_back({dir.path_of(name), plane, content});
  return std::nullopt;
}

// Writes the image and each filter's residual plane (and with --viewable
// the residuals + 128) into `dir`, and records each file.
std::optional<std::string> write_planes(const demo::output_folder& dir, bool viewable,
                                        const demo::image& img, const demo::image_result& result,
                                        const demo::input_files& inputs,
                                        std::vector<demo::written_file>& files) {
  const std::string ext = demo::pnm_extension(img.channels);
  if (auto why = write_file(dir, image_file(ext), img, false, inputs, "none", "image", files)) {
    return why;
  }
  for (const demo::plane_result& p : result.planes) {
    if (!p.is_filter || !p.exported) continue;
    demo::image plane{img.width, img.height, img.channels, p.residuals, {}};
    if (auto why = write_file(dir, plane_file(p.name, ext), plane, false, inputs, p.name,
                              "residuals", files)) {
      return why;
    }
    if (!viewable) continue;
    // Residuals are differences modulo 256: +128 puts 0 at mid-grey, small
    // positive ones just above it and small negative ones (255, 254, ...)
    // just below.
    for (std::uint8_t& b : plane.samples) b = static_cast<std::uint8_t>(b + 128);
    if (auto why = write_file(dir, view_file(p.name, ext), plane, demo::png_supported(), inputs,
                              p.name, "viewable residuals", files)) {
      return why;
    }
  }
  return std::nullopt;
}

// --- The run -----------------------------------------------------------------

bool exports_any_filter(const demo::library& lib) {
  return std::any_of(std::begin(demo::filter_names), std::end(demo::filter_names),
                     [&](const char* name) {
                       return lib.symbol(std::string("qorl_encode_") + name) != nullptr &&
                              lib.symbol(std::string("qorl_decode_") + name) != nullptr;
                     });
}

int run(int argc, char** argv) {
  options opt;
  if (const auto error = parse_options(argc, argv, opt)) return fail(2, *error);
  if (opt.help) {
    usage();
    return 0;
  }
  if (opt.version) {
    version();
    return 0;
  }

  demo::library lib;
  const std::vector<std::string> paths =
      opt.library_path ? std::vector{*opt.library_path} : demo::default_library_paths();
  if (const std::string error = lib.load(paths); !error.empty()) return fail(1, error);
  if (!exports_any_filter(lib)) return fail(1, "the library exports no filter functions");

  // Without images, the built-in one, which has no file.
  const bool builtin = opt.images.empty();
  const std::vector<std::string> images = builtin ? std::vector<std::string>{""} : opt.images;
  std::optional<demo::output_folder> root;
  const std::vector<std::string> folders = image_folders(images);
  demo::input_files inputs;
  if (opt.out_dir) {
    std::string error;
    root = demo::output_folder::open(*opt.out_dir, error);
    if (!root) return fail(1, error);
    if (!builtin) {
      for (const std::string& path : images) inputs.add(path);
    }
    if (const auto why = check_outputs(*root, folders, opt.viewable, inputs)) return fail(1, *why);
  }

  const demo::cpu_report cpu = demo::probe_cpu();
  const demo::timing_mode timing{opt.out_of_cache, cpu.last_level_cache_bytes};
  demo::reporter report(opt.format, {QORL_DEMO_VERSION, lib.path(), cpu, timing}, stdout);
  int status = 0;
  for (std::size_t i = 0; i < images.size(); ++i) {
    const std::string& path = images[i];
    demo::image img;
    std::string error;
    if (builtin) {
      img = demo::builtin_image();
    } else if (!demo::read_image(path, img, error)) {
      report.add_failure(path, error);
      status = fail(1, error);
      continue;
    }
    const std::string name = builtin ? "built-in image" : path;
    const demo::image_result result = demo::measure_image(lib, img, root.has_value(), timing);
    demo::image_report r{name, &img, &result, {}, {}};
    if (root) {
      std::optional<demo::output_folder> dir = root;
      if (!folders[i].empty()) dir = root->subfolder(folders[i], error);
      const auto why = dir ? write_planes(*dir, opt.viewable, img, result, inputs, r.files)
                           : std::optional<std::string>(error);
      if (why) {
        report.finish();
        return fail(1, *why);
      }
      r.out_dir = dir->path();
    }
    report.add(r);
    if (!result.all_exact()) status = fail(1, name + ": a round trip was not exact");
  }
  report.finish();
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (const std::exception& e) {
    return fail(1, std::string("out of resources: ") + e.what());
  }
}
