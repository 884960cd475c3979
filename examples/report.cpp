/*
 * Turns measured filter results into a report on a stdio stream, as text tables, CSV rows or one
 * JSON document, with the format fixed when the reporter is constructed. begin() writes the header
 * once; add() makes sure of that, then hands the image to the writer for the format, and
 * add_failure() records unreadable input in JSON alone. The JSON document is streamed: begin()
 * leaves its "images" array open, each entry puts its own comma in front according to images_, and
 * finish() closes the array. That makes finish() necessary for valid JSON, while text and CSV need
 * no closing call. The free functions above the class methods format single lines, fields and
 * objects, and take all they need as arguments.
 */
#include "report.hpp"

#include <cmath>
#include <filesystem>
#include <utility>

#include "names.hpp"

namespace demo {
namespace {

// Rounds to the given number of decimals through printf, so fixed(2.345678, 2) gives "2.35". The
// buffer holds 63 characters and a terminator; snprintf cuts longer output instead of overrunning
// it.
std::string fixed(double v, int decimals) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  return buf;
}

std::string mebibytes(std::uint64_t bytes) {
  const auto b = static_cast<double>(bytes);
  if (b < 1024.0) return std::to_string(bytes) + " bytes";
  return b < 1048576.0 ? fixed(b / 1024.0, 1) + " KiB" : fixed(b / 1048576.0, 1) + " MiB";
}

// The buffers a filter call touches: the source and the destination plane.
std::uint64_t working_set(const image& img) { return 2 * std::uint64_t{img.samples.size()}; }

// True only if the run was not timed out of cache, the cache size is known (0 stands for unknown)
// and both planes fit together. With an 8 MiB cache (8388608 bytes), 4000000 samples need 8000000
// bytes and fit, while 5000000 need 10000000 and do not. An exact fit counts as in cache.
bool in_cache(const run_info& info, const image& img) {
  return !info.timing.out_of_cache && info.cpu.last_level_cache_bytes != 0 &&
         working_set(img) <= info.cpu.last_level_cache_bytes;
}

// What the build reads, said at start-up: the cross-built demos (Windows,
// AArch64) are built without libpng.
std::string inputs_read() {
  return png_supported() ? "PNM (P5, P6, P7) and PNG"
                         : "PNM (P5, P6, P7) only; PNG is not read (built without libpng)";
}

// Dereferences the optional deflate_bytes, so callers must first know that deflate was measured
// for this plane. The base is the raw sample count, at one byte per sample.
std::string deflate_percent(const plane_result& p, const image& img) {
  return fixed(
      percent(static_cast<double>(*p.deflate_bytes), static_cast<double>(img.samples.size())), 2);
}

// Meaningful only when the coder was measured and the stream stayed within 2 GiB; callers test
// both before they use it.
std::string rle_percent(const plane_result& p, const image& img) {
  return fixed(
      percent(static_cast<double>(p.rle.stream_bytes), static_cast<double>(img.samples.size())), 2);
}

// Used by the text report alone; CSV and JSON write "not exact" in lower case themselves.
std::string round_trip(bool exact) { return exact ? "exact" : "NOT EXACT"; }

// "bits/sample", "deflate" or both: what a filter made worse than "none".
std::string worse_measures(const plane_result& p) {
  // The case of both must come first, or a plane worse in both measures would be reported for one.
  // The empty result tells print_plane_row to leave the note blank.
  if (p.worse_entropy && p.worse_deflate) return "bits/sample, deflate";
  if (p.worse_entropy) return "bits/sample";
  if (p.worse_deflate) return "deflate";
  return "";
}

// --- Text ----------------------------------------------------------------------

void print_text_header(std::FILE* out, const run_info& info) {
  std::fprintf(out, "qorl-demo %s, library %s\n", info.version.c_str(),
               printable(info.library_path).c_str());
  std::fprintf(out, "kernel level: %s, what the library picks on this CPU (%s)\n",
               info.cpu.level.c_str(), info.cpu.basis.c_str());
  // This line is left without a newline so that the deflate part can be added to it; the newline
  // comes at the start of the "inputs" output below.
  std::fprintf(out, "timing: MB/s = 10^6 bytes/s, best of %d runs of at least %.0f ms each%s",
               timing_runs, timing_min_seconds * 1e3,
               info.timing.out_of_cache ? ", out of cache" : "");
  if (deflate_supported()) {
    std::fprintf(out, "; deflate: zlib %s, level %d", deflate_library_version().c_str(),
                 deflate_level);
  } else {
    std::fprintf(out, "; deflate: not measured (built without zlib)");
  }
  std::fprintf(out, "\ninputs: %s\n", inputs_read().c_str());
}

// Prints the image's description and then one line on how it was timed. The second line has three
// forms: timed out of cache with a number of copies, cache size unknown, or a known cache size
// against which the working set can be judged.
void print_image_line(std::FILE* out, const run_info& info, const image_report& r) {
  const image& img = *r.img;
  std::fprintf(out,
               "\n%s: %d x %d pixels, %d channel%s (%s), %zu bytes, %.3f bits/sample raw%s%s\n",
               printable(r.name).c_str(), img.width, img.height, img.channels,
               img.channels == 1 ? "" : "s", channel_layout(img.channels), img.samples.size(),
               r.result->raw_entropy, img.conversion.empty() ? "" : "; ", img.conversion.c_str());
  const std::string set = mebibytes(working_set(img));
  // A size of 0 would otherwise read as a cache of "0 bytes".
  const std::string cache = info.cpu.last_level_cache_bytes == 0
                                ? "cache size unknown"
                                : "last-level cache " + mebibytes(info.cpu.last_level_cache_bytes);
  const std::string memcpy = "memcpy " + fixed(r.result->memcpy_mbs, 0) + " MB/s";
  if (info.timing.out_of_cache) {
    std::fprintf(out, "timed out of cache: %zu copies of %s of source and destination, %s; %s\n",
                 r.result->copies, set.c_str(), cache.c_str(), memcpy.c_str());
  } else if (info.cpu.last_level_cache_bytes == 0) {
    // Without a cache size, in_cache() returns false for every image, so this branch makes no
    // statement on cache or memory instead of printing "from memory".
    std::fprintf(out, "timed with %s of source and destination (%s); %s\n", set.c_str(),
                 cache.c_str(), memcpy.c_str());
  } else {
    std::fprintf(out, "timed %s: %s of source and destination, %s; %s\n",
                 in_cache(info, img) ? "in cache" : "from memory", set.c_str(), cache.c_str(),
                 memcpy.c_str());
  }
}

// Prints one row of the filter table. Values that do not apply stay "-", which keeps the columns
// aligned: deflate when it was not measured, and speeds and round trip when the plane is not a
// filter. A plane the library does not export gets a short row, as none of its numbers are read.
void print_plane_row(std::FILE* out, const image_result& result, std::size_t i, const image& img) {
  const plane_result& p = result.planes[i];
  if (!p.exported) {
    std::fprintf(out, "%-9s (not in this library)\n", p.name.c_str());
    return;
  }
  std::string deflate_bytes = "-", deflate_pct = "-";
  if (p.deflate_bytes) {
    deflate_bytes = std::to_string(*p.deflate_bytes);
    deflate_pct = deflate_percent(p, img);
  }
  std::string rle_bytes = "-", rle_pct = "-";
  // Tested before measured because a plane can be both measured and over the limit, and then the
  // stream size must not be printed as a number.
  if (p.rle.over_2gib) {
    rle_bytes = "> 2 GiB";
  } else if (p.rle.measured) {
    rle_bytes = std::to_string(p.rle.stream_bytes);
    rle_pct = rle_percent(p, img);
  }
  std::string encode = "-", decode = "-", encode_ratio = "-", decode_ratio = "-", trip = "-";
  if (p.is_filter) {
    encode = fixed(p.encode_mbs, 0);
    decode = fixed(p.decode_mbs, 0);
    encode_ratio = fixed(p.encode_memcpy_ratio, 2);
    decode_ratio = fixed(p.decode_memcpy_ratio, 2);
    trip = round_trip(p.exact);
  }
  std::string note;
  // "best" takes precedence over a "worse than none" note, so the winning plane is never shown
  // with both.
  if (i == result.best) {
    note = "best";
  } else if (const std::string worse = worse_measures(p); !worse.empty()) {
    note = "worse than none (" + worse + ")";
  }
  char line[512];
  // These widths must match those of the heading printed in reporter::text(). The note is last and
  // has no heading. snprintf cuts a row at 511 characters.
  std::snprintf(
      line, sizeof line, "%-9s %8.2f %12.3f %14s %10s %12s %8s %12s %12s %10s %10s  %-10s %s",
      p.name.c_str(), p.zero_percent, p.entropy, deflate_bytes.c_str(), deflate_pct.c_str(),
      rle_bytes.c_str(), rle_pct.c_str(), encode.c_str(), decode.c_str(), encode_ratio.c_str(),
      decode_ratio.c_str(), trip.c_str(), note.c_str());
  std::string text = line;
  // An empty note leaves the padding of the round trip column at the end of the row. If nothing
  // but spaces were found, npos + 1 wraps to 0 and the whole text is erased.
  text.erase(text.find_last_not_of(' ') + 1);
  std::fprintf(out, "%s\n", text.c_str());
}

// Compares the winner with plane 0, which is the unfiltered "none" baseline, so planes must not be
// empty and "none" must stay first. Index 0 as the best means that no filter won.
void print_best(std::FILE* out, const image_result& result, const image& img) {
  const plane_result& best = result.planes[result.best];
  const plane_result& none = result.planes.front();
  if (result.best == 0) {
    std::fprintf(out, "best: none; no filter makes this image %s\n",
                 result.ranked_by_deflate ? "deflate smaller" : "lower in entropy");
    return;
  }
  std::fprintf(out, "best: %s, ", best.name.c_str());
  if (result.ranked_by_deflate) {
    // change_percent is negative for a reduction, so the sign is turned for the "smaller" wording:
    // -12.5 prints as "12.5 % smaller". Ranking by deflate requires that both planes have
    // deflate_bytes, as both are dereferenced here.
    std::fprintf(out, "deflate %s %% of raw against %s %% for none (%.1f %% smaller); ",
                 deflate_percent(best, img).c_str(), deflate_percent(none, img).c_str(),
                 -result.change_percent(result.best));
  }
  // The saving is relative to "none": 6.000 bits against 4.500 gives 1.5 of 6, printed as "25.0 %
  // fewer".
  std::fprintf(out, "%.3f bits/sample against %.3f for none (%.1f %% fewer)\n", best.entropy,
               none.entropy, percent(none.entropy - best.entropy, none.entropy));
}

// Prints the run-length coder's own table, with a row for each exported plane. Unlike the filter
// table it has timings for "none" too, since the coder runs on any plane's values.
void print_run_length(std::FILE* out, const image_result& result) {
  std::fprintf(out, "\n%-14s %10s %12s %12s %10s %10s  %s\n", "run-length of", "values",
               "encode MB/s", "decode MB/s", "enc/memcpy", "dec/memcpy", "round trip");
  for (const plane_result& p : result.planes) {
    if (!p.exported) continue;
    if (!p.rle.measured) {
      std::fprintf(out, "%-14s (the library has no run-length coder)\n", p.name.c_str());
      // A missing coder is a property of the library and not of the plane, so one line says it and
      // the loop ends instead of repeating it.
      break;
    }
    if (p.rle.over_2gib) {
      // The number of values is still known here, but there are no speeds or round trip to show.
      // The cast on values makes the argument match %llu on platforms where uint64_t is unsigned
      // long.
      std::fprintf(out, "%-14s %10llu  (the stream would exceed 2 GiB)\n", p.name.c_str(),
                   static_cast<unsigned long long>(p.rle.values));
      continue;
    }
    std::fprintf(out, "%-14s %10llu %12.0f %12.0f %10.2f %10.2f  %s\n", p.name.c_str(),
                 static_cast<unsigned long long>(p.rle.values), p.rle.encode_mbs, p.rle.decode_mbs,
                 p.rle.encode_memcpy_ratio, p.rle.decode_memcpy_ratio,
                 round_trip(p.rle.exact).c_str());
  }
}

void print_files(std::FILE* out, const image_report& r) {
  if (r.files.empty()) return;
  std::fprintf(out, "\nwrote %zu files to %s:\n", r.files.size(), printable(r.out_dir).c_str());
  for (const written_file& f : r.files) {
    // Any kind other than "image" and "residuals" falls through to the viewable wording, so a new
    // kind of file needs its own case here.
    std::string what = f.what == "image"       ? "the image as read"
                       : f.what == "residuals" ? f.plane + " residuals, the bytes as they are"
                                               : f.plane + " residuals + 128, for viewing";
    // The heading already names the directory, so the rows show only the file name.
    const std::string name = std::filesystem::path(f.path).filename().string();
    std::fprintf(out, "  %-20s %s\n", name.c_str(), what.c_str());
  }
}

// --- CSV -----------------------------------------------------------------------

const char* const csv_columns =
    "image,width,height,channels,bytes,conversion,plane,exported,zeros_percent,"
    "bits_per_sample,deflate_bytes,deflate_percent,rle_bytes,rle_percent,encode_mbs,decode_mbs,"
    "round_trip,rle_encode_mbs,rle_decode_mbs,rle_round_trip,change_percent,worse_than_none,best,"
    "in_cache,kernel_level,residual_file,viewable_file,image_bytes,memcpy_mbs,"
    "encode_memcpy_ratio,decode_memcpy_ratio,timing,rle_encode_memcpy_ratio,"
    "rle_decode_memcpy_ratio";

// The file of one kind that --out wrote for a plane, or "".
std::string file_of(const image_report& r, const std::string& plane, const std::string& what) {
  // Both plane and kind must match, because one filter can have a "residuals" and a "viewable
  // residuals" file. The first match wins.
  for (const written_file& f : r.files) {
    if (f.plane == plane && f.what == what) return f.path;
  }
  return {};
}

// --- JSON ----------------------------------------------------------------------

std::string json_number(double v, int decimals) {
  // JSON has no notation for NaN or infinity, and printf would write them as bare words that break
  // the document.
  return std::isfinite(v) ? fixed(v, decimals) : "null";
}

// Builds one JSON object, member by member.
class json_object {
 public:
  // Appends the value as it stands, so it must already be valid JSON: a number, a literal, a
  // quoted string or a finished object or array. Only the key is quoted here. An empty text_ marks
  // the first member, which gets the opening brace; later ones get a comma. Repeated keys are not
  // detected.
  json_object& raw(const char* key, const std::string& value) {
    text_ += (text_.empty() ? "{" : ", ") + json_string(key) + ": " + value;
    return *this;
  }
  // A string member. JSON text is UTF-8, so a value that is not (a file
  // name can be any bytes) has its bad bytes as U+FFFD and, so that the real
  // bytes are not lost, a member KEY_bytes beside it with them in hex.
  json_object& str(const char* key, const std::string& value) {
    raw(key, json_string(value));
    if (is_utf8(value)) return *this;
    // The temporary key lives until the call returns, and raw() has copied its text by then.
    return raw((std::string(key) + "_bytes").c_str(), json_string(hex_bytes(value)));
  }
  json_object& num(const char* key, double value, int decimals) {
    return raw(key, json_number(value, decimals));
  }
  json_object& integer(const char* key, std::uint64_t value) {
    return raw(key, std::to_string(value));
  }
  json_object& boolean(const char* key, bool value) { return raw(key, value ? "true" : "false"); }
  // Adds the closing brace to a copy and leaves text_ unchanged. An object without members has no
  // opening brace yet, hence the separate "{}".
  std::string done() const { return text_.empty() ? "{}" : text_ + "}"; }

