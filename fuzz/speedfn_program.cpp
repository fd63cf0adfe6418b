// speedfn's user routine, built into the harnesses so that the program
// side of the exchange (userfuncs/function.cpp) runs in the fuzzing process.
#include "../userfuncs/speedfn.cpp"
