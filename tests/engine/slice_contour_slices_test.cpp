// Contour slices and the slice extractors: the stored lists are the contour
// of the extracted field through the transforms; lines of a plane lie on
// their levels; outlines; edges of the grid; the one-level fast path;
// failures; the queue.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "common/rules.h"
#include "engine/context.h"
#include "engine/contour.h"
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

namespace {

// The three lists a task must store for a field, converted by map.
template <typename Map>
std::vector<std::vector<int16_t>> expected_lists(talvor_context* c, int var, const float* field,
                                                 int nr, int nc, float interval, float low,
                                                 float high, Map map) {
  // The buffer sizes are also the limits handed to contour. It drops whole cells and labels once a
  // list is full, so the lists match only while both sides have room.
  std::vector<float> f1(40000), s1(40000), f2(20000), s2(20000), f3(20000), s3(20000);
  int n1, n2, n3;
  // The comparison with the minimum is exact, so a caller must pass MinVal itself to get lines
  // counted from 0. A low limit of 2 gives base 2, and with interval 5 the lines are 2, 7, 12.
  const float base = low == c->MinVal[var] ? 0.0f : low;
  // EXPECT is used because a function that returns a value cannot hold an ASSERT.
  EXPECT_EQ(contour(c, field, nr, nc, interval, low, high, base, f1.data(), s1.data(), 40000, &n1,
                    f2.data(), s2.data(), 20000, &n2, f3.data(), s3.data(), 20000, &n3),
            1);
  std::vector<std::vector<int16_t>> out;
  const std::vector<float>* f[3] = {&f1, &f2, &f3};
  const std::vector<float>* s[3] = {&s1, &s2, &s3};
  const int n[3] = {n1, n2, n3};
  for (int l = 0; l < 3; ++l) {
    std::vector<float> row(n[l]), col(n[l]), lev(n[l]);
    // map turns contour's first and second field coordinates into row, column and level. Only the
    // caller knows how its slice lies in the grid.
    for (int p = 0; p < n[l]; ++p) map((*f[l])[p], (*s[l])[p], &row[p], &col[p], &lev[p]);
    // An empty list becomes an empty vector directly, without calling comp for zero points.
    out.push_back(n[l] ? comp(c, var, row, col, lev) : std::vector<int16_t>());
  }
  return out;
}

// Works for horizontal and vertical graphics alike, since both use the same names for their three
// lists and counts.
template <typename G>
std::vector<std::vector<int16_t>> stored_lists(const G& g) {
  return {flat(g.verts1, g.num1), flat(g.verts2, g.num2), flat(g.verts3, g.num3)};
}

// The plane's value at a stored vertex, through the inverse transform.
float value_at(talvor_context* c, const int16_t* v) {
  // Stored vertices are integers at 10000 per box unit, so 1e-4 brings them back. The scaling
  // loses digits, which is why callers compare the result with a tolerance.
  float r, col, l;
  xyz_to_grid(c, 0, PLANE, v[0] * 1e-4f, v[1] * 1e-4f, v[2] * 1e-4f, &r, &col, &l);
  return plane(r, col, l);
}

// Flattens n points to x, y, z triples. With n = 0 the pointer is not touched, so it may be null.
std::vector<float> outline(const float (*b)[3], int n) {
  return n ? std::vector<float>(&b[0][0], &b[0][0] + 3 * n) : std::vector<float>();
}

// Builds the expected outline in the same x, y, z order as outline, so the two vectors compare
// directly. The three inputs must have equal lengths, because the row count sizes everything.
std::vector<float> box_points(talvor_context* c, int var, std::vector<float> row,
                              std::vector<float> col, std::vector<float> lev) {
  std::vector<float> x(row.size()), y(row.size()), z(row.size()), out;
  grid_to_xyz(c, 0, var, int(row.size()), row.data(), col.data(), lev.data(), x.data(), y.data(), z.data());
  for (size_t i = 0; i < row.size(); ++i) out.insert(out.end(), {x[i], y[i], z[i]});
  return out;
}

}  // namespace