 private:
  std::string text_;
};

// Builds the object for one plane. A plane that is not exported ends after its first two members.
// Unmeasured deflate appears as null, but the speed and round trip members are left out entirely
// for a plane that is not a filter, so readers must allow for both.
std::string json_plane(const image_report& r, std::size_t i) {
  const image_result& result = *r.result;
  const plane_result& p = result.planes[i];
  const auto bytes = static_cast<double>(r.img->samples.size());
  json_object o;
  o.str("plane", p.name).boolean("exported", p.exported);
  if (!p.exported) return o.done();
  o.num("zeros_percent", p.zero_percent, 2).num("bits_per_sample", p.entropy, 4);
  if (p.deflate_bytes) {
    o.integer("deflate_bytes", *p.deflate_bytes)
        .num("deflate_percent", percent(static_cast<double>(*p.deflate_bytes), bytes), 2);
  } else {
    o.raw("deflate_bytes", "null").raw("deflate_percent", "null");
  }
  if (p.is_filter) {
    o.num("encode_mbs", p.encode_mbs, 0)
        .num("decode_mbs", p.decode_mbs, 0)
        .num("encode_memcpy_ratio", p.encode_memcpy_ratio, 2)
        .num("decode_memcpy_ratio", p.decode_memcpy_ratio, 2)
        .str("round_trip", p.exact ? "exact" : "not exact");
  }
  // The nested object grows with what is known: only "measured" if there is no coder, then the
  // value count and the limit flag, and sizes and speeds only when the stream stayed within 2 GiB.
  json_object rle;
  rle.boolean("measured", p.rle.measured);
  if (p.rle.measured) {
    rle.integer("values", p.rle.values).boolean("over_2gib", p.rle.over_2gib);
    if (!p.rle.over_2gib) {
      rle.integer("stream_bytes", static_cast<std::uint64_t>(p.rle.stream_bytes))
          .num("stream_percent", percent(static_cast<double>(p.rle.stream_bytes), bytes), 2)
          .num("encode_mbs", p.rle.encode_mbs, 0)
          .num("decode_mbs", p.rle.decode_mbs, 0)
          .num("encode_memcpy_ratio", p.rle.encode_memcpy_ratio, 2)
          .num("decode_memcpy_ratio", p.rle.decode_memcpy_ratio, 2)
          .str("round_trip", p.rle.exact ? "exact" : "not exact");
    }
  }
  o.raw("run_length", rle.done());
  o.num("change_percent", result.change_percent(i), 2)
      .boolean("worse_bits_per_sample", p.worse_entropy)
      .boolean("worse_deflate", p.worse_deflate)
      .boolean("best", i == result.best);
  return o.done();
}

}  // namespace

