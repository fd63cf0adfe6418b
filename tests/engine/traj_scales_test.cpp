// The trajectory step, trail length and wind scales of init_traj, and the
// ribbon construction on its own.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "engine/constants.h"
#include "engine/context.h"
#include "engine/projection.h"
#include "engine/trajectory.h"
#include "engine/transforms.h"

using namespace talvor::engine;

namespace {

struct Ctx {
  talvor_context* c = new_context();
  ~Ctx() { destroy_context(c, 0); }
  // A grid of nr x nc x nl with the given projection and vertical system.
  bool setup(int nr, int nc, int nl, int proj, std::vector<float> pargs, int vert,
             std::vector<float> vargs) {
    c->Nr = nr, c->Nc = nc, c->MaxNl = nl;
    c->G.Projection = proj;
    c->G.VerticalSystem = vert;
    for (size_t i = 0; i < pargs.size(); ++i) c->G.ProjArgs[i] = pargs[i];
    for (size_t i = 0; i < vargs.size(); ++i) c->G.VertArgs[i] = vargs[i];
    c->Xmin = -1, c->Xmax = 1, c->Ymin = -1, c->Ymax = 1, c->Zmin = -0.5f, c->Zmax = 0.5f;
    testing::internal::CaptureStdout();
    const bool ok = setup_projection(c) && setup_vertical_system(c);
    testing::internal::GetCapturedStdout();
    return ok;
  }
};

std::string captured(const std::function<int()>& f, int* result) {
  testing::internal::CaptureStdout();
  *result = f();
  return testing::internal::GetCapturedStdout();
}

}  // namespace

// A domain 9 degrees of longitude wide on the equator (1000.7 km): a step of
// 400 s and a trail of 2000 s; the scales are the inverse grid spacings.
TEST(TrajScales, LatLonGridOnTheEquator) {
  Ctx x;
  // 11 rows from 5N to 5S, 10 columns from 0 to 9W... east: one degree each.
  ASSERT_TRUE(x.setup(11, 10, 4, PROJ_LINEAR, {5.0f, 0.0f, 1.0f, 1.0f}, VERT_EQUAL_KM,
                      {0.0f, 0.5f}));
  x.c->UserTrajStep = 3.0f, x.c->UserTrajLength = 4.0f;
  ASSERT_EQ(init_traj(x.c), 1);
  EXPECT_EQ(x.c->TrajStep, 400.0f);
  EXPECT_EQ(x.c->TrajLength, 2000.0f);
  EXPECT_EQ(x.c->UserTrajStep, 1.0f);
  EXPECT_EQ(x.c->UserTrajLength, 1.0f);
  const float degree = earth_distance(0.0f, 0.0f, 0.0f, 1.0f);  // ~111.2 km
  ASSERT_NEAR(degree, 111195.0f, 50.0f);
  EXPECT_NEAR(x.c->Uscale[5][0] * degree, 1.0f, 1e-4f);
  EXPECT_NEAR(x.c->Uscale[5][4] * degree, 1.0f, 1e-4f);
  EXPECT_NEAR(x.c->Vscale[5][4] * degree, -1.0f, 1e-4f);
  // Columns narrow away from the equator: 5 degrees north, by cos(5).
  EXPECT_NEAR(x.c->Uscale[0][3] * degree * std::cos(5.0f * 0.0174532925f), 1.0f, 1e-3f);
  // 0.5 km levels: 1/500 levels per metre.
  for (int l = 0; l < 4; ++l) EXPECT_FLOAT_EQ(x.c->Wscale[l], 1.0f / 500.0f);
}

