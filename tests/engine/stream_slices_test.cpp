// The streamline engine on analytic fields (uniform flow, solid-body
// rotation, stagnation, missing values, a full list, the density clamp) and
// the stream slice tasks on a grid file, through the work queue.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "common/rules.h"
#include "engine/constants.h"
#include "engine/context.h"
#include "engine/discard.h"
#include "engine/grid_cache.h"
#include "engine/pool.h"
#include "engine/projection.h"
#include "engine/stream_slices.h"
#include "engine/tasks.h"
#include "engine/transforms.h"
#include "engine/work_queue.h"
#include "run.h"
#include "tlg/tlg.h"

using namespace talvor::engine;

namespace {

// A context with a pool for the engine's cell grids.
struct Pool {
  talvor_context* c = new_context();
  Pool() {
    EXPECT_EQ(init_memory(c, int64_t(8) << 20), 1);
    c->TrajStep = 1.0f;
  }
  ~Pool() { destroy_context(c, 0); }
};

struct Lines {
  std::vector<float> r, c;
  int n = 0, ok = 0;
};

Lines run(talvor_context* ctx, const std::vector<float>& a, const std::vector<float>& b, int nr,
          int nc, float density, int limit = STREAM_MAX_VERTS) {
  Lines L;
  L.r.assign(size_t(limit), 0.0f);
  L.c.assign(size_t(limit), 0.0f);
  L.ok = stream(ctx, a.data(), b.data(), nr, nc, density, L.r.data(), L.c.data(), limit, &L.n);
  return L;
}

bool same(const Lines& x, const Lines& y) {
  if (x.n != y.n) return false;
  for (int i = 0; i < x.n; ++i)
    if (x.r[i] != y.r[i] || x.c[i] != y.c[i]) return false;
  return true;
}

}  // namespace

// Uniform flow along the columns: straight lines along rows; the heads
// point downstream (also on the backward traces) and no start cell carries
// more than one; no two lines overlap.
TEST(StreamEngine, UniformFlowGivesStraightLines) {
  Pool p;
  const int nr = 40, nc = 40;
  std::vector<float> a(size_t(nr) * nc, 0.3f), b(size_t(nr) * nc, 0.0f);
  const Lines L = run(p.c, a, b, nr, nc, 1.0f);
  ASSERT_EQ(L.ok, 1);
  ASSERT_GT(L.n, 0);
  ASSERT_EQ(L.n % 2, 0);
  int heads = 0;
  std::vector<std::pair<float, float>> spans;  // per line row: covered columns
  std::vector<float> line_rows;
  for (int i = 0; i < L.n; i += 2) {
    if (L.r[i] == L.r[i + 1]) {
      EXPECT_NEAR(std::fabs(L.c[i + 1] - L.c[i]), 0.3f, 1e-4) << i;  // one step along the row
      continue;
    }
    ++heads;
    EXPECT_LT(L.c[i + 1], L.c[i]) << "head " << i << " points upstream";
    EXPECT_NEAR(std::fabs(L.r[i + 1] - L.r[i]), 0.02f * nr, 1e-4);
  }
  EXPECT_GT(heads, 0);
  // A west wind's lines are traced backward from the first start cells on:
  // their heads point west, downstream, all the same.
  std::vector<float> west(size_t(nr) * nc, -0.3f);
  const Lines Wl = run(p.c, west, b, nr, nc, 1.0f);
  int west_heads = 0;
  for (int i = 0; i < Wl.n; i += 2)
    if (Wl.r[i] != Wl.r[i + 1]) {
      ++west_heads;
      EXPECT_GT(Wl.c[i + 1], Wl.c[i]) << "head " << i << " points upstream";
    }
  EXPECT_EQ(west_heads, heads);
  EXPECT_EQ(heads % 2, 0);
  EXPECT_LE(heads / 2, 5 * 5);  // the start cells (1 + 3i, 1 + 3j) of 15 x 15
  // The lines run along the rows of start cell centres only: 15 rows.
  std::vector<float> rows;
  for (int i = 0; i < L.n; i += 2)
    if (L.r[i] == L.r[i + 1]) {
      bool seen = false;
      for (float r : rows) seen = seen || r == L.r[i];
      if (!seen) rows.push_back(L.r[i]);
    }
  EXPECT_EQ(rows.size(), 15u);
  // Within a row no segment is drawn twice.
  for (int i = 0; i < L.n; i += 2)
    for (int j = i + 2; j < L.n; j += 2) {
      if (L.r[i] != L.r[i + 1] || L.r[j] != L.r[j + 1] || L.r[i] != L.r[j]) continue;
      const float mi = L.c[i] + L.c[i + 1], mj = L.c[j] + L.c[j + 1];
      ASSERT_FALSE(std::fabs(mi - mj) < 0.2f) << i << " " << j;
    }
}

