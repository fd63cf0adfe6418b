// Shared by the projection and transform tests: a context holding just a grid
// shape, a box extent and a projection and vertical system, set up through
// the real set-up functions.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/constants.h"
#include "engine/context.h"
#include "engine/projection.h"
#include "engine/transforms.h"

namespace talvor::engine::test {

struct Projection {
  const char* name;
  int number;
  std::vector<float> args;
};

struct Vertical {
  const char* name;
  int number;
  std::vector<float> args;  // for 2 and 3 one height per level
  bool log = false;
};

// A context record on the heap (it is large), zero-filled like a new one,
// with no user projection or vertical system.
inline std::unique_ptr<talvor_context> blank_context(int nr, int nc, int nl) {
  auto ctx = std::make_unique<talvor_context>();
  ctx->Nr = nr;
  ctx->Nc = nc;
  ctx->MaxNl = nl;
  ctx->UserProjection = -1;
  ctx->UserVerticalSystem = -1;
  return ctx;
}

// Sets the file's projection and vertical system into the context's header
// and the box extent the display would use, then runs both set-ups.
// Returns what was printed; *ok tells whether both succeeded.
inline std::string set_up(talvor_context* ctx, const Projection& p, const Vertical& v, bool* ok) {
  ctx->G.Projection = p.number;
  for (float& a : ctx->G.ProjArgs) a = 0.0f;
  for (size_t i = 0; i < p.args.size(); ++i) ctx->G.ProjArgs[i] = p.args[i];
  ctx->G.VerticalSystem = v.number;
  for (float& a : ctx->G.VertArgs) a = 0.0f;
  for (size_t i = 0; i < v.args.size(); ++i) ctx->G.VertArgs[i] = v.args[i];
  ctx->LogFlag = v.log ? 1 : 0;
  ctx->LogScale = 1012.5f;
  ctx->LogExp = -7.2f;
  if (p.number == PROJ_CYLINDRICAL) {
    ctx->Xmin = ctx->Ymin = -1.0f;
    ctx->Xmax = ctx->Ymax = 1.0f;
    ctx->Zmin = -0.125f;
    ctx->Zmax = 0.125f;
  } else if (p.number == PROJ_SPHERICAL) {
    ctx->Xmin = ctx->Ymin = ctx->Zmin = -1.0f;
    ctx->Xmax = ctx->Ymax = ctx->Zmax = 1.0f;
  } else {
    ctx->Xmin = -1.0f;
    ctx->Xmax = 1.0f;
    ctx->Ymin = -0.6f;
    ctx->Ymax = 0.6f;
    ctx->Zmin = -0.3f;
    ctx->Zmax = 0.3f;
  }
  testing::internal::CaptureStdout();
  *ok = setup_projection(ctx) == 1 && setup_vertical_system(ctx) == 1;
  return testing::internal::GetCapturedStdout();
}

// Grids of 30 rows, 50 columns and 10 levels in every projection the system
// knows, including a southern Lambert cone, a tangent cone, an oblique and a
// polar stereographic plane, and curved displays across the date line and
// with columns running west.
inline std::vector<Projection> projections() {
  return {
      {"generic", PROJ_GENERIC, {10.0f, 20.0f, 0.5f, 0.25f}},
      {"linear", PROJ_LINEAR, {60.0f, 100.0f, 1.0f, 2.0f}},
      {"lambert_north", PROJ_LAMBERT, {60.0f, 30.0f, -50.0f, 25.0f, 90.0f, 100.0f}},
      {"lambert_south", PROJ_LAMBERT, {-30.0f, -60.0f, 80.0f, 25.0f, -30.0f, 100.0f}},
      {"lambert_tangent", PROJ_LAMBERT, {45.0f, 45.0f, -40.0f, 20.0f, 100.0f, 80.0f}},
      {"stereo_oblique", PROJ_STEREO, {60.0f, 90.0f, 14.5f, 24.5f, 100.0f}},
      {"stereo_polar", PROJ_STEREO, {90.0f, 100.0f, 15.0f, 25.0f, 200.0f}},
      {"rotated", PROJ_ROTATED, {10.0f, 20.0f, 0.5f, 0.5f, 40.0f, -10.0f, 30.0f}},
      {"cylindrical", PROJ_CYLINDRICAL, {80.0f, 120.0f, 2.0f, 4.0f}},
      {"cylindrical_dateline", PROJ_CYLINDRICAL, {70.0f, 200.0f, 2.0f, 5.0f}},
      {"spherical", PROJ_SPHERICAL, {80.0f, 120.0f, 2.0f, 4.0f}},
      {"spherical_dateline", PROJ_SPHERICAL, {70.0f, 200.0f, 2.0f, 5.0f}},
      // Columns running west.
      {"cylindrical_westward", PROJ_CYLINDRICAL, {80.0f, -100.0f, 2.0f, -4.0f}},
      {"spherical_westward", PROJ_SPHERICAL, {80.0f, -100.0f, 2.0f, -4.0f}},
  };
}

inline std::vector<float> mb_heights() {
  std::vector<float> h;
  for (float p : {1000.0f, 925.0f, 850.0f, 700.0f, 600.0f, 500.0f, 400.0f, 300.0f, 250.0f, 200.0f})
    h.push_back(pressure_to_height(p));
  return h;
}

// Ten-level vertical systems, each with and without the logarithmic scale
// (which system 3 ignores: its levels are pressures already).
inline std::vector<Vertical> verticals() {
  const std::vector<float> km = {0.0f, 0.3f, 0.8f, 1.5f, 2.5f, 3.7f, 5.0f, 7.0f, 9.5f, 12.0f};
  return {
      {"generic", VERT_GENERIC, {0.0f, 1.0f}},
      {"generic_log", VERT_GENERIC, {0.0f, 1.0f}, true},
      {"equal_km", VERT_EQUAL_KM, {0.5f, 0.75f}},
      {"equal_km_log", VERT_EQUAL_KM, {0.5f, 0.75f}, true},
      {"nonequal_km", VERT_NONEQUAL_KM, km},
      {"nonequal_km_log", VERT_NONEQUAL_KM, km, true},
      {"nonequal_mb", VERT_NONEQUAL_MB, mb_heights()},
  };
}

// Longitudes that name the same meridian compare equal.
inline float lon_diff(float a, float b) {
  float d = std::fmod(std::fabs(a - b), 360.0f);
  return d > 180.0f ? 360.0f - d : d;
}

}  // namespace talvor::engine::test
