// The program entry of the 3-D grid file tools: stores the command line,
// runs the tool's main routine and ends with the "%s done" line that names
// the program as it was invoked, upper-cased. Kept in its own library
// (talvor_sarvic_main), so programs with an entry of their own, and the
// tests, link the routines without it.
#include <cstdio>

#include "sarvic/sarvic.h"

int main(int argc, char** argv) {
  using namespace talvor::sarvic;
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  if (!set_arguments(argc, argv)) {
    edest("TOO MANY COMMAND-LINE WORDS ", argc);
    return 1;
  }
  main0_();
  std::printf("%s done\n", Argv[0].c_str());
  return exit_status();
}