// Solid-body rotation about the field's centre: circles, each closed where
// it meets its own start, and every point stays at its radius.
TEST(StreamEngine, SolidBodyRotationGivesCircles) {
  Pool p;
  const int n = 41;
  const float mid = 20.0f, w = 0.01f;
  std::vector<float> a(size_t(n) * n), b(size_t(n) * n);
  for (int r = 0; r < n; ++r)
    for (int c = 0; c < n; ++c) {
      a[size_t(r) * n + c] = -w * (float(r) - mid);  // column speed
      b[size_t(r) * n + c] = w * (float(c) - mid);   // row speed
    }
  const Lines L = run(p.c, a, b, n, n, 1.0f);
  ASSERT_GT(L.n, 100);
  for (int i = 0; i < L.n; i += 2) {
    const float r0 = std::hypot(L.r[i] - mid, L.c[i] - mid);
    const float r1 = std::hypot(L.r[i + 1] - mid, L.c[i + 1] - mid);
    if (std::fabs(r1 - r0) > 0.05f * r0 + 0.02f) {
      // Only heads leave the circle, by their length.
      EXPECT_LE(std::fabs(r1 - r0), 0.02f * n * 1.5f) << i;
    }
  }
  // The circle through the point nearest (20, 30) comes back around the
  // centre: it has points on all four sides at its radius.
  int near = 0;
  for (int i = 0; i < L.n; ++i)
    if (std::hypot(L.r[i] - mid, L.c[i] - mid - 10.0f) <
        std::hypot(L.r[near] - mid, L.c[near] - mid - 10.0f))
      near = i;
  const float R = std::hypot(L.r[near] - mid, L.c[near] - mid);
  int sides = 0;
  for (auto [dr, dc] : {std::pair{0.0f, 1.0f}, {0.0f, -1.0f}, {1.0f, 0.0f}, {-1.0f, 0.0f}}) {
    for (int i = 0; i < L.n; ++i)
      if (std::fabs(std::hypot(L.r[i] - mid, L.c[i] - mid) - R) < 0.5f &&
          std::hypot(L.r[i] - mid - R * dr, L.c[i] - mid - R * dc) < 1.5f) {
        ++sides;
        break;
      }
  }
  EXPECT_EQ(sides, 4) << R;
}

// Air too slow to leave its end cell: every streamline ends after 100 steps
// there; 15 x 15 starts, forward and backward, and a head in each of the
// 5 x 5 arrow cells. Calm air draws nothing at all.
TEST(StreamEngine, StagnationEndsAfterAHundredSteps) {
  Pool p;
  std::vector<float> a(30 * 30, 0.0f), b(30 * 30, 1.0e-4f);
  const Lines L = run(p.c, a, b, 30, 30, 1.0f);
  EXPECT_EQ(L.n, 15 * 15 * 2 * 100 * 2 + 25 * 4);
  // The heads (the only long strokes) sit in the start cells (1 + 3i, 1 + 3j).
  std::set<std::pair<int, int>> heads;
  for (int i = 0; i < L.n; i += 2) {
    if (std::hypot(L.r[i + 1] - L.r[i], L.c[i + 1] - L.c[i]) < 0.1f) continue;
    const int cr = int(L.r[i] * 15 / 29), cc = int(L.c[i] * 15 / 29);
    EXPECT_EQ(cr % 3, 1) << cr;
    EXPECT_EQ(cc % 3, 1) << cc;
    heads.insert({cr, cc});
  }
  EXPECT_EQ(heads.size(), 25u);
  std::fill(b.begin(), b.end(), 0.0f);
  EXPECT_EQ(run(p.c, a, b, 30, 30, 1.0f).n, 0);
}

