// Trajectories on analytic winds written to a real grid file: a uniform wind
// (a straight line of the right length and direction), a solid-body rotation
// (the Euler steps' growth of the radius, counter-clockwise), leaving the grid, missing winds,
// the per-step windows, ribbons, coloring and recoloring, deletion, a pool
// that discards while coloring, and the tasks through the work queue.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "common/rules.h"
#include "engine/constants.h"
#include "engine/context.h"
#include "engine/discard.h"
#include "engine/graphics.h"
#include "engine/grid_cache.h"
#include "engine/pool.h"
#include "engine/projection.h"
#include "engine/tasks.h"
#include "engine/trajectory.h"
#include "engine/transforms.h"
#include "engine/work_queue.h"
#include "run.h"
#include "tlg/tlg.h"
#include "written_grid.h"

using namespace talvor::engine;

namespace {

constexpr int NR = 40, NC = 40, NL = 5, NT = 3;
constexpr float SPACING = 1000.0f;  // metres per row, column and level
constexpr float PI = 3.14159265f;
constexpr float PERIOD = 7200.0f;   // seconds: the rotation's period, the data's span
const float OMEGA = 2.0f * PI / PERIOD;
constexpr float RC = 20.0f, CC = 20.0f;  // centre of the rotation

// Uniform wind; rotation; a wind missing from column 30 on; a coloring
// variable equal to the column, missing from row 30 on; zero; an eastward
// wind of 1, 1 and 3 m/s at the three time steps; a wind that changes with
// the time step, row, column and level.
enum Var { UU, VU, WU, UR, VR, UM, COLV, ZERO, UT, UX, VX, WX, NVARS };
constexpr float U0 = 1.0f, V0 = 0.5f, W0 = 0.05f;  // m/s

float value_of(int var, int t, int r, int c, int k) {
  switch (var) {
    case UX: return 0.1f + 0.05f * float(t) + 0.0002f * float(r * r) + 0.01f * float(k * k);
    case VX: return -0.05f + 0.0004f * float(c * c) + 0.03f * float(t) + 0.005f * float(k * k);
    case WX: return 0.4f + 0.1f * float(t) - 0.0002f * float(r * c) + 0.02f * float(k * k);
    case UU: return U0;
    case VU: return V0;
    case WU: return W0;
    // u = -omega (y - yc), v = omega (x - xc) with x east, y north.
    case UR: return OMEGA * SPACING * (static_cast<float>(r) - RC);
    case VR: return OMEGA * SPACING * (static_cast<float>(c) - CC);
    case UM: return c >= 30 ? talvor::MISSING : U0;
    case COLV: return r >= 30 ? talvor::MISSING : static_cast<float>(c);
    case UT: return t == 2 ? 3.0f : 1.0f;
    default: return 0.0f;
  }
}

struct Ctx {
  talvor::test::TempDir dir;
  talvor_context* c = nullptr;

  // steps: the data's time steps, an hour apart (at most 4).
  explicit Ctx(int megabytes = 0, int steps = NT) {
    const std::string file = dir.file("wind.tlg");
    const int nl[NVARS] = {NL, NL, NL, NL, NL, NL, NL, NL, NL, NL, NL, NL};
    const char names[NVARS][10] = {"UU", "VU", "WU", "UR",  "VR", "UM",
                                   "COLV", "ZERO", "UT", "UX", "VX", "WX"};
    const int times[4] = {0, 10000, 20000, 30000}, dates[4] = {99001, 99001, 99001, 99001};
    // Generic projection and levels: metres per row, column and level.
    float proj[MAXPROJARGS] = {0.0f, 0.0f, SPACING, SPACING};
    float vert[MAXVERTARGS] = {0.0f, SPACING};
    testing::internal::CaptureStdout();
    bool ok = tlgCreate(file.c_str(), steps, NVARS, NR, NC, nl, names, times, dates, 4,
                        PROJ_GENERIC, proj, VERT_GENERIC, vert);
    std::vector<float> g(size_t(NR) * NC * NL);
    for (int t = 0; t < steps && ok; ++t)
      for (int v = 0; v < NVARS && ok; ++v) {
        for (int k = 0; k < NL; ++k)
          for (int j = 0; j < NC; ++j)
            for (int i = 0; i < NR; ++i) g[i + size_t(NR) * (j + size_t(NC) * k)] = value_of(v, t, i, j, k);
        ok = tlgWrite(t + 1, v + 1, g.data());
      }
    ok = tlgClose() && ok;
    ok = engine_test::open_written_grid(c, file, megabytes, 1.0f, 0.5f, ok);
    ok = ok && init_traj(c);
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(ok) << log;
    wind(UU, VU, WU);
  }
  ~Ctx() {
    while (c && c->NumTraj > 0) del_last_traj(c);
    destroy_context(c, 0);
  }
  void wind(int u, int v, int w) { c->TrajU = u, c->TrajV = v, c->TrajW = w; }