// Writes nothing yet. The stream is kept as a plain pointer and is not closed here, so it must
// stay open until the last call on the reporter.
reporter::reporter(output_format format, run_info info, std::FILE* out)
    : format_(format), info_(std::move(info)), out_(out) {}

// Safe to call repeatedly: begun_ lets only the first call write. add(), and in JSON add_failure()
// and finish(), call it themselves, so an explicit call is needed only to show the header before
// the first image is ready.
void reporter::begin() {
  if (begun_) return;
  begun_ = true;
  if (format_ == output_format::text) {
    print_text_header(out_, info_);
  } else if (format_ == output_format::csv) {
    std::fprintf(out_, "%s\n", csv_columns);
  } else {
    json_object cpu;
    cpu.str("kernel_level", info_.cpu.level_id)
        .str("kernel_level_basis", info_.cpu.basis)
        .integer("last_level_cache_bytes", info_.cpu.last_level_cache_bytes);
    json_object timing;
    timing.str("unit", "MB/s = 10^6 bytes per second")
        .integer("runs", timing_runs)
        .num("min_seconds_per_run", timing_min_seconds, 3)
        .boolean("out_of_cache", info_.timing.out_of_cache);
    json_object deflate;
    // Left empty without zlib; the head below then writes null in its place.
    if (deflate_supported()) {
      deflate.str("library", "zlib " + deflate_library_version()).integer("level", deflate_level);
    }
    json_object head;
    head.str("program", "qorl-demo")
        .str("version", info_.version)
        .str("library", info_.library_path)
        .raw("cpu", cpu.done())
        .raw("timing", timing.done())
        .raw("deflate", deflate_supported() ? deflate.done() : "null")
        .raw("inputs", png_supported() ? R"(["PNM", "PNG"])" : R"(["PNM"])");
    // The images follow as the members of "images".
    std::string text = head.done();
    // Removes the closing brace so that "images" can follow as one more member. finish() supplies
    // that brace again after the array's bracket.
    text.pop_back();
    std::fprintf(out_, "%s, \"images\": [", text.c_str());
  }
}

