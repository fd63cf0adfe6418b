// elevinfo's reader of topography files (its own, apart from the
// visualizer's): the program's code run on the input as its file.
#include "harness.h"
#include "run.h"

int elevinfo_main(int argc, char** argv);  // util/elevinfo.cpp, built under this name

namespace talvor::fuzz {
namespace {

void one(const uint8_t* data, size_t size) {
  std::string name = input_file(data, size);
  char prog[] = "elevinfo";
  char* argv[] = {prog, name.data(), nullptr};
  elevinfo_main(2, argv);
}

void init() {}

// The generator's files in both header forms.
void seeds(const std::string& dir) {
  using talvor::test::program;
  using talvor::test::run;
  run({program("make_maps"), "-topo", dir + "/topo_hundredths", "-map",
       scratch_dir() + "/unused.map", "-rows", "6", "-cols", "9"});
  run({program("make_maps"), "-topo", dir + "/topo_float", "-map", scratch_dir() + "/unused.map",
       "-float", "-rows", "4", "-cols", "5"});
}

}  // namespace

extern const target elevinfo_report_target = {"elevinfo_report", init, one, seeds};

}  // namespace talvor::fuzz