  struct Path {
    std::vector<float> r, c, l;
    std::vector<int> t;
    int n = 0;
  };
  Path trace_from(float r, float col, float l, int time, int step, int limit = TRAJ_MAX_POINTS) {
    Path p;
    p.r.resize(limit), p.c.resize(limit), p.l.resize(limit), p.t.resize(limit);
    p.n = trace(c, r, col, l, time, step, limit, p.r.data(), p.c.data(), p.l.data(), p.t.data());
    return p;
  }
  traj_graphic* last() { return c->NumTraj > 0 ? c->TrajTable[c->NumTraj - 1] : nullptr; }
};

void run_queue() {
  int size = 0, waiters = 0;
  for (get_queue_info(&size, &waiters); size > 0; get_queue_info(&size, &waiters)) do_one_task(0);
}

}  // namespace

TEST(TrajScales, GenericGridFromItsIncrements) {
  Ctx x;
  EXPECT_EQ(x.c->TrajStep, 1.0f);
  EXPECT_EQ(x.c->TrajLength, 1.0f);
  EXPECT_EQ(x.c->UserTrajStep, 1.0f);
  EXPECT_EQ(x.c->UserTrajLength, 1.0f);
  EXPECT_FLOAT_EQ(x.c->Uscale[3][7], 1.0f / SPACING);
  EXPECT_FLOAT_EQ(x.c->Vscale[3][7], -1.0f / SPACING);
  EXPECT_FLOAT_EQ(x.c->Wscale[2], 1.0f / SPACING);
  ASSERT_EQ(x.c->Elapsed[1], 3600);
  ASSERT_EQ(x.c->Elapsed[2], 7200);
}

// A uniform wind gives a straight line: the backward pass one step before
// the first time, the start twice, then one point per step to the last
// time, each moved by the wind times the step.
TEST(TrajTrace, UniformWindIsAStraightLine) {
  Ctx x;
  const float r0 = 20.0f, c0 = 10.0f, l0 = 1.0f;
  const int step = 100;
  Ctx::Path p = x.trace_from(r0, c0, l0, 0, step);
  ASSERT_EQ(p.n, 2 + 73);
  EXPECT_EQ(p.t[0], -100);
  EXPECT_EQ(p.t[1], 0);
  EXPECT_EQ(p.t[2], 0);
  EXPECT_EQ(p.t[p.n - 1], 7200);
  EXPECT_EQ(p.r[1], r0);
  EXPECT_EQ(p.r[2], r0);
  const float dc = U0 / SPACING, dr = -V0 / SPACING, dl = W0 / SPACING;  // per second
  for (int i = 0; i < p.n; ++i) {
    const float s = static_cast<float>(p.t[i]);
    ASSERT_NEAR(p.c[i], c0 + dc * s, 1e-3f) << i;
    ASSERT_NEAR(p.r[i], r0 + dr * s, 1e-3f) << i;
    ASSERT_NEAR(p.l[i], l0 + dl * s, 1e-3f) << i;
  }
  // 7.2 columns east, 3.6 rows north (rows grow southward), 0.36 levels up.
  EXPECT_NEAR(p.c[p.n - 1] - c0, 7.2f, 1e-3f);
  EXPECT_NEAR(p.r[p.n - 1] - r0, -3.6f, 1e-3f);
  EXPECT_NEAR(p.l[p.n - 1] - l0, 0.36f, 1e-4f);

  // From the middle step: backward to the first time (and one step past it).
  p = x.trace_from(r0, c0, l0, 1, step);
  ASSERT_EQ(p.n, 38 + 37);
  EXPECT_EQ(p.t[0], -100);
  EXPECT_EQ(p.t[37], 3600);
  EXPECT_EQ(p.t[38], 3600);
  EXPECT_NEAR(p.c[0], c0 - 3.7f, 1e-3f);
  // From the last step: only backward, then the start once more.
  p = x.trace_from(r0, c0, l0, 2, step);
  ASSERT_EQ(p.n, 74 + 1);
  EXPECT_EQ(p.t[73], 7200);
  EXPECT_EQ(p.t[74], 7200);
}

// In a solid-body rotation the forward Euler steps of the trace turn the
// parcel counter-clockwise seen from above (rows grow southward), and each
// step multiplies its squared distance from the centre by 1 + (omega dt)^2.
TEST(TrajTrace, SolidBodyRotationFollowsTheEulerRule) {
  Ctx x;
  x.wind(UR, VR, ZERO);
  const int dt = 100;
  Ctx::Path p = x.trace_from(RC, CC + 8.0f, 2.0f, 0, dt);
  ASSERT_EQ(p.n, 2 + 73);  // -100 s, the start twice, 100 .. 7200 s
  const double growth = 1.0 + double(OMEGA * dt) * double(OMEGA * dt);
  for (int i = 2; i + 1 < p.n; ++i) {
    // East and north of the centre.
    const double x0 = p.c[i] - CC, y0 = RC - p.r[i], x1 = p.c[i + 1] - CC, y1 = RC - p.r[i + 1];
    const double r0 = x0 * x0 + y0 * y0, r1 = x1 * x1 + y1 * y1;
    ASSERT_NEAR(r1 / r0, growth, 1e-4) << i;
    ASSERT_GT(x0 * y1 - y0 * x1, 0.0) << i;  // counter-clockwise
    ASSERT_EQ(p.l[i], 2.0f);
  }
  // A quarter turn (with the growth) takes the parcel from east to north.
  const int quarter = 2 + 18;  // 1800 s
  ASSERT_EQ(p.t[quarter], 1800);
  EXPECT_NEAR(p.c[quarter], CC, 1.0f);
  EXPECT_LT(p.r[quarter], RC - 8.0f);
}