// Level l = level - lowest: linear between the variable's own levels; one
// level whatever the level; layouts; all missing outside.
TEST(SliceExtract, HorizontalLevelsAndLayouts) {
  Ctx x(16);
  // 2 rows, 3 columns, 4 levels from common level 1: value 100 k + 10 r + c.
  std::vector<float> g(2 * 3 * 4);
  // Rows vary fastest, then columns, then levels: row 1, column 2, level 2 is at 1 + 2 * (2 + 3 *
  // 2) = 17.
  for (int k = 0; k < 4; ++k)
    for (int c = 0; c < 3; ++c)
      for (int r = 0; r < 2; ++r) g[r + 2 * (c + 3 * k)] = 100.0f * k + 10.0f * r + c;
  g[1 + 2 * (2 + 3 * 2)] = talvor::MISSING;  // own level 2, row 1, column 2
  // Common level 2.5 less the lowest level 1 is own level 1.5, halfway between 100 and 200, hence
  // the 150 expected below. At row 1, column 2 one of the two levels is missing, so the result is
  // missing too.
  float* s1 = extract_hslice(x.c, g.data(), 2, 3, 4, 1, 2.5f, 1);
  float* s0 = extract_hslice(x.c, g.data(), 2, 3, 4, 1, 2.5f, 0);
  ASSERT_TRUE(s1 && s0);
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 3; ++c) {
      const float want = (r == 1 && c == 2) ? talvor::MISSING : 150.0f + 10.0f * r + c;
      // Layout 1 keeps rows fastest and layout 0 makes columns fastest: row 1, column 0 is element
      // 1 of s1 but element 3 of s0.
      EXPECT_EQ(s1[r + 2 * c], want);
      EXPECT_EQ(s0[c + 3 * r], want);
    }
  // The caller gives the slice back to the pool with its size in bytes: 2 * 3 floats of 4 bytes.
  deallocate(x.c, s1, 24);
  deallocate(x.c, s0, 24);
  // These become own levels -0.5 and 3.01, just outside 0 to 3, and NaN. A full slice of missing
  // values comes back, not null, so it still has to be freed.
  for (float level : {0.5f, 4.01f, NAN}) {
    float* s = extract_hslice(x.c, g.data(), 2, 3, 4, 1, level, 1);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(s[i], talvor::MISSING) << level;
    deallocate(x.c, s, 24);
  }
  // Own level 3 is the last one and has no level above to interpolate with, so it must be taken as
  // it is: 300 + 10 + 2 = 312.
  float* top = extract_hslice(x.c, g.data(), 2, 3, 4, 1, 4.0f, 1);
  EXPECT_EQ(top[1 + 2 * 2], 312.0f);
  deallocate(x.c, top, 24);
  std::vector<float> one = {1, 2, 3, 4e30f, 5, 6};
  // With a single level, neither the lowest level 7 nor the requested -50 matters. The huge 4e30
  // must come back as exactly MISSING.
  float* s = extract_hslice(x.c, one.data(), 2, 3, 1, 7, -50.0f, 1);
  EXPECT_EQ(s[3], talvor::MISSING);
  EXPECT_EQ(s[5], 6.0f);
  deallocate(x.c, s, 24);
}

// Vertical samples: the far corner exactly, layout 1 from the top down,
// positions kept in the grid.
TEST(SliceExtract, VerticalSamplesAndLayouts) {
  Ctx x(16);
  float* grid = get_grid(x.c, 0, PLANE);
  ASSERT_NE(grid, nullptr);
  float* s1 = extract_vslice(x.c, grid, 0, 0, NR - 1, NC - 1, NL, NC, 1);
  float* s0 = extract_vslice(x.c, grid, 0, 0, NR - 1, NC - 1, NL, NC, 0);
  for (int i = 0; i < NC; ++i)
    for (int k = 0; k < NL; ++k) {
      // Layout 1 stores each sample's levels together with the top first; layout 0 stores whole
      // levels with the bottom first.
      ASSERT_EQ(s1[i * NL + (NL - 1 - k)], s0[k * NC + i]);
      // NC samples over NC columns put sample i on column i, while its row is usually fractional,
      // hence the tolerance.
      ASSERT_NEAR(s0[k * NC + i], plane(i * (NR - 1) / float(NC - 1), float(i), float(k)), 1e-3);
    }
  // Compared exactly: the last sample must be the grid corner itself, without rounding gathered
  // along the slice.
  EXPECT_EQ(s0[(NL - 1) * NC + NC - 1], plane(NR - 1, NC - 1, NL - 1));
  deallocate(x.c, s1, NL * NC * 4);
  deallocate(x.c, s0, NL * NC * 4);
  // Negative ends move to 0, 1e9 moves to the last row and a NaN column becomes 0, so the fifth
  // sample lies at row NR - 1, column 0.
  float* out = extract_vslice(x.c, grid, -3, -4, 1e9f, NAN, NL, 5, 0);
  EXPECT_EQ(out[0], plane(0, 0, 0));
  EXPECT_EQ(out[4], plane(NR - 1, 0, 0));
  deallocate(x.c, out, NL * 5 * 4);
  release_grid(x.c, 0, PLANE, grid);
}

