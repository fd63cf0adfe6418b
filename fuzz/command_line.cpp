// The talvor command line: the input's NUL-separated pieces are the
// arguments after the program name; the window geometry follows from what
// they gave on a 1280 x 1024 screen.
#include <cstdio>
#include <string>
#include <vector>

#include "app/options.h"
#include "harness.h"

namespace talvor::fuzz {
namespace {

constexpr size_t MAX_ARGS = 64;

FILE* sink = nullptr;

void init() {
  if (!sink) sink = std::fopen("/dev/null", "w");
}

void one(const uint8_t* data, size_t size) {
  std::vector<std::string> words = split_at_nul(data, size);
  if (words.size() > MAX_ARGS) words.resize(MAX_ARGS);
  std::vector<const char*> argv = {"talvor"};
  for (const std::string& w : words) argv.push_back(w.c_str());
  argv.push_back(nullptr);
  talvor::app::options opts;
  talvor::app::parse_options(static_cast<int>(argv.size() - 1), argv.data(), &opts, sink);
  talvor::app::compute_geometry(opts.geometry_mode, opts.win_x, opts.win_y, opts.win_width,
                                opts.win_height, 1280, 1024);
}

// Command lines of every option, as the program's tests give them.
void seeds(const std::string& dir) {
  const std::vector<std::vector<std::string>> lines = {
      {"data.tlg"},
      {"-area", "7", "-alpha", "-barbs", "-box", "4", "2", "0.5", "d.tlg"},
      {"-font", "fixed", "-full", "-funcpath", "/f", "-hirestopo", "-date", "d"},
      {"-map", "OUTL", "-mbs", "64", "-legend", "2", "200", "-path", "/p", "d"},
      {"-projection", "spherical", "-vertical", "equal", "-quickstart", "-rate", "0", "d"},
      {"-geometry", "640x480+10-20", "-sequence", "s", "-texture", "t.rgb", "-topo", "T", "d"},
      {"-trajvars", "U", "V", "-wind2", "U2", "V2", "W2", "-log", "1000", "-8", "d"},
      {"-script", "x.tcl", "-verylarge", "1", "-wdpy", ":1", "-wide", "2.5", "d", "-log"},
      {"-geometry", "+0-0", "-projection", "merc", "-vert", "xyz", "-bogus", "d"},
  };
  std::vector<std::string> texts;
  for (const auto& l : lines) {
    texts.emplace_back();
    for (const std::string& w : l) texts.back() += w + '\0';
  }
  write_numbered(dir, "args", texts);
}

}  // namespace

extern const target command_line_target = {"command_line", init, one, seeds};

}  // namespace talvor::fuzz