// Every forward step is the Euler step through the wind at its time: the
// blend of the two time steps around it, each trilinear in space, exactly
// as get_uvw gives it, in a wind that changes with the step and, not
// linearly, with the place (slow across the grid and fast upward, so the
// parcel stays in a cell's column while the steps and the levels change).
TEST(TrajTrace, ForwardStepsAreEulerStepsThroughTheBlendedWind) {
  Ctx x;
  x.wind(UX, VX, WX);
  const int dt = 300;
  Ctx::Path p = x.trace_from(12.2f, 3.1f, 0.2f, 0, dt);
  ASSERT_EQ(p.t[2], 0);
  ASSERT_GT(p.n, 20);
  int s = 0;
  for (int i = 2; i + 1 < p.n; ++i) {
    const int t = p.t[i];
    while (s + 2 < NT && x.c->Elapsed[s + 1] < t) ++s;
    const float a = float(x.c->Elapsed[s + 1] - t) / float(x.c->Elapsed[s + 1] - x.c->Elapsed[s]);
    float u = 0, v = 0, w = 0;
    ASSERT_EQ(get_uvw(x.c, s, s + 1, a, 1.0f - a, p.r[i], p.c[i], p.l[i], &u, &v, &w), 1) << i;
    ASSERT_EQ(p.t[i + 1], t + dt);
    ASSERT_EQ(p.r[i + 1], p.r[i] + float(dt) * v) << i;
    ASSERT_EQ(p.c[i + 1], p.c[i] + float(dt) * u) << i;
    ASSERT_EQ(p.l[i + 1], p.l[i] + float(dt) * w) << i;
  }
  EXPECT_LT(std::fabs(p.r[p.n - 1] - p.r[2]) + std::fabs(p.c[p.n - 1] - p.c[2]), 2.0f);
  EXPECT_GT(p.l[p.n - 1], 3.0f);
}

// The trajectory ends where it leaves the grid, or where the wind it needs
// is missing; a start outside gives nothing.
TEST(TrajTrace, EndsAtTheGridEdgeAndAtMissingWind) {
  Ctx x;
  x.wind(UU, ZERO, ZERO);
  Ctx::Path p = x.trace_from(20.0f, 35.0f, 0.0f, 0, 100);
  ASSERT_GT(p.n, 3);
  const float last = p.c[p.n - 1];
  EXPECT_LE(last, 39.0f);
  EXPECT_GT(last + 0.1f, 39.0f - 1e-4f);
  EXPECT_LT(p.t[p.n - 1], 7200);

  x.wind(UM, ZERO, ZERO);
  p = x.trace_from(20.0f, 25.0f, 0.0f, 0, 100);
  ASSERT_GT(p.n, 3);
  EXPECT_GT(p.c[p.n - 1], 28.95f);
  EXPECT_LT(p.c[p.n - 1], 30.0f);
  EXPECT_LT(p.t[p.n - 1], 7200);
  // A start next to missing wind: the start point only, twice.
  p = x.trace_from(20.0f, 29.5f, 0.0f, 1, 100);
  EXPECT_EQ(p.n, 2);

  for (auto [r, c, l] : {std::array<float, 3>{-0.1f, 5, 1}, {5, 39.01f, 1}, {5, 5, 4.5f},
                         {5, 5, -0.5f}, {NAN, 5, 1}}) {
    EXPECT_EQ(x.trace_from(r, c, l, 0, 100).n, 0) << r << " " << c << " " << l;
  }
  // The last row, column and level are inside, and no neighbour beyond them
  // is read.
  x.wind(ZERO, ZERO, ZERO);
  EXPECT_EQ(x.trace_from(39.0f, 39.0f, 4.0f, 0, 3600).n, 2 + 3);
  // Without a wind variable nothing is traced; without W the level stays.
  x.wind(-1, VU, ZERO);
  EXPECT_EQ(x.trace_from(5, 5, 1, 0, 100).n, 0);
  x.wind(UU, VU, -1);
  p = x.trace_from(20.0f, 10.0f, 1.5f, 0, 100);
  ASSERT_EQ(p.n, 75);
  EXPECT_EQ(p.l[p.n - 1], 1.5f);
}

