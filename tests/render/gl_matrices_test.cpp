// View matrices on the CPU: make/unmake, camera set-up and project/unproject.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "render/matrices.h"

using talvor::render::compute_view;
using talvor::render::project_point;
using talvor::render::unproject_point;

namespace {

// Flat 4 x 4, as compute_view takes its view matrix. With it in that place, the expected numbers
// come from the camera alone.
const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

}  // namespace

// Exact comparison works here because sine and cosine of zero are exactly 0 and 1, and a negative
// zero still equals 0.
TEST(MakeMatrix, ZeroAnglesGiveIdentity) {
  float m[4][4];
  make_matrix(0, 0, 0, 1, 0, 0, 0, m);
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 4; j++) EXPECT_EQ(m[i][j], i == j ? 1.0f : 0.0f) << i << "," << j;
}

// X is the middle rotation, so rx stays within -90..90: beyond that the same matrix has a second
// set of angles and the inputs could not come back. At 90 itself the Y and Z turns merge, hence 89
// as the extreme case.
TEST(MakeMatrix, RoundTripThroughUnmake) {
  struct Case { float rx, ry, rz, s, tx, ty, tz; } cases[] = {
      {30, 40, 50, 2, 0.1f, 0.2f, 0.3f},
      {-70, 10, 170, 0.5f, -1, 0, 2},
      {0, 0, 0, 1, 0, 0, 0},
      {89, -45, -120, 1.25f, 0, 0.5f, 0},
  };
  for (const auto& c : cases) {
    float m[16];
    make_matrix(c.rx, c.ry, c.rz, c.s, c.tx, c.ty, c.tz, m);
    float rx, ry, rz, s, tx, ty, tz;
    // The capture must end before the first EXPECT, or failure messages sent to stdout would be
    // swallowed with it.
    testing::internal::CaptureStdout();
    unmake_matrix(&rx, &ry, &rz, &s, &tx, &ty, &tz, m);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "") << "no problem lines for a proper view matrix";
    EXPECT_NEAR(rx, c.rx, 0.01f);
    EXPECT_NEAR(ry, c.ry, 0.01f);
    EXPECT_NEAR(rz, c.rz, 0.01f);
    EXPECT_NEAR(s, c.s, 1e-5f);
    // Exact, unlike the angles: the translation is neither scaled nor rotated, so 0.1 comes back
    // as 0.1 even with s = 2.
    EXPECT_EQ(tx, c.tx);
    EXPECT_EQ(ty, c.ty);
    EXPECT_EQ(tz, c.tz);
  }
}

TEST(MakeMatrix, RowVectorsRotateZThenXThenY) {
  // A point on x rotated 90 degrees about z lands on y (p' = p.M).
  float m[4][4];
  make_matrix(0, 0, 90, 1, 0, 0, 0, m);
  EXPECT_NEAR(m[0][0], 0.0f, 1e-5f);
  EXPECT_NEAR(m[0][1], 1.0f, 1e-5f);
  // The angle constant is the stored float, not exactly pi/180.
  make_matrix(0, 0, 30, 1, 0, 0, 0, m);
  // With rx = ry = 0 and scale 1 this element is just cos(rz). The exact match pins the constant,
  // which is about 2.4e-8 above pi/180.
  EXPECT_EQ(m[0][0], std::cos(30.0f * 0.01745331659913063f));
}

