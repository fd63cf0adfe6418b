// tlginfo: prints the header of one grid file.
#include <cstdio>

#include "tlg/tlg.h"

// Opens the named file, prints its header record and closes it again; a wrong argument count
// prints the usage and still returns 0.
int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  if (argc != 2) {
    std::printf("Usage:\n");
    std::printf("   tlginfo file\n");
    return 0;
  }
  static tlgstruct header;
  if (!tlgOpenFile(argv[1], &header)) {
    std::printf("Error: couldn't open %s\n", argv[1]);
    return 1;
  }
  tlgPrintStruct(&header);
  tlgCloseFile(&header);
  return 0;
}