// Full arrays stop both passes without writing past them; a step below one
// second is taken as one second; a step longer than the interval between
// time steps blends within the interval it falls in.
TEST(TrajTrace, ArrayLimitAndStepBounds) {
  Ctx x;
  Ctx::Path p = x.trace_from(20.0f, 10.0f, 1.0f, 2, 100, 10);
  ASSERT_EQ(p.n, 10);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(p.t[i], 7200 - 100 * (9 - i));
  for (int step : {0, -5}) {
    p = x.trace_from(20.0f, 10.0f, 1.0f, 1, step, 8);
    ASSERT_EQ(p.n, 8);
    EXPECT_EQ(p.t[7], 3600) << step;
    EXPECT_EQ(p.t[6], 3599) << step;
  }
  p = x.trace_from(20.0f, 10.0f, 1.0f, 0, 5000);
  ASSERT_EQ(p.n, 2 + 3);
  EXPECT_EQ(p.t[3], 5000);
  EXPECT_EQ(p.t[4], 10000);
  EXPECT_NEAR(p.c[4], 10.0f + 10.0f, 1e-3f);
  // Back from 7200 s with 5000 s steps: at 2200 s the wind is the blend of
  // the first two steps (1 m/s), not an extrapolation from the last two.
  x.wind(UT, ZERO, ZERO);
  p = x.trace_from(20.0f, 30.0f, 1.0f, 2, 5000);
  ASSERT_EQ(p.n, 3 + 1);
  EXPECT_EQ(p.t[0], -2800);
  EXPECT_NEAR(p.c[1], 30.0f - 15.0f, 1e-3f);  // 5000 s at 3 m/s
  EXPECT_NEAR(p.c[0], 15.0f - 5.0f, 1e-3f);   // 5000 s at 1 m/s
  // Forward over two steps at once: at 7300 s the wind is the blend of the
  // third and fourth steps (3 and 1 m/s), not an extrapolation from the
  // second and third.
  Ctx four(0, 4);
  four.wind(UT, ZERO, ZERO);
  p = four.trace_from(20.0f, 8.0f, 1.0f, 0, 7300);
  ASSERT_EQ(p.n, 2 + 3);
  EXPECT_EQ(p.t[4], 14600);
  EXPECT_NEAR(p.c[3], 8.0f + 7.3f, 1e-3f);  // 7300 s at 1 m/s
  const float a = (10800.0f - 7300.0f) / 3600.0f;
  EXPECT_NEAR(p.c[4], p.c[3] + 7.3f * (a * 3.0f + (1.0f - a) * 1.0f), 1e-3f);
}

// The stored record: start, multipliers, set and kind, vertices in box
// coordinates, the windows of each time step, Redraw 2 at any step.
TEST(TrajTask, StoredLineAndItsWindows) {
  Ctx x;
  x.c->CurTime = 2;
  x.c->Redraw = 0;
  calc_traj(x.c, 20.0f, 10.0f, 1.0f, 0, 3, 0, 100.0f, 300.0f, -1);
  ASSERT_EQ(x.c->NumTraj, 1);
  EXPECT_EQ(x.c->Redraw, 2);
  EXPECT_GT(x.c->RecentTraj[3], 0);
  traj_graphic* t = x.last();
  EXPECT_EQ(t->lock, 0);
  EXPECT_EQ(t->row, 20.0f);
  EXPECT_EQ(t->column, 10.0f);
  EXPECT_EQ(t->level, 1.0f);
  EXPECT_EQ(t->timestep, 0);
  EXPECT_EQ(t->stepmult, 100.0f);
  EXPECT_EQ(t->lengthmult, 300.0f);
  EXPECT_EQ(t->group, 3);
  EXPECT_EQ(t->kind, 0);
  EXPECT_EQ(t->norms, nullptr);
  EXPECT_EQ(t->colors, nullptr);
  EXPECT_EQ(t->colorvar, -1);
  ASSERT_EQ(t->length, 75);

  Ctx::Path p = x.trace_from(20.0f, 10.0f, 1.0f, 0, 100);
  ASSERT_EQ(p.n, t->length);
  std::vector<int16_t> want(size_t(3) * p.n);
  ASSERT_EQ(grid_to_compXYZ(x.c, 0, 0, p.n, p.r.data(), p.c.data(), p.l.data(),
                            reinterpret_cast<int16_t(*)[3]>(want.data())), 1);
  for (int i = 0; i < p.n; ++i)
    for (int k = 0; k < 3; ++k) ASSERT_NEAR(t->verts[i][k], want[size_t(3) * i + k], 1) << i;

  // Vertex times -100, 0, 0, 100, ..., 7200; trail 300 s.
  EXPECT_EQ(t->start[0], 0);   // -100 .. 0
  EXPECT_EQ(t->len[0], 3);
  EXPECT_EQ(t->start[1], 35);  // 3300 .. 3600
  EXPECT_EQ(t->len[1], 4);
  EXPECT_EQ(t->start[2], 71);  // 6900 .. 7200
  EXPECT_EQ(t->len[2], 4);

  // Two requests at the same point and time are stored twice; the step is
  // the multiplier times TrajStep, truncated.
  x.c->TrajStep = 40.0f;
  calc_traj(x.c, 20.0f, 10.0f, 1.0f, 0, 3, 0, 2.5f, 1.0f, -1);
  calc_traj(x.c, 20.0f, 10.0f, 1.0f, 0, 3, 0, 2.509f, 1.0f, -1);
  ASSERT_EQ(x.c->NumTraj, 3);
  EXPECT_EQ(x.c->TrajTable[1]->length, 75);
  EXPECT_EQ(x.c->TrajTable[2]->length, 75);  // 100.36 s: 100 s steps
  // A trail of 0 s (0.5 truncated) shows only the doubled start point.
  calc_traj(x.c, 20.0f, 10.0f, 1.0f, 0, 3, 0, 2.5f, 0.5f, -1);
  EXPECT_EQ(x.last()->start[0], 1);
  EXPECT_EQ(x.last()->len[0], 2);
  EXPECT_EQ(x.last()->len[1], 0);
  EXPECT_EQ(x.last()->len[2], 0);
  // A start outside the grid stores nothing.
  calc_traj(x.c, -1.0f, 10.0f, 1.0f, 0, 3, 0, 2.5f, 1.0f, -1);
  EXPECT_EQ(x.c->NumTraj, 4);
}

