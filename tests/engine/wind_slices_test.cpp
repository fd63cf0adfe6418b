// Wind vector slices on analytic winds: arrows of a uniform wind, barbs of
// known speeds, missing values, level mismatches, the density rules and the
// task through the work queue.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/rules.h"
#include "engine/constants.h"
#include "engine/context.h"
#include "engine/discard.h"
#include "engine/grid_cache.h"
#include "engine/pool.h"
#include "engine/projection.h"
#include "engine/tasks.h"
#include "engine/transforms.h"
#include "engine/wind_slices.h"
#include "engine/work_queue.h"
#include "run.h"
#include "tlg/tlg.h"

using namespace talvor::engine;

namespace {

constexpr int NR = 20, NC = 30, NL = 5;
// U: 10 m/s east. V: 0. W: 0. UM: U with a missing value at (4, 6) on every
// level. WHI: W on 4 levels from level 1. WM: W missing at (2, 2). VLOW: V
// on the lowest 3 levels only.
enum Var { U = 0, V = 1, W = 2, UM = 3, WHI = 4, WM = 5, VLOW = 6, NVARS = 7 };
constexpr int NLS[NVARS] = {NL, NL, NL, NL, 4, NL, 3};
constexpr int LOWLEVS[NVARS] = {0, 0, 0, 0, 1, 0, 0};
constexpr float SPEED = 10.0f;

float value(int var, int r, int c) {
  switch (var) {
    case U: return SPEED;
    case UM: return r == 4 && c == 6 ? talvor::MISSING : SPEED;
    case WM: return r == 2 && c == 2 ? talvor::MISSING : 0.0f;
    default: return 0.0f;
  }
}

struct Ctx {
  talvor::test::TempDir dir;
  talvor_context* c = nullptr;

  explicit Ctx(int megabytes = 16) {
    const std::string file = dir.file("wind.tlg");
    const char names[NVARS][10] = {"U", "V", "W", "UM", "WHI", "WM", "VLOW"};
    const int times[2] = {0, 10000}, dates[2] = {99001, 99001};
    float proj[MAXPROJARGS] = {50.0f, 100.0f, 0.5f, 0.5f};
    float vert[MAXVERTARGS] = {0.0f, 0.5f};
    testing::internal::CaptureStdout();
    bool ok = tlgCreate(file.c_str(), 2, NVARS, NR, NC, NLS, names, times, dates, 4, PROJ_LINEAR,
                        proj, VERT_EQUAL_KM, vert) &&
              tlgSetLowLev(LOWLEVS);
    for (int t = 0; t < 2 && ok; ++t)
      for (int v = 0; v < NVARS && ok; ++v) {
        std::vector<float> g(size_t(NR) * NC * NLS[v]);
        for (int k = 0; k < NLS[v]; ++k)
          for (int j = 0; j < NC; ++j)
            for (int i = 0; i < NR; ++i) g[i + size_t(NR) * (j + size_t(NC) * k)] = value(v, i, j);
        ok = tlgWrite(t + 1, v + 1, g.data());
      }
    ok = tlgClose() && ok;
    c = new_context();
    float frac = 0;
    char name[1000];
    std::snprintf(name, sizeof name, "%s", file.c_str());
    ok = ok && c && init_memory(c, int64_t(megabytes) << 20) && open_gridfile(c, name) &&
         init_grid_cache(c, (int64_t(megabytes) << 20) * 2 / 5, &frac);
    if (ok) {
      c->Xmin = -1.0f, c->Xmax = 1.0f, c->Ymin = -0.7f, c->Ymax = 0.7f;
      c->Zmin = -0.4f, c->Zmax = 0.4f;
      ok = setup_projection(c) && setup_vertical_system(c);
    }
    EXPECT_TRUE(ok) << testing::internal::GetCapturedStdout();
    if (!ok) return;
    (void)testing::internal::GetCapturedStdout();
    // One column or row per kilometre, one level per kilometre, 10 s steps:
    // 10 m/s at scale 1 is an arrow of 3 x 10 x 10 / 1000 = 0.3 grid units.
    for (int r = 0; r < NR; ++r)
      for (int k = 0; k < NC; ++k) c->Uscale[r][k] = 1.0e-3f, c->Vscale[r][k] = -1.0e-3f;
    for (int l = 0; l < NL; ++l) c->Wscale[l] = 1.0e-3f;
    c->TrajStep = 10.0f;
    set(0, U, V, -1);
  }
  ~Ctx() { destroy_context(c, 0); }
  void set(int s, int u, int v, int w) { c->Uvar[s] = u, c->Vvar[s] = v, c->Wvar[s] = w; }
};

struct P {
  float r, c, l;
};

// The compressed vertex of a grid point.
std::vector<int> comp(const talvor_context* c, P p) {
  int16_t v[1][3];
  EXPECT_EQ(grid_to_compXYZ(c, 0, 0, 1, &p.r, &p.c, &p.l, v), 1);
  return {v[0][0], v[0][1], v[0][2]};
}

void expect_vertex(const talvor_context* c, const int16_t* got, P want, const char* what) {
  const std::vector<int> w = comp(c, want);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[i], w[i], 1) << what << " component " << i;
}

}  // namespace

