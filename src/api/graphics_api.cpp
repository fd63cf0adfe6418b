// Making and setting graphics: the set, get and make functions of every
// per-variable and per-set graphic kind, and the trajectory functions.
#include "api/graphics_api.h"

#include <cmath>
#include <cstdio>

#include "api/checks.h"
#include "engine/context.h"
#include "engine/discard.h"
#include "engine/work_queue.h"

namespace eng = talvor::engine;

namespace talvor::api {
namespace {

// Checks and carries out requests to set, read and make graphics of one context. A call resolves
// its context first, then checks the variable or set, then its numbers, and stores nothing until
// the checks have passed. Slice setters limit positions to the grid, store them and then call
// new_slice_pos to refresh the positions derived from them. Setting a slice does not build it: the
// make functions share make_graphic, which passes the work to the engine's request functions.
// Getters write through put, so a caller may pass null for answers it does not want.
bool bad_var(const talvor_context* ctx, int var) { return !var_in_range(ctx, var); }
bool bad_time(const talvor_context* ctx, int time) { return !time_in_range(ctx, time); }
// The cast turns a negative number into a very large one, so a single comparison rejects both
// sides: -1 becomes 4294967295, which is above 1.
bool bad_set(int set) { return static_cast<unsigned>(set) > 1; }
// Trajectory sets run from 0 to 7; negative numbers are rejected by the same cast.
bool bad_traj_set(int set) { return static_cast<unsigned>(set) > 7; }

// The one-argument form ends the recursion of the template below.
bool finite(float a) { return std::isfinite(a); }
// Takes the first number off the list and calls itself on the rest, stopping at the first NaN or
// infinity. Setters use it to test their whole argument list before storing anything.
template <typename... F>
bool finite(float a, F... rest) {
  return std::isfinite(a) && finite(rest...);
}

// The value limited to lo .. hi.
float limit(float v, float lo, float hi) {
  // NaN fails both comparisons and would be returned unchanged, so callers test their numbers with
  // finite first.
  if (v < lo) return lo;
  if (v > hi) return hi;
  return v;
}

// Level range of a horizontal contour or colored slice of the variable, in
// the common level scale: the variable's own levels (LowLev .. LowLev+Nl-1),
// or the whole scale for a one-level variable.
void hslice_range(const talvor_context* ctx, int var, float* lo, float* hi) {
  // A variable with LowLev 3 and Nl 5 may be sliced from level 3 to 7. A one-level variable would
  // leave a range of a single point, so it gets the whole scale instead: 0 to 19 when MaxNl is 20.
  if (ctx->Nl[var] == 1) {
    *lo = 0.0f;
    *hi = static_cast<float>(ctx->MaxNl - 1);
  } else {
    *lo = static_cast<float>(ctx->LowLev[var]);
    *hi = static_cast<float>(ctx->LowLev[var] + ctx->Nl[var] - 1);
  }
}

// Level range of a horizontal wind or stream slice of a set: the levels of
// the set's U variable, or the whole common scale when U has one level or
// the set has no (valid) U variable.
void wind_level_range(const talvor_context* ctx, int set, float* lo, float* hi) {
  *lo = 0.0f;
  *hi = static_cast<float>(ctx->MaxNl - 1);
  // The whole scale is already in place as the answer, and the set's U variable replaces it only
  // when it can be used. The variable number is checked before Nl is indexed, since Uvar may hold
  // a number that is no variable.
  const int u = ctx->Uvar[set];
  if (!bad_var(ctx, u) && ctx->Nl[u] != 1) {
    *lo = static_cast<float>(ctx->LowLev[u]);
    *hi = static_cast<float>(ctx->LowLev[u] + ctx->Nl[u] - 1);
  }
}

// The end points of a vertical slice stored limited to the grid: rows to
// 0 .. Nr-1, columns to 0 .. Nc-1.
void store_end_points(const talvor_context* ctx, float r1, float c1, float r2, float c2,
                      float* R1, float* C1, float* R2, float* C2) {
  // The last valid index is one below the size: with 30 rows, row 35 is stored as 29. The four
  // coordinates are limited separately, so an end point far outside the grid can change the
  // direction of the slice as well as its length.
  const float rmax = static_cast<float>(ctx->Nr - 1), cmax = static_cast<float>(ctx->Nc - 1);
  *R1 = limit(r1, 0.0f, rmax);
  *C1 = limit(c1, 0.0f, cmax);
  *R2 = limit(r2, 0.0f, rmax);
  *C2 = limit(c2, 0.0f, cmax);
}

// Stores an answer unless the caller passed null. T is deduced from both arguments, so the pointer
// and the value must have the same type and no silent conversion takes place.
template <typename T>
void put(T* p, T v) {
  if (p) *p = v;
}

using request_fn = int (*)(talvor_context*, int, int, int);

// The common body of the make functions: index is a variable or, for the
// wind and stream kinds, a slice set.
int make_graphic(int ctx_index, const char* name, int time, int index, int urgent, bool per_set,
                 request_fn request) {
  // The name is the public function's, so a bad context is reported under the function the caller
  // used.
  talvor_context* ctx = context_check(ctx_index, name);
  if (!ctx) return TALVOR_BAD_CONTEXT;
  // The index is checked before the time step, so a call with both wrong reports the index. A set
  // out of range is a bad value, while a variable has its own code.
  if (per_set ? bad_set(index) : bad_var(ctx, index))
    return per_set ? TALVOR_BAD_VALUE : TALVOR_BAD_VAR_NUMBER;
  if (bad_time(ctx, time)) return TALVOR_BAD_TIME_STEP;
  // For a very large data set, work is requested just for the current time step. Another step
  // still gives TALVOR_OK although nothing was requested, so a caller looping over the time steps
  // does not see an error.
  if (ctx->VeryLarge && time != ctx->CurTime) return TALVOR_OK;
  // The request's own result is not passed on: TALVOR_OK means the arguments were accepted, not
  // that the graphic is finished.
  request(ctx, time, index, urgent);
  return TALVOR_OK;
}

}  // namespace

// Refreshes the derived positions of slice i from its stored grid position. The setters call it
// after storing, because it reads the level or end points from the context and not from its
// arguments. i is a variable for kinds 1 to 4 and a slice set for 6, 7, 9 and 10; it is not
// checked here, so the caller must have done that.
int new_slice_pos(talvor_context* c, int kind, int i) {
  switch (kind) {
    // A horizontal slice has one grid position, its level, from which the engine fills in Z and
    // Hgt.
    case 1: eng::new_hslice_pos(c, c->HSliceLevel[i], &c->HSliceZ[i], &c->HSliceHgt[i]); break;
    case 2:
      // A vertical slice needs two calls, one for each end point; updating just one would leave
      // the slice's two ends out of step.
      eng::new_vslice_pos(c, c->VSliceR1[i], c->VSliceC1[i], &c->VSliceX1[i], &c->VSliceY1[i],
                          &c->VSliceLat1[i], &c->VSliceLon1[i]);
      eng::new_vslice_pos(c, c->VSliceR2[i], c->VSliceC2[i], &c->VSliceX2[i], &c->VSliceY2[i],
                          &c->VSliceLat2[i], &c->VSliceLon2[i]);
      break;
    case 3: eng::new_hslice_pos(c, c->CHSliceLevel[i], &c->CHSliceZ[i], &c->CHSliceHgt[i]); break;
    case 4:
      // The colored slices keep their own positions, apart from those of the contour slices of the
      // same variable.
      eng::new_vslice_pos(c, c->CVSliceR1[i], c->CVSliceC1[i], &c->CVSliceX1[i], &c->CVSliceY1[i],
                          &c->CVSliceLat1[i], &c->CVSliceLon1[i]);
      eng::new_vslice_pos(c, c->CVSliceR2[i], c->CVSliceC2[i], &c->CVSliceX2[i], &c->CVSliceY2[i],
                          &c->CVSliceLat2[i], &c->CVSliceLon2[i]);
      break;
    case 6: eng::new_hslice_pos(c, c->HWindLevel[i], &c->HWindZ[i], &c->HWindHgt[i]); break;
    case 7:
      // From here i selects a wind or stream set, so the arrays are indexed by set and not by
      // variable.
      eng::new_vslice_pos(c, c->VWindR1[i], c->VWindC1[i], &c->VWindX1[i], &c->VWindY1[i],
                          &c->VWindLat1[i], &c->VWindLon1[i]);
      eng::new_vslice_pos(c, c->VWindR2[i], c->VWindC2[i], &c->VWindX2[i], &c->VWindY2[i],
                          &c->VWindLat2[i], &c->VWindLon2[i]);
      break;
    case 9: eng::new_hslice_pos(c, c->HStreamLevel[i], &c->HStreamZ[i], &c->HStreamHgt[i]); break;
    case 10:
      eng::new_vslice_pos(c, c->VStreamR1[i], c->VStreamC1[i], &c->VStreamX1[i], &c->VStreamY1[i],
                          &c->VStreamLat1[i], &c->VStreamLon1[i]);
      eng::new_vslice_pos(c, c->VStreamR2[i], c->VStreamC2[i], &c->VStreamX2[i], &c->VStreamY2[i],
                          &c->VStreamLat2[i], &c->VStreamLon2[i]);
      break;
    // Other kinds, 5 and 8 among them, have no position to refresh and still end in TALVOR_OK.
    default: break;
  }
  return TALVOR_OK;
}

}  // namespace talvor::api