// Ribbon vertices come in pairs about each point: 0.026666667 box units
// apart, with unit normals perpendicular to the path and the width; even
// vertices carry time 0, odd ones the point's time.
TEST(TrajTask, RibbonOfACurvedPath) {
  Ctx x;
  x.wind(UR, VR, ZERO);
  calc_traj(x.c, RC, CC + 8.0f, 2.0f, 0, 0, 1, 60.0f, 600.0f, -1);
  ASSERT_EQ(x.c->NumTraj, 1);
  traj_graphic* t = x.last();
  EXPECT_EQ(t->kind, 1);
  ASSERT_NE(t->norms, nullptr);
  const int n = x.trace_from(RC, CC + 8.0f, 2.0f, 0, 60).n;
  ASSERT_EQ(n, 2 + 121);
  ASSERT_EQ(t->length, 2 * n);
  auto width = [&](int i) {
    const auto* a = t->verts[2 * i];
    const auto* b = t->verts[2 * i + 1];
    float d2 = 0;
    for (int k = 0; k < 3; ++k) d2 += float(b[k] - a[k]) * float(b[k] - a[k]);
    return std::sqrt(d2);
  };
  // Before the first bend (the start point is doubled) the side lies across
  // the path and the vertical: the width is horizontal and the normal up.
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(width(i), 266.67f, 3.0f) << i;
    EXPECT_NEAR(t->verts[2 * i + 1][2], t->verts[2 * i][2], 1) << i;
    EXPECT_EQ(t->norms[2 * i][0], 0) << i;
    EXPECT_EQ(t->norms[2 * i][1], 0) << i;
    EXPECT_EQ(t->norms[2 * i][2], 125) << i;
  }
  for (int i = 3; i < n; ++i) {
    ASSERT_NEAR(width(i), 266.67f, 3.0f) << i;  // compressed units
    // A horizontal path bends about the vertical: the width is vertical and
    // the normal horizontal.
    const auto* a = t->verts[2 * i];
    const auto* b = t->verts[2 * i + 1];
    ASSERT_NEAR(b[0], a[0], 1) << i;
    ASSERT_NEAR(b[1], a[1], 1) << i;
    const auto* nm = t->norms[2 * i];
    EXPECT_EQ(nm[2], 0) << i;
    ASSERT_NEAR(std::hypot(float(nm[0]), float(nm[1])), 125.0f, 2.0f) << i;
    EXPECT_EQ(std::memcmp(t->norms[2 * i], t->norms[2 * i + 1], 3), 0);
  }
  // Point times -60, 0, 0, 60, ...; a window starts on the odd vertex of its
  // first point once the trail's bound is past 0: at 3600 s the trail starts
  // at 3000 s (point 52, vertex 105) and ends with point 62 (3600 s, vertex
  // 125) and the even vertex after it.
  EXPECT_EQ(t->start[0], 0);
  EXPECT_EQ(t->start[1], 105);
  EXPECT_EQ(t->len[1], 22);
}

