// Every slice, wind, stream, trajectory and volume task over hostile input on
// the largest grid a data set can have (200 x 200 x 100, two steps): all-
// missing, constant, one-level and offset-level variables; not-a-number,
// infinite, tiny, huge and negative intervals and levels; end points outside
// the grid, not a number and equal; densities 0, NaN, -1, 1e-9 and 1e9;
// trajectories started outside, on the last row, column and level, at the
// last step and without W. Each task must finish and leave a well-formed
// record (valid, counts matching lists, outlines finite, windows inside
// their vertices), and the pool must stay whole and give every byte back.
// The sanitizer build runs it too.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "common/rules.h"
#include "engine/constants.h"
#include "engine/context.h"
#include "engine/discard.h"
#include "engine/graphics.h"
#include "engine/grid_cache.h"
#include "engine/pool.h"
#include "engine/tasks.h"
#include "engine/trajectory.h"
#include "engine/volume.h"
#include "run.h"
#include "tlg/tlg.h"
#include "written_grid.h"

using namespace talvor::engine;

namespace {

// At these sizes a full variable holds 200 x 200 x 100 = 4,000,000 values, the upper bound for the
// loops and buffers below.
constexpr int NR = 200, NC = 200, NL = 100;
// The enumerators are the variables' positions in the file and the indices of the context's
// tables, so names, NLS and LOWLEVS must list their entries in this same order. NVARS stays last
// because it is the count.
enum Var { U, V, W, MISS, CONST, ONE, OFF, NVARS };
constexpr int NLS[NVARS] = {NL, NL, NL, NL, NL, 1, 40};
// First grid level each variable covers. OFF has 40 levels from 30, so its data lie on levels 30
// to 69 and are absent above and below.
constexpr int LOWLEVS[NVARS] = {0, 0, 0, 0, 0, 0, 30};
constexpr float inf = std::numeric_limits<float>::infinity();
constexpr float nan = std::numeric_limits<float>::quiet_NaN();

// k is the level in the whole grid, not in the variable's own storage, so the caller adds LOWLEVS
// first. The default case serves ONE and OFF: the first stored value of OFF is 0 + 0 + 30 = 30.
// Only U differs between the two steps, by 1.
float value(int var, int t, int r, int c, int k) {
  const float x = 0.05f * float(c), y = 0.04f * float(r);
  switch (var) {
    case U: return 8.0f + 15.0f * std::sin(y) * std::cos(x) + 0.1f * float(k) + float(t);
    case V: return -15.0f * std::cos(y) * std::sin(x);
    case W: return 0.2f * std::sin(x + y);
    case MISS: return talvor::MISSING;
    case CONST: return 5.0f;
    default: return float(r) + float(c) + float(k);
  }
}

// The file, the context and the volume are made once for the suite, because writing the grids is
// costly. Tests therefore share state: each one's graphics are freed in TearDown, and settings
// changed in the context stay for the next test unless put back.
class Hostile : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new talvor::test::TempDir();
    const std::string file = dir_->file("hostile.tlg");
    const char names[NVARS][10] = {"U", "V", "W", "MISS", "CONST", "ONE", "OFF"};
    const int times[2] = {0, 10000}, dates[2] = {99001, 99001};
    float proj[MAXPROJARGS] = {50.0f, 100.0f, 0.1f, 0.1f};
    float vert[MAXVERTARGS] = {0.0f, 0.2f};
    // The library's output is held back and shown only as the message of the assertion below. The
    // capture has to end before that assertion, which may leave the function.
    testing::internal::CaptureStdout();
    bool ok = tlgCreate(file.c_str(), 2, NVARS, NR, NC, NLS, names, times, dates, 1, PROJ_LINEAR,
                        proj, VERT_EQUAL_KM, vert) &&
              tlgSetLowLev(LOWLEVS);
    // One buffer sized for the largest variable serves all of them; a shorter variable fills only
    // the front of it, 40,000 values for ONE.
    std::vector<float> g(size_t(NR) * NC * NL);
    for (int t = 0; t < 2 && ok; ++t)
      for (int v = 0; v < NVARS && ok; ++v) {
        // Rows run fastest, then columns, then levels: row 1, column 2, level 3 goes to 1 + 200 *
        // (2 + 200 * 3) = 120401.
        for (int k = 0; k < NLS[v]; ++k)
          for (int c = 0; c < NC; ++c)
            for (int r = 0; r < NR; ++r)
              g[r + size_t(NR) * (c + size_t(NC) * k)] = value(v, t, r, c, k + LOWLEVS[v]);
        // Steps and variables count from 1 in this call, while the loops and the enum count from
        // 0.
        ok = tlgWrite(t + 1, v + 1, g.data());
      }
    // The close stands on the left of the && so that it runs even when a write has failed.
    ok = tlgClose() && ok;
    ok = engine_test::open_written_grid(ctx_, file, 320, 1.0f, 0.5f, ok) && init_traj(ctx_);
    // Allocated for the deepest variable, so the one volume can take every variable in the Volumes
    // test.
    if (ok) ctx_->VolumeFlag = alloc_volume(ctx_, NR, NC, ctx_->MaxNl);
    const std::string log = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(ok && ctx_->VolumeFlag) << log;
    // Taken after the trajectory and volume set-up, whose memory lives as long as the context and
    // must not count as kept by a test.
    base_ = mem_used(ctx_);
  }
  static void TearDownTestSuite() {
    destroy_context(ctx_, 0);
    delete dir_;
  }
  // Runs after each test, and the order matters: slices and trajectories have to be gone before
  // the pool's use is compared with base_. A mismatch here points to the test that just ended.
  void TearDown() override {
    free_all_graphics(ctx_);
    while (ctx_->NumTraj > 0) del_last_traj(ctx_);
    std::string why;
    EXPECT_TRUE(check_pool(ctx_, &why)) << why;
    EXPECT_EQ(mem_used(ctx_), base_) << "graphics kept memory after being freed";
  }
  static inline talvor::test::TempDir* dir_ = nullptr;
  static inline talvor_context* ctx_ = nullptr;
  static inline int base_ = 0;
};

