// grdcalc's own code, its main routine renamed so that the command harness
// can run it again and again in one process beside grdutil's.
#define main0_ grdcalc_main0_
#include "../util/grdcalc.cpp"
