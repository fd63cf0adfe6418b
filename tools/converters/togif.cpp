// togif IMAGE GIF: an SGI image to a GIF of at most 256 colors.
#include <cstdio>

#include "pipeline.h"

int main(int argc, char** argv) {
  setvbuf(stdout, nullptr, _IOLBF, 0);
  if (argc != 3) {
    std::fprintf(stderr, "usage: togif image.rgb image.gif\n");
    return 2;
  }
  return talvor::converters::convert_file(
      "togif", {{"sgitopnm"}, {"pnmquant", "256"}, {"pamtogif"}}, argv[1], argv[2]);
}