// Missing values end streamlines (all missing: none at all); a field of one
// row has nothing to trace; a full list stops all tracing within its limit.
TEST(StreamEngine, MissingEdgesAndFullLists) {
  Pool p;
  std::vector<float> a(30 * 30, talvor::MISSING), b(30 * 30, 0.0f);
  EXPECT_EQ(run(p.c, a, b, 30, 30, 1.0f).n, 0);
  std::vector<float> one(30, 1.0f);
  EXPECT_EQ(run(p.c, one, one, 1, 30, 1.0f).n, 0);
  EXPECT_EQ(run(p.c, one, one, 30, 1, 1.0f).n, 0);

  // A missing column: lines end at the cells next to it, none crosses it.
  std::vector<float> u(30 * 30, 0.5f), v(30 * 30, 0.0f);
  for (int r = 0; r < 30; ++r) u[size_t(r) * 30 + 15] = talvor::MISSING;
  const Lines L = run(p.c, u, v, 30, 30, 1.0f);
  ASSERT_GT(L.n, 0);
  for (int i = 0; i < L.n; i += 2)
    if (L.r[i] == L.r[i + 1]) {
      EXPECT_FALSE(L.c[i] > 14.5f && L.c[i] < 15.5f) << i;
      EXPECT_FALSE(L.c[i + 1] > 14.5f && L.c[i + 1] < 15.5f) << i;
    }
  // Every line reaching the last column stops short of it.
  for (int i = 0; i < L.n; ++i) EXPECT_LT(L.c[i], 29.0f);

  for (int limit : {1, 3, 50, 1001}) {
    const Lines F = run(p.c, u, v, 30, 30, 1.0f, limit);
    EXPECT_LE(F.n, limit);
    EXPECT_EQ(F.n % 2, 0);
  }
}

// Density 3 behaves like 2, 0.1 like 0.5, NaN like 1.
TEST(StreamEngine, DensityIsClamped) {
  Pool p;
  std::vector<float> a(30 * 30, 0.2f), b(30 * 30, 0.1f);
  EXPECT_TRUE(same(run(p.c, a, b, 30, 30, 3.0f), run(p.c, a, b, 30, 30, 2.0f)));
  EXPECT_TRUE(same(run(p.c, a, b, 30, 30, 0.1f), run(p.c, a, b, 30, 30, 0.5f)));
  EXPECT_TRUE(same(run(p.c, a, b, 30, 30, NAN), run(p.c, a, b, 30, 30, 1.0f)));
  EXPECT_FALSE(same(run(p.c, a, b, 30, 30, 2.0f), run(p.c, a, b, 30, 30, 0.5f)));
}

// ---- The tasks on a grid file --------------------------------------------------