// A uniform east wind at density 0.5: an arrow at every second row and
// column, each 0.3 columns long pointing east, heads 0.03 rows off the
// shaft 0.2 of the length behind the tip.
TEST(WindSlice, UniformWindGivesParallelArrows) {
  Ctx x;
  x.c->CurTime = 0;
  x.c->Redraw = 0;
  calc_hwindslice(x.c, 0, 0, 2.0f, 1.0f, 0.5f, 0);
  const hwind_graphic& g = x.c->HWindTable[0][0];
  ASSERT_EQ(g.valid, 1);
  EXPECT_EQ(g.barbs, 0);
  EXPECT_EQ(g.uvar, U);
  EXPECT_EQ(g.vvar, V);
  EXPECT_EQ(g.wvar, -1);
  EXPECT_EQ(g.level, 2.0f);
  EXPECT_EQ(g.density, 0.5f);
  EXPECT_EQ(g.scale, 1.0f);
  EXPECT_EQ(g.numboxverts, 5);
  EXPECT_EQ(x.c->Redraw, 1);
  ASSERT_EQ(g.numverts, 10 * 15 * 4);
  int a = 0;
  for (int r = 0; r < NR; r += 2)
    for (int c = 0; c < NC; c += 2, ++a) {
      const float fr = float(r), fc = float(c);
      const int16_t(*v)[3] = g.verts + 4 * a;
      expect_vertex(x.c, v[0], {fr, fc, 2.0f}, "base");
      expect_vertex(x.c, v[1], {fr, fc + 0.3f, 2.0f}, "tip");
      expect_vertex(x.c, v[2], {fr + 0.03f, fc + 0.24f, 2.0f}, "head 1");
      expect_vertex(x.c, v[3], {fr - 0.03f, fc + 0.24f, 2.0f}, "head 2");
    }
}

// Density above 1, below 0, exactly 0 and NaN all sample every grid point
// and are stored as 1; the step is the reciprocal of the density.
TEST(WindSlice, DensityRules) {
  Ctx x;
  const struct {
    float density;
    float stored;
    int arrows;
  } cases[] = {{2.0f, 1.0f, NR * NC},  {-1.0f, 1.0f, NR * NC},       {0.0f, 1.0f, NR * NC},
               {NAN, 1.0f, NR * NC},   {0.25f, 0.25f, 5 * 8}, {1.0e-9f, 1.0e-9f, 1}};
  for (const auto& k : cases) {
    calc_hwindslice(x.c, 0, 0, 0.0f, 1.0f, k.density, 0);
    const hwind_graphic& g = x.c->HWindTable[0][0];
    EXPECT_EQ(g.density, k.stored) << k.density;
    EXPECT_EQ(g.numverts, 4 * k.arrows) << k.density;
  }
}

