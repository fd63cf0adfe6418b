// grdutil's own code, its main routine renamed so that the command harness
// can run it again and again in one process beside grdcalc's.
#define main0_ grdutil_main0_
#include "../util/grdutil.cpp"
