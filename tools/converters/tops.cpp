// tops IMAGE [-rgb]: an SGI image to PostScript on standard output, in color
// with -rgb, else in grey levels.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "pipeline.h"

int main(int argc, char** argv) {
  setvbuf(stdout, nullptr, _IOLBF, 0);
  std::string input;
  bool rgb = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "-rgb") == 0) {
      rgb = true;
    } else if (input.empty()) {
      input = argv[i];
    } else {
      input.clear();
      break;
    }
  }
  if (input.empty()) {
    std::fprintf(stderr, "usage: tops image.rgb [-rgb] > out.ps\n");
    return 2;
  }
  using talvor::converters::Command;
  std::vector<Command> stages = {{"sgitopnm"}};
  if (!rgb) stages.push_back({"ppmtopgm"});
  stages.push_back({"pnmtops"});
  int in = talvor::converters::open_input("tops", input);
  if (in < 0) return 1;
  std::fflush(stdout);
  bool ok = talvor::converters::run_pipeline("tops", stages, in, 1);
  close(in);
  return ok ? 0 : 1;
}