using talvor::api::bad_set;
using talvor::api::bad_time;
using talvor::api::bad_traj_set;
using talvor::api::bad_var;
using talvor::api::context_check;
using talvor::api::finite;
using talvor::api::limit;
using talvor::api::make_graphic;
using talvor::api::new_slice_pos;
using talvor::api::put;

// Make functions.

int talvor_make_isosurface(int index, int time, int var, int urgent) {
  // The false says that the index is a variable, so it is checked against the context's variables
  // and a wrong one gives TALVOR_BAD_VAR_NUMBER.
  return make_graphic(index, "talvor_make_isosurface", time, var, urgent, false,
                      eng::request_isosurface);
}
int talvor_make_hslice(int index, int time, int var, int urgent) {
  return make_graphic(index, "talvor_make_hslice", time, var, urgent, false, eng::request_hslice);
}
int talvor_make_vslice(int index, int time, int var, int urgent) {
  return make_graphic(index, "talvor_make_vslice", time, var, urgent, false, eng::request_vslice);
}
int talvor_make_chslice(int index, int time, int var, int urgent) {
  return make_graphic(index, "talvor_make_chslice", time, var, urgent, false,
                      eng::request_chslice);
}
int talvor_make_cvslice(int index, int time, int var, int urgent) {
  return make_graphic(index, "talvor_make_cvslice", time, var, urgent, false,
                      eng::request_cvslice);
}
int talvor_make_hwindslice(int index, int time, int set, int urgent) {
  // The true says that the index is a slice set, 0 or 1, and a wrong one gives TALVOR_BAD_VALUE.
  return make_graphic(index, "talvor_make_hwindslice", time, set, urgent, true,
                      eng::request_hwindslice);
}
int talvor_make_vwindslice(int index, int time, int set, int urgent) {
  return make_graphic(index, "talvor_make_vwindslice", time, set, urgent, true,
                      eng::request_vwindslice);
}
int talvor_make_hstreamslice(int index, int time, int set, int urgent) {
  return make_graphic(index, "talvor_make_hstreamslice", time, set, urgent, true,
                      eng::request_hstreamslice);
}
int talvor_make_vstreamslice(int index, int time, int set, int urgent) {
  return make_graphic(index, "talvor_make_vstreamslice", time, set, urgent, true,
                      eng::request_vstreamslice);
}

