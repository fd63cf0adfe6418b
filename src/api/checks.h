// The range rules of the numbers callers pass to the interface, one
// definition for every family: a variable of the context is 0 .. NumVars-1,
// a time step 0 .. NumTimes-1 (both also within the record's arrays).
#pragma once

#include "engine/context.h"

namespace talvor::api {

inline bool var_in_range(const talvor_context* ctx, int var) {
  return var >= 0 && var < ctx->NumVars && var < MAXVARS;
}

inline bool time_in_range(const talvor_context* ctx, int t) {
  return t >= 0 && t < ctx->NumTimes && t < MAXTIMES;
}

}  // namespace talvor::api