namespace {

constexpr int NR = 20, NC = 30, NL = 5;
// U 10 m/s east; V, W 0; UM all missing; WLOW on 4 levels from level 1;
// W5 5 m/s up.
enum Var { U = 0, V = 1, W = 2, UM = 3, WLOW = 4, W5 = 5, NVARS = 6 };
constexpr int NLS[NVARS] = {NL, NL, NL, NL, 4, NL};
constexpr int LOWLEVS[NVARS] = {0, 0, 0, 0, 1, 0};

struct Ctx {
  talvor::test::TempDir dir;
  talvor_context* c = nullptr;
  Ctx() {
    const std::string file = dir.file("stream.tlg");
    const char names[NVARS][10] = {"U", "V", "W", "UM", "WLOW", "W5"};
    const int times[2] = {0, 10000}, dates[2] = {99001, 99001};
    float proj[MAXPROJARGS] = {50.0f, 100.0f, 0.5f, 0.5f};
    float vert[MAXVERTARGS] = {0.0f, 0.5f};
    testing::internal::CaptureStdout();
    bool ok = tlgCreate(file.c_str(), 2, NVARS, NR, NC, NLS, names, times, dates, 4, PROJ_LINEAR,
                        proj, VERT_EQUAL_KM, vert) &&
              tlgSetLowLev(LOWLEVS);
    for (int t = 0; t < 2 && ok; ++t)
      for (int v = 0; v < NVARS && ok; ++v) {
        const float x = v == U ? 10.0f : v == UM ? talvor::MISSING : v == W5 ? 5.0f : 0.0f;
        std::vector<float> g(size_t(NR) * NC * NLS[v], x);
        ok = tlgWrite(t + 1, v + 1, g.data());
      }
    ok = tlgClose() && ok;
    c = new_context();
    float frac = 0;
    char name[1000];
    std::snprintf(name, sizeof name, "%s", file.c_str());
    ok = ok && c && init_memory(c, int64_t(16) << 20) && open_gridfile(c, name) &&
         init_grid_cache(c, (int64_t(16) << 20) * 2 / 5, &frac);
    if (ok) {
      c->Xmin = -1.0f, c->Xmax = 1.0f, c->Ymin = -0.7f, c->Ymax = 0.7f;
      c->Zmin = -0.4f, c->Zmax = 0.4f;
      ok = setup_projection(c) && setup_vertical_system(c);
    }
    EXPECT_TRUE(ok) << testing::internal::GetCapturedStdout();
    if (!ok) return;
    (void)testing::internal::GetCapturedStdout();
    for (int r = 0; r < NR; ++r)
      for (int k = 0; k < NC; ++k) c->Uscale[r][k] = 1.0e-3f, c->Vscale[r][k] = -1.0e-3f;
    for (int l = 0; l < NL; ++l) c->Wscale[l] = 1.0e-3f;
    c->TrajStep = 20.0f;  // 10 m/s: 0.2 columns a step
    c->Uvar[0] = U, c->Vvar[0] = V, c->Wvar[0] = W;
  }
  ~Ctx() { destroy_context(c, 0); }
};

void run_all() {
  int size = 0, waiters = 0;
  for (get_queue_info(&size, &waiters); size > 0; get_queue_info(&size, &waiters)) do_one_task(0);
}

}  // namespace

// A horizontal stream slice of an east wind: lines at the slice's level,
// the record's parameters, Redraw for the current step; a request for what
// is stored is dropped.
TEST(StreamSlice, HorizontalThroughTheQueue) {
  Ctx x;
  init_queue();
  x.c->CurTime = 0;
  x.c->Redraw = 0;
  x.c->HStreamLevel[0] = 2.5f, x.c->HStreamDensity[0] = 3.0f;
  EXPECT_EQ(request_hstreamslice(x.c, 0, 0, 1), 1);
  run_all();
  const hstream_graphic& g = x.c->HStreamTable[0][0];
  ASSERT_EQ(g.valid, 1);
  EXPECT_EQ(g.uvar, U);
  EXPECT_EQ(g.vvar, V);
  EXPECT_EQ(g.level, 2.5f);
  EXPECT_EQ(g.density, 3.0f);  // as requested
  EXPECT_EQ(g.numboxverts, 5);
  EXPECT_EQ(x.c->Redraw, 1);
  ASSERT_GT(g.numverts, 0);
  // Every vertex at the level; straight east segments.
  float r = 0, c = 0, l = 2.5f;
  int16_t z[1][3];
  ASSERT_EQ(grid_to_compXYZ(x.c, 0, 0, 1, &r, &c, &l, z), 1);
  for (int i = 0; i < g.numverts; ++i) ASSERT_EQ(g.verts[i][2], z[0][2]) << i;
  EXPECT_EQ(request_hstreamslice(x.c, 0, 0, 0), 0);
  terminate_queue();
}

