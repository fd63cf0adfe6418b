// Coordinate conversions of the interface: window, box, grid and geographic.
#include <gtest/gtest.h>

#include <cmath>

#include "api/window_api.h"
#include "engine/transforms.h"
#include "graphics_fixture.h"
#include "render/gl_window.h"
#include "render/matrices.h"

using apib::ApiB;

// Time step and variable may each be -1, meaning no particular one, and otherwise must lie below
// NT and NV. A refused conversion leaves its three outputs alone.
TEST_F(ApiB, ConversionCodes) {
  open_context(0);
  struct ccase {
    int t, var, rc;
  };
  const ccase cases[] = {{-1, -1, TALVOR_OK},
                         {apib::NT - 1, apib::NV - 1, TALVOR_OK},
                         {-2, 0, TALVOR_BAD_TIME_STEP},
                         {apib::NT, 0, TALVOR_BAD_TIME_STEP},
                         {0, -2, TALVOR_BAD_VAR_NUMBER},
                         {0, apib::NV, TALVOR_BAD_VAR_NUMBER},
                         {0, 30, TALVOR_BAD_VAR_NUMBER}};
  using conv = int (*)(int, int, int, float, float, float, float*, float*, float*);
  // The four conversions share one signature, so a single table of cases runs through all of them.
  const conv convs[] = {talvor_xyz_to_grid, talvor_grid_to_xyz, talvor_xyz_to_geo,
                        talvor_geo_to_xyz};
  for (conv f : convs)
    for (const ccase& c : cases) {
      SCOPED_TRACE(testing::Message() << c.t << " " << c.var);
      // -77 is a mark that the accepted conversions of this point do not produce in the first
      // output, so it tells written from unwritten.
      float a = -77, b = -77, d = -77;
      EXPECT_EQ(f(0, c.t, c.var, 1.0f, 2.0f, 0.5f, &a, &b, &d), c.rc);
      if (c.rc != TALVOR_OK) {
        EXPECT_EQ(a, -77);
        EXPECT_EQ(b, -77);
        EXPECT_EQ(d, -77);
      } else {
        EXPECT_NE(a, -77);
      }
    }
}

TEST_F(ApiB, ConversionsAgreeWithTheTransforms) {
  talvor_context* ctx = open_context(0);
  namespace eng = talvor::engine;
  // A position in grid units; fractions fall between grid points.
  struct gp {
    float row, col, lev;
  };
  const gp points[] = {{0, 0, 0}, {5, 7, 19}, {2.5f, 3.25f, 7.5f}, {1, 6, 12}};
  for (const gp& p : points) {
    SCOPED_TRACE(testing::Message() << p.row << " " << p.col << " " << p.lev);
    float x, y, z, ex, ey, ez;
    ASSERT_EQ(talvor_grid_to_xyz(0, 1, 2, p.row, p.col, p.lev, &x, &y, &z), 0);
    // The engine call works on arrays, here of length 1, and returns 1 for success where the
    // interface returns 0. The results are compared exactly, since the interface should add no
    // arithmetic of its own.
    ASSERT_EQ(eng::grid_to_xyz(ctx, 1, 2, 1, &p.row, &p.col, &p.lev, &ex, &ey, &ez), 1);
    EXPECT_EQ(x, ex);
    EXPECT_EQ(y, ey);
    EXPECT_EQ(z, ez);
    float r, c, l;
    ASSERT_EQ(talvor_xyz_to_grid(0, 1, 2, x, y, z, &r, &c, &l), 0);
    // The way back goes through rounded box coordinates, so it needs a tolerance.
    EXPECT_NEAR(r, p.row, 1e-4);
    EXPECT_NEAR(c, p.col, 1e-4);
    EXPECT_NEAR(l, p.lev, 1e-4);
    float lat, lon, hgt;
    ASSERT_EQ(talvor_xyz_to_geo(0, -1, -1, x, y, z, &lat, &lon, &hgt), 0);
    // 50N 100W at row 0 column 0, one degree a row and a column, 1 km a level.
    EXPECT_NEAR(lat, 50.0f - p.row, 1e-4);
    // Longitude counts positive to the west: column 3.25 gives 96.75.
    EXPECT_NEAR(lon, 100.0f - p.col, 1e-4);
    EXPECT_NEAR(hgt, p.lev, 1e-4);
    float gx, gy, gz;
    ASSERT_EQ(talvor_geo_to_xyz(0, 0, 0, lat, lon, hgt, &gx, &gy, &gz), 0);
    EXPECT_NEAR(gx, x, 1e-5);
    EXPECT_NEAR(gy, y, 1e-5);
    EXPECT_NEAR(gz, z, 1e-5);
  }
}

TEST_F(ApiB, ProjectAndUnproject) {
  talvor_context* ctx = open_context(0, 320, 240);
  set_current_window(ctx);
  // This test draws no frame, so the view is set here from the context's own values before
  // anything is projected.
  set_3d(ctx->GfxProjection, ctx->FrontClip, ctx->Zoom, ctx->CTM);
  const float points[][3] = {{0, 0, 0}, {0.5f, -0.25f, 0.1f}, {ctx->Xmax, ctx->Ymin, ctx->Zmax}};
  for (const auto& p : points) {
    SCOPED_TRACE(testing::Message() << p[0] << " " << p[1] << " " << p[2]);
    // -1 lies outside the window, so an output that was never written fails the range checks.
    float wx = -1, wy = -1;
    ASSERT_EQ(talvor_project(0, p, &wx, &wy), 0);
    EXPECT_GE(wx, 0);
    EXPECT_LE(wx, 320);
    EXPECT_GE(wy, 0);
    EXPECT_LE(wy, 240);
    float o[3], d[3];
    ASSERT_EQ(talvor_unproject(0, wx, wy, o, d), 0);
    EXPECT_NEAR(std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]), 1.0, 1e-5);
    // The ray passes through the point.
    const float v[3] = {p[0] - o[0], p[1] - o[1], p[2] - o[2]};
    // Because d has length 1, this dot product is the distance along the ray to the place nearest
    // the point; that place equals the point only if the ray passes through it.
    const float t = v[0] * d[0] + v[1] * d[1] + v[2] * d[2];
    for (int i = 0; i < 3; i++) EXPECT_NEAR(o[i] + t * d[i], p[i], 1e-3);
  }
  // The centre of the box is in the middle of the window with the default view.
  const float centre[3] = {0, 0, 0};
  float wx, wy;
  talvor_project(0, centre, &wx, &wy);
  // Half of 320 by 240, with half a pixel allowed for rounding.
  EXPECT_NEAR(wx, 160, 0.5);
  EXPECT_NEAR(wy, 120, 0.5);
}