TEST(UnmakeMatrix, NonUniformScaleReportsProblem) {
  float m[4][4] = {{2, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
  float rx, ry, rz, s, tx, ty, tz;
  testing::internal::CaptureStdout();
  unmake_matrix(&rx, &ry, &rz, &s, &tx, &ty, &tz, m);
  std::string out = testing::internal::GetCapturedStdout();
  // The squared axis lengths are printed, so a scale of 2 shows as 4. Only the start of the output
  // is compared; more lines may follow.
  EXPECT_EQ(out.rfind("problem1 4.000000 1.000000 1.000000\n", 0), 0u) << out;
  // Root mean square of the axis scales: sqrt((4 + 1 + 1) / 3), not their average of 1.33.
  EXPECT_NEAR(s, std::sqrt(2.0f), 1e-6f);
}

// A product written straight into its target would read elements it had already replaced. Left and
// right operands are tried separately because each is reread in a different pattern.
TEST(MatMul, ResultMayAliasAnOperand) {
  float a[4][4], b[4][4], r[4][4];
  make_matrix(10, 20, 30, 1.5f, 1, 2, 3, a);
  make_matrix(-5, 15, 60, 0.5f, 0, 1, 0, b);
  mat_mul(r, a, b);
  float al[4][4];
  mat_copy(al, a);
  mat_mul(al, al, b);
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 4; j++) EXPECT_EQ(al[i][j], r[i][j]);
  mat_copy(al, b);
  mat_mul(al, a, al);
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 4; j++) EXPECT_EQ(al[i][j], r[i][j]);
}

TEST(ComputeView, FrontClipIsClamped) {
  EXPECT_EQ(compute_view(1, 1.0f, 1, kIdentity, 100, 100).front_clip, 0.99f);
  EXPECT_EQ(compute_view(1, -0.5f, 1, kIdentity, 100, 100).front_clip, 0.0f);
  auto v = compute_view(1, 1.0f, 1, kIdentity, 100, 100);
  // Perspective near is 2.2 + 3 * clip, here 5.17, which stays in front of the far plane at 5.8.
  EXPECT_FLOAT_EQ(v.near_plane, 3.0f * 0.99f + 2.2f);
  EXPECT_EQ(v.far_plane, 5.8f);
  EXPECT_EQ(v.fog_start, 2.2f);
  EXPECT_EQ(v.fog_end, 5.8f);
  auto o = compute_view(0, 0.5f, 1, kIdentity, 100, 100);
  // The orthographic camera stands 1.8 from the box centre, so a clip of 0.5 cuts through the
  // middle.
  EXPECT_FLOAT_EQ(o.near_plane, 1.8f);
  EXPECT_EQ(o.far_plane, 3.6f);
  EXPECT_EQ(o.fog_start, 0.0f);
  EXPECT_EQ(o.fog_end, 3.6f);
}

TEST(ComputeView, WideWindowHalvesVerticalExtent) {
  // Orthographic: proj[0] = 1/half-width, proj[5] = 1/half-height.
  auto sq = compute_view(0, 0, 1, kIdentity, 400, 400);
  EXPECT_DOUBLE_EQ(sq.proj[0], sq.proj[5]);
  EXPECT_NEAR(1.0 / sq.proj[0], 1.5, 1e-6);
  auto wide = compute_view(0, 0, 1, kIdentity, 800, 400);
  EXPECT_NEAR(1.0 / wide.proj[0], 1.5, 1e-6);
  EXPECT_NEAR(1.0 / wide.proj[5], 0.75, 1e-6);
  // The longer side gets 1.5 / zoom and the shorter follows the aspect ratio: 0.75 * 400 / 800 =
  // 0.375.
  auto tall = compute_view(0, 0, 2, kIdentity, 400, 800);
  EXPECT_NEAR(1.0 / tall.proj[5], 0.75, 1e-6);  // 1.5 / zoom
  EXPECT_NEAR(1.0 / tall.proj[0], 0.375, 1e-6);
  // Perspective: half-width 0.375 * near on a wide window.
  auto p = compute_view(1, 0, 1, kIdentity, 800, 400);
  // Near cancels out, leaving 1 / 0.375, so moving the front clip does not resize the picture.
  EXPECT_NEAR(p.proj[0], 2.2 / (0.375 * 2.2), 1e-5);
  EXPECT_NEAR(p.proj[5], 2.2 / (0.375 * 2.2 * 0.5), 1e-5);
}