// A ribbon in a uniform wind has no bend anywhere: every pair is the full
// width apart, across the path, with unit normals across it; a level path
// lies flat, facing up.
TEST(TrajTask, RibbonOfAStraightPath) {
  Ctx x;
  for (int w : {int(WU), int(ZERO)}) {
    SCOPED_TRACE(w);
    x.wind(UU, VU, w);
    calc_traj(x.c, 20.0f, 10.0f, 1.0f, 0, 0, 1, 100.0f, 1.0f, -1);
    const traj_graphic* t = x.last();
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->length, 2 * 75);
    // The path's direction from its first to its last point.
    float dir[3], len = 0;
    for (int k = 0; k < 3; ++k) {
      dir[k] = float(t->verts[t->length - 1][k] + t->verts[t->length - 2][k]) -
               float(t->verts[1][k] + t->verts[0][k]);
      len += dir[k] * dir[k];
    }
    len = std::sqrt(len);
    for (float& d : dir) d /= len;
    for (int i = 0; i < t->length; i += 2) {
      float wv[3], wlen = 0, across = 0, nlen = 0, nacross = 0;
      for (int k = 0; k < 3; ++k) {
        wv[k] = float(t->verts[i + 1][k] - t->verts[i][k]);
        wlen += wv[k] * wv[k];
        across += wv[k] * dir[k];
        // Stored normals have x negated.
        const float nk = float(t->norms[i][k]) * (k == 0 ? -1.0f : 1.0f);
        nlen += nk * nk;
        nacross += nk * dir[k];
      }
      ASSERT_NEAR(std::sqrt(wlen), 266.67f, 2.0f) << i;
      ASSERT_NEAR(across, 0.0f, 2.0f) << i;
      ASSERT_NEAR(std::sqrt(nlen), 125.0f, 2.0f) << i;
      ASSERT_NEAR(nacross, 0.0f, 2.0f) << i;
      if (w == ZERO) {
        ASSERT_GE(t->norms[i][2], 124) << i;  // 125 times the unit, truncated
      }
    }
  }
}

// A ribbon of more than half the point limit does not overflow the arrays;
// huge step multipliers saturate; a ribbon of two points at one place (a
// parcel that cannot move) is as wide as any, east to west, facing up.
TEST(TrajTask, LongRibbonHugeStepsAndTwoPointRibbon) {
  Ctx x;
  x.wind(ZERO, ZERO, ZERO);
  calc_traj(x.c, 5.0f, 5.0f, 1.0f, 0, 0, 1, 2.0f, 1.0f, -1);
  traj_graphic* t = x.last();
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->length, 2 * (2 + 3601));
  EXPECT_EQ(t->start[2], 2 * (2 + 3600) + 1);
  EXPECT_EQ(t->len[2], 0);  // a trail of 1 s holds one vertex
  // From the last step with a 10000 s step: back to -2800 s, then the start.
  calc_traj(x.c, 5.0f, 5.0f, 1.0f, 2, 0, 1, 10000.0f, 1.0f, -1);
  ASSERT_EQ(x.last()->length, 2 * 3);
  // A step beyond the int range: one point each way.
  calc_traj(x.c, 5.0f, 5.0f, 1.0f, 1, 0, 0, 3.0e9f, 1.0f, -1);
  ASSERT_EQ(x.last()->length, 4);
  x.wind(UM, ZERO, ZERO);
  calc_traj(x.c, 5.0f, 29.5f, 1.0f, 0, 0, 1, 100.0f, 1.0f, -1);
  t = x.last();
  ASSERT_EQ(t->length, 4);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(t->norms[i][0], 0);
    EXPECT_EQ(t->norms[i][1], 0);
    EXPECT_EQ(t->norms[i][2], 125);
  }
  for (int i = 0; i < 4; i += 2) {
    EXPECT_NEAR(t->verts[i + 1][0] - t->verts[i][0], 266, 1);
    EXPECT_EQ(t->verts[i + 1][1], t->verts[i][1]);
    EXPECT_EQ(t->verts[i + 1][2], t->verts[i][2]);
  }
  std::string why;
  EXPECT_TRUE(check_pool(x.c, &why)) << why;
}