// A list of n entries is there exactly when n > 0.
template <typename P>
void expect_list(const P* list, int n, const char* what) {
  EXPECT_GE(n, 0) << what;
  // Compares two truth values, so a null list with a count of 3 fails, and so does a list that is
  // present with a count of 0.
  EXPECT_EQ(list != nullptr, n > 0) << what;
}

// Unlike the vertex lists, an outline may not be empty, even when the slice itself drew nothing.
// The ASSERT leaves only this helper, at the first bad point; the calling test goes on.
void expect_outline(const float (*box)[3], int n) {
  expect_list(box, n, "outline");
  EXPECT_GT(n, 0);
  for (int i = 0; i < n; ++i)
    for (int k = 0; k < 3; ++k) ASSERT_TRUE(std::isfinite(box[i][k])) << "outline point " << i;
}

template <typename G>
void expect_contours(const G& g) {
  // Fatal, so the counts and lists of an invalid record are not looked at.
  ASSERT_EQ(g.valid, 1);
  expect_list(g.verts1, g.num1, "list 1");
  expect_list(g.verts2, g.num2, "list 2");
  expect_list(g.verts3, g.num3, "list 3");
  // Each list holds whole segments of two vertices. With counts already checked as not negative,
  // the sum is 0 only if all three are even.
  EXPECT_EQ(g.num1 % 2 + g.num2 % 2 + g.num3 % 2, 0);
  expect_outline(g.boxverts, g.numboxverts);
}

template <typename G>
void expect_mesh(const G& g) {
  ASSERT_EQ(g.valid, 1);
  EXPECT_GT(g.rows, 0);
  EXPECT_GT(g.columns, 0);
  EXPECT_NE(g.verts, nullptr);
  EXPECT_NE(g.colors, nullptr);
}

// Segments in vertex pairs, or arrows of four vertices (wind records made
// as arrows).
template <typename G>
void expect_segments(const G& g) {
  ASSERT_EQ(g.valid, 1);
  expect_list(g.verts, g.numverts, "vertices");
  int per = 2;
  // Stream records are checked by this template too and need no barbs member: the test is made at
  // compile time, and without the member the line drops out and per stays 2. A plain if would not
  // compile for them.
  if constexpr (requires { g.barbs; }) per = g.barbs ? 2 : 4;
  EXPECT_EQ(g.numverts % per, 0);
  expect_outline(g.boxverts, g.numboxverts);
}