// A missing component (U, or W when the set has one) leaves out that
// sample and only that one; a set without W (-1) draws flat arrows.
TEST(WindSlice, MissingValuesDropTheirSample) {
  Ctx x;
  x.set(0, UM, V, -1);
  calc_hwindslice(x.c, 0, 0, 1.0f, 1.0f, 1.0f, 0);
  const hwind_graphic& g = x.c->HWindTable[0][0];
  ASSERT_EQ(g.numverts, 4 * (NR * NC - 1));
  const std::vector<int> hole = comp(x.c, {4.0f, 6.0f, 1.0f});
  for (int i = 0; i < g.numverts; i += 4)
    EXPECT_FALSE(g.verts[i][0] == hole[0] && g.verts[i][1] == hole[1]) << i;

  x.set(0, U, V, WM);
  calc_hwindslice(x.c, 0, 0, 1.0f, 1.0f, 1.0f, 0);
  EXPECT_EQ(g.numverts, 4 * (NR * NC - 1));
  // A level above W's top: every sample is missing, the slice is empty.
  x.set(0, U, V, WHI);
  calc_hwindslice(x.c, 0, 0, 0.0f, 1.0f, 1.0f, 0);
  EXPECT_EQ(g.valid, 1);
  EXPECT_EQ(g.numverts, 0);
  EXPECT_EQ(g.wvar, WHI);
  // Levels off the grid (or no number at all) have no wind to draw.
  x.set(0, U, V, W);
  for (float level : {NAN, -3.0f, 1.0e9f}) {
    calc_hwindslice(x.c, 0, 0, level, 1.0f, 1.0f, 0);
    EXPECT_EQ(g.valid, 1);
    EXPECT_EQ(g.numverts, 0) << level;
  }
}

// Nothing is computed, and the previous slice stays, without U or V, with
// a wind variable outside the data set, or (vertical) with unequal lowest
// levels.
TEST(WindSlice, UnusableSetsKeepThePreviousSlice) {
  Ctx x;
  calc_hwindslice(x.c, 0, 0, 1.0f, 1.0f, 1.0f, 0);
  calc_vwindslice(x.c, 0, 0, 5.0f, 0.0f, 5.0f, 29.0f, 1.0f, 1.0f, 0);
  const hwind_graphic& h = x.c->HWindTable[0][0];
  const vwind_graphic& v = x.c->VWindTable[0][0];
  ASSERT_GT(h.numverts, 0);
  ASSERT_GT(v.numverts, 0);
  const auto hv = h.verts;
  const auto vv = v.verts;
  const int sets[][3] = {{-1, V, -1}, {U, -1, -1}, {U, NVARS, -1}, {U, V, 99}};
  for (const auto& s : sets) {
    x.set(0, s[0], s[1], s[2]);
    calc_hwindslice(x.c, 0, 0, 3.0f, 2.0f, 0.5f, 0);
    calc_vwindslice(x.c, 0, 0, 1.0f, 0.0f, 1.0f, 29.0f, 2.0f, 0.5f, 0);
    EXPECT_EQ(h.verts, hv);
    EXPECT_EQ(h.level, 1.0f);
    EXPECT_EQ(v.verts, vv);
    EXPECT_EQ(v.r1, 5.0f);
  }
  x.set(0, U, V, WHI);  // W starts at level 1, U at level 0
  calc_vwindslice(x.c, 0, 0, 1.0f, 0.0f, 1.0f, 29.0f, 2.0f, 0.5f, 0);
  EXPECT_EQ(v.verts, vv);
  EXPECT_EQ(v.wvar, -1);
}

// A vertical slice along a row: side vector along the rows, so the heads
// lie above and below the shaft; every level and every sample.
TEST(WindSlice, VerticalSliceAlongARow) {
  Ctx x;
  calc_vwindslice(x.c, 1, 0, 5.0f, 0.0f, 5.0f, 29.0f, 1.0f, 1.0f, 0);
  const vwind_graphic& g = x.c->VWindTable[0][1];
  ASSERT_EQ(g.valid, 1);
  EXPECT_EQ(g.r2, 5.0f);
  EXPECT_EQ(g.c2, 29.0f);
  ASSERT_EQ(g.numverts, NL * NC * 4);
  for (int k = 0; k < NL; ++k)
    for (int i = 0; i < NC; ++i) {
      const int16_t(*v)[3] = g.verts + 4 * (k * NC + i);
      const float c = float(i), l = float(k);
      expect_vertex(x.c, v[0], {5.0f, c, l}, "base");
      expect_vertex(x.c, v[1], {5.0f, c + 0.3f, l}, "tip");
      expect_vertex(x.c, v[2], {5.0f, c + 0.24f, l - 0.03f}, "head 1");
      expect_vertex(x.c, v[3], {5.0f, c + 0.24f, l + 0.03f}, "head 2");
    }
  // Half the density: every second level, max(Nr, Nc) / 2 samples.
  calc_vwindslice(x.c, 1, 0, 5.0f, 0.0f, 5.0f, 29.0f, 1.0f, 0.5f, 0);
  EXPECT_EQ(g.numverts, 3 * 15 * 4);
  // So low a density that one sample would be left: the two end points.
  calc_vwindslice(x.c, 1, 0, 5.0f, 0.0f, 5.0f, 29.0f, 1.0f, 0.01f, 0);
  EXPECT_EQ(g.numverts, 2 * 4);
  // A V with fewer levels than U has no wind above its top: arrows on the
  // lowest 3 levels only (and nothing read beyond its grid).
  x.set(0, U, VLOW, -1);
  calc_vwindslice(x.c, 1, 0, 5.0f, 0.0f, 5.0f, 29.0f, 1.0f, 1.0f, 0);
  EXPECT_EQ(g.numverts, 3 * NC * 4);
  x.set(0, U, V, -1);
  // Both end points at one place: no division by zero, the profile of
  // arrows at that point once per level (not once per sample on top of
  // each other).
  calc_vwindslice(x.c, 1, 0, 5.0f, 3.0f, 5.0f, 3.0f, 1.0f, 1.0f, 0);
  ASSERT_EQ(g.numverts, NL * 4);
  for (int k = 0; k < NL; ++k) expect_vertex(x.c, g.verts[4 * k], {5.0f, 3.0f, float(k)}, "base");
}

