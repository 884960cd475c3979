// The demo's output: a text report for people, or CSV or JSON for programs.
// One report covers every image of the run.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "cpu_level.hpp"
#include "measure.hpp"
#include "pnm.hpp"

namespace demo {

enum class output_format { text, csv, json };

// What the whole run shares.
struct run_info {
  std::string version;       // the demo's
  std::string library_path;  // the library that was loaded
  cpu_report cpu;
  timing_mode timing;
};

// A file that --out wrote.
struct written_file {
  std::string path;
  std::string plane;  // "none" for the image itself, else the filter's name
  std::string what;   // "image", "residuals" or "viewable residuals"
};

struct image_report {
  std::string name;
  const image* img = nullptr;
  const image_result* result = nullptr;
  std::string out_dir;  // empty without --out
  std::vector<written_file> files;
};

class reporter {
 public:
  reporter(output_format format, run_info info, std::FILE* out);
  reporter(const reporter&) = delete;
  reporter& operator=(const reporter&) = delete;

  void add(const image_report& report);
  // An image that could not be read (JSON records it; the other formats
  // leave it to the error line on stderr).
  void add_failure(const std::string& name, const std::string& error);
  // Ends the document (JSON); prints nothing for the other formats.
  void finish();

 private:
  void begin();
  void text(const image_report& r);
  void csv(const image_report& r);
  void json(const image_report& r);

  output_format format_;
  run_info info_;
  std::FILE* out_;
  bool begun_ = false;
  int images_ = 0;
};

}  // namespace demo
