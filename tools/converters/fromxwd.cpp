// fromxwd DUMP IMAGE: an X window dump to an SGI image.
#include <cstdio>

#include "pipeline.h"

int main(int argc, char** argv) {
  setvbuf(stdout, nullptr, _IOLBF, 0);
  if (argc != 3) {
    std::fprintf(stderr, "usage: fromxwd dump.xwd image.rgb\n");
    return 2;
  }
  return talvor::converters::convert_file("fromxwd", {{"xwdtopnm"}, {"pnmtosgi"}}, argv[1], argv[2]);
}