void reporter::add(const image_report& r) {
  begin();
  switch (format_) {
    case output_format::text:
      text(r);
      break;
    case output_format::csv:
      csv(r);
      break;
    case output_format::json:
      json(r);
      break;
  }
  // Counted after the writer has run, because json() takes images_ == 0 to mean that no comma is
  // needed before its entry.
  ++images_;
  // Makes each image's results visible as soon as they are ready, even when the output is a pipe
  // or file and later images take long.
  std::fflush(out_);
}

void reporter::add_failure(const std::string& name, const std::string& error) {
  // Text and CSV output stay untouched by a failure, without even a header.
  if (format_ != output_format::json) return;
  begin();
  json_object o;
  o.str("name", name).str("error", error);
  // Failures share the "images" array and its count with successes. If the first input fails and
  // the second succeeds, the failure is written without a comma, images_ becomes 1, and the next
  // entry starts with one.
  std::fprintf(out_, "%s\n  %s", images_ == 0 ? "" : ",", o.done().c_str());
  ++images_;
}

// Call once, after the last image. The begin() call covers a run with no images, which then still
// gives a complete document with an empty array.
void reporter::finish() {
  if (format_ != output_format::json) return;
  begin();
  std::fprintf(out_, "\n]}\n");
}

void reporter::text(const image_report& r) {
  const image_result& result = *r.result;
  print_image_line(out_, info_, r);
  std::fprintf(out_, "%-9s %8s %12s %14s %10s %12s %8s %12s %12s %10s %10s  %s\n", "filter",
               "zeros %", "bits/sample", "deflate bytes", "deflate %", "rle bytes", "rle %",
               "encode MB/s", "decode MB/s", "enc/memcpy", "dec/memcpy", "round trip");
  for (std::size_t i = 0; i < result.planes.size(); ++i) {
    print_plane_row(out_, result, i, *r.img);
  }
  print_best(out_, result, *r.img);
  print_run_length(out_, result);
  print_files(out_, r);
}

