// The view family of the interface: the matrix, the six fixed views, the
// view as rotations, scale and translation, the camera and the box extent,
// and which of them discard the cached animation frames.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "api/view.h"
#include "interface_fixture.h"
#include "render/matrices.h"

using namespace apia;

namespace {

// TEST_F names the suite after its fixture class, so this empty subclass groups the tests under
// View while keeping everything Interface provides.
class View : public Interface {};

// Copying the matrix into a vector lets EXPECT_EQ compare all 16 elements by value; two bare
// arrays would be compared by address.
std::vector<float> ctm(const talvor_context* ctx) { return std::vector<float>(ctx->CTM, ctx->CTM + 16); }

// Elements 12 to 14 hold the translation, as the row-vector convention in through() requires, so
// the last row here means no shift.
const std::vector<float> identity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// A point (row vector) through the view matrix.
std::vector<float> through(const float* m, float x, float y, float z) {
  // The point counts as (x, y, z, 1), hence m[12 + c] is added unscaled. With no translation, (0,
  // 1, 0) simply picks out m[4], m[5] and m[6], the row that says where north goes.
  std::vector<float> out(3);
  for (int c = 0; c < 3; c++) out[c] = x * m[c] + y * m[4 + c] + z * m[8 + c] + m[12 + c];
  // Quarter turns computed in floating point leave tiny residues where a zero belongs. Snapping
  // them to 0 lets the callers compare with whole numbers exactly.
  for (float& v : out)
    if (std::fabs(v) < 1e-5f) v = 0.0f;
  return out;
}

}  // namespace

TEST_F(View, BadContextEverywhere) {
  open_context(0);
  float m[16], f;
  int i;
  // Each lambda passes on the index it is given. The other arguments are acceptable ones, so a
  // refusal can only be due to the context.
  expect_bad_context({
      {"talvor_set_matrix", [&](int x) { return talvor_set_matrix(x, identity.data()); }},
      {"talvor_get_matrix", [&](int x) { return talvor_get_matrix(x, m); }},
      {"talvor_set_ortho_view", [&](int x) { return talvor_set_ortho_view(x, TALVOR_TOP); }},
      {"talvor_set_view", [&](int x) { return talvor_set_view(x, 0, 0, 0, 1, 0, 0, 0); }},
      {"talvor_get_view", [&](int x) { return talvor_get_view(x, &f, &f, &f, &f, &f, &f, &f); }},
      {"talvor_set_camera", [&](int x) { return talvor_set_camera(x, 0, 0, 1); }},
      {"talvor_get_camera", [&](int x) { return talvor_get_camera(x, &i, &f, &f); }},
      {"talvor_get_box_bounds", [&](int x) { return talvor_get_box_bounds(x, &f, &f, &f, &f, &f, &f); }},
  });
}