// Isosurfaces.

int talvor_set_isosurface(int index, int var, float level) {
  talvor_context* ctx = context_check(index, "talvor_set_isosurface");
  if (!ctx) return TALVOR_BAD_CONTEXT;
  if (bad_var(ctx, var)) return TALVOR_BAD_VAR_NUMBER;
  // NaN or infinity is turned away here and the old level stays.
  if (!finite(level)) return TALVOR_BAD_VALUE;
  // The level is stored as given, not limited to the variable's values. The surface is not rebuilt
  // by this call; talvor_make_isosurface requests that.
  ctx->IsoLevel[var] = level;
  return TALVOR_OK;
}

int talvor_get_isosurface(int index, int var, float* level) {
  talvor_context* ctx = context_check(index, "talvor_get_isosurface");
  if (!ctx) return TALVOR_BAD_CONTEXT;
  if (bad_var(ctx, var)) return TALVOR_BAD_VAR_NUMBER;
  put(level, ctx->IsoLevel[var]);
  return TALVOR_OK;
}

int talvor_set_isosurface_color_var(int index, int var, int colorvar) {
  talvor_context* ctx = context_check(index, "talvor_set_isosurface_color_var");
  if (!ctx) return TALVOR_BAD_CONTEXT;
  if (bad_var(ctx, var)) return TALVOR_BAD_VAR_NUMBER;
  // -1 is the one number accepted without being a variable. A wrong colorvar gives the same code
  // as a wrong var, so the code alone does not tell which one was at fault.
  if (colorvar != -1 && bad_var(ctx, colorvar)) return TALVOR_BAD_VAR_NUMBER;
  ctx->IsoColorVar[var] = colorvar;
  return TALVOR_OK;
}

