// Colored slices on analytic fields: mesh vertices through the transforms,
// color indexes by the formula, missing values, the edges of the grid, the
// one-level fast path, failures that keep the previous graphic, the queue.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "common/rules.h"
#include "engine/context.h"
#include "engine/contour_slices.h"
#include "engine/discard.h"
#include "engine/graphics.h"
#include "engine/grid_cache.h"
#include "engine/pool.h"
#include "engine/tasks.h"
#include "engine/transforms.h"
#include "engine/work_queue.h"
#include "slice_test_support.h"

using namespace slicetest;
using talvor::color_index;

namespace {

// The mesh of a horizontal slice: point r * NC + c at (r, c, level).
std::vector<int16_t> hmesh(const talvor_context* c, int var, float level) {
  std::vector<float> row, col, lev;
  for (int r = 0; r < c->Nr; ++r)
    for (int k = 0; k < c->Nc; ++k) row.push_back(float(r)), col.push_back(float(k)), lev.push_back(level);
  return comp(c, var, row, col, lev);
}

}  // namespace

// Vertices are the grid points through grid_to_compXYZ in row-by-row order;
// indexes are the color formula of the plane's value there. Both compression
// modes decode the levels the slice needs exactly as the whole grid.
TEST(ColoredSlice, HorizontalMeshAndIndexes) {
  for (int mode : {4, 1}) {
    SCOPED_TRACE(mode);
    Ctx x(16, mode);
    x.c->CurTime = 0;
    x.c->Redraw = 0;
    calc_chslice(x.c, 0, PLANE, 2.5f, 0);
    const chslice_graphic& s = x.c->CHSliceTable[PLANE][0];
    ASSERT_EQ(s.valid, 1);
    EXPECT_EQ(s.level, 2.5f);
    ASSERT_EQ(s.rows, NR);
    ASSERT_EQ(s.columns, NC);
    EXPECT_EQ(x.c->Redraw, 1);
    EXPECT_EQ(flat(s.verts, NR * NC), hmesh(x.c, PLANE, 2.5f));
    // The same field as extracting from the whole decoded grid.
    float* grid = get_grid(x.c, 0, PLANE);
    ASSERT_NE(grid, nullptr);
    float* want = extract_hslice(x.c, grid, NR, NC, NL, 0, 2.5f, 0);
    ASSERT_NE(want, nullptr);
    const float lo = x.c->MinVal[PLANE], hi = x.c->MaxVal[PLANE];
    for (int r = 0; r < NR; ++r)
      for (int c = 0; c < NC; ++c) {
        const int i = r * NC + c;
        ASSERT_EQ(s.colors[i], color_index(want[i], lo, hi)) << r << " " << c;
        if (mode == 4) {
          ASSERT_EQ(s.colors[i], color_index(plane(r, c, 2.5f), lo, hi)) << r << " " << c;
        }
      }
    deallocate(x.c, want, NR * NC * 4);
    release_grid(x.c, 0, PLANE, grid);
    // Another step leaves Redraw alone.
    x.c->Redraw = 0;
    calc_chslice(x.c, 1, PLANE, 2.5f, 0);
    EXPECT_EQ(x.c->CHSliceTable[PLANE][1].valid, 1);
    EXPECT_EQ(x.c->Redraw, 0);
    std::string why;
    EXPECT_TRUE(check_pool(x.c, &why)) << why;
  }
}