TEST_F(View, ResultCodesChangeNothing) {
  talvor_context* ctx = open_context(0);
  // Scale 2 and a shift of 0.5 differ from what the fixed views produce, so a refused call that
  // still touched the matrix would show up.
  const float start[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0.5f, 0, 0, 1};
  ASSERT_EQ(talvor_set_matrix(0, start), 0);
  // The clip of 0.25 and zoom of 2 are chosen to differ from the 0 and 1 that a successful ortho
  // view sets. A bad view constant that reset the camera before being refused would therefore be
  // caught.
  ASSERT_EQ(talvor_set_camera(0, 1, 0.25f, 2.0f), 0);
  float nan_matrix[16];
  std::memcpy(nan_matrix, start, sizeof nan_matrix);
  // Only one element is bad, and it is not the first, so the check has to look beyond the start of
  // the matrix.
  nan_matrix[5] = std::nanf("");
  // The value -5 marks outputs as unwritten. The getters below get one null pointer among good
  // ones, and must refuse before storing anything through the good ones.
  float f = -5.0f;
  int i = -5;
  float out[16];
  std::fill(std::begin(out), std::end(out), -5.0f);
  struct Case {
    const char* what;
    int expected;
    std::function<int()> call;
  } cases[] = {
      {"ortho 23", TALVOR_BAD_CONSTANT, [&] { return talvor_set_ortho_view(0, 23); }},
      {"ortho 30", TALVOR_BAD_CONSTANT, [&] { return talvor_set_ortho_view(0, 30); }},
      {"matrix null", TALVOR_BAD_VALUE, [&] { return talvor_set_matrix(0, nullptr); }},
      {"matrix with NaN", TALVOR_BAD_VALUE, [&] { return talvor_set_matrix(0, nan_matrix); }},
      {"get matrix null", TALVOR_BAD_VALUE, [&] { return talvor_get_matrix(0, nullptr); }},
      {"view scale 0", TALVOR_BAD_VALUE, [&] { return talvor_set_view(0, 0, 0, 0, 0, 0, 0, 0); }},
      {"view scale -1", TALVOR_BAD_VALUE, [&] { return talvor_set_view(0, 0, 0, 0, -1, 0, 0, 0); }},
      {"view rotation inf", TALVOR_BAD_VALUE, [&] { return talvor_set_view(0, INFINITY, 0, 0, 1, 0, 0, 0); }},
      {"get view null", TALVOR_BAD_VALUE,
       [&] { return talvor_get_view(0, &f, &f, &f, &f, &f, &f, nullptr); }},
      {"camera perspective 2", TALVOR_BAD_VALUE, [&] { return talvor_set_camera(0, 2, 0, 1); }},
      {"camera zoom 0", TALVOR_BAD_VALUE, [&] { return talvor_set_camera(0, 0, 0, 0); }},
      {"camera zoom NaN", TALVOR_BAD_VALUE, [&] { return talvor_set_camera(0, 0, 0, std::nanf("")); }},
      {"camera clip NaN", TALVOR_BAD_VALUE, [&] { return talvor_set_camera(0, 0, std::nanf(""), 1); }},
      {"get camera null", TALVOR_BAD_VALUE, [&] { return talvor_get_camera(0, &i, nullptr, &f); }},
      {"box bounds null", TALVOR_BAD_VALUE,
       [&] { return talvor_get_box_bounds(0, &f, &f, &f, nullptr, &f, &f); }},
  };
  for (const auto& c : cases) {
    // The setup calls above request a redraw themselves, so the flag is cleared before each case
    // to show what that case alone does.
    ctx->Redraw = 0;
    int rc = 0;
    // The return code comes back through the captured rc because the call runs inside the capture.
    // A refused call must print nothing, not even the message about invalidated frames.
    std::string printed = capture_stdout([&] { rc = c.call(); });
    EXPECT_EQ(rc, c.expected) << c.what;
    EXPECT_EQ(printed, "") << c.what;
    EXPECT_EQ(ctm(ctx), std::vector<float>(start, start + 16)) << c.what;
    EXPECT_EQ(ctx->FrontClip, 0.25f) << c.what;
    EXPECT_EQ(ctx->Zoom, 2.0f) << c.what;
    EXPECT_EQ(ctx->GfxProjection, 1) << c.what;
    EXPECT_EQ(ctx->Redraw, 0) << c.what;
    // Three untouched markers add up to -5 - 5 - 5 = -15.
    EXPECT_EQ(f + static_cast<float>(i) + out[0], -15.0f) << c.what;
  }
}

