// talvor: the interactive 3-D visualizer of gridded atmospheric data.
#include <cstdio>

#include "app/app.h"

int main(int argc, char** argv) {
  // Messages reach a pipe in order, also when the process is killed.
  setvbuf(stdout, nullptr, _IOLBF, 0);
  int slot = -1;
  const int status = talvor::app::startup(argc, argv, &slot);
  if (status >= 0) return status;
  talvor::app::main_loop(slot);
}