// Color indexes follow the coloring variable along the path (255 where it is
// missing); recoloring a set through the queue touches only that set and
// asks for a redraw; -1 removes the colors.
TEST(TrajColor, ColoringAndRecoloringASet) {
  Ctx x;
  ASSERT_EQ(x.c->MinVal[COLV], 0.0f);
  ASSERT_EQ(x.c->MaxVal[COLV], 39.0f);
  calc_traj(x.c, 20.0f, 10.0f, 1.0f, 0, 0, 0, 100.0f, 1.0f, COLV);
  calc_traj(x.c, 32.0f, 10.0f, 1.0f, 0, 0, 0, 100.0f, 1.0f, -1);  // from the missing rows
  calc_traj(x.c, 20.0f, 10.0f, 1.0f, 0, 1, 0, 100.0f, 1.0f, -1);  // another set
  ASSERT_EQ(x.c->NumTraj, 3);
  traj_graphic* a = x.c->TrajTable[0];
  traj_graphic* b = x.c->TrajTable[1];
  traj_graphic* other = x.c->TrajTable[2];
  ASSERT_EQ(a->colorvar, COLV);
  ASSERT_NE(a->colors, nullptr);
  Ctx::Path p = x.trace_from(20.0f, 10.0f, 1.0f, 0, 100);
  ASSERT_EQ(p.n, a->length);
  for (int i = 0; i < p.n; ++i)
    ASSERT_NEAR(a->colors[i], p.c[i] * 254.0f / 39.0f, 1.5f) << i;

  init_queue();
  x.c->TrajColorVar[0] = COLV;
  x.c->Redraw = 0;
  ASSERT_EQ(request_traj_recoloring(x.c, 0), 1);
  run_queue();
  EXPECT_EQ(x.c->Redraw, 1);
  ASSERT_EQ(b->colorvar, COLV);
  ASSERT_NE(b->colors, nullptr);
  p = x.trace_from(32.0f, 10.0f, 1.0f, 0, 100);
  int missing = 0, shown = 0;
  for (int i = 0; i < p.n; ++i) {
    if (p.r[i] > 29.01f) {
      ASSERT_EQ(b->colors[i], 255) << i;
      ++missing;
    } else if (p.r[i] < 28.99f) {
      ASSERT_NEAR(b->colors[i], p.c[i] * 254.0f / 39.0f, 1.5f) << i;
      ++shown;
    }
  }
  EXPECT_GT(missing, 10);
  EXPECT_GT(shown, 10);
  EXPECT_EQ(other->colorvar, -1);
  EXPECT_EQ(other->colors, nullptr);

  // Nothing differs any more: no redraw.
  x.c->Redraw = 0;
  recolor_traj_set(x.c, 0);
  EXPECT_EQ(x.c->Redraw, 0);
  // None, and a variable that does not exist, leave no colors.
  for (int cv : {-1, 57}) {
    x.c->TrajColorVar[0] = cv;
    recolor_traj_set(x.c, 0);
    EXPECT_EQ(a->colors, nullptr);
    EXPECT_EQ(b->colors, nullptr);
    EXPECT_EQ(a->colorvar, -1);
  }
  std::string why;
  EXPECT_TRUE(check_pool(x.c, &why)) << why;
}

// Deleting the last trajectory and a whole set keeps the others in order
// and gives every byte back to the pool.
TEST(TrajDelete, LastAndSet) {
  Ctx x(8);
  const int base = mem_used(x.c);
  const int sets[5] = {0, 1, 0, 2, 0};
  for (int i = 0; i < 5; ++i)
    calc_traj(x.c, 20.0f, 10.0f + static_cast<float>(i), 1.0f, 0, sets[i], i % 2, 100.0f, 1.0f,
              i == 2 ? COLV : -1);
  ASSERT_EQ(x.c->NumTraj, 5);
  EXPECT_GT(mem_used(x.c), base);
  traj_graphic* keep1 = x.c->TrajTable[1];
  traj_graphic* keep3 = x.c->TrajTable[3];
  del_traj_group(x.c, 0);
  ASSERT_EQ(x.c->NumTraj, 2);
  EXPECT_EQ(x.c->TrajTable[0], keep1);
  EXPECT_EQ(x.c->TrajTable[1], keep3);
  EXPECT_EQ(x.c->TrajTable[2], nullptr);
  del_last_traj(x.c);
  ASSERT_EQ(x.c->NumTraj, 1);
  EXPECT_EQ(x.c->TrajTable[0], keep1);
  EXPECT_EQ(x.c->TrajTable[1], nullptr);
  del_last_traj(x.c);
  del_last_traj(x.c);  // nothing left: nothing happens
  EXPECT_EQ(x.c->NumTraj, 0);
  EXPECT_EQ(mem_used(x.c), base);
  std::string why;
  EXPECT_TRUE(check_pool(x.c, &why)) << why;
}

// The pool is so full that colors can only be had by discarding: the set
// being colored is stamped first, so the older other set goes; when only it
// is left, it goes itself and nothing is stored into the freed record.
TEST(TrajColor, ColoringWhileThePoolDiscards) {
  Ctx x(4);
  const int base = mem_used(x.c);
  calc_traj(x.c, 20.0f, 10.0f, 1.0f, 0, 0, 0, 100.0f, 1.0f, -1);  // older
  calc_traj(x.c, 20.0f, 12.0f, 1.0f, 0, 1, 0, 100.0f, 1.0f, -1);  // newer
  ASSERT_EQ(x.c->NumTraj, 2);
  traj_graphic* a = x.c->TrajTable[0];
  ASSERT_GT(a->length, 64);
  auto fill = [&] { return allocate(x.c, mem_available(x.c) - 48); };
  testing::internal::CaptureStdout();
  void* filler = fill();
  ASSERT_NE(filler, nullptr);
  color_traj(x.c, a, COLV);
  ASSERT_EQ(x.c->NumTraj, 1);
  EXPECT_EQ(x.c->TrajTable[0], a);
  EXPECT_EQ(a->colorvar, COLV);
  EXPECT_NE(a->colors, nullptr);
  deallocate(x.c, filler, -1);

  color_traj(x.c, a, -1);
  filler = fill();
  ASSERT_NE(filler, nullptr);
  color_traj(x.c, a, COLV);
  EXPECT_EQ(x.c->NumTraj, 0);
  deallocate(x.c, filler, -1);
  testing::internal::GetCapturedStdout();
  std::string why;
  EXPECT_TRUE(check_pool(x.c, &why)) << why;
  EXPECT_EQ(mem_used(x.c), base);
}

