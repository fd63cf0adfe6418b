// speedfn: the example external function. The visualizer starts it with its
// socket path; it answers every time step with the wind speed
// sqrt(u^2 + v^2 + w^2) of the input variables named "U", "V" and "W".
//
// This file is the user routine: replace it to make another function
// (function.h says what it receives; the rest of the program is
// function.cpp and the tools' program entry).
//
// The result has the largest level count received, from level 0. Its level
// l is level l of the data set: each input's own level l - LowLev of its
// slot. Where any of the three is missing (1.0e30 or more) or has no such
// level, the speed is missing (1.0e35).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "common/rules.h"
#include "function.h"

namespace {

// The index of the last input named name (8 characters, blank-padded), or -1.
int find(const char* names, int numvars, const char* name) {
  int found = -1;
  for (int j = 0; j < numvars; j++)
    if (std::memcmp(names + 8 * j, name, 8) == 0) found = j;
  return found;
}

}  // namespace

extern "C" int userfunc_(float* out, int* out_nl, int* out_lowlev, const float* in, const int* nr, const int* nc,
                         const int* nl, const int* lowlev, const int* maxnl, const int* numvars, const char* names,
                         const int*, const int*, const int*, const float*, const int*, const float*, ftnlen) {
  *out_nl = *maxnl;
  *out_lowlev = 0;
  const int u = find(names, *numvars, "U       "), v = find(names, *numvars, "V       "),
            w = find(names, *numvars, "W       ");
  if (u < 0 || v < 0 || w < 0) {
    std::printf(" Couldn't find U, V, and/or W variables!\n");
    return 1;
  }
  const int64_t plane = int64_t{*nr} * *nc, slot = plane * *maxnl;
  const int vars[3] = {u, v, w};
  for (int l = 0; l < *maxnl; l++) {
    // This level in each input's slot, or null where it has none.
    const float* at[3];
    for (int k = 0; k < 3; k++) {
      const int j = vars[k], own = l - lowlev[j];
      at[k] = own >= 0 && own < nl[j] ? in + j * slot + own * plane : nullptr;
    }
    float* o = out + l * plane;
    if (!at[0] || !at[1] || !at[2]) {
      std::fill(o, o + plane, talvor::MISSING);
      continue;
    }
    for (int64_t i = 0; i < plane; i++) {
      const float a = at[0][i], b = at[1][i], c = at[2][i];
      o[i] = talvor::is_missing(a) || talvor::is_missing(b) || talvor::is_missing(c)
                 ? talvor::MISSING
                 : std::sqrt(a * a + b * b + c * c);
    }
  }
  return 0;
}