int talvor_get_isosurface_color_var(int index, int var, int* colorvar) {
  talvor_context* ctx = context_check(index, "talvor_get_isosurface_color_var");
  if (!ctx) return TALVOR_BAD_CONTEXT;
  if (bad_var(ctx, var)) return TALVOR_BAD_VAR_NUMBER;
  put(colorvar, ctx->IsoColorVar[var]);
  return TALVOR_OK;
}

// Contour slices.

int talvor_set_hslice(int index, int var, float interval, float low, float high, float level) {
  talvor_context* ctx = context_check(index, "talvor_set_hslice");
  if (!ctx) return TALVOR_BAD_CONTEXT;
  if (bad_var(ctx, var)) return TALVOR_BAD_VAR_NUMBER;
  // The four numbers are tested together before the first store, so a rejected call leaves the
  // slice exactly as it was.
  if (!finite(interval, low, high, level)) return TALVOR_BAD_VALUE;
  // The interval and both limits are stored as given; just the level is fitted to the grid.
  ctx->HSliceInterval[var] = interval;
  ctx->HSliceLowLimit[var] = low;
  ctx->HSliceHighLimit[var] = high;
  float lo, hi;
  talvor::api::hslice_range(ctx, var, &lo, &hi);
  // A level outside the range is moved to the nearest end and is no error: with a range of 3 to 7,
  // level 12 is stored as 7.
  ctx->HSliceLevel[var] = limit(level, lo, hi);
  // Must follow the store above, since the positions are computed from HSliceLevel.
  return new_slice_pos(ctx, 1, var);
}

int talvor_get_hslice(int index, int var, float* interval, float* low, float* high,
                      float* level) {
  talvor_context* ctx = context_check(index, "talvor_get_hslice");
  if (!ctx) return TALVOR_BAD_CONTEXT;
  if (bad_var(ctx, var)) return TALVOR_BAD_VAR_NUMBER;
  put(interval, ctx->HSliceInterval[var]);
  put(low, ctx->HSliceLowLimit[var]);
  put(high, ctx->HSliceHighLimit[var]);
  // This is the level after limiting, so it can differ from the one passed to talvor_set_hslice.
  put(level, ctx->HSliceLevel[var]);
  return TALVOR_OK;
}