// 255 at missing points (a point keeps its position); a missing value of a
// neighbouring level counts only where the slice blends it in; a constant
// field gives 0; the lowest and highest levels are the grid's own values;
// outside a variable's levels everything is missing.
TEST(ColoredSlice, HorizontalMissingConstantAndEdgeLevels) {
  Ctx x(16);
  calc_chslice(x.c, 0, HOLE, 2.5f, 0);
  const chslice_graphic& h = x.c->CHSliceTable[HOLE][0];
  ASSERT_EQ(h.valid, 1);
  EXPECT_EQ(h.colors[5 * NC + 7], 255);
  EXPECT_EQ(h.colors[6 * NC + 8], 255);  // level 3 is blended in
  EXPECT_EQ(flat(h.verts, NR * NC), hmesh(x.c, HOLE, 2.5f));
  int missing = 0;
  for (int i = 0; i < NR * NC; ++i) missing += h.colors[i] == 255;
  EXPECT_EQ(missing, 2);
  calc_chslice(x.c, 0, HOLE, 2.0f, 0);
  EXPECT_EQ(h.colors[5 * NC + 7], 255);
  EXPECT_NE(h.colors[6 * NC + 8], 255);  // level 2 alone

  calc_chslice(x.c, 0, CONST, 4.25f, 0);
  for (int i = 0; i < NR * NC; ++i) ASSERT_EQ(x.c->CHSliceTable[CONST][0].colors[i], 0);

  const float lo = x.c->MinVal[PLANE], hi = x.c->MaxVal[PLANE];
  for (float level : {0.0f, float(NL - 1)}) {
    calc_chslice(x.c, 0, PLANE, level, 0);
    const chslice_graphic& s = x.c->CHSliceTable[PLANE][0];
    EXPECT_EQ(s.colors[0], color_index(plane(0, 0, level), lo, hi));
    EXPECT_EQ(s.colors[NR * NC - 1], color_index(plane(NR - 1, NC - 1, level), lo, hi));
    EXPECT_EQ(flat(s.verts, NR * NC), hmesh(x.c, PLANE, level));
  }
  // LOW has common levels 2 to 6.
  for (float level : {1.0f, 6.5f, NAN}) {
    SCOPED_TRACE(level);
    calc_chslice(x.c, 0, LOW, level, 0);
    const chslice_graphic& s = x.c->CHSliceTable[LOW][0];
    ASSERT_EQ(s.valid, 1);
    for (int i = 0; i < NR * NC; ++i) ASSERT_EQ(s.colors[i], 255);
  }
  calc_chslice(x.c, 0, LOW, 2.0f, 0);
  EXPECT_EQ(x.c->CHSliceTable[LOW][0].colors[3 * NC + 4],
            color_index(plane(3, 4, 2), x.c->MinVal[LOW], x.c->MaxVal[LOW]));
}

// A one-level variable on a flat box: moving the slice rewrites z only, with
// no redraw asked; the values stay the level's. On a curved box it is
// recomputed.
TEST(ColoredSlice, OneLevelVariableMovesInZ) {
  Ctx x(16);
  calc_chslice(x.c, 0, ONE, 3.0f, 0);
  chslice_graphic& s = x.c->CHSliceTable[ONE][0];
  ASSERT_EQ(s.valid, 1);
  const std::vector<int16_t> before = flat(s.verts, NR * NC);
  const std::vector<uint8_t> colors(s.colors, s.colors + NR * NC);
  for (int r = 0; r < NR; ++r)
    EXPECT_EQ(colors[r * NC + 2], color_index(float(r), x.c->MinVal[ONE], x.c->MaxVal[ONE]));
  const auto* verts = s.verts;
  x.c->CurTime = 0;
  x.c->Redraw = 0;
  calc_chslice(x.c, 0, ONE, 5.5f, 0);
  EXPECT_EQ(x.c->Redraw, 0);
  EXPECT_EQ(s.level, 5.5f);
  EXPECT_EQ(s.verts, verts);
  EXPECT_EQ(std::vector<uint8_t>(s.colors, s.colors + NR * NC), colors);
  const int16_t z = talvor::saturate_cast<int16_t>(gridlevel_to_z(x.c, 0, ONE, 5.5f) * 10000.0f);
  const std::vector<int16_t> after = flat(s.verts, NR * NC);
  for (int i = 0; i < NR * NC; ++i) {
    ASSERT_EQ(after[3 * i], before[3 * i]);
    ASSERT_EQ(after[3 * i + 1], before[3 * i + 1]);
    ASSERT_EQ(after[3 * i + 2], z);
  }
  // The full computation puts the points at the same place (within the last unit).
  const std::vector<int16_t> full = hmesh(x.c, ONE, 5.5f);
  for (int i = 0; i < NR * NC * 3; ++i) ASSERT_NEAR(after[i], full[i], 1);

  x.c->CurvedBox = 1;
  x.c->Projection = PROJ_CYLINDRICAL;
  x.c->CylinderScale = 1.0f;
  calc_chslice(x.c, 0, ONE, 4.0f, 0);
  EXPECT_EQ(x.c->Redraw, 1);
  EXPECT_EQ(flat(s.verts, NR * NC), hmesh(x.c, ONE, 4.0f));
}