// An arrow 0.04 grid units long is drawn on a vertical slice and skipped on
// a horizontal one.
TEST(WindSlice, ShortArrows) {
  Ctx x;
  const float scale = 0.04f / 0.3f;
  calc_hwindslice(x.c, 0, 0, 1.0f, scale, 1.0f, 0);
  calc_vwindslice(x.c, 0, 0, 5.0f, 0.0f, 5.0f, 29.0f, scale, 1.0f, 0);
  EXPECT_EQ(x.c->HWindTable[0][0].valid, 1);
  EXPECT_EQ(x.c->HWindTable[0][0].numverts, 0);
  EXPECT_EQ(x.c->VWindTable[0][0].numverts, NL * NC * 4);
}

// Barbs of known speeds: a calm cross, one pennant at 49.9 knots, four tens
// at 40, one half at 5.8; the geometry of the half barb.
TEST(WindBarb, FlagsAndFeathersOfKnownSpeeds) {
  Ctx x;
  x.c->Projection = 0;
  const struct {
    float speed;
    int verts;
  } cases[] = {{0.4f, 6}, {25.7f, 2 + 8}, {20.6f, 2 + 4 * 2}, {3.0f, 2 + 2}, {30.0f, 2 + 8 + 2}};
  std::vector<float> rows(64), cols(64), levs(64);
  const float side[3] = {0.0f, 0.0f, 1.0f};
  for (const auto& k : cases) {
    float d[3] = {0.0f, 0.2f, 0.0f};  // east, any length
    int n = 0;
    EXPECT_EQ(make_barb(x.c, k.speed, 0.0f, 0.0f, d, side, 5.0f, 5.0f, 1.0f, rows.data(),
                        cols.data(), levs.data(), 1, &n, 64),
              1);
    EXPECT_EQ(n, k.verts) << k.speed;
    EXPECT_EQ(barb_vertex_count(k.speed, 0.0f, 0.0f), k.verts) << k.speed;
  }
  // The calm cross: three strokes of a third of the step through the point,
  // along the row, column and level.
  float calm[3] = {0.0f, 0.2f, 0.0f};
  int m = 0;
  make_barb(x.c, 0.4f, 0.0f, 0.0f, calm, side, 5.0f, 5.0f, 1.0f, rows.data(), cols.data(),
            levs.data(), 3, &m, 64);
  ASSERT_EQ(m, 6);
  for (int i = 0; i < 6; i += 2) {
    const float dr = rows[i + 1] - rows[i], dc = cols[i + 1] - cols[i], dl = levs[i + 1] - levs[i];
    EXPECT_NEAR(std::fabs(dr) + std::fabs(dc) + std::fabs(dl), 1.0f, 1e-6) << i;
    EXPECT_NEAR(rows[i] + rows[i + 1], 10.0f, 1e-6);
    EXPECT_NEAR(cols[i] + cols[i + 1], 10.0f, 1e-6);
    EXPECT_NEAR(levs[i] + levs[i + 1], 2.0f, 1e-6);
  }
  EXPECT_NE(rows[0], rows[1]);
  EXPECT_NE(cols[2], cols[3]);
  EXPECT_NE(levs[4], levs[5]);
  // The 3 m/s barb: shaft one step west (into the wind), the half feather
  // from (5 - 1/12, 5 - 13/12) to the shaft's end (5, 4): sigma -1 puts it
  // at lower rows (north).
  float d[3] = {0.0f, 0.2f, 0.0f};
  int n = 0;
  make_barb(x.c, 3.0f, 0.0f, 0.0f, d, side, 5.0f, 5.0f, 1.0f, rows.data(), cols.data(),
            levs.data(), 1, &n, 64);
  const float want[4][2] = {{5, 5}, {5, 4}, {5 - 1 / 12.f, 5 - 13 / 12.f}, {5, 4}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(rows[i], want[i][0], 1e-5) << i;
    EXPECT_NEAR(cols[i], want[i][1], 1e-5) << i;
    EXPECT_EQ(levs[i], 1.0f);
  }
  // A southern grid puts the feathers on the other side.
  x.c->Projection = PROJ_LINEAR;
  EXPECT_EQ(barb_side_sign(x.c), -1.0f);
  x.c->NorthBound = -10.0f, x.c->SouthBound = -20.0f;
  EXPECT_EQ(barb_side_sign(x.c), 1.0f);
  float d2[3] = {0.0f, 0.2f, 0.0f};
  n = 0;
  make_barb(x.c, 3.0f, 0.0f, 0.0f, d2, side, 5.0f, 5.0f, 1.0f, rows.data(), cols.data(),
            levs.data(), 1, &n, 64);
  EXPECT_NEAR(rows[2], 5 + 1 / 12.f, 1e-5);
}