// Levels that are no number come last: they place nothing, so the record
// keeps the slice of the last level before them.
const float LEVELS[] = {-5.0f, 1.0e9f, 0.0f, 99.0f, 50.5f, 30.0f, 3.0e-39f, nan, inf, -inf};
// Has to equal the last finite entry of LEVELS; a finite level added after it must be copied here.
// The value is below the smallest normal float but is not zero.
constexpr float LAST_LEVEL = 3.0e-39f;
const float INTERVALS[] = {nan, inf, -inf, 1.0e-30f, 1.0e30f, -5.0f, 0.0f, 2.0f, 3.0e-39f};
const float DENSITIES[] = {0.0f, nan, -1.0f, 1.0e-9f, 1.0e9f, 0.5f, inf};
const float SCALES[] = {nan, inf, 0.0f, 1.0e30f, -1.0f, 1.0f};
struct Ends {
  float r1, c1, r2, c2;
};
// The last two rows are valid slices at the limits of the grid: corner to corner, and along the
// last row, 199.
const Ends ENDS[] = {{-50.0f, 300.0f, 250.0f, -3.0f}, {nan, 5.0f, 10.0f, nan},
                     {12.0f, 12.0f, 12.0f, 12.0f},    {inf, -inf, 0.0f, 0.0f},
                     {0.0f, 0.0f, 199.0f, 199.0f},    {199.0f, 0.0f, 199.0f, 199.0f}};
// One variable for each kind of content: varying, all missing, constant, single level and offset
// levels.
const int VARS[] = {U, MISS, CONST, ONE, OFF};

// The number after ctx_ is also the second index of the table, so each check reads the record just
// computed. Repeated calls replace the same record, which exercises remaking as well as making.
TEST_F(Hostile, ContourSlices) {
  for (int v : VARS) {
    SCOPED_TRACE(v);
    for (float in : INTERVALS) {
      calc_hslice(ctx_, 1, v, in, -1.0e30f, 1.0e30f, 50.0f, 0);
      expect_contours(ctx_->HSliceTable[v][1]);
    }
    for (float lev : LEVELS) {
      // The interval is ordinary here, but the limits are not a number and infinite, so bad limits
      // and bad levels meet in one call.
      calc_hslice(ctx_, 0, v, 5.0f, nan, inf, lev, 0);
      expect_contours(ctx_->HSliceTable[v][0]);
    }
    EXPECT_EQ(ctx_->HSliceTable[v][0].level, LAST_LEVEL);
    for (const Ends& e : ENDS) {
      calc_vslice(ctx_, 0, v, -3.0f, -inf, nan, e.r1, e.c1, e.r2, e.c2, 0);
      expect_contours(ctx_->VSliceTable[v][0]);
    }
    calc_vslice(ctx_, 1, v, nan, 0.0f, 1.0f, 0.0f, 0.0f, 199.0f, 199.0f, 0);
    expect_contours(ctx_->VSliceTable[v][1]);
  }
}

TEST_F(Hostile, ColoredSlices) {
  for (int v : VARS) {
    SCOPED_TRACE(v);
    for (float lev : LEVELS) {
      calc_chslice(ctx_, 1, v, lev, 0);
      expect_mesh(ctx_->CHSliceTable[v][1]);
    }
    EXPECT_EQ(ctx_->CHSliceTable[v][1].level, LAST_LEVEL);
    for (const Ends& e : ENDS) {
      calc_cvslice(ctx_, 0, v, e.r1, e.c1, e.r2, e.c2, 0);
      expect_mesh(ctx_->CVSliceTable[v][0]);
      for (const auto& p : ctx_->CVSliceTable[v][0].tick)
        for (float x : p) ASSERT_TRUE(std::isfinite(x));
    }
  }
}