int talvor_set_vslice(int index, int var, float interval, float low, float high, float r1,
                      float c1, float r2, float c2) {
  talvor_context* ctx = context_check(index, "talvor_set_vslice");
  if (!ctx) return TALVOR_BAD_CONTEXT;
  if (bad_var(ctx, var)) return TALVOR_BAD_VAR_NUMBER;
  if (!finite(interval, low, high, r1, c1, r2, c2)) return TALVOR_BAD_VALUE;
  ctx->VSliceInterval[var] = interval;
  ctx->VSliceLowLimit[var] = low;
  ctx->VSliceHighLimit[var] = high;
  // End points off the grid are moved to its edge instead of being rejected, so the call succeeds
  // with a slice that may differ from the one asked for.
  talvor::api::store_end_points(ctx, r1, c1, r2, c2, &ctx->VSliceR1[var], &ctx->VSliceC1[var],
                                &ctx->VSliceR2[var], &ctx->VSliceC2[var]);
  // Refreshes both end points from the rows and columns just stored.
  return new_slice_pos(ctx, 2, var);
}

int talvor_get_vslice(int index, int var, float* interval, float* low, float* high, float* r1,
                      float* c1, float* r2, float* c2) {
  talvor_context* ctx = context_check(index, "talvor_get_vslice");
  if (!ctx) return TALVOR_BAD_CONTEXT;
  if (bad_var(ctx, var)) return TALVOR_BAD_VAR_NUMBER;
  put(interval, ctx->VSliceInterval[var]);
  put(low, ctx->VSliceLowLimit[var]);
  put(high, ctx->VSliceHighLimit[var]);
  // The end points come back in grid rows and columns, the units the setter takes, so they can be
  // passed to it again unchanged.
  put(r1, ctx->VSliceR1[var]);
  put(c1, ctx->VSliceC1[var]);
  put(r2, ctx->VSliceR2[var]);
  put(c2, ctx->VSliceC2[var]);
  return TALVOR_OK;
}

// Colored slices.

int talvor_set_chslice(int index, int var, float level) {
  talvor_context* ctx = context_check(index, "talvor_set_chslice");
  if (!ctx) return TALVOR_BAD_CONTEXT;
  if (bad_var(ctx, var)) return TALVOR_BAD_VAR_NUMBER;
  if (!finite(level)) return TALVOR_BAD_VALUE;
  float lo, hi;
  // Colored slices follow the same level rule as contour slices, but their level is stored apart,
  // so moving one does not move the other.
  talvor::api::hslice_range(ctx, var, &lo, &hi);
  ctx->CHSliceLevel[var] = limit(level, lo, hi);
  return new_slice_pos(ctx, 3, var);
}

int talvor_get_chslice(int index, int var, float* level) {
  talvor_context* ctx = context_check(index, "talvor_get_chslice");
  if (!ctx) return TALVOR_BAD_CONTEXT;
  if (bad_var(ctx, var)) return TALVOR_BAD_VAR_NUMBER;
  put(level, ctx->CHSliceLevel[var]);
  return TALVOR_OK;
}

int talvor_set_cvslice(int index, int var, float r1, float c1, float r2, float c2) {
  talvor_context* ctx = context_check(index, "talvor_set_cvslice");
  if (!ctx) return TALVOR_BAD_CONTEXT;
  if (bad_var(ctx, var)) return TALVOR_BAD_VAR_NUMBER;
  if (!finite(r1, c1, r2, c2)) return TALVOR_BAD_VALUE;
  // The end points are the whole setting of a colored vertical slice; it has no interval or limits
  // to store.
  talvor::api::store_end_points(ctx, r1, c1, r2, c2, &ctx->CVSliceR1[var], &ctx->CVSliceC1[var],
                                &ctx->CVSliceR2[var], &ctx->CVSliceC2[var]);
  return new_slice_pos(ctx, 4, var);
}

