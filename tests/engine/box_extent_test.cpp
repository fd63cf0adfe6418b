// The 3-D box: extent per projection and aspect, outline lists with their
// pen-ups, and the six axis labels.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/box.h"
#include "proj_test_support.h"

namespace {

using namespace talvor::engine;
using talvor::engine::test::blank_context;
using talvor::engine::test::Projection;
using talvor::engine::test::Vertical;

// The expected upper bounds of a box. The lower ones need no fields, because expect_extent
// requires them to be the exact negatives.
struct Extent {
  float x, y, z;
};

// Makes a context of nr rows, nc columns and nl levels, sets up its projection and vertical
// system, then builds the box, which depends on both. Zeros for ax, ay and az ask for a shape
// derived from the grid. What make_box prints goes to `printed` if that is given and is otherwise
// dropped.
std::unique_ptr<talvor_context> boxed(int nr, int nc, int nl, const Projection& p,
                                      const Vertical& v, float ax, float ay, float az,
                                      std::string* printed = nullptr) {
  auto ctx = blank_context(nr, nc, nl);
  bool ok = false;
  talvor::engine::test::set_up(ctx.get(), p, v, &ok);
  EXPECT_TRUE(ok) << p.name;
  // Capture starts after the set-up, so `printed` holds the output of make_box alone.
  testing::internal::CaptureStdout();
  make_box(ctx.get(), ax, ay, az);
  std::string out = testing::internal::GetCapturedStdout();
  if (printed) *printed = out;
  return ctx;
}

// Starts at 0 and rises by 1 per level, so ten levels span a depth of 9.
const Vertical generic10{"generic", VERT_GENERIC, {0.0f, 1.0f}};

// The upper bounds are compared with float tolerance, the lower ones exactly, so the box must be
// centered on the origin without rounding differences.
void expect_extent(const talvor_context* c, Extent e, const char* what) {
  EXPECT_FLOAT_EQ(c->Xmax, e.x) << what;
  EXPECT_FLOAT_EQ(c->Ymax, e.y) << what;
  EXPECT_FLOAT_EQ(c->Zmax, e.z) << what;
  EXPECT_EQ(c->Xmin, -c->Xmax) << what;
  EXPECT_EQ(c->Ymin, -c->Ymax) << what;
  EXPECT_EQ(c->Zmin, -c->Zmax) << what;
}

// A pen-up is recognized by its first coordinate alone.
int pen_ups(const talvor_context* c) {
  int n = 0;
  for (int i = 0; i < c->NumBoxVerts; i++) n += c->BoxVerts[i][0] == BOX_PEN_UP;
  return n;
}

// Flat boxes are scaled so that their longest side has the bound 1: an aspect of 2, 1, 0.5 is
// divided by 2 and gives 1, 0.5, 0.25. Without an aspect, the non-generic flat cases get a height
// of half the shorter horizontal side, so 30 rows by 50 columns give 0.6 and 0.3. The linear cases
// also narrow x by the cosine of the middle latitude: 20 rows down from 69.5 are centered on 60,
// where the cosine is 0.5. Curved boxes keep x and y at 1, and the sphere ignores the aspect
// altogether.
TEST(BoxExtent, TableOfProjectionsAndAspects) {
  struct Case {
    const char* name;
    int nr, nc;
    Projection p;
    float ax, ay, az;
    Extent want;
    int curved;
  };
  const std::vector<Case> cases = {
      // An aspect wins over the grid shape on every flat projection.
      {"generic aspect", 30, 50, {"g", PROJ_GENERIC, {10, 20, 0.5f, 0.25f}}, 2, 1, 0.5f, {1, 0.5f, 0.25f}, 0},
      {"linear aspect", 30, 50, {"l", PROJ_LINEAR, {60, 100, 1, 2}}, 2, 1, 0.5f, {1, 0.5f, 0.25f}, 0},
      {"lambert aspect", 30, 50, {"la", PROJ_LAMBERT, {60, 30, -50, 25, 90, 100}}, 2, 1, 0.5f, {1, 0.5f, 0.25f}, 0},
      {"stereo aspect", 30, 50, {"s", PROJ_STEREO, {60, 90, 14.5f, 24.5f, 100}}, 2, 1, 0.5f, {1, 0.5f, 0.25f}, 0},
      {"rotated aspect", 30, 50, {"r", PROJ_ROTATED, {10, 20, 0.5f, 0.5f, 40, -10, 30}}, 2, 1, 0.5f, {1, 0.5f, 0.25f}, 0},
      // Derived from the grid.
      {"stereo 30x50", 30, 50, {"s", PROJ_STEREO, {60, 90, 14.5f, 24.5f, 100}}, 0, 0, 0, {1, 0.6f, 0.3f}, 0},
      {"stereo square", 40, 40, {"s", PROJ_STEREO, {60, 90, 20, 20, 100}}, 0, 0, 0, {1, 1, 0.5f}, 0},
      {"linear equator", 20, 20, {"l", PROJ_LINEAR, {9.5f, 100, 1, 1}}, 0, 0, 0, {1, 1, 0.5f}, 0},
      {"linear 60N", 20, 20, {"l", PROJ_LINEAR, {69.5f, 100, 1, 1}}, 0, 0, 0,
       {static_cast<float>(std::cos(60.0f * 3.14159 / 180.0)), 1,
        static_cast<float>(std::cos(60.0f * 3.14159 / 180.0)) / 2}, 0},
      {"lambert uses column spacing", 30, 60, {"la", PROJ_LAMBERT, {60, 30, -50, 25, 90, 100}}, 0, 0, 0, {1, 0.5f, 0.25f}, 0},
      // Generic: columns 50 x 0.25 = 12.5, rows 30 x 0.5 = 15, depth 9.
      {"generic derived", 30, 50, {"g", PROJ_GENERIC, {10, 20, 0.5f, 0.25f}}, 0, 0, 0, {12.5f / 15, 1, 9.0f / 15}, 0},
      {"cylinder", 30, 50, {"c", PROJ_CYLINDRICAL, {80, 120, 2, 4}}, 0, 0, 0, {1, 1, 0.125f}, 1},
      {"cylinder aspect", 30, 50, {"c", PROJ_CYLINDRICAL, {80, 120, 2, 4}}, 1, 1, 2, {1, 1, 0.25f}, 1},
      {"sphere", 30, 50, {"sp", PROJ_SPHERICAL, {80, 120, 2, 4}}, 0, 0, 0, {1, 1, 1}, 1},
      {"sphere aspect", 30, 50, {"sp", PROJ_SPHERICAL, {80, 120, 2, 4}}, 3, 1, 1, {1, 1, 1}, 1},
      // An unusable aspect (a zero, a negative or a non-finite value) counts
      // as none instead of flattening or inverting the box.
      {"aspect with a 0", 30, 50, {"s", PROJ_STEREO, {60, 90, 14.5f, 24.5f, 100}}, 1, 1, 0, {1, 0.6f, 0.3f}, 0},
      {"negative aspect", 30, 50, {"s", PROJ_STEREO, {60, 90, 14.5f, 24.5f, 100}}, -1, 1, 1, {1, 0.6f, 0.3f}, 0},
      {"nan aspect", 30, 50, {"s", PROJ_STEREO, {60, 90, 14.5f, 24.5f, 100}}, NAN, 1, 1, {1, 0.6f, 0.3f}, 0},
      {"inf aspect", 30, 50, {"s", PROJ_STEREO, {60, 90, 14.5f, 24.5f, 100}}, INFINITY, 1, 1, {1, 0.6f, 0.3f}, 0},
      {"cylinder lon aspect 0", 30, 50, {"c", PROJ_CYLINDRICAL, {80, 120, 2, 4}}, 0, 1, 2, {1, 1, 0.125f}, 1},
  };
  for (const Case& k : cases) {
    // Every case uses ten levels and the same vertical system, so differences come from the
    // projection, the grid shape and the aspect.
    auto c = boxed(k.nr, k.nc, 10, k.p, generic10, k.ax, k.ay, k.az);
    expect_extent(c.get(), k.want, k.name);
    EXPECT_EQ(c->CurvedBox, k.curved) << k.name;
    for (float v : {c->Xmax, c->Ymax, c->Zmax}) EXPECT_TRUE(std::isfinite(v)) << k.name;
  }
}

// A level step of 0 puts the top bound on the bottom one. The depth would be 0 and flatten the
// box, so 1 stands in for it; dividing by the longest side, 4, then gives 1, 0.5, 0.25.
TEST(BoxExtent, GenericEqualBoundsCountDepthAsOne) {
  // One level with equal bounds: w = 4 x 1 = 4, h = 2 x 1 = 2, d = 1.
  auto c = boxed(2, 4, 1, {"g", PROJ_GENERIC, {10, 20, 1, 1}}, {"g", VERT_GENERIC, {5.0f, 0.0f}}, 0, 0, 0);
  // Makes sure the set-up really produced equal bounds, without which the extent below would prove
  // nothing about this case.
  ASSERT_EQ(c->TopBound, c->BottomBound);
  expect_extent(c.get(), {1, 0.5f, 0.25f}, "equal bounds");
}

// The counts include the pen-ups. Flat boxes have 36 entries, and those with ticks 18 more, 54 in
// all. Curved boxes grow with the grid: the cylinder needs 4 x 50 + 28 = 228 for its 50 columns,
// the sphere 4 x (30 + 50) + 61 = 381. The 200 by 200 sphere needs 1661, which shows that the list
// has to hold far more than the flat outlines do.
TEST(BoxOutline, CountsPenUpsAndTicks) {
  struct Case {
    Projection p;
    int nr, nc, want, ticks;
  };
  const std::vector<Case> cases = {
      {{"g", PROJ_GENERIC, {10, 20, 0.5f, 0.25f}}, 30, 50, 54, 1},
      {{"l", PROJ_LINEAR, {60, 100, 1, 2}}, 30, 50, 54, 1},
      {{"la", PROJ_LAMBERT, {60, 30, -50, 25, 90, 100}}, 30, 50, 36, 0},
      {{"s", PROJ_STEREO, {60, 90, 14.5f, 24.5f, 100}}, 30, 50, 36, 0},
      {{"r", PROJ_ROTATED, {10, 20, 0.5f, 0.5f, 40, -10, 30}}, 30, 50, 36, 0},
      {{"c", PROJ_CYLINDRICAL, {80, 120, 2, 4}}, 30, 50, 4 * 50 + 28, 0},
      {{"sp", PROJ_SPHERICAL, {80, 120, 2, 4}}, 30, 50, 4 * 80 + 61, 0},
      {{"sp", PROJ_SPHERICAL, {80, 120, 0.4f, 0.8f}}, 200, 200, 4 * 400 + 61, 0},
  };
  for (const Case& k : cases) {
    auto c = boxed(k.nr, k.nc, 10, k.p, generic10, 0, 0, 0);
    EXPECT_EQ(c->NumBoxVerts, k.want) << k.p.name;
    EXPECT_EQ(c->TickFlag, k.ticks) << k.p.name;
    // The list ends with a pen-up and never holds two in a row.
    ASSERT_GT(c->NumBoxVerts, 0);
    EXPECT_EQ(c->BoxVerts[c->NumBoxVerts - 1][0], BOX_PEN_UP) << k.p.name;
    // Starts at 1 because each entry is compared with the one before it. Two pen-ups in a row
    // would mean an empty stroke.
    for (int i = 1; i < c->NumBoxVerts; i++)
      EXPECT_FALSE(c->BoxVerts[i][0] == BOX_PEN_UP && c->BoxVerts[i - 1][0] == BOX_PEN_UP);
    // Every drawn point is finite.
    for (int i = 0; i < c->NumBoxVerts; i++)
      if (c->BoxVerts[i][0] != BOX_PEN_UP) {
        // Pen-up entries are left out, since their first coordinate is a marker and not a
        // position.
        for (int a = 0; a < 3; a++) ASSERT_TRUE(std::isfinite(c->BoxVerts[i][a]));
      }
  }
}

// Checks single entries by their index, so a change in the order of the strokes fails here even if
// the counts stay the same. Of the 36 entries, 9 are pen-ups and 27 are points.
TEST(BoxOutline, RectangularBoxPoints) {
  auto c = boxed(30, 50, 10, {"s", PROJ_STEREO, {60, 90, 14.5f, 24.5f, 100}}, generic10, 0, 0, 0);
  ASSERT_EQ(c->NumBoxVerts, 36);
  EXPECT_EQ(pen_ups(c.get()), 9);
  // Bottom rectangle starts at the north-west corner.
  EXPECT_FLOAT_EQ(c->BoxVerts[0][0], -1);
  // North is toward positive y, so this edge lies at Ymax, 0.6 for 30 rows by 50 columns.
  EXPECT_FLOAT_EQ(c->BoxVerts[0][1], 0.6f);
  EXPECT_FLOAT_EQ(c->BoxVerts[0][2], -0.3f);
  // Top rectangle at Zmax.
  EXPECT_FLOAT_EQ(c->BoxVerts[6][2], 0.3f);
  // The arrow's tip and the last stroke of the N.
  EXPECT_FLOAT_EQ(c->BoxVerts[25][1], 0.6f + 0.1f);
  // The arrow and the N stand outside the box, measured from its north edge: the tip is 0.1 beyond
  // it and this stroke ends 0.25 beyond it.
  EXPECT_FLOAT_EQ(c->BoxVerts[34][0], 0.025f);
  EXPECT_FLOAT_EQ(c->BoxVerts[34][1], 0.6f + 0.25f);
}

TEST(BoxOutline, CylinderEdgesLieOnTheCurvedBox) {
  auto c = boxed(30, 50, 10, {"c", PROJ_CYLINDRICAL, {80, 120, 2, 4}}, generic10, 0, 0, 0);
  // The first arc runs along row Nr-1 at level 0: every point at z = Zmin.
  for (int i = 0; i < 50; i++) EXPECT_NEAR(c->BoxVerts[i][2], c->Zmin, 1e-5) << i;
  // One point per column fills entries 0 to 49, so the arc's closing pen-up is entry 50.
  EXPECT_EQ(c->BoxVerts[50][0], BOX_PEN_UP);
}

// Builds a good box first, so that the failed second call has an extent and an outline to
// preserve.
TEST(BoxOutline, BadProjectionKeepsTheBoxAndSaysSoTwice) {
  auto c = boxed(30, 50, 10, {"s", PROJ_STEREO, {60, 90, 14.5f, 24.5f, 100}}, generic10, 0, 0, 0);
  // Changed directly in the context, past the set-up, so that make_box itself meets a projection
  // it doesn't handle.
  c->Projection = 7;
  testing::internal::CaptureStdout();
  make_box(c.get(), 0, 0, 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error in setup_box\nError in setup_box\n");
  EXPECT_FLOAT_EQ(c->Ymax, 0.6f);
  EXPECT_EQ(c->NumBoxVerts, 36);
}

TEST(BoxLabels, GridNumbersGeographicBoundsAndPressures) {
  auto c = boxed(40, 60, 10, {"l", PROJ_LINEAR, {60, 100, 1, 2}}, generic10, 0, 0, 0);
  box_label l[6];
  // With the flag set, labels are grid numbers counted from 1, here up to 60 columns, 40 rows and
  // 10 levels.
  c->CoordFlag = 1;
  ASSERT_EQ(box_labels(c.get(), l), 6);
  const float grid[6] = {1, 60, 1, 40, 1, 10};
  for (int i = 0; i < 6; i++) {
    EXPECT_EQ(l[i].value, grid[i]) << i;
    EXPECT_TRUE(l[i].shown);
  }
  c->CoordFlag = 0;
  // The flag is read at each call, so switching it needs new labels but no new box.
  box_labels(c.get(), l);
  EXPECT_EQ(l[BOX_WEST].value, c->WestBound);
  EXPECT_EQ(l[BOX_EAST].value, c->EastBound);
  EXPECT_EQ(l[BOX_NORTH].value, 60.0f);
  EXPECT_EQ(l[BOX_SOUTH].value, c->SouthBound);
  EXPECT_EQ(l[BOX_TOP].value, c->TopBound);
  // Placement and justification of the west and top labels.
  EXPECT_FLOAT_EQ(l[BOX_WEST].pos[0], c->Xmin - 0.02f);
  EXPECT_FLOAT_EQ(l[BOX_WEST].pos[2], c->Zmin - 0.125f);
  EXPECT_EQ(l[BOX_WEST].right, 0);
  EXPECT_EQ(l[BOX_TOP].right, 1);
  EXPECT_EQ(l[BOX_TOP].along, box_bz);
  EXPECT_FLOAT_EQ(l[BOX_TOP].pos[2], c->Zmax + 0.005f);

  auto mb = boxed(40, 60, 10, {"l", PROJ_LINEAR, {60, 100, 1, 2}},
                  {"mb", VERT_NONEQUAL_MB, talvor::engine::test::mb_heights()}, 0, 0, 0);
  // Here the bottom and top labels are pressures, not the heights of the bounds. The tolerance of
  // 0.5 allows for rounding in the conversion.
  box_labels(mb.get(), l);
  EXPECT_NEAR(l[BOX_BOTTOM].value, 1000.0f, 0.5f);
  EXPECT_NEAR(l[BOX_TOP].value, 200.0f, 0.5f);
}

TEST(BoxLabels, CursorNearAnEndHidesThatLabel) {
  auto c = boxed(40, 60, 10, {"l", PROJ_LINEAR, {60, 100, 1, 2}}, generic10, 0, 0, 0);
  // The cursor is 0.05 from the west end, midway in y and exactly at the top. That hides the first
  // and last labels, west and top, and leaves the other four.
  c->CursorX = c->Xmin + 0.05f;
  c->CursorY = 0;
  c->CursorZ = c->Zmax;
  box_label l[6];
  c->DisplayCursor = 1;
  box_labels(c.get(), l);
  const int shown[6] = {0, 1, 1, 1, 1, 0};
  for (int i = 0; i < 6; i++) EXPECT_EQ(l[i].shown, shown[i]) << i;
  // The cursor stays where it was: its position matters only while it is displayed.
  c->DisplayCursor = 0;
  box_labels(c.get(), l);
  for (int i = 0; i < 6; i++) EXPECT_EQ(l[i].shown, 1) << i;
}

// A stereographic box has no ticks, as the outline table shows, so the count is 0 and a caller
// must go by it before using the array.
TEST(BoxLabels, NoneWithoutTicks) {
  auto c = boxed(30, 50, 10, {"s", PROJ_STEREO, {60, 90, 14.5f, 24.5f, 100}}, generic10, 0, 0, 0);
  box_label l[6];
  EXPECT_EQ(box_labels(c.get(), l), 0);
}

}  // namespace