TEST_F(View, SixOrthographicViews) {
  talvor_context* ctx = open_context(0);
  struct Case {
    int view;
    float x, y, z;
    // Where north (+y) and up (+z) of the box end up in the view.
    std::vector<float> north, up;
  } cases[] = {
      {TALVOR_NORTH, -90, 180, 0, {}, {}}, {TALVOR_SOUTH, -90, 0, 0, {}, {}},
      {TALVOR_EAST, -90, -90, 0, {}, {}},  {TALVOR_WEST, -90, 90, 0, {}, {}},
      {TALVOR_TOP, 0, 0, 0, {}, {}},       {TALVOR_BOTTOM, 0, 180, 0, {}, {}},
  };
  for (const auto& c : cases) {
    // Clip and zoom are moved off their defaults again for every view; otherwise only the first
    // pass would prove that the view resets them.
    ASSERT_EQ(talvor_set_camera(0, 1, 0.5f, 2.0f), 0);
    // Setting the camera also raises Redraw, so it is cleared here to make the later check speak
    // for the ortho view alone.
    ctx->Redraw = 0;
    ASSERT_EQ(talvor_set_ortho_view(0, c.view), 0) << c.view;
    float expected[16];
    // The angles are degrees about x, y and z, with scale 1 and no translation. The comparison is
    // exact, so the view must yield the very same floats as make_matrix does for these angles.
    make_matrix(c.x, c.y, c.z, 1.0f, 0.0f, 0.0f, 0.0f, expected);
    EXPECT_EQ(ctm(ctx), std::vector<float>(expected, expected + 16)) << c.view;
    EXPECT_EQ(ctx->FrontClip, 0.0f) << c.view;
    EXPECT_EQ(ctx->Zoom, 1.0f) << c.view;
    EXPECT_EQ(ctx->GfxProjection, 1) << "the perspective switch stays";
    EXPECT_EQ(ctx->Redraw, 1) << c.view;
  }
  // What the views show: from the top, north is up the screen; from the
  // south, the box's up is up the screen and north points away (into it).
  talvor_set_ortho_view(0, TALVOR_TOP);
  EXPECT_EQ(through(ctx->CTM, 0, 1, 0), (std::vector<float>{0, 1, 0}));
  EXPECT_EQ(through(ctx->CTM, 0, 0, 1), (std::vector<float>{0, 0, 1}));
  talvor_set_ortho_view(0, TALVOR_SOUTH);
  // In view coordinates +x is right, +y is up the screen and +z is towards the viewer, so a result
  // of -1 in z means pointing away.
  EXPECT_EQ(through(ctx->CTM, 0, 0, 1), (std::vector<float>{0, 1, 0}));
  EXPECT_EQ(through(ctx->CTM, 0, 1, 0), (std::vector<float>{0, 0, -1}));
  // From the north, east (+x) is on the viewer's left.
  talvor_set_ortho_view(0, TALVOR_NORTH);
  // This pins the order of rotations: the -90 about x lifts up to (0, 1, 0), which the 180 about y
  // leaves alone. Turning about y first would end with up pointing down the screen.
  EXPECT_EQ(through(ctx->CTM, 0, 0, 1), (std::vector<float>{0, 1, 0}));
  EXPECT_EQ(through(ctx->CTM, 1, 0, 0), (std::vector<float>{-1, 0, 0}));
  // From the east, north is on the viewer's right.
  talvor_set_ortho_view(0, TALVOR_EAST);
  // Traced in steps, the tilt about x sends north to (0, 0, -1), and the -90 about y then carries
  // that to (1, 0, 0).
  EXPECT_EQ(through(ctx->CTM, 0, 1, 0), (std::vector<float>{1, 0, 0}));
  EXPECT_EQ(through(ctx->CTM, 1, 0, 0), (std::vector<float>{0, 0, 1})) << "east faces the viewer";
  // From the west, north is on the viewer's left and east points away.
  talvor_set_ortho_view(0, TALVOR_WEST);
  EXPECT_EQ(through(ctx->CTM, 0, 1, 0), (std::vector<float>{-1, 0, 0}));
  EXPECT_EQ(through(ctx->CTM, 1, 0, 0), (std::vector<float>{0, 0, -1}));
  EXPECT_EQ(through(ctx->CTM, 0, 0, 1), (std::vector<float>{0, 1, 0}));
  // From below, north stays up the screen, east is on the left and up
  // points away.
  talvor_set_ortho_view(0, TALVOR_BOTTOM);
  EXPECT_EQ(through(ctx->CTM, 0, 1, 0), (std::vector<float>{0, 1, 0}));
  EXPECT_EQ(through(ctx->CTM, 1, 0, 0), (std::vector<float>{-1, 0, 0}));
  EXPECT_EQ(through(ctx->CTM, 0, 0, 1), (std::vector<float>{0, 0, -1}));
}

TEST_F(View, MatrixAndViewRoundTrips) {
  talvor_context* ctx = open_context(0);
  // The rows differ slightly in length (about 0.51, 0.51 and 0.5), so no single scale with
  // rotations gives this matrix. It must come back exactly as set, not rebuilt from view
  // parameters.
  const float m[16] = {0.5f, 0.1f, 0, 0, -0.1f, 0.5f, 0, 0, 0, 0, 0.5f, 0, 0.2f, -0.3f, 0.1f, 1};
  ASSERT_EQ(talvor_set_matrix(0, m), 0);
  float back[16];
  ASSERT_EQ(talvor_get_matrix(0, back), 0);
  EXPECT_EQ(std::vector<float>(back, back + 16), std::vector<float>(m, m + 16));

  ASSERT_EQ(talvor_set_view(0, 0, 0, 0, 1, 0, 0, 0), 0);
  ASSERT_EQ(talvor_get_matrix(0, back), 0);
  EXPECT_EQ(std::vector<float>(back, back + 16), identity);
  float v[7];
  ASSERT_EQ(talvor_get_view(0, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6]), 0);
  EXPECT_EQ(std::vector<float>(v, v + 7), (std::vector<float>{0, 0, 0, 1, 0, 0, 0}));

  // Seven different nonzero values with mixed signs would expose swapped arguments or a lost sign,
  // which the all-zero view above cannot.
  ASSERT_EQ(talvor_set_view(0, 30, -20, 45, 1.5f, 0.1f, -0.2f, 0.3f), 0);
  ASSERT_EQ(talvor_get_view(0, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6]), 0);
  const float want[7] = {30, -20, 45, 1.5f, 0.1f, -0.2f, 0.3f};
  // Sines and cosines round, so the values are compared within a tolerance here, unlike the exact
  // checks above.
  for (int k = 0; k < 7; k++) EXPECT_NEAR(v[k], want[k], 1e-3) << k;
  EXPECT_EQ(ctx->Redraw, 1);
}