// The flag before the position selects the form. A flat outline is four corners with the first
// repeated to close the loop; a curved one visits every edge point.
TEST(SliceOutline, FlatAndCurved) {
  Ctx x(16);
  float(*b)[3] = nullptr;
  ASSERT_EQ(make_horizontal_rectangle(x.c, 0, PLANE, 0, 2.5f, &b), 5);
  EXPECT_EQ(outline(b, 5), box_points(x.c, PLANE, {0, 0, NR - 1, NR - 1, 0}, {0, NC - 1, NC - 1, 0, 0},
                                      {2.5f, 2.5f, 2.5f, 2.5f, 2.5f}));
  // 60 bytes are 5 points of three 4-byte floats; the outline belongs to the caller.
  deallocate(x.c, b, 60);
  ASSERT_EQ(make_vertical_rectangle(x.c, 0, LOW, 0, 1, 2, 3, 4, NC, &b), 5);
  // LOW covers common levels 2 to 6. The sample count NC has no effect on a flat outline.
  EXPECT_EQ(outline(b, 5), box_points(x.c, LOW, {1, 1, 3, 3, 1}, {2, 2, 4, 4, 2}, {2, 6, 6, 2, 2}));
  deallocate(x.c, b, 60);
  // Curved: every edge point, 2 samples + 2 levels - 3 points.
  ASSERT_EQ(make_vertical_rectangle(x.c, 0, LOW, 1, 0, 0, 4, 8, 5, &b), 2 * 5 + 2 * 5 - 3);
  // The curved path starts at the top level: 5 points along the top, then 4 down, 4 back and 4 up
  // make 17, with the start repeated at the end.
  EXPECT_EQ(outline(b, 17),
            box_points(x.c, LOW, {0, 1, 2, 3, 4, 4, 4, 4, 4, 3, 2, 1, 0, 0, 0, 0, 0},
                       {0, 2, 4, 6, 8, 8, 8, 8, 8, 6, 4, 2, 0, 0, 0, 0, 0},
                       {6, 6, 6, 6, 6, 5, 4, 3, 2, 2, 2, 2, 2, 3, 4, 5, 6}));
  deallocate(x.c, b, 17 * 12);
  Ctx small(16, 4, 3, 4);
  ASSERT_EQ(make_horizontal_rectangle(small.c, 0, PLANE, 1, 0.0f, &b), 11);
  // On 3 rows by 4 columns the path has 4 + 2 + 3 + 2 = 11 points.
  EXPECT_EQ(outline(b, 11), box_points(small.c, PLANE, {0, 0, 0, 0, 1, 2, 2, 2, 2, 1, 0},
                                       {0, 1, 2, 3, 3, 3, 2, 1, 0, 0, 0},
                                       std::vector<float>(11, 0.0f)));
  deallocate(small.c, b, 11 * 12);
}