// Unequal levels: one-sided at the bottom and top, the mean of both sides
// between; coinciding levels count as 1.0e-6 km apart.
TEST(TrajScales, UnequalLevels) {
  Ctx x;
  ASSERT_TRUE(x.setup(4, 5, 4, PROJ_GENERIC, {0.0f, 0.0f, 1000.0f, 2000.0f}, VERT_NONEQUAL_KM,
                      {0.0f, 1.0f, 3.0f, 7.0f}));
  ASSERT_EQ(init_traj(x.c), 1);
  EXPECT_EQ(x.c->TrajStep, 1.0f);
  EXPECT_FLOAT_EQ(x.c->Uscale[2][2], 1.0f / 2000.0f);
  EXPECT_FLOAT_EQ(x.c->Vscale[2][2], -1.0f / 1000.0f);
  EXPECT_FLOAT_EQ(x.c->Wscale[0], 1.0f / 1000.0f);
  EXPECT_FLOAT_EQ(x.c->Wscale[1], (1.0f / 1000.0f + 1.0f / 2000.0f) / 2.0f);
  EXPECT_FLOAT_EQ(x.c->Wscale[2], (1.0f / 2000.0f + 1.0f / 4000.0f) / 2.0f);
  EXPECT_FLOAT_EQ(x.c->Wscale[3], 1.0f / 4000.0f);

  Ctx one;  // one level: the increment is 0 and the scale stays finite
  ASSERT_TRUE(one.setup(4, 5, 1, PROJ_GENERIC, {0.0f, 0.0f, 1.0f, 1.0f}, VERT_EQUAL_KM,
                        {2.0f, 0.0f}));
  ASSERT_EQ(init_traj(one.c), 1);
  EXPECT_TRUE(std::isfinite(one.c->Wscale[0]));
  EXPECT_FLOAT_EQ(one.c->Wscale[0], 1.0f / (1000.0f * 1.0e-6f));
}

// A small domain still steps by at least a second; a grid row on the pole
// (all its columns at one point) gets finite scales.
TEST(TrajScales, SmallDomainAndPoleRow) {
  Ctx x;
  ASSERT_TRUE(x.setup(3, 3, 2, PROJ_LINEAR, {90.0f, 0.0f, 0.001f, 0.001f}, VERT_EQUAL_KM,
                      {0.0f, 1.0f}));
  ASSERT_EQ(init_traj(x.c), 1);
  EXPECT_EQ(x.c->TrajStep, 1.0f);
  EXPECT_EQ(x.c->TrajLength, 5.0f);
  for (int c = 0; c < 3; ++c) {
    EXPECT_TRUE(std::isfinite(x.c->Uscale[0][c])) << c;
    EXPECT_TRUE(std::isfinite(x.c->Vscale[0][c])) << c;
  }
}

// An unsupported projection or vertical system: the message, 0, and the
// earlier set-up left in place.
TEST(TrajScales, UnsupportedSystemsChangeNothing) {
  Ctx x;
  ASSERT_TRUE(x.setup(11, 10, 4, PROJ_LINEAR, {5.0f, 0.0f, 1.0f, 1.0f}, VERT_EQUAL_KM,
                      {0.0f, 0.5f}));
  ASSERT_EQ(init_traj(x.c), 1);
  const float u = x.c->Uscale[5][5], w = x.c->Wscale[1];
  x.c->UserTrajStep = 2.0f;
  int r = -1;
  x.c->Projection = 7;
  EXPECT_EQ(captured([&] { return init_traj(x.c); }, &r), "Error in init_traj: Projection=7\n");
  EXPECT_EQ(r, 0);
  x.c->Projection = PROJ_LINEAR;
  x.c->VerticalSystem = 9;
  EXPECT_EQ(captured([&] { return init_traj(x.c); }, &r),
            "Error in init_traj: ctx->VerticalSystem=9\n");
  EXPECT_EQ(r, 0);
  EXPECT_EQ(x.c->TrajStep, 400.0f);
  EXPECT_EQ(x.c->UserTrajStep, 2.0f);
  EXPECT_EQ(x.c->Uscale[5][5], u);
  EXPECT_EQ(x.c->Wscale[1], w);
}