TEST_F(Hostile, WindSlices) {
  // Set 0 with W, set 1 without; then winds that are all missing, constant,
  // on one level, or on other levels than V and W (vertical slices of those
  // are not made: the record keeps the last slice).
  const int sets[][3] = {{U, V, W}, {MISS, V, W}, {CONST, CONST, CONST}, {ONE, ONE, -1}, {OFF, V, W}};
  ctx_->Uvar[1] = U, ctx_->Vvar[1] = V, ctx_->Wvar[1] = -1;
  // The ordinary winds must come first: later sets leave some vertical records unmade, and the
  // checks then read the ones kept from this pass.
  bool first = true;
  for (const auto& s : sets) {
    ctx_->Uvar[0] = s[0], ctx_->Vvar[0] = s[1], ctx_->Wvar[0] = s[2];
    for (int barbs : {0, 1}) {
      ctx_->WindBarbs = barbs;
      SCOPED_TRACE(testing::Message() << "U " << s[0] << " barbs " << barbs);
      for (int set : {0, 1}) {
        // Set 1 keeps the same variables throughout, so one pass with each barbs setting covers
        // it.
        if (set == 1 && !first) continue;
        for (float d : DENSITIES) {
          calc_hwindslice(ctx_, 0, set, 50.0f, 1.0f, d, 0);
          expect_segments(ctx_->HWindTable[set][0]);
          calc_vwindslice(ctx_, 1, set, 0.0f, 0.0f, 199.0f, 150.0f, 1.0f, d, 0);
          expect_segments(ctx_->VWindTable[set][1]);
        }
      }
      if (!first) continue;
      for (float sc : SCALES) {
        calc_hwindslice(ctx_, 1, 0, 20.0f, sc, 0.25f, 0);
        expect_segments(ctx_->HWindTable[0][1]);
      }
      for (float lev : LEVELS) {
        calc_hwindslice(ctx_, 0, 0, lev, 2.0f, 0.1f, 0);
        expect_segments(ctx_->HWindTable[0][0]);
      }
      EXPECT_EQ(ctx_->HWindTable[0][0].level, LAST_LEVEL);
      for (const Ends& e : ENDS) {
        calc_vwindslice(ctx_, 0, 0, e.r1, e.c1, e.r2, e.c2, 1.0f, 0.3f, 0);
        expect_segments(ctx_->VWindTable[0][0]);
      }
    }
    first = false;
  }
  // The context is shared, so the arrow setting is restored for later tests.
  ctx_->WindBarbs = 0;
}

TEST_F(Hostile, StreamSlices) {
  const int sets[][3] = {{U, V, W}, {MISS, V, W}, {CONST, CONST, CONST}, {ONE, ONE, ONE}, {OFF, V, W}};
  for (const auto& s : sets) {
    SCOPED_TRACE(s[0]);
    ctx_->Uvar[0] = s[0], ctx_->Vvar[0] = s[1], ctx_->Wvar[0] = s[2];
    for (float d : DENSITIES) {
      calc_hstreamslice(ctx_, 0, 0, 50.0f, d, 0);
      expect_segments(ctx_->HStreamTable[0][0]);
      calc_vstreamslice(ctx_, 1, 0, 0.0f, 0.0f, 199.0f, 150.0f, d, 0);
      expect_segments(ctx_->VStreamTable[0][1]);
    }
    for (float lev : LEVELS) {
      calc_hstreamslice(ctx_, 1, 0, lev, 1.0f, 0);
      expect_segments(ctx_->HStreamTable[0][1]);
    }
    EXPECT_EQ(ctx_->HStreamTable[0][1].level, LAST_LEVEL);
    for (const Ends& e : ENDS) {
      calc_vstreamslice(ctx_, 0, 0, e.r1, e.c1, e.r2, e.c2, 1.0f, 0);
      expect_segments(ctx_->VStreamTable[0][0]);
    }
  }
  // A constant wind along the whole slice, and calm air, with the engine
  // at its densest.
  ctx_->Uvar[0] = CONST, ctx_->Vvar[0] = MISS;
  calc_hstreamslice(ctx_, 0, 0, 50.0f, 2.0f, 0);
  // V is missing at every point, so no vertices are expected.
  EXPECT_EQ(ctx_->HStreamTable[0][0].numverts, 0);
}