// A missing wind, scaled by a small grid-unit factor, stays missing: no
// streamlines (a scaled 1.0e35 would pass for a real speed); a set without
// U keeps the previous slice.
TEST(StreamSlice, MissingWindAndUnusableSets) {
  Ctx x;
  for (int r = 0; r < NR; ++r)
    for (int k = 0; k < NC; ++k) x.c->Uscale[r][k] = 1.0e-6f;
  x.c->Uvar[0] = UM;
  calc_hstreamslice(x.c, 1, 0, 1.0f, 1.0f, 0);
  const hstream_graphic& g = x.c->HStreamTable[0][1];
  ASSERT_EQ(g.valid, 1);
  EXPECT_EQ(g.numverts, 0);
  x.c->Uvar[0] = -1;
  calc_hstreamslice(x.c, 1, 0, 3.0f, 1.0f, 0);
  EXPECT_EQ(g.level, 1.0f);

  // A vertical slice along a row whose V is missing: the along-slice speed
  // is missing too, even where V's share of it is 0 x V.
  for (int r = 0; r < NR; ++r)
    for (int k = 0; k < NC; ++k) x.c->Uscale[r][k] = 1.0e-3f, x.c->Vscale[r][k] = -1.0e-6f;
  x.c->Uvar[0] = U, x.c->Vvar[0] = UM;
  calc_vstreamslice(x.c, 1, 0, 5.0f, 0.0f, 5.0f, 29.0f, 1.0f, 0);
  ASSERT_EQ(x.c->VStreamTable[0][1].valid, 1);
  EXPECT_EQ(x.c->VStreamTable[0][1].numverts, 0);
}

// A vertical stream slice along a row of an east wind: level lines from end
// to end, at levels; it needs W (-1: nothing) and equal lowest levels.
TEST(StreamSlice, Vertical) {
  Ctx x;
  x.c->CurTime = 1;
  calc_vstreamslice(x.c, 0, 0, 5.0f, 0.0f, 5.0f, 29.0f, 1.0f, 0);
  const vstream_graphic& g = x.c->VStreamTable[0][0];
  ASSERT_EQ(g.valid, 1);
  EXPECT_EQ(g.wvar, W);
  EXPECT_EQ(g.r1, 5.0f);
  EXPECT_EQ(g.c2, 29.0f);
  ASSERT_GT(g.numverts, 0);
  EXPECT_GT(g.numboxverts, 0);
  for (int i = 0; i < g.numverts; i += 2) {
    if (g.verts[i][2] == g.verts[i + 1][2]) {  // not a head: a step along the slice
      EXPECT_NE(g.verts[i + 1][0], g.verts[i][0]) << i;
    }
    float r = 5.0f, c = 0.0f, l = 0.0f;
    int16_t y[1][3];
    grid_to_compXYZ(x.c, 0, 0, 1, &r, &c, &l, y);
    EXPECT_EQ(g.verts[i][1], y[0][1]) << i;  // on row 5
  }
  const auto kept = g.verts;
  x.c->Wvar[0] = -1;
  calc_vstreamslice(x.c, 0, 0, 1.0f, 0.0f, 1.0f, 29.0f, 1.0f, 0);
  EXPECT_EQ(g.verts, kept);
  x.c->Wvar[0] = WLOW;
  calc_vstreamslice(x.c, 0, 0, 1.0f, 0.0f, 1.0f, 29.0f, 1.0f, 0);
  EXPECT_EQ(g.verts, kept);
  EXPECT_EQ(g.r1, 5.0f);
  // One point as both ends: no division by zero.
  x.c->Wvar[0] = W;
  calc_vstreamslice(x.c, 0, 0, 4.0f, 4.0f, 4.0f, 4.0f, 1.0f, 0);
  EXPECT_EQ(g.r1, 4.0f);
}

