// tlgedit's own code, its main renamed so that the session harness can run
// it again and again in one process.
#define main tlgedit_main
#include "../util/tlgedit.cpp"
