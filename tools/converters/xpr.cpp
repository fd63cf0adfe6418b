// xpr [-device ps] [-gray N] [-input DUMP | DUMP] [-output FILE]: an X window
// dump to grey PostScript, on standard output unless -output names a file;
// -gray 2, 3 or 4 limits the picture to that many grey levels (1 or 2 bits).
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "pipeline.h"

namespace {
int usage() {
  std::fprintf(stderr, "usage: xpr [-device ps] [-gray 2|3|4] [-input dump.xwd] [-output out.ps]\n");
  return 2;
}
}  // namespace

int main(int argc, char** argv) {
  setvbuf(stdout, nullptr, _IOLBF, 0);
  std::string input, output;
  char bits = 0;  // bits per grey sample of the PostScript: 2 levels need '1', 3 or 4 need '2'
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    bool has_value = i + 1 < argc;
    if (a == "-device" && has_value) {
      std::string device = argv[++i];
      if (device != "ps") {
        std::fprintf(stderr, "xpr: only the ps device is supported\n");
        return 2;
      }
    } else if ((a == "-gray" || a == "-grey") && has_value) {
      std::string levels = argv[++i];
      if (levels != "2" && levels != "3" && levels != "4") return usage();
      bits = levels == "2" ? '1' : '2';
    } else if (a == "-input" && has_value) {
      input = argv[++i];
    } else if (a == "-output" && has_value) {
      output = argv[++i];
    } else if (!a.empty() && a[0] != '-' && input.empty()) {
      input = a;
    } else {
      return usage();
    }
  }
  using talvor::converters::Command;
  Command tops = {"pnmtops"};
  if (bits) {
    std::string option = "-bitspersample=";
    option += bits;
    tops.push_back(option);
  }
  const std::vector<Command> stages = {{"xwdtopnm"}, {"ppmtopgm"}, tops};
  if (!output.empty() && !input.empty())
    return talvor::converters::convert_file("xpr", stages, input, output);
  int in = input.empty() ? 0 : talvor::converters::open_input("xpr", input);
  if (in < 0) return 1;
  int out = output.empty() ? 1 : talvor::converters::open_output("xpr", output);
  if (out < 0) return 1;
  std::fflush(stdout);
  bool ok = talvor::converters::run_pipeline("xpr", stages, in, out);
  if (in != 0) close(in);
  if (out != 1 && close(out) != 0) ok = false;
  if (!ok && out != 1) talvor::converters::remove_output(output);
  return ok ? 0 : 1;
}