TEST_F(Hostile, Trajectories) {
  struct Start {
    float r, c, l;
    int t;
  };
  const Start starts[] = {{-1.0f, 10.0f, 10.0f, 0}, {10.0f, 200.5f, 10.0f, 0}, {nan, 5.0f, 5.0f, 0},
                          {5.0f, 5.0f, inf, 1},     {199.0f, 199.0f, 99.0f, 1}, {199.0f, 0.0f, 0.0f, 0},
                          {0.0f, 199.0f, 99.0f, 1}, {100.0f, 100.0f, 50.0f, 1}, {100.0f, 100.0f, 50.0f, 0}};
  const float mults[] = {1.0f, 0.0f, nan, -1.0f, 1.0e30f, 1.0e-9f};
  const int winds[][3] = {{U, V, W}, {U, V, -1}, {MISS, V, W}, {CONST, CONST, CONST}, {OFF, OFF, OFF}};
  const int colors[] = {-1, U, MISS, ONE, OFF};
  // Counts calls, not trajectories. As 8 and 5 share no factor, the remainders below run through
  // all 40 pairs of set and colour variable.
  int made = 0;
  for (const auto& w : winds) {
    ctx_->TrajU = w[0], ctx_->TrajV = w[1], ctx_->TrajW = w[2];
    for (const Start& s : starts)
      for (float m : mults)
        for (int ribbon : {0, 1}) {
          SCOPED_TRACE(testing::Message() << "U " << w[0] << " start " << s.r << " " << s.c << " "
                                          << s.l << " at " << s.t << " mult " << m);
          const int before = ctx_->NumTraj;
          calc_traj(ctx_, s.r, s.c, s.l, s.t, made % 8, ribbon, m, m, colors[made % 5]);
          ++made;
          // A start may be refused; an unchanged count shows it, and there is then no new entry to
          // check.
          if (ctx_->NumTraj == before) continue;
          const traj_graphic* t = ctx_->TrajTable[ctx_->NumTraj - 1];
          ASSERT_NE(t, nullptr);
          EXPECT_GT(t->length, 0);
          EXPECT_NE(t->verts, nullptr);
          EXPECT_EQ(t->norms != nullptr, ribbon == 1);
          EXPECT_EQ(t->colors != nullptr, t->colorvar >= 0);
          for (int k = 0; k < ctx_->NumTimes; ++k) {
            // One vertex makes no line, so a step has none or at least two.
            ASSERT_TRUE(t->len[k] == 0 || t->len[k] >= 2);
            // A step's window must end inside the vertex list: start 10 with 5 vertices needs a
            // length of at least 15.
            ASSERT_LE(t->start[k] + t->len[k], t->length) << k;
          }
        }
  }
  // Without this, the test would pass if every start were refused.
  EXPECT_GT(ctx_->NumTraj, 0);
  for (int set = 0; set < 8; ++set) {
    ctx_->TrajColorVar[set] = colors[set % 5];
    recolor_traj_set(ctx_, set);
  }
}

TEST_F(Hostile, Volumes) {
  volume_graphic* v = ctx_->VolumeFlag;
  const float ranges[][2] = {{nan, nan}, {-inf, inf}, {5.0f, 5.0f}, {1.0f, 0.0f}};
  for (int var : VARS) {
    SCOPED_TRACE(var);
    float* g = get_grid(ctx_, 1, var);
    ASSERT_NE(g, nullptr);
    for (int dir = 0; dir < 6; ++dir) {
      compute_volume(ctx_, g, 1, var, NR, NC, ctx_->Nl[var], ctx_->LowLev[var], ctx_->MinVal[var],
                     ctx_->MaxVal[var], dir, v);
      ASSERT_EQ(v->valid, 1);
      // The direction may change which axis is sliced, but the product must stay the variable's
      // point count, such as 1,600,000 for OFF.
      ASSERT_EQ(int64_t(v->slices) * v->rows * v->cols, int64_t(NR) * NC * ctx_->Nl[var]);
      // A stride of 997 checks about 4,000 of 4,000,000 vertices, and being prime it does not stay
      // on one row or column.
      for (int64_t i = 0; i < int64_t(NR) * NC * ctx_->Nl[var]; i += 997)
        for (int k = 0; k < 3; ++k) ASSERT_TRUE(std::isfinite(v->vertex[i][k])) << i;
    }
    for (const auto& r : ranges)
      compute_volume(ctx_, g, 1, var, NR, NC, ctx_->Nl[var], ctx_->LowLev[var], r[0], r[1], 3, v);
    release_grid(ctx_, 1, var, g);
  }
  // The check below needs an empty value range, with the minimum not below the maximum.
  if (ctx_->MinVal[MISS] < ctx_->MaxVal[MISS]) return;
  // All missing: entry 255 everywhere.
  float* g = get_grid(ctx_, 0, MISS);
  ASSERT_NE(g, nullptr);
  compute_volume(ctx_, g, 0, MISS, NR, NC, NL, 0, ctx_->MinVal[MISS], ctx_->MaxVal[MISS], 5, v);
  release_grid(ctx_, 0, MISS, g);
  for (int64_t i = 0; i < int64_t(NR) * NC * NL; i += 101) ASSERT_EQ(v->index[i], 255) << i;
}

}  // namespace