// The stored lists are the contour of the slice through the transforms; the
// lines of the plane lie on multiples of the interval (from 0 when the low
// limit is the minimum, from the low limit otherwise).
TEST(ContourSlice, HorizontalListsAndLevels) {
  Ctx x(16);
  // The slice is computed for the current time, so storing it must raise the Redraw flag cleared
  // here.
  x.c->CurTime = 0;
  x.c->Redraw = 0;
  const float lo = x.c->MinVal[PLANE];
  struct Case {
    float interval, low, high, base;
  } cases[] = {{20, lo, 1.0e30f, 0}, {5, 2, 200, 2}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.interval);
    calc_hslice(x.c, 0, PLANE, k.interval, k.low, k.high, 2.5f, 0);
    const hslice_graphic& s = x.c->HSliceTable[PLANE][0];
    ASSERT_EQ(s.valid, 1);
    EXPECT_EQ(x.c->Redraw, 1);
    EXPECT_EQ(s.interval, k.interval);
    EXPECT_EQ(s.lowlimit, k.low);
    EXPECT_EQ(s.level, 2.5f);
    ASSERT_GT(s.num1, 50);
    EXPECT_GT(s.num2, 0);  // the lines through the label boxes
    EXPECT_GT(s.num3, 0);  // the labels
    float* grid = get_grid(x.c, 0, PLANE);
    // Layout 1 makes contour's first coordinate the row and its second the column, as the map
    // below assumes.
    float* field = extract_hslice(x.c, grid, NR, NC, NL, 0, 2.5f, 1);
    EXPECT_EQ(stored_lists(s), expected_lists(x.c, PLANE, field, NR, NC, k.interval, k.low, k.high,
                                              [](float f, float sc, float* r, float* c, float* l) {
                                                *r = f, *c = sc, *l = 2.5f;
                                              }));
    deallocate(x.c, field, NR * NC * 4);
    release_grid(x.c, 0, PLANE, grid);
    for (int p = 0; p < s.num1; ++p) {
      const float v = value_at(x.c, s.verts1[p]);
      // j is the line's number counted from the base, so it must be whole. The tolerance is a
      // fraction of the interval: 0.01 is 0.2 in value for interval 20.
      const float j = (v - k.base) / k.interval;
      ASSERT_NEAR(j, std::round(j), 0.01f) << v;
      ASSERT_GE(v, k.low - 0.1f);
      ASSERT_LE(v, k.high + 0.1f);
    }
    EXPECT_EQ(outline(s.boxverts, s.numboxverts),
              box_points(x.c, PLANE, {0, 0, NR - 1, NR - 1, 0}, {0, NC - 1, NC - 1, 0, 0},
                         std::vector<float>(5, 2.5f)));
  }
  // Outside the variable's levels: no lines, the outline stays.
  calc_hslice(x.c, 0, LOW, 10, x.c->MinVal[LOW], 1.0e30f, 1.0f, 0);
  // LOW begins at level 2, so at level 1 the field is all missing and no cell can carry a line.
  const hslice_graphic& e = x.c->HSliceTable[LOW][0];
  EXPECT_EQ(e.valid, 1);
  EXPECT_EQ(e.num1 + e.num2 + e.num3, 0);
  EXPECT_EQ(e.numboxverts, 5);
  // Interval 0 draws no lines: stored empty, with its outline.
  calc_hslice(x.c, 0, PLANE, 0, lo, 1.0e30f, 2.5f, 0);
  // contour returns 0 for this interval, yet the graphic must still be stored as valid.
  const hslice_graphic& z = x.c->HSliceTable[PLANE][0];
  EXPECT_EQ(z.valid, 1);
  EXPECT_EQ(z.interval, 0.0f);
  EXPECT_EQ(z.num1 + z.num2 + z.num3, 0);
  EXPECT_EQ(z.numboxverts, 5);
  // The highest level and a hole.
  calc_hslice(x.c, 0, HOLE, 7, x.c->MinVal[HOLE], 1.0e30f, NL - 1, 0);
  EXPECT_GT(x.c->HSliceTable[HOLE][0].num1, 0);
  std::string why;
  EXPECT_TRUE(check_pool(x.c, &why)) << why;
}