// The ribbon of a quarter circle in the xy plane: each pair straddles its
// point along z at the half-width, normals are unit, horizontal and
// perpendicular to the tangent; times go to the odd vertices. A path without
// a bend still has its width.
TEST(TrajRibbon, Construction) {
  float x[20], y[20], z[20], nx[20], ny[20], nz[20];
  int t[20];
  EXPECT_EQ(to_ribbon(1, x, y, z, t, nx, ny, nz), 0);
  EXPECT_EQ(to_ribbon(0, x, y, z, t, nx, ny, nz), 0);

  const int n = 6;
  for (int i = 0; i < n; ++i) {
    const float a = 0.3f * static_cast<float>(i);
    x[i] = 0.5f * std::cos(a), y[i] = 0.5f * std::sin(a), z[i] = 0.1f, t[i] = 100 * i;
  }
  std::vector<float> px(x, x + n), py(y, y + n);
  ASSERT_EQ(to_ribbon(n, x, y, z, t, nx, ny, nz), 2 * n);
  float side = 0;
  for (int i = 0; i < n; ++i) {
    EXPECT_EQ(t[2 * i], 0);
    EXPECT_EQ(t[2 * i + 1], 100 * i);
    EXPECT_NEAR(x[2 * i], px[i], 1e-6f);
    EXPECT_NEAR(y[2 * i + 1], py[i], 1e-6f);
    EXPECT_NEAR(z[2 * i + 1] - z[2 * i], 0.026666667f, 1e-6f) << i;
    EXPECT_NEAR(z[2 * i + 1] + z[2 * i], 0.2f, 1e-6f) << i;
    // The side keeps one orientation along a path that turns one way.
    const float s = z[2 * i + 1] - 0.1f;
    if (i > 0) {
      EXPECT_GT(s * side, 0.0f) << i;
    }
    side = s;
    EXPECT_NEAR(std::sqrt(nx[2 * i] * nx[2 * i] + ny[2 * i] * ny[2 * i]), 1.0f, 1e-5f);
    EXPECT_EQ(nz[2 * i], 0.0f);
    // Between the ends the tangent (a central difference) is perpendicular
    // to the radius: the normal is along the radius.
    if (i > 0 && i < n - 1) {
      EXPECT_NEAR(std::fabs(nx[2 * i] * px[i] + ny[2 * i] * py[i]), 0.5f, 1e-3f) << i;
    }
    EXPECT_EQ(nx[2 * i + 1], nx[2 * i]);
  }

  // Without a bend (two points here) the side lies across the path and the
  // vertical: the full width, normals of unit length across the path.
  float a[4] = {0.1f, 0.2f}, b[4] = {0.3f, 0.4f}, c[4] = {0.5f, 0.6f};
  int tt[4] = {-7, 9};
  float n1[4], n2[4], n3[4];
  ASSERT_EQ(to_ribbon(2, a, b, c, tt, n1, n2, n3), 4);
  EXPECT_EQ(std::vector<int>(tt, tt + 4), (std::vector<int>{0, -7, 0, 9}));
  const float path[3] = {0.1f, 0.1f, 0.1f};
  for (int i = 0; i < 2; ++i) {
    const float w[3] = {a[2 * i + 1] - a[2 * i], b[2 * i + 1] - b[2 * i], c[2 * i + 1] - c[2 * i]};
    EXPECT_NEAR(std::sqrt(w[0] * w[0] + w[1] * w[1] + w[2] * w[2]), 0.026666667f, 1e-6f) << i;
    EXPECT_NEAR(w[2], 0.0f, 1e-7f) << i;  // across the vertical too
    EXPECT_NEAR(w[0] * path[0] + w[1] * path[1] + w[2] * path[2], 0.0f, 1e-7f) << i;
    EXPECT_NEAR((a[2 * i] + a[2 * i + 1]) / 2, 0.1f * float(i + 1), 1e-6f) << i;
    const float nrm[3] = {n1[2 * i], n2[2 * i], n3[2 * i]};
    EXPECT_NEAR(std::sqrt(nrm[0] * nrm[0] + nrm[1] * nrm[1] + nrm[2] * nrm[2]), 1.0f, 1e-5f);
    EXPECT_NEAR(nrm[0] * path[0] + nrm[1] * path[1] + nrm[2] * path[2], 0.0f, 1e-6f) << i;
    EXPECT_NEAR(nrm[0] * w[0] + nrm[1] * w[1] + nrm[2] * w[2], 0.0f, 1e-7f) << i;
  }
}