TEST_F(View, CameraAndBox) {
  talvor_context* ctx = open_context(0);
  struct Case {
    // The clip is clamped to 0 through 0.99 rather than refused: -0.3 is stored as 0 and 5 as
    // 0.99, while both end values pass unchanged. Only NaN is an error, as the result code test
    // shows.
    float given, stored;
  } clips[] = {{-0.3f, 0.0f}, {1.0f, 0.99f}, {5.0f, 0.99f}, {0.5f, 0.5f}, {0.99f, 0.99f}, {0.0f, 0.0f}};
  for (const auto& c : clips) {
    ctx->Redraw = 0;
    ASSERT_EQ(talvor_set_camera(0, 1, c.given, 1.75f), 0);
    // Starting from -1, which no case expects, proves that the getter really wrote all three
    // outputs.
    int p = -1;
    float clip = -1, zoom = -1;
    ASSERT_EQ(talvor_get_camera(0, &p, &clip, &zoom), 0);
    EXPECT_EQ(p, 1);
    EXPECT_EQ(clip, c.stored) << c.given;
    EXPECT_EQ(zoom, 1.75f);
    EXPECT_EQ(ctx->Redraw, 1);
  }
  // The loop left perspective on, so this shows that the camera call can also switch it off.
  ASSERT_EQ(talvor_set_camera(0, 0, 0.0f, 1.0f), 0);
  EXPECT_EQ(ctx->GfxProjection, 0);

  float b[6];
  ASSERT_EQ(talvor_get_box_bounds(0, &b[0], &b[1], &b[2], &b[3], &b[4], &b[5]), 0);
  // The bounds come in pairs, minimum before maximum, for x, then y, then z.
  EXPECT_EQ(std::vector<float>(b, b + 6),
            (std::vector<float>{ctx->Xmin, ctx->Xmax, ctx->Ymin, ctx->Ymax, ctx->Zmin, ctx->Zmax}));
}

// Changes of the matrix discard the cached animation frames (which were
// drawn with the old view); the camera keeps them.
TEST_F(View, WhatDiscardsTheCachedFrames) {
  talvor_context* ctx = open_context(0);
  struct Case {
    const char* what;
    bool discards;
    std::function<int()> call;
  } cases[] = {
      {"set_matrix", true, [] { return talvor_set_matrix(0, identity.data()); }},
      {"set_ortho_view", true, [] { return talvor_set_ortho_view(0, TALVOR_WEST); }},
      {"set_view", true, [] { return talvor_set_view(0, 10, 0, 0, 1, 0, 0, 0); }},
      {"set_camera", false, [] { return talvor_set_camera(0, 1, 0.3f, 2.0f); }},
      {"get_matrix", false, [] { float m[16]; return talvor_get_matrix(0, m); }},
      {"get_view", false, [] { float f; return talvor_get_view(0, &f, &f, &f, &f, &f, &f, &f); }},
      {"bad ortho view", false, [] { return talvor_set_ortho_view(0, 7); }},
  };
  for (const auto& c : cases) {
    // The flag stays at 1 once raised, so without clearing it an earlier discarding case would
    // make the later ones look as if they discarded too.
    ctx->FramesInvalid = 0;  // frames are held
    std::string out = capture_stdout([&] { c.call(); });
    EXPECT_EQ(ctx->FramesInvalid, c.discards ? 1 : 0) << c.what;
    // Matching the whole output means the message appears exactly once per discard. The refused
    // ortho view must leave both the flag and the output alone, since the matrix did not change.
    EXPECT_EQ(out, c.discards ? "invalidating frames\n" : "") << c.what;
  }
}
