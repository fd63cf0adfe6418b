// elevinfo's own code, its main renamed so that the topography-report
// harness can run it again and again in one process.
#define main elevinfo_main
#include "../util/elevinfo.cpp"