// Writes one row per plane and repeats the image's values in each. The order of the push_back
// calls is the order of csv_columns, and both branches on exported must add the same number of
// fields, or later values slide under the wrong heading.
void reporter::csv(const image_report& r) {
  const image& img = *r.img;
  const image_result& result = *r.result;
  for (std::size_t i = 0; i < result.planes.size(); ++i) {
    const plane_result& p = result.planes[i];
    std::vector<std::string> f = {csv_field(r.name),
                                  std::to_string(img.width),
                                  std::to_string(img.height),
                                  std::to_string(img.channels),
                                  std::to_string(img.samples.size()),
                                  csv_field(img.conversion),
                                  p.name,
                                  p.exported ? "1" : "0"};
    if (p.exported) {
      f.push_back(fixed(p.zero_percent, 2));
      f.push_back(fixed(p.entropy, 4));
      f.push_back(p.deflate_bytes ? std::to_string(*p.deflate_bytes) : "");
      f.push_back(p.deflate_bytes ? deflate_percent(p, img) : "");
      // Run-length sizes and speeds exist only under this condition; otherwise their fields stay
      // empty, not 0.
      const bool sized = p.rle.measured && !p.rle.over_2gib;
      f.push_back(sized ? std::to_string(p.rle.stream_bytes) : "");
      f.push_back(sized ? rle_percent(p, img) : "");
      f.push_back(p.is_filter ? fixed(p.encode_mbs, 0) : "");
      f.push_back(p.is_filter ? fixed(p.decode_mbs, 0) : "");
      f.push_back(p.is_filter ? (p.exact ? "exact" : "not exact") : "");
      f.push_back(sized ? fixed(p.rle.encode_mbs, 0) : "");
      f.push_back(sized ? fixed(p.rle.decode_mbs, 0) : "");
      // The limit is tested first, since over_2gib also makes sized false and would otherwise end
      // as an empty field.
      f.push_back(p.rle.over_2gib ? "over 2 GiB"
                  : sized         ? (p.rle.exact ? "exact" : "not exact")
                                  : "");
      f.push_back(fixed(result.change_percent(i), 2));
      // Needs csv_field because the text for both measures, "bits/sample, deflate", contains a
      // comma.
      f.push_back(csv_field(worse_measures(p)));
      f.push_back(i == result.best ? "1" : "0");
    } else {
      // Stands in for the 15 fields of the branch above, zeros_percent through best. A column
      // added to that group changes this count too.
      f.insert(f.end(), 15, "");
    }
    f.push_back(in_cache(info_, img) ? "1" : "0");
    f.push_back(info_.cpu.level_id);
    // A plane that is not a filter has no residuals, so the same column then gives the file of the
    // image itself.
    f.push_back(csv_field(file_of(r, p.name, p.is_filter ? "residuals" : "image")));
    f.push_back(csv_field(file_of(r, p.name, "viewable residuals")));
    // The image column's bad bytes became U+FFFD: its real bytes in hex.
    f.push_back(is_utf8(r.name) ? "" : hex_bytes(r.name));
    f.push_back(fixed(result.memcpy_mbs, 0));
    f.push_back(p.exported && p.is_filter ? fixed(p.encode_memcpy_ratio, 2) : "");
    f.push_back(p.exported && p.is_filter ? fixed(p.decode_memcpy_ratio, 2) : "");
    // Depends on the timing mode alone, while the in_cache column also compares the working set
    // with the cache size.
    f.push_back(info_.timing.out_of_cache ? "out of cache" : "in cache");
    // Repeats the test behind sized, which is local to the exported branch, and adds exported
    // because this code runs for every plane.
    const bool rle_timed = p.exported && p.rle.measured && !p.rle.over_2gib;
    f.push_back(rle_timed ? fixed(p.rle.encode_memcpy_ratio, 2) : "");
    f.push_back(rle_timed ? fixed(p.rle.decode_memcpy_ratio, 2) : "");
    std::string line;
    for (const std::string& field : f) line += (line.empty() ? "" : ",") + field;
    std::fprintf(out_, "%s\n", line.c_str());
  }
}