// The vertical mesh: Nl rows from the variable's lowest level up, max(Nr, Nc)
// columns from end 1 to end 2; the tick at the top of the middle.
TEST(ColoredSlice, VerticalMeshIndexesAndTick) {
  Ctx x(16);
  const float r1 = 0, c1 = 0, r2 = NR - 1, c2 = NC - 1;
  calc_cvslice(x.c, 0, LOW, r1, c1, r2, c2, 0);
  const cvslice_graphic& s = x.c->CVSliceTable[LOW][0];
  ASSERT_EQ(s.valid, 1);
  ASSERT_EQ(s.rows, 5);
  ASSERT_EQ(s.columns, NC);
  EXPECT_EQ(s.r1, r1);
  EXPECT_EQ(s.c2, c2);
  std::vector<float> row, col, lev;
  for (int k = 0; k < 5; ++k)
    for (int i = 0; i < NC; ++i) {
      row.push_back(r1 + i * (r2 - r1) / (NC - 1));
      col.push_back(c1 + i * (c2 - c1) / (NC - 1));
      lev.push_back(2.0f + k);
    }
  EXPECT_EQ(flat(s.verts, 5 * NC), comp(x.c, LOW, row, col, lev));
  const float lo = x.c->MinVal[LOW], hi = x.c->MaxVal[LOW];
  for (int k = 0; k < 5; ++k)
    for (int i = 0; i < NC; ++i) {
      const int j = k * NC + i;
      // Bilinear sampling of a plane is the plane (within rounding).
      const int want = color_index(plane(row[j], col[j], 2.0f + k), lo, hi);
      ASSERT_NEAR(s.colors[j], want, 1) << k << " " << i;
    }
  // The last sample is the far corner exactly.
  EXPECT_EQ(s.colors[NC - 1], color_index(plane(NR - 1, NC - 1, 2), lo, hi));
  EXPECT_EQ(s.colors[4 * NC + NC - 1], color_index(plane(NR - 1, NC - 1, 6), lo, hi));
  float tr = (r1 + r2) / 2, tc = (c1 + c2) / 2, tl = 6, tx, ty, tz;
  ASSERT_EQ(grid_to_xyz(x.c, 0, LOW, 1, &tr, &tc, &tl, &tx, &ty, &tz), 1);
  EXPECT_EQ(s.tick[0][0], tx);
  EXPECT_EQ(s.tick[0][1], ty);
  EXPECT_FLOAT_EQ(s.tick[0][2], tz + 0.02f);
  EXPECT_FLOAT_EQ(s.tick[1][2], tz - 0.02f);
  EXPECT_EQ(s.tick[1][0], tx);
}