// A one-level variable on a flat box: another level changes only z and the
// outline, without a redraw; other limits recompute.
TEST(ContourSlice, OneLevelVariableMovesInZ) {
  Ctx x(16);
  calc_hslice(x.c, 0, ONE, 2, x.c->MinVal[ONE], 1.0e30f, 3.0f, 0);
  hslice_graphic& s = x.c->HSliceTable[ONE][0];
  ASSERT_GT(s.num1, 0);
  // A copy is needed, because s refers to the table entry that the next call changes.
  const auto before = stored_lists(s);
  x.c->CurTime = 0;
  x.c->Redraw = 0;
  calc_hslice(x.c, 0, ONE, 2, x.c->MinVal[ONE], 1.0e30f, 6.0f, 0);
  EXPECT_EQ(x.c->Redraw, 0);
  EXPECT_EQ(s.level, 6.0f);
  // Uses the same scale and saturating conversion as the stored vertices, so the comparison below
  // can be exact.
  const int16_t z = talvor::saturate_cast<int16_t>(gridlevel_to_z(x.c, 0, ONE, 6.0f) * 10000.0f);
  const auto after = stored_lists(s);
  for (int l = 0; l < 3; ++l) {
    ASSERT_EQ(after[l].size(), before[l].size());
    // Lists are x, y, z triples, so every third number is z and the others must be unchanged.
    for (size_t p = 0; p < after[l].size(); ++p)
      ASSERT_EQ(after[l][p], p % 3 == 2 ? z : before[l][p]);
  }
  EXPECT_EQ(outline(s.boxverts, s.numboxverts),
            box_points(x.c, ONE, {0, 0, NR - 1, NR - 1, 0}, {0, NC - 1, NC - 1, 0, 0},
                       std::vector<float>(5, 6.0f)));
  // Interval 3 differs from the stored 2, so moving the old lines is not enough and a redraw is
  // due.
  calc_hslice(x.c, 0, ONE, 3, x.c->MinVal[ONE], 1.0e30f, 6.0f, 0);
  EXPECT_EQ(s.interval, 3.0f);
  EXPECT_EQ(x.c->Redraw, 1);
  std::string why;
  EXPECT_TRUE(check_pool(x.c, &why)) << why;
}

// Vertical: the field's first index runs down from the top level, the
// second along the slice; edges, a zero-length slice and one level.
TEST(ContourSlice, VerticalListsEdgesAndDegenerate) {
  Ctx x(16);
  struct Case {
    float r1, c1, r2, c2;
  } cases[] = {{0, 0, NR - 1, NC - 1}, {NR - 1, 0, NR - 1, NC - 1}, {0, NC - 1, NR - 1, NC - 1}, {7, 9, 7, 9}};
  const float lo = x.c->MinVal[PLANE];
  // The slices are the diagonal, the last row, the last column and the single point (7, 9).
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.r1 << " " << k.c1 << " " << k.r2 << " " << k.c2);
    calc_vslice(x.c, 0, PLANE, 25, lo, 1.0e30f, k.r1, k.c1, k.r2, k.c2, 0);
    const vslice_graphic& s = x.c->VSliceTable[PLANE][0];
    ASSERT_EQ(s.valid, 1);
    EXPECT_EQ(s.r2, k.r2);
    // Even the zero-length slice has lines: its samples are all alike, but the value still changes
    // with level.
    ASSERT_GT(s.num1, 0);
    float* grid = get_grid(x.c, 0, PLANE);
    float* field = extract_vslice(x.c, grid, k.r1, k.c1, k.r2, k.c2, NL, NC, 1);
    EXPECT_EQ(stored_lists(s),
              expected_lists(x.c, PLANE, field, NL, NC, 25, lo, 1.0e30f,
                             [&](float a, float b, float* r, float* c, float* l) {
                               // b runs from 0 to NC - 1, so t is the fraction of the way from the
                               // first end to the second. a counts down from the top, so a = 0 is
                               // level NL - 1.
                               const float t = b / (NC - 1);
                               *r = k.r1 + t * (k.r2 - k.r1), *c = k.c1 + t * (k.c2 - k.c1);
                               *l = NL - 1 - a;
                             }));
    deallocate(x.c, field, NL * NC * 4);
    release_grid(x.c, 0, PLANE, grid);
    for (int p = 0; p < s.num1; ++p) {
      // The low limit is the minimum, so the base is 0 and dividing by the interval gives the line
      // number.
      const float j = value_at(x.c, s.verts1[p]) / 25.0f;
      ASSERT_NEAR(j, std::round(j), 0.02f);
    }
    EXPECT_EQ(s.numboxverts, 5);
  }
  calc_vslice(x.c, 0, ONE, 1, x.c->MinVal[ONE], 1.0e30f, 0, 0, NR - 1, NC - 1, 0);
  const vslice_graphic& one = x.c->VSliceTable[ONE][0];
  EXPECT_EQ(one.valid, 1);
  // One level gives a field of one row, which has no cells to contour.
  EXPECT_EQ(one.num1 + one.num2 + one.num3, 0);
  EXPECT_EQ(one.numboxverts, 5);
  std::string why;
  EXPECT_TRUE(check_pool(x.c, &why)) << why;
}