// Calm air, and a vertical slice whose end points coincide, store the slice
// with its outline and no segments.
TEST(StreamSlice, CalmAirAndPointSlicesStoreNoSegments) {
  Ctx x;
  x.c->Uvar[0] = V;  // V is calm
  calc_hstreamslice(x.c, 0, 0, 1.0f, 1.0f, 0);
  const hstream_graphic& h = x.c->HStreamTable[0][0];
  ASSERT_EQ(h.valid, 1);
  EXPECT_EQ(h.numverts, 0);
  EXPECT_EQ(h.verts, nullptr);
  EXPECT_EQ(h.numboxverts, 5);
  x.c->Uvar[0] = U, x.c->Wvar[0] = W5;
  for (float r : {4.0f, 25.0f}) {  // the second outside the grid: both ends on its edge
    calc_vstreamslice(x.c, 0, 0, r, 7.0f, r, 7.0f, 1.0f, 0);
    const vstream_graphic& v = x.c->VStreamTable[0][0];
    ASSERT_EQ(v.valid, 1);
    EXPECT_EQ(v.numverts, 0) << r;
    EXPECT_EQ(v.verts, nullptr);
    EXPECT_EQ(v.numboxverts, 5);
  }
  // Rising air along a real slice does draw.
  calc_vstreamslice(x.c, 0, 0, 4.0f, 7.0f, 4.0f, 8.0f, 1.0f, 0);
  EXPECT_GT(x.c->VStreamTable[0][0].numverts, 0);
  std::string why;
  EXPECT_TRUE(check_pool(x.c, &why)) << why;
}

// Recomputing gives the old lists, the engine's cell grids and the scratch
// slices back.
TEST(StreamSlice, SlicesGiveTheirMemoryBack) {
  Ctx x;
  calc_hstreamslice(x.c, 0, 0, 1.0f, 1.0f, 0);
  calc_vstreamslice(x.c, 0, 0, 0.0f, 0.0f, 19.0f, 29.0f, 1.0f, 0);
  free_hstream(x.c, 0, 0);
  free_vstream(x.c, 0, 0);
  const int base = mem_used(x.c);
  for (float d : {0.5f, 1.0f, 2.0f}) {
    calc_hstreamslice(x.c, 0, 0, 1.0f, d, 0);
    calc_vstreamslice(x.c, 0, 0, 0.0f, 0.0f, 19.0f, 29.0f, d, 0);
  }
  EXPECT_GT(mem_used(x.c), base);
  free_hstream(x.c, 0, 0);
  free_vstream(x.c, 0, 0);
  EXPECT_EQ(mem_used(x.c), base);
  std::string why;
  EXPECT_TRUE(check_pool(x.c, &why)) << why;
}

// Rising air along a vertical slice: 10 m/s along the slice (0.01 columns a
// second) and 5 m/s up (0.005 levels a second) climb half a level a column,
// whatever the number of samples.
TEST(StreamSlice, VerticalSlopeFollowsTheWind) {
  Ctx x;
  x.c->Wvar[0] = W5;
  calc_vstreamslice(x.c, 0, 0, 5.0f, 0.0f, 5.0f, 29.0f, 1.0f, 0);
  const vstream_graphic& g = x.c->VStreamTable[0][0];
  ASSERT_GT(g.numverts, 0);
  double dx = 0, dz = 0;
  for (int i = 0; i < g.numverts; i += 2) {
    const double sx = g.verts[i + 1][0] - g.verts[i][0], sz = g.verts[i + 1][2] - g.verts[i][2];
    if (sx * sz <= 0) continue;  // heads point back or across
    dx += std::fabs(sx), dz += std::fabs(sz);
  }
  ASSERT_GT(dx, 1000.0);
  // Box units: 2 / 29 a column, 0.8 / 4 a level.
  EXPECT_NEAR(dz / dx, 0.5 * 0.2 / (2.0 / 29.0), 0.01);
}