int talvor_get_cvslice(int index, int var, float* r1, float* c1, float* r2, float* c2) {
  talvor_context* ctx = context_check(index, "talvor_get_cvslice");
  if (!ctx) return TALVOR_BAD_CONTEXT;
  if (bad_var(ctx, var)) return TALVOR_BAD_VAR_NUMBER;
  put(r1, ctx->CVSliceR1[var]);
  put(c1, ctx->CVSliceC1[var]);
  put(r2, ctx->CVSliceR2[var]);
  put(c2, ctx->CVSliceC2[var]);
  return TALVOR_OK;
}

// Wind and stream slices.

int talvor_set_hwindslice(int index, int set, float density, float scale, float level) {
  talvor_context* ctx = context_check(index, "talvor_set_hwindslice");
  if (!ctx) return TALVOR_BAD_CONTEXT;
  // Sets share TALVOR_BAD_VALUE with numbers that are not finite, so the code alone does not tell
  // the two apart.
  if (bad_set(set)) return TALVOR_BAD_VALUE;
  if (!finite(density, scale, level)) return TALVOR_BAD_VALUE;
  float lo, hi;
  // The range depends on the set's U variable at the time of this call. Changing that variable
  // later does not limit the stored level again until the slice is set once more.
  talvor::api::wind_level_range(ctx, set, &lo, &hi);
  // Density and scale are stored without a range check; the test above just makes sure they are
  // finite.
  ctx->HWindDensity[set] = density;
  ctx->HWindScale[set] = scale;
  ctx->HWindLevel[set] = limit(level, lo, hi);
  return new_slice_pos(ctx, 6, set);
}

int talvor_get_hwindslice(int index, int set, float* density, float* scale, float* level) {
  talvor_context* ctx = context_check(index, "talvor_get_hwindslice");
  if (!ctx) return TALVOR_BAD_CONTEXT;
  if (bad_set(set)) return TALVOR_BAD_VALUE;
  put(density, ctx->HWindDensity[set]);
  put(scale, ctx->HWindScale[set]);
  put(level, ctx->HWindLevel[set]);
  return TALVOR_OK;
}

int talvor_set_vwindslice(int index, int set, float density, float scale, float r1, float c1,
                          float r2, float c2) {
  talvor_context* ctx = context_check(index, "talvor_set_vwindslice");
  if (!ctx) return TALVOR_BAD_CONTEXT;
  if (bad_set(set)) return TALVOR_BAD_VALUE;
  if (!finite(density, scale, r1, c1, r2, c2)) return TALVOR_BAD_VALUE;
  ctx->VWindDensity[set] = density;
  ctx->VWindScale[set] = scale;
  // The end points are limited to the grid's rows and columns and do not depend on the set's U
  // variable, unlike the level of a horizontal wind slice.
  talvor::api::store_end_points(ctx, r1, c1, r2, c2, &ctx->VWindR1[set], &ctx->VWindC1[set],
                                &ctx->VWindR2[set], &ctx->VWindC2[set]);
  return new_slice_pos(ctx, 7, set);
}

int talvor_get_vwindslice(int index, int set, float* density, float* scale, float* r1, float* c1,
                          float* r2, float* c2) {
  talvor_context* ctx = context_check(index, "talvor_get_vwindslice");
  if (!ctx) return TALVOR_BAD_CONTEXT;
  if (bad_set(set)) return TALVOR_BAD_VALUE;
  put(density, ctx->VWindDensity[set]);
  put(scale, ctx->VWindScale[set]);
  put(r1, ctx->VWindR1[set]);
  put(c1, ctx->VWindC1[set]);
  put(r2, ctx->VWindR2[set]);
  put(c2, ctx->VWindC2[set]);
  return TALVOR_OK;
}