// Slices along the grid's edges sample the edge rows and columns exactly; a
// zero-length slice repeats one point; end points outside the grid are kept
// on its edge; a missing value of weight 0 does not hide its neighbour.
TEST(ColoredSlice, VerticalEdgesAndDegenerateSlices) {
  Ctx x(16);
  const float lo = x.c->MinVal[PLANE], hi = x.c->MaxVal[PLANE];
  struct Case {
    float r1, c1, r2, c2;
    float (*row)(int), (*col)(int);
  } cases[] = {
      {NR - 1, 0, NR - 1, NC - 1, [](int) { return float(NR - 1); }, [](int i) { return float(i); }},
      {0, NC - 1, NR - 1, NC - 1, [](int i) { return std::fmin(i * (NR - 1) / float(NC - 1), float(NR - 1)); },
       [](int) { return float(NC - 1); }},
      {7, 9, 7, 9, [](int) { return 7.0f; }, [](int) { return 9.0f; }},
      {-5, -3, 40, 100, [](int i) { return i * (NR - 1) / float(NC - 1); },
       [](int i) { return float(i); }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.r1 << " " << k.c1 << " " << k.r2 << " " << k.c2);
    calc_cvslice(x.c, 0, PLANE, k.r1, k.c1, k.r2, k.c2, 0);
    const cvslice_graphic& s = x.c->CVSliceTable[PLANE][0];
    ASSERT_EQ(s.valid, 1);
    ASSERT_EQ(s.rows, NL);
    ASSERT_EQ(s.columns, NC);
    EXPECT_EQ(s.r1, k.r1);  // the request is what is stored
    for (int l = 0; l < NL; ++l)
      for (int i = 0; i < NC; ++i)
        ASSERT_NEAR(s.colors[l * NC + i], color_index(plane(k.row(i), k.col(i), l), lo, hi), 1)
            << l << " " << i;
    // Every vertex inside the box.
    for (int j = 0; j < NL * NC; ++j) {
      ASSERT_GE(s.verts[j][0], -10000);
      ASSERT_LE(s.verts[j][0], 10000);
      ASSERT_GE(s.verts[j][1], -7000);
      ASSERT_LE(s.verts[j][1], 7000);
    }
  }
  calc_cvslice(x.c, 0, PLANE, NAN, NAN, NAN, NAN, 0);
  EXPECT_EQ(x.c->CVSliceTable[PLANE][0].colors[0], color_index(plane(0, 0, 0), lo, hi));

  // HOLE is missing at (5, 7): along row 4 that point has weight 0.
  calc_cvslice(x.c, 0, HOLE, 4, 0, 4, NC - 1, 0);
  for (int l = 0; l < NL; ++l)
    EXPECT_EQ(x.c->CVSliceTable[HOLE][0].colors[l * NC + 7],
              color_index(plane(4, 7, l), x.c->MinVal[HOLE], x.c->MaxVal[HOLE]));
  calc_cvslice(x.c, 0, HOLE, 5, 0, 5, NC - 1, 0);
  const cvslice_graphic& h = x.c->CVSliceTable[HOLE][0];
  for (int l = 0; l < NL; ++l) {
    EXPECT_EQ(h.colors[l * NC + 7], 255);
    EXPECT_EQ(h.colors[l * NC + 6], color_index(plane(5, 6, l), x.c->MinVal[HOLE], x.c->MaxVal[HOLE]));
  }
  // Between rows 5 and 6 the hole at level 3 shows at column 8 too.
  calc_cvslice(x.c, 0, HOLE, 5.5f, 0, 5.5f, NC - 1, 0);
  EXPECT_EQ(h.colors[3 * NC + 8], 255);
  EXPECT_NE(h.colors[2 * NC + 8], 255);

  // A one-level variable gives a mesh of one row.
  calc_cvslice(x.c, 0, ONE, 0, 0, NR - 1, NC - 1, 0);
  EXPECT_EQ(x.c->CVSliceTable[ONE][0].rows, 1);
  std::string why;
  EXPECT_TRUE(check_pool(x.c, &why)) << why;
}