// Builds the planes, files and best parts as finished JSON text first, then inserts them with
// raw(), since str() would quote them as strings. The whole entry is written in one call at the
// end.
void reporter::json(const image_report& r) {
  const image& img = *r.img;
  const image_result& result = *r.result;
  std::string planes;
  for (std::size_t i = 0; i < result.planes.size(); ++i) {
    planes += (i == 0 ? "\n      " : ",\n      ") + json_plane(r, i);
  }
  std::string files;
  for (const written_file& f : r.files) {
    json_object o;
    o.str("path", f.path).str("plane", f.plane).str("content", f.what);
    files += (files.empty() ? "" : ", ") + o.done();
  }
  json_object best;
  // Names the measure that decided the ranking, so that a reader knows whether change_percent
  // refers to deflate size or to entropy.
  best.str("plane", result.planes[result.best].name)
      .str("measure", result.ranked_by_deflate ? "deflate_bytes" : "bits_per_sample")
      .num("change_percent", result.change_percent(result.best), 2);
  json_object o;
  o.str("name", r.name)
      .integer("width", static_cast<std::uint64_t>(img.width))
      .integer("height", static_cast<std::uint64_t>(img.height))
      .integer("channels", static_cast<std::uint64_t>(img.channels))
      .str("layout", channel_layout(img.channels))
      .integer("bytes", img.samples.size())
      .str("conversion", img.conversion)
      .num("bits_per_sample_raw", result.raw_entropy, 4)
      .integer("working_set_bytes", working_set(img))
      .boolean("in_cache", in_cache(info_, img))
      .num("memcpy_mbs", result.memcpy_mbs, 0)
      .num("value_memcpy_mbs", result.value_memcpy_mbs, 0)
      .integer("timing_copies", result.copies)
      .raw("planes", "[" + planes + "\n    ]")
      .raw("best", best.done())
      .raw("files", "[" + files + "]");
  // The comma goes before an entry, not after it, because whether another image will follow is not
  // known yet and JSON allows no trailing comma.
  std::fprintf(out_, "%s\n  %s", images_ == 0 ? "" : ",", o.done().c_str());
}

}  // namespace demo