// Beyond about 250 knots a barb needs more than the room each sample is
// given: it is written only when it fits, and an absurd speed neither
// overflows nor crashes.
TEST(WindBarb, BarbsThatDoNotFitAreNotWritten) {
  Ctx x;
  const float side[3] = {0.0f, 0.0f, 1.0f};
  EXPECT_GT(barb_vertex_count(150.0f, 0.0f, 0.0f), WIND_SAMPLE_ROOM);
  std::vector<float> rows(64, -7.0f), cols(64), levs(64);
  for (float speed : {150.0f, 1.0e20f}) {
    float d[3] = {0.0f, 1.0f, 0.0f};
    int n = 3;
    EXPECT_EQ(make_barb(x.c, speed, 0.0f, 0.0f, d, side, 1, 1, 1, rows.data(), cols.data(),
                        levs.data(), 1, &n, 3 + WIND_SAMPLE_ROOM),
              0);
    EXPECT_EQ(n, 3);
    EXPECT_EQ(rows[3], -7.0f);
  }
  // A wind straight along the side vector still gets feathers.
  float d[3] = {0.0f, 0.0f, 1.0f};
  int n = 0;
  EXPECT_EQ(make_barb(x.c, 0.0f, 0.0f, 10.0f, d, side, 1, 1, 1, rows.data(), cols.data(),
                      levs.data(), 1, &n, 64),
            1);
  EXPECT_EQ(n, 2 + 4);
  for (int i = 0; i < n; ++i) EXPECT_TRUE(std::isfinite(rows[i]) && std::isfinite(cols[i]));
}

// Barb slices: 10 m/s (19.4 knots) is two tens on every sample; the record
// says barbs. The barbs are the same whatever the scale (it sets only the
// arrows' length), 0 and huge scales included.
TEST(WindBarb, BarbSlices) {
  Ctx x;
  x.c->WindBarbs = 1;
  calc_hwindslice(x.c, 0, 0, 1.0f, 1.0f, 0.5f, 0);
  const hwind_graphic& h = x.c->HWindTable[0][0];
  EXPECT_EQ(h.barbs, 1);
  ASSERT_EQ(h.numverts, 10 * 15 * 6);
  const std::vector<int16_t> at_one(&h.verts[0][0], &h.verts[0][0] + 3 * h.numverts);
  calc_vwindslice(x.c, 0, 0, 5.0f, 0.0f, 5.0f, 29.0f, 1.0f, 1.0f, 0);
  const vwind_graphic& v = x.c->VWindTable[0][0];
  EXPECT_EQ(v.barbs, 1);
  ASSERT_EQ(v.numverts, NL * NC * 6);
  const std::vector<int16_t> vat_one(&v.verts[0][0], &v.verts[0][0] + 3 * v.numverts);
  for (float scale : {0.0f, 1.0e30f, 3.0e38f, -2.0f}) {
    SCOPED_TRACE(scale);
    calc_hwindslice(x.c, 0, 0, 1.0f, scale, 0.5f, 0);
    ASSERT_EQ(h.numverts, 10 * 15 * 6);
    EXPECT_EQ(std::vector<int16_t>(&h.verts[0][0], &h.verts[0][0] + 3 * h.numverts), at_one);
    EXPECT_EQ(h.scale, scale);
    calc_vwindslice(x.c, 0, 0, 5.0f, 0.0f, 5.0f, 29.0f, scale, 1.0f, 0);
    ASSERT_EQ(v.numverts, NL * NC * 6);
    EXPECT_EQ(std::vector<int16_t>(&v.verts[0][0], &v.verts[0][0] + 3 * v.numverts), vat_one);
  }
}