// Without the grid the record keeps what it had; with the pool exhausted
// nothing is stored, nothing leaks and the pool stays sound.
TEST(ColoredSlice, FailuresKeepThePreviousGraphic) {
  Ctx x(2);
  const int var = allocate_computed_variable(x.c, "NOGRID");
  ASSERT_GE(var, 0);
  chslice_graphic old{};
  old.level = 1.0f;
  old.rows = 2, old.columns = 2;
  old.verts = static_cast<int16_t(*)[3]>(allocate(x.c, 24));
  old.colors = static_cast<uint8_t*>(allocate(x.c, 4));
  store_chslice(x.c, 0, var, old);
  cvslice_graphic oldv{};
  oldv.rows = 1, oldv.columns = 2;
  oldv.verts = static_cast<int16_t(*)[3]>(allocate(x.c, 12));
  oldv.colors = static_cast<uint8_t*>(allocate(x.c, 2));
  store_cvslice(x.c, 0, var, oldv);
  calc_chslice(x.c, 0, var, 3.0f, 0);
  calc_cvslice(x.c, 0, var, 0, 0, 5, 5, 0);
  EXPECT_EQ(x.c->CHSliceTable[var][0].verts, old.verts);
  EXPECT_EQ(x.c->CHSliceTable[var][0].level, 1.0f);
  EXPECT_EQ(x.c->CVSliceTable[var][0].verts, oldv.verts);
  EXPECT_EQ(x.c->CVSliceTable[var][0].r2, 0.0f);

  const int base = mem_used(x.c);
  testing::internal::CaptureStdout();
  void* filler = allocate(x.c, mem_available(x.c) - 48);
  ASSERT_NE(filler, nullptr);
  calc_chslice(x.c, 0, PLANE, 2.0f, 0);
  calc_cvslice(x.c, 0, PLANE, 0, 0, 5, 5, 0);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(x.c->CHSliceTable[PLANE][0].valid, 0);
  EXPECT_EQ(x.c->CVSliceTable[PLANE][0].valid, 0);
  deallocate(x.c, filler, -1);
  std::string why;
  EXPECT_TRUE(check_pool(x.c, &why)) << why;
  EXPECT_LE(mem_used(x.c), base);
  // And with memory again it works.
  calc_chslice(x.c, 0, PLANE, 2.0f, 0);
  EXPECT_EQ(x.c->CHSliceTable[PLANE][0].valid, 1);
}

// Through the queue with the context's settings; a request for what is
// stored is dropped; the settings are read when the task runs.
TEST(ColoredSlice, ThroughTheQueue) {
  Ctx x(16);
  init_queue();
  auto run_all = [] {
    int size = 0, waiters = 0;
    for (get_queue_info(&size, &waiters); size > 0; get_queue_info(&size, &waiters)) do_one_task(0);
  };
  x.c->CurTime = 1;
  x.c->Redraw = 0;
  x.c->CHSliceLevel[PLANE] = 3.0f;
  EXPECT_EQ(request_chslice(x.c, 1, PLANE, 1), 1);
  x.c->CHSliceLevel[PLANE] = 4.5f;  // changed before the task runs
  run_all();
  const chslice_graphic& s = x.c->CHSliceTable[PLANE][1];
  ASSERT_EQ(s.valid, 1);
  EXPECT_EQ(s.level, 4.5f);
  EXPECT_EQ(x.c->Redraw, 1);
  EXPECT_EQ(s.colors[2 * NC + 3],
            color_index(plane(2, 3, 4.5f) + 1000.0f, x.c->MinVal[PLANE], x.c->MaxVal[PLANE]));
  EXPECT_EQ(request_chslice(x.c, 1, PLANE, 0), 0);

  x.c->CVSliceR1[LOW] = 0, x.c->CVSliceC1[LOW] = 3, x.c->CVSliceR2[LOW] = NR - 1, x.c->CVSliceC2[LOW] = 3;
  EXPECT_EQ(request_cvslice(x.c, 0, LOW, 0), 1);
  run_all();
  const cvslice_graphic& v = x.c->CVSliceTable[LOW][0];
  ASSERT_EQ(v.valid, 1);
  EXPECT_EQ(v.rows, 5);
  EXPECT_EQ(v.c1, 3.0f);
  EXPECT_EQ(request_cvslice(x.c, 0, LOW, 0), 0);
}
