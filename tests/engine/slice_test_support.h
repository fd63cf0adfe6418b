// A small data set for the slice tests: analytic fields on a 20 x 30 grid
// written through the grid file library, opened into a heap context with a
// flat box.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/rules.h"
#include "engine/constants.h"
#include "engine/context.h"
#include "engine/grid_cache.h"
#include "engine/pool.h"
#include "engine/projection.h"
#include "engine/transforms.h"
#include "run.h"
#include "tlg/tlg.h"
#include "written_grid.h"

namespace slicetest {

using namespace talvor::engine;

constexpr int NR = 20, NC = 30, NL = 8;
// PLANE: a + b row + c col + d lev. HOLE: the plane with missing values.
// ONE: one level (common level 3), the row number. CONST: 5 everywhere.
// LOW: the plane on 5 levels from common level 2. SADDLE: a one-level field.
enum Var { PLANE = 0, HOLE = 1, ONE = 2, CONST = 3, LOW = 4, NVARS = 5 };
constexpr int NLS[NVARS] = {NL, NL, 1, NL, 5};
constexpr int LOWLEVS[NVARS] = {0, 0, 3, 0, 2};
constexpr float A = 1.0f, B = 2.0f, C = 3.0f, D = 50.0f;

inline float plane(float r, float c, float k) { return A + B * r + C * c + D * k; }

// Missing points of HOLE: (5, 7) at every level, (6, 8) at level 3 only.
inline bool hole(int r, int c, int k) { return (r == 5 && c == 7) || (r == 6 && c == 8 && k == 3); }

inline float value(int var, int t, int r, int c, int k /* common level */) {
  switch (var) {
    case PLANE:
    case LOW: return plane(float(r), float(c), float(k)) + 1000.0f * t;
    case HOLE: return hole(r, c, k) ? talvor::MISSING : plane(float(r), float(c), float(k));
    case ONE: return float(r);
    default: return 5.0f;
  }
}

struct Ctx {
  talvor::test::TempDir dir;
  std::string file;
  talvor_context* c = nullptr;

  // megabytes 0: no pool. compress: bytes per stored value.
  explicit Ctx(int megabytes, int compress = 4, int nr = NR, int nc = NC) {
    file = dir.file("slices.tlg");
    const char names[NVARS][10] = {"PLANE", "HOLE", "ONE", "CONST", "LOW"};
    const int times[2] = {0, 10000}, dates[2] = {99001, 99001};
    // The library reads every argument slot of both arrays.
    float proj[MAXPROJARGS] = {50.0f, 100.0f, 0.5f, 0.5f};
    float vert[MAXVERTARGS] = {0.0f, 0.5f};
    testing::internal::CaptureStdout();
    bool ok = tlgCreate(file.c_str(), 2, NVARS, nr, nc, NLS, names, times, dates, compress,
                        PROJ_LINEAR, proj, VERT_EQUAL_KM, vert) &&
              tlgSetLowLev(LOWLEVS);
    for (int t = 0; t < 2 && ok; ++t)
      for (int v = 0; v < NVARS && ok; ++v) {
        std::vector<float> g(size_t(nr) * nc * NLS[v]);
        for (int k = 0; k < NLS[v]; ++k)
          for (int j = 0; j < nc; ++j)
            for (int i = 0; i < nr; ++i)
              g[i + size_t(nr) * (j + size_t(nc) * k)] = value(v, t, i, j, k + LOWLEVS[v]);
        ok = tlgWrite(t + 1, v + 1, g.data());
      }
    ok = tlgClose() && ok;
    ok = engine_test::open_written_grid(c, file, megabytes, 0.7f, 0.4f, ok);
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(ok) << log;
  }
  ~Ctx() { destroy_context(c, 0); }
  Ctx(const Ctx&) = delete;
  Ctx& operator=(const Ctx&) = delete;
};

// Compressed box vertices of grid points, as the tasks must produce them.
inline std::vector<int16_t> comp(const talvor_context* c, int var, const std::vector<float>& row,
                                 const std::vector<float>& col, const std::vector<float>& lev) {
  std::vector<int16_t> out(3 * row.size());
  EXPECT_EQ(grid_to_compXYZ(c, 0, var, int(row.size()), row.data(), col.data(), lev.data(),
                            reinterpret_cast<int16_t(*)[3]>(out.data())),
            1);
  return out;
}

inline std::vector<int16_t> flat(const int16_t (*v)[3], int64_t n) {
  std::vector<int16_t> out(size_t(3 * n));
  if (n > 0) std::memcpy(out.data(), v, size_t(6 * n));
  return out;
}

}  // namespace slicetest