int talvor_set_hstreamslice(int index, int set, float density, float level) {
  talvor_context* ctx = context_check(index, "talvor_set_hstreamslice");
  if (!ctx) return TALVOR_BAD_CONTEXT;
  if (bad_set(set)) return TALVOR_BAD_VALUE;
  if (!finite(density, level)) return TALVOR_BAD_VALUE;
  float lo, hi;
  // A stream slice takes its level range from the same U variable as the wind slice of the same
  // set, so the two accept the same levels.
  talvor::api::wind_level_range(ctx, set, &lo, &hi);
  ctx->HStreamDensity[set] = density;
  ctx->HStreamLevel[set] = limit(level, lo, hi);
  return new_slice_pos(ctx, 9, set);
}

int talvor_get_hstreamslice(int index, int set, float* density, float* level) {
  talvor_context* ctx = context_check(index, "talvor_get_hstreamslice");
  if (!ctx) return TALVOR_BAD_CONTEXT;
  if (bad_set(set)) return TALVOR_BAD_VALUE;
  put(density, ctx->HStreamDensity[set]);
  put(level, ctx->HStreamLevel[set]);
  return TALVOR_OK;
}

int talvor_set_vstreamslice(int index, int set, float density, float r1, float c1, float r2,
                            float c2) {
  talvor_context* ctx = context_check(index, "talvor_set_vstreamslice");
  if (!ctx) return TALVOR_BAD_CONTEXT;
  if (bad_set(set)) return TALVOR_BAD_VALUE;
  if (!finite(density, r1, c1, r2, c2)) return TALVOR_BAD_VALUE;
  ctx->VStreamDensity[set] = density;
  // The stream slice has its own end points, so it can stand elsewhere than the wind slice of the
  // same set.
  talvor::api::store_end_points(ctx, r1, c1, r2, c2, &ctx->VStreamR1[set], &ctx->VStreamC1[set],
                                &ctx->VStreamR2[set], &ctx->VStreamC2[set]);
  return new_slice_pos(ctx, 10, set);
}

int talvor_get_vstreamslice(int index, int set, float* density, float* r1, float* c1, float* r2,
                            float* c2) {
  talvor_context* ctx = context_check(index, "talvor_get_vstreamslice");
  if (!ctx) return TALVOR_BAD_CONTEXT;
  if (bad_set(set)) return TALVOR_BAD_VALUE;
  put(density, ctx->VStreamDensity[set]);
  put(r1, ctx->VStreamR1[set]);
  put(c1, ctx->VStreamC1[set]);
  put(r2, ctx->VStreamR2[set]);
  put(c2, ctx->VStreamC2[set]);
  return TALVOR_OK;
}

// Trajectories.

int talvor_make_traj(int index, float row, float col, float lev, int time, int set) {
  talvor_context* ctx = context_check(index, "talvor_make_traj");
  if (!ctx) return TALVOR_BAD_CONTEXT;
  if (bad_traj_set(set)) return TALVOR_BAD_VALUE;
  if (bad_time(ctx, time)) return TALVOR_BAD_TIME_STEP;
  if (!finite(row, col, lev)) return TALVOR_BAD_VALUE;
  // Step, length and ribbon flag are taken from the context at this moment, so talvor_set_traj
  // must be called first to affect this trajectory.
  eng::request_traj(ctx, row, col, lev, time, set, ctx->RibbonFlag, ctx->UserTrajStep,
                    ctx->UserTrajLength);
  return TALVOR_OK;
}

// Sets the values that later talvor_make_traj calls pass on; no existing trajectory is touched
// here. NaN fails the comparison with zero, while infinity passes it and is caught by finite. The
// ribbon flag is stored unchecked.
int talvor_set_traj(int index, float step, float length, int ribbon) {
  talvor_context* ctx = context_check(index, "talvor_set_traj");
  if (!ctx) return TALVOR_BAD_CONTEXT;
  // A step or trail of no length traces nothing anyone could see.
  if (!(step > 0.0f && length > 0.0f) || !finite(step, length)) return TALVOR_BAD_VALUE;
  ctx->UserTrajStep = step;
  ctx->UserTrajLength = length;
  ctx->RibbonFlag = ribbon;
  return TALVOR_OK;
}