// Through the work queue: the task runs with the entry's start, set, ribbon
// flag and multipliers and the set's coloring variable as it is when the
// task runs, sets Redraw to 2 at any step; the 10001st trajectory is
// ignored; the dispatcher traces the task under Debug.
TEST(TrajTask, ThroughTheQueue) {
  Ctx x;
  init_queue();
  x.c->CurTime = 2;
  x.c->Redraw = 0;
  ASSERT_EQ(request_traj(x.c, 20.0f, 10.0f, 1.0f, 0, 2, 1, 100.0f, 300.0f), 1);
  ASSERT_EQ(request_traj(x.c, 20.0f, 10.0f, 1.0f, 0, 2, 1, 100.0f, 300.0f), 1);
  x.c->TrajColorVar[2] = COLV;
  run_queue();
  ASSERT_EQ(x.c->NumTraj, 2);
  EXPECT_EQ(x.c->Redraw, 2);
  for (traj_graphic* t : {x.c->TrajTable[0], x.c->TrajTable[1]}) {
    EXPECT_EQ(t->group, 2);
    EXPECT_EQ(t->kind, 1);
    EXPECT_EQ(t->stepmult, 100.0f);
    EXPECT_EQ(t->lengthmult, 300.0f);
    EXPECT_EQ(t->length, 2 * 75);
    EXPECT_EQ(t->colorvar, COLV);
    ASSERT_NE(t->colors, nullptr);
  }
  EXPECT_EQ(std::memcmp(x.c->TrajTable[0]->verts, x.c->TrajTable[1]->verts, 6 * 150), 0);

  Debug = 1;
  testing::internal::CaptureStdout();
  ASSERT_EQ(request_traj(x.c, 20.0f, 10.5f, 1.25f, 1, 4, 0, 100.0f, 1.0f), 1);
  run_queue();
  const std::string log = testing::internal::GetCapturedStdout();
  Debug = 0;
  EXPECT_NE(log.find("calc_traj( 20.000000 10.500000 1.250000 1 4 )\n"), std::string::npos) << log;
  EXPECT_EQ(x.c->NumTraj, 3);

  // A full table: the request runs and stores nothing.
  const int n = x.c->NumTraj;
  x.c->NumTraj = TRAJ_MAX_COUNT;
  calc_traj(x.c, 20.0f, 10.0f, 1.0f, 0, 0, 0, 100.0f, 1.0f, -1);
  EXPECT_EQ(x.c->NumTraj, TRAJ_MAX_COUNT);
  EXPECT_EQ(x.c->TrajTable[TRAJ_MAX_COUNT - 1], nullptr);
  x.c->NumTraj = n;
}

// The scaled winds at a grid point and at a real position and time.
TEST(TrajWind, PointAndBlendedWinds) {
  Ctx x;
  float u = -1, v = -1, w = -1;
  ASSERT_EQ(get_discrete_uvw(x.c, 1, 3, 4, 1, &u, &v, &w), 1);
  EXPECT_FLOAT_EQ(u, U0 / SPACING);
  EXPECT_FLOAT_EQ(v, -V0 / SPACING);
  EXPECT_FLOAT_EQ(w, W0 / SPACING);
  for (auto [t, r, c, l] : {std::array<int, 4>{1, -1, 4, 1}, {1, NR, 4, 1}, {1, 3, NC, 1},
                            {1, 3, 4, NL}, {1, 3, 4, -1}, {1, 3, 4, 100}, {NT, 3, 4, 1},
                            {-1, 3, 4, 1}}) {
    u = 7;
    EXPECT_EQ(get_discrete_uvw(x.c, t, r, c, l, &u, &v, &w), 0) << t << r << c << l;
    EXPECT_EQ(u, 7.0f);
  }
  x.wind(UT, VU, -1);
  ASSERT_EQ(get_uvw(x.c, 0, 2, 0.25f, 0.75f, 3.5f, 4.25f, 1.5f, &u, &v, &w), 1);
  EXPECT_FLOAT_EQ(u, (0.25f * 1.0f + 0.75f * 3.0f) / SPACING);
  EXPECT_FLOAT_EQ(v, -V0 / SPACING);
  EXPECT_EQ(w, 0.0f);
  // The last row, column and level need no point beyond them.
  EXPECT_EQ(get_uvw(x.c, 0, 1, 0.5f, 0.5f, NR - 1, NC - 1, NL - 1, &u, &v, &w), 1);
  EXPECT_EQ(get_uvw(x.c, 0, 1, 0.5f, 0.5f, NR - 0.9f, 3, 1, &u, &v, &w), 0);
  // Next to a missing value: no wind.
  x.wind(UM, VU, WU);
  EXPECT_EQ(get_uvw(x.c, 0, 1, 0.5f, 0.5f, 3, 29.0f, 1, &u, &v, &w), 1);
  EXPECT_EQ(get_uvw(x.c, 0, 1, 0.5f, 0.5f, 3, 29.01f, 1, &u, &v, &w), 0);
}