TEST(ComputeView, UnsizedWindowGivesFiniteMatrices) {
  for (int persp = 0; persp < 2; persp++) {
    // A zero width would make the aspect ratio zero and the projection divide by it.
    auto v = compute_view(persp, 0, 1, kIdentity, 0, 240);
    for (double e : v.proj) EXPECT_TRUE(std::isfinite(e));
  }
}

TEST(ComputeView, ModelViewComposesCameraAndViewMatrix) {
  float ctm[16];
  make_matrix(30, 40, 50, 0.8f, 0.1f, 0.2f, 0.3f, ctm);
  auto p = compute_view(1, 0, 2.0f, ctm, 640, 480);
  // model = T(0,0,-4) * S(2,2,1) * CTM
  for (int c = 0; c < 4; c++) {
    // Zoom scales x and y only. The -4 shift is multiplied by the fourth element, 0 in the first
    // three rows and 1 in the last, so only the translation moves: 0.3 becomes -3.7.
    EXPECT_NEAR(p.model[c * 4 + 0], 2.0 * ctm[c * 4 + 0], 1e-6);
    EXPECT_NEAR(p.model[c * 4 + 1], 2.0 * ctm[c * 4 + 1], 1e-6);
    EXPECT_NEAR(p.model[c * 4 + 2], ctm[c * 4 + 2] - 4.0 * ctm[c * 4 + 3], 1e-6);
  }
  auto o1 = compute_view(0, 0, 1.0f, ctm, 640, 480);
  auto o2 = compute_view(0, 0, 1.0f, ctm, 640, 480);
  for (int i = 0; i < 16; i++) EXPECT_EQ(o1.model[i], o2.model[i]);
  EXPECT_NEAR(o1.model[14], ctm[14] - 1.8, 1e-6);
}

TEST(Project, RoundTripAndTopEdge) {
  float ctm[16];
  make_matrix(-60, 0, 30, 1, 0, 0, 0, ctm);
  int vp[4] = {0, 0, 640, 480};
  for (int persp = 0; persp < 2; persp++) {
    auto v = compute_view(persp, 0.1f, 1.3f, ctm, 640, 480);
    double wx, wy, wz;
    // ASSERT, since the outputs are uninitialised and the next call would read them after a
    // failure.
    ASSERT_TRUE(project_point(v.model, v.proj, vp, 0.3, -0.4, 0.2, &wx, &wy, &wz));
    double x, y, z;
    ASSERT_TRUE(unproject_point(v.model, v.proj, vp, wx, wy, wz, &x, &y, &z));
    EXPECT_NEAR(x, 0.3, 1e-9);
    EXPECT_NEAR(y, -0.4, 1e-9);
    EXPECT_NEAR(z, 0.2, 1e-9);
  }
  // Orthographic, identity view: the top edge of the window is y = 1.5*480/640.
  auto o = compute_view(0, 0, 1, kIdentity, 640, 480);
  double wx, wy, wz;
  // y = 1.125 maps to the top of clip space, so wy is 480 counted from the bottom; subtracting it
  // from the height gives row 0 from the top.
  ASSERT_TRUE(project_point(o.model, o.proj, vp, 0, 1.125, 0, &wx, &wy, &wz));
  EXPECT_NEAR(wx, 320.0, 1e-9);
  EXPECT_NEAR(480.0 - wy, 0.0, 1e-9);
}

TEST(Project, SingularMatrixFailsCleanly) {
  double zero[16] = {};
  double id[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  int vp[4] = {0, 0, 10, 10};
  double x, y, z;
  // An all-zero product has no inverse.
  EXPECT_FALSE(unproject_point(zero, id, vp, 1, 1, 0, &x, &y, &z));
  // Here the point's w comes out as 0, so there is nothing to divide by.
  EXPECT_FALSE(project_point(zero, zero, vp, 1, 1, 1, &x, &y, &z));
}