int talvor_get_traj(int index, float* step, float* length, int* ribbon) {
  talvor_context* ctx = context_check(index, "talvor_get_traj");
  if (!ctx) return TALVOR_BAD_CONTEXT;
  put(step, ctx->UserTrajStep);
  put(length, ctx->UserTrajLength);
  put(ribbon, ctx->RibbonFlag);
  return TALVOR_OK;
}

int talvor_set_trajectory_color_var(int index, int set, int var) {
  talvor_context* ctx = context_check(index, "talvor_set_trajectory_color_var");
  if (!ctx) return TALVOR_BAD_CONTEXT;
  if (bad_traj_set(set)) return TALVOR_BAD_VALUE;
  // -1 passes without being a variable; another number must be a variable of the context.
  if (var != -1 && bad_var(ctx, var)) return TALVOR_BAD_VAR_NUMBER;
  // Setting the variable already in use requests nothing, so repeating a call costs no recoloring.
  if (var != ctx->TrajColorVar[set]) {
    // Stored before the request, which is given just the context and the set and so has to find
    // the new variable there.
    ctx->TrajColorVar[set] = var;
    eng::request_traj_recoloring(ctx, set);
  }
  return TALVOR_OK;
}

int talvor_get_trajectory_color_var(int index, int set, int* var) {
  talvor_context* ctx = context_check(index, "talvor_get_trajectory_color_var");
  if (!ctx) return TALVOR_BAD_CONTEXT;
  if (bad_traj_set(set)) return TALVOR_BAD_VALUE;
  put(var, ctx->TrajColorVar[set]);
  return TALVOR_OK;
}

int talvor_delete_last_traj(int index) {
  talvor_context* ctx = context_check(index, "talvor_delete_last_traj");
  if (!ctx) return TALVOR_BAD_CONTEXT;
  // With no trajectories there is nothing to delete, and the call still succeeds.
  if (ctx->NumTraj > 0) eng::del_last_traj(ctx);
  return TALVOR_OK;
}

int talvor_delete_traj_set(int index, int set) {
  talvor_context* ctx = context_check(index, "talvor_delete_traj_set");
  if (!ctx) return TALVOR_BAD_CONTEXT;
  // The set must be checked before the engine is called, since it is passed on as it stands.
  if (bad_traj_set(set)) return TALVOR_BAD_VALUE;
  eng::del_traj_group(ctx, set);
  return TALVOR_OK;
}

int talvor_get_num_traj(int index) {
  talvor_context* ctx = context_check(index, "talvor_get_num_traj");
  if (!ctx) return TALVOR_BAD_CONTEXT;
  // The return value carries either the count or TALVOR_BAD_CONTEXT, so a caller must test for
  // that code before using it as a count.
  return ctx->NumTraj;
}

int talvor_get_traj_info(int index, int n, float* row, float* col, float* lev, int* time,
                         float* step, float* length, int* set, int* ribbon) {
  talvor_context* ctx = context_check(index, "talvor_get_traj_info");
  if (!ctx) return TALVOR_BAD_CONTEXT;
  // n counts from 0, so with three trajectories the valid numbers are 0, 1 and 2. The bounds are
  // tested before the table is read, and an empty entry is reported like a number out of range.
  if (n < 0 || n >= ctx->NumTraj || !ctx->TrajTable[n]) return TALVOR_BAD_VALUE;
  const traj_graphic* t = ctx->TrajTable[n];
  put(row, t->row);
  put(col, t->column);
  put(lev, t->level);
  put(time, t->timestep);
  // Step and length come from the trajectory's own record, not from the context's present
  // settings, which talvor_set_traj may have changed since.
  put(step, t->stepmult);
  put(length, t->lengthmult);
  put(set, t->group);
  // The ribbon answer is the record's kind field.
  put(ribbon, t->kind);
  return TALVOR_OK;
}