// Through the work queue: the settings are read when the task runs, the
// current step sets Redraw, another step leaves it, an equal request is
// dropped.
TEST(WindSlice, ThroughTheQueue) {
  Ctx x;
  init_queue();
  auto run_all = [] {
    int size = 0, waiters = 0;
    for (get_queue_info(&size, &waiters); size > 0; get_queue_info(&size, &waiters))
      do_one_task(0);
  };
  x.c->CurTime = 1;
  x.c->Redraw = 0;
  x.c->HWindLevel[1] = 3.0f, x.c->HWindScale[1] = 1.0f, x.c->HWindDensity[1] = 1.0f;
  x.set(1, U, V, W);
  EXPECT_EQ(request_hwindslice(x.c, 0, 1, 0), 1);
  x.c->HWindLevel[1] = 2.0f;
  run_all();
  const hwind_graphic& g = x.c->HWindTable[1][0];
  ASSERT_EQ(g.valid, 1);
  EXPECT_EQ(g.level, 2.0f);
  EXPECT_EQ(g.wvar, W);
  EXPECT_EQ(g.numverts, NR * NC * 4);
  EXPECT_EQ(x.c->Redraw, 0);
  EXPECT_EQ(request_hwindslice(x.c, 0, 1, 0), 0);

  x.c->VWindR1[1] = 0.0f, x.c->VWindC1[1] = 4.0f, x.c->VWindR2[1] = 19.0f, x.c->VWindC2[1] = 4.0f;
  x.c->VWindScale[1] = 1.0f, x.c->VWindDensity[1] = 1.0f;
  EXPECT_EQ(request_vwindslice(x.c, 1, 1, 1), 1);
  run_all();
  const vwind_graphic& v = x.c->VWindTable[1][1];
  ASSERT_EQ(v.valid, 1);
  EXPECT_EQ(v.numverts, NL * NC * 4);  // samples = max(Nr, Nc)
  EXPECT_GT(v.numboxverts, 0);
  EXPECT_EQ(x.c->Redraw, 1);
  EXPECT_EQ(request_vwindslice(x.c, 1, 1, 0), 0);
  terminate_queue();
}

// Recomputing a slice gives the old lists and every scratch slice back: the
// pool ends where it began once the slices are freed.
TEST(WindSlice, SlicesGiveTheirMemoryBack) {
  Ctx x;
  x.set(0, U, V, W);
  calc_hwindslice(x.c, 0, 0, 1.0f, 1.0f, 1.0f, 0);
  calc_vwindslice(x.c, 0, 0, 0.0f, 0.0f, 19.0f, 29.0f, 1.0f, 1.0f, 0);
  free_hwind(x.c, 0, 0);
  free_vwind(x.c, 0, 0);
  const int base = mem_used(x.c);
  for (int i = 0; i < 4; ++i) {
    x.c->WindBarbs = i % 2;
    calc_hwindslice(x.c, 0, 0, 1.0f, 1.0f, 1.0f, 0);
    calc_vwindslice(x.c, 0, 0, 0.0f, 0.0f, 19.0f, 29.0f, 1.0f, 1.0f, 0);
  }
  EXPECT_GT(mem_used(x.c), base);
  free_hwind(x.c, 0, 0);
  free_vwind(x.c, 0, 0);
  EXPECT_EQ(mem_used(x.c), base);
  std::string why;
  EXPECT_TRUE(check_pool(x.c, &why)) << why;
}