// Without the grid nothing changes; with the pool exhausted nothing is
// stored and nothing leaks.
TEST(ContourSlice, FailuresKeepThePreviousGraphic) {
  Ctx x(2);
  const int var = allocate_computed_variable(x.c, "NOGRID");
  ASSERT_GE(var, 0);
  hslice_graphic old{};
  old.interval = 1;
  old.num1 = 2;
  // 12 bytes hold the two vertices of num1, three int16_t each. The table keeps this very pointer,
  // so the test must not free it.
  old.verts1 = static_cast<int16_t(*)[3]>(allocate(x.c, 12));
  store_hslice(x.c, 0, var, old);
  calc_hslice(x.c, 0, var, 5, 0, 100, 2, 0);
  calc_vslice(x.c, 0, var, 5, 0, 100, 0, 0, 3, 3, 0);
  // The same pointer shows that the entry was not replaced, even by an equal graphic.
  EXPECT_EQ(x.c->HSliceTable[var][0].verts1, old.verts1);
  EXPECT_EQ(x.c->HSliceTable[var][0].interval, 1.0f);
  EXPECT_EQ(x.c->VSliceTable[var][0].valid, 0);

  const int base = mem_used(x.c);
  testing::internal::CaptureStdout();
  // Leaves about 48 bytes, far too few for a slice or its lists.
  void* filler = allocate(x.c, mem_available(x.c) - 48);
  ASSERT_NE(filler, nullptr);
  calc_hslice(x.c, 0, PLANE, 5, 0, 1.0e30f, 2.0f, 0);
  calc_vslice(x.c, 0, PLANE, 5, 0, 1.0e30f, 0, 0, 5, 5, 0);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(x.c->HSliceTable[PLANE][0].valid, 0);
  EXPECT_EQ(x.c->VSliceTable[PLANE][0].valid, 0);
  deallocate(x.c, filler, -1);
  std::string why;
  EXPECT_TRUE(check_pool(x.c, &why)) << why;
  // Less memory in use than before is accepted; more would mean a failed task kept a block.
  EXPECT_LE(mem_used(x.c), base);
}

// A request only queues work, and run_all then does it on this thread. With a last argument of 0,
// a request is queued only if the stored graphic does not already match the settings, as the
// return values show.
TEST(ContourSlice, ThroughTheQueue) {
  Ctx x(16);
  init_queue();
  auto run_all = [] {
    int size = 0, waiters = 0;
    // The size is read again before each task, so do_one_task is not called on an empty queue.
    for (get_queue_info(&size, &waiters); size > 0; get_queue_info(&size, &waiters)) do_one_task(0);
  };
  x.c->CurTime = 1;
  x.c->Redraw = 0;
  x.c->HSliceInterval[PLANE] = 50;
  x.c->HSliceLowLimit[PLANE] = x.c->MinVal[PLANE];
  x.c->HSliceHighLimit[PLANE] = x.c->MaxVal[PLANE];
  x.c->HSliceLevel[PLANE] = 3;
  EXPECT_EQ(request_hslice(x.c, 1, PLANE, 1), 1);
  x.c->HSliceLevel[PLANE] = 5;  // read when the task runs
  run_all();
  const hslice_graphic& h = x.c->HSliceTable[PLANE][1];
  ASSERT_EQ(h.valid, 1);
  EXPECT_EQ(h.level, 5.0f);
  EXPECT_GT(h.num1, 0);
  EXPECT_EQ(x.c->Redraw, 1);
  EXPECT_EQ(request_hslice(x.c, 1, PLANE, 0), 0);

  x.c->VSliceInterval[LOW] = 30;
  x.c->VSliceLowLimit[LOW] = x.c->MinVal[LOW];
  x.c->VSliceHighLimit[LOW] = x.c->MaxVal[LOW];
  x.c->VSliceR1[LOW] = 0, x.c->VSliceC1[LOW] = 0, x.c->VSliceR2[LOW] = NR - 1, x.c->VSliceC2[LOW] = 5;
  // Nothing is stored for this slice yet, so the request is queued even with a last argument of 0.
  EXPECT_EQ(request_vslice(x.c, 0, LOW, 0), 1);
  run_all();
  const vslice_graphic& v = x.c->VSliceTable[LOW][0];
  ASSERT_EQ(v.valid, 1);
  EXPECT_GT(v.num1, 0);
  EXPECT_EQ(v.c2, 5.0f);
  EXPECT_EQ(request_vslice(x.c, 0, LOW, 0), 0);
}
