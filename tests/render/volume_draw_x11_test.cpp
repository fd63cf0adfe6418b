// The volume drawn by the 3-D pass under a private Xvfb: the table's colors
// where the field puts them, semi-transparent slices blended over each other,
// slices drawn from the back to the front seen from above and from below,
// missing samples in entry 255, a constant variable in entry 0, rebuilding
// only for another step, variable or direction (each context by its own
// last draw), a one-level variable, and nothing without buffers.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../engine/core_fixture.h"
#include "common/rules.h"
#include "engine/context.h"
#include "engine/graphics.h"
#include "engine/grid_cache.h"
#include "engine/pool.h"
#include "engine/projection.h"
#include "engine/volume.h"
#include "render/frame.h"
#include "render/gl_window.h"
#include "render/matrices.h"
#include "gl_read_back.h"
#include "run.h"
#include "volume_fixture.h"
#include "xvfb.h"

using namespace talvor::engine;

namespace {

constexpr int W = 240, H = 200;
constexpr int NR = 6, NC = 8, NL = 3;
// STEPS: 0 at step 0, 10 at step 1. TWO: two levels, 0 below and 1 above.
enum { SPLIT = 0, HALF_MISSING = 1, ONE_LEVEL = 2, STEPS = 3, TWO = 4, NVARS = 5 };
constexpr uint32_t RED_HALF = 0x800000ffu, BLUE = 0xffff0000u, GREEN = 0xff00ff00u;

float field(int t, int v, int r, int c, int k) {
  switch (v) {
    case SPLIT: return c < NC / 2 ? 0.0f : 10.0f;
    case HALF_MISSING: return r < NR / 2 ? talvor::MISSING : 5.0f;
    case STEPS: return t == 0 ? 0.0f : 10.0f;
    case TWO: return k == 0 ? 0.0f : 1.0f;
    default: return 0.0f;
  }
}

struct Pixels {
  std::vector<uint8_t> px = std::vector<uint8_t>(W * H * 4);
  const uint8_t* at(int x, int y) const { return &px[((H - 1 - y) * W + x) * 4]; }
};

Pixels read_back() {
  Pixels f;
  render_test::read_back_rgba(W, H, f.px.data());
  return f;
}

class VolumeDraw : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(render_test::open_graphics(server_));
    dir_ = new talvor::test::TempDir();
    talvor::test::grid_file_spec spec;
    spec.numtimes = 2;
    spec.numvars = NVARS;
    spec.nr = NR, spec.nc = NC;
    spec.nl = {NL, NL, 1, NL, 2};
    spec.lowlev = {0, 0, 0, 0, 0};
    spec.names = {"A", "B", "C", "D", "E"};
    spec.value = field;
    file_ = dir_->file("vol.tlg");
    testing::internal::CaptureStdout();
    bool ok = talvor::test::write_grid_file(file_, spec);
    ctx_ = ok ? open_data_set() : nullptr;
    const std::string log = testing::internal::GetCapturedStdout();
    ASSERT_NE(ctx_, nullptr) << log;
    ASSERT_EQ(make_3d_window(ctx_, "volume", 0, 0, W, H), 1);
    set_current_window(ctx_);
    talvor::render::install_volume_drawing();
    for (int v = 0; v < NVARS; v++) {
      uint32_t* t = ctx_->VolumeColors[v];
      for (int i = 0; i < 256; i++) t[i] = 0;
      t[0] = RED_HALF;
      t[254] = BLUE;
      t[255] = GREEN;
    }
  }
  // A context on the test's file with its volume buffers; null on failure.
  static talvor_context* open_data_set() {
    talvor_context* c = render_test::open_volume_data_set(file_, 1.0f, 0.75f, 0.4f, NR, NC, NL);
    if (!c) return nullptr;
    c->MinVal[SPLIT] = 0.0f, c->MaxVal[SPLIT] = 10.0f;
    c->MinVal[HALF_MISSING] = c->MaxVal[HALF_MISSING] = 5.0f;
    c->MinVal[ONE_LEVEL] = 0.0f, c->MaxVal[ONE_LEVEL] = 1.0f;
    c->MinVal[STEPS] = 0.0f, c->MaxVal[STEPS] = 10.0f;
    c->MinVal[TWO] = 0.0f, c->MaxVal[TWO] = 1.0f;
    return c;
  }
  static void TearDownTestSuite() {
    if (ctx_) destroy_context(ctx_, 1);
    delete dir_;
    delete server_;
  }
  void SetUp() override {
    ctx_->DisplayBox = 0;
    ctx_->DisplayCursor = 0;
    ctx_->DepthCue = 0;
    ctx_->BgColor = 0xff000000u;
    ctx_->CurTime = 0;
  }
  // A frame of variable var seen from straight above in an orthographic
  // view (or with another view matrix).
  static Pixels draw(int var, int time = 0, const float* ctm = nullptr) {
    ctx_->CurrentVolume = var;
    ctx_->CurTime = time;
    static const float above[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    set_3d(0, 0.0f, 1.0f, ctm ? ctm : above);
    render_3d_only(ctx_, 0);
    return read_back();
  }
  // Window position of grid row r, column c (fractions allowed) on the floor.
  static std::pair<int, int> where(float r, float c) {
    const float p[3] = {ctx_->Xmin + c * (ctx_->Xmax - ctx_->Xmin) / (NC - 1),
                        ctx_->Ymax - r * (ctx_->Ymax - ctx_->Ymin) / (NR - 1), ctx_->Zmin};
    float x = 0, y = 0;
    project(p, &x, &y);
    return {int(std::lround(x)), int(std::lround(y))};
  }
  static inline talvor::test::Xvfb* server_ = nullptr;
  static inline talvor::test::TempDir* dir_ = nullptr;
  static inline std::string file_;
  static inline talvor_context* ctx_ = nullptr;
};

// Red at alpha 128 over black, once per level.
int layered_red(int layers) {
  double c = 0;
  for (int i = 0; i < layers; i++) c = c * (1 - 128.0 / 255) + 255 * (128.0 / 255);
  return int(std::lround(c));
}

void expect_rgb(const uint8_t* px, int r, int g, int b) {
  EXPECT_NEAR(px[0], r, 4);
  EXPECT_NEAR(px[1], g, 4);
  EXPECT_NEAR(px[2], b, 4);
}

TEST_F(VolumeDraw, ColorsWhereTheFieldPutsThem) {
  const Pixels f = draw(SPLIT);
  const volume_graphic* v = ctx_->VolumeFlag;
  EXPECT_TRUE(v->dir == 0 || v->dir == 1) << v->dir;
  EXPECT_EQ(v->slices, NL);
  // The low west half: entry 0, three half-transparent layers blended.
  for (float r : {1.0f, 2.5f, 4.0f}) {
    auto [x, y] = where(r, 1.5f);
    SCOPED_TRACE(r);
    expect_rgb(f.at(x, y), layered_red(NL), 0, 0);
    // The high east half: entry 254, opaque blue.
    auto [ex, ey] = where(r, 5.5f);
    expect_rgb(f.at(ex, ey), 0, 0, 255);
  }
  // Off the box: the background.
  expect_rgb(f.at(2, 2), 0, 0, 0);
  auto [ox, oy] = where(2.5f, NC + 1.0f);
  if (ox < W) expect_rgb(f.at(ox, oy), 0, 0, 0);
}

// The slices are drawn from the back of the box to the front: an opaque red
// lower level under a green upper level of alpha 128 on black shows both
// blended from above and only the red from below.
TEST_F(VolumeDraw, DrawnBackToFront) {
  uint32_t* t = ctx_->VolumeColors[TWO];
  const uint32_t keep0 = t[0], keep254 = t[254];
  t[0] = 0xff0000ffu;    // opaque red at the minimum
  t[254] = 0x8000ff00u;  // green of alpha 128 at the maximum
  Pixels f = draw(TWO);
  EXPECT_EQ(ctx_->VolumeFlag->dir, 0);
  expect_rgb(f.at(W / 2, H / 2), 127, 128, 0);
  const float below[16] = {1, 0, 0, 0, 0, -1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1};
  f = draw(TWO, 0, below);
  EXPECT_EQ(ctx_->VolumeFlag->dir, 1);
  expect_rgb(f.at(W / 2, H / 2), 255, 0, 0);
  t[0] = keep0, t[254] = keep254;
}

// Two contexts on one file keep their own last step: a draw in one context
// does not stand for the other's.
TEST_F(VolumeDraw, EachContextRemembersItsOwnStep) {
  talvor_context* other = open_data_set();
  ASSERT_NE(other, nullptr);
  const uint32_t* table = ctx_->VolumeColors[STEPS];
  auto all = [](const volume_graphic* v, int index) {
    const int64_t n = int64_t(v->slices) * v->rows * v->cols;
    for (int64_t i = 0; i < n; i++)
      if (v->index[i] != index) return false;
    return n > 0;
  };
  draw(SPLIT);  // the view from above
  ASSERT_EQ(talvor::render::draw_volume(other, 1, STEPS, table), 1);
  EXPECT_TRUE(all(other->VolumeFlag, 254));
  ASSERT_EQ(talvor::render::draw_volume(ctx_, 0, STEPS, table), 1);
  EXPECT_TRUE(all(ctx_->VolumeFlag, 0));
  ASSERT_EQ(talvor::render::draw_volume(other, 0, STEPS, table), 1);
  EXPECT_TRUE(all(other->VolumeFlag, 0)) << "the other context kept step 1's samples";
  destroy_context(other, 0);
}

TEST_F(VolumeDraw, MissingSamplesAndAConstantVariable) {
  const Pixels f = draw(HALF_MISSING);
  // North rows missing: entry 255; the south's single value: entry 0.
  auto [nx, ny] = where(0.5f, 3.5f);
  expect_rgb(f.at(nx, ny), 0, 255, 0);
  auto [sx, sy] = where(4.5f, 3.5f);
  expect_rgb(f.at(sx, sy), layered_red(NL), 0, 0);
}

TEST_F(VolumeDraw, RebuildsOnlyForAnotherStepVariableOrDirection) {
  draw(SPLIT);
  volume_graphic* v = ctx_->VolumeFlag;
  ASSERT_EQ(v->valid, 1);
  // The same pair again draws the buffers as they stand.
  std::memset(v->index, 255, size_t(v->slices) * v->rows * v->cols);
  Pixels f = draw(SPLIT);
  auto [x, y] = where(2.5f, 1.5f);
  expect_rgb(f.at(x, y), 0, 255, 0);
  // Another time step rebuilds.
  f = draw(SPLIT, 1);
  expect_rgb(f.at(x, y), layered_red(NL), 0, 0);
  // Another variable rebuilds.
  f = draw(HALF_MISSING, 1);
  auto [sx, sy] = where(4.5f, 1.5f);
  expect_rgb(f.at(sx, sy), layered_red(NL), 0, 0);
  auto [nx, ny] = where(0.5f, 1.5f);
  expect_rgb(f.at(nx, ny), 0, 255, 0);
  // A view along y: the buffers are cut across rows for the same pair.
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  const float side[16] = {1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1};
  glLoadMatrixf(side);
  EXPECT_EQ(talvor::render::draw_volume(ctx_, 1, HALF_MISSING, ctx_->VolumeColors[1]), 1);
  EXPECT_EQ(v->dir, 4);
  EXPECT_EQ(v->slices, NR);
  EXPECT_EQ(v->rows, NL);
}

TEST_F(VolumeDraw, OneLevelVariable) {
  // From above: one layer.
  Pixels f = draw(ONE_LEVEL);
  auto [x, y] = where(2.5f, 3.5f);
  expect_rgb(f.at(x, y), layered_red(1), 0, 0);
  // From the side no slice has two rows: nothing drawn, no fault.
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  const float side[16] = {0, 0, 1, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 0, 1};
  glLoadMatrixf(side);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  EXPECT_EQ(talvor::render::draw_volume(ctx_, 0, ONE_LEVEL, ctx_->VolumeColors[2]), 1);
  EXPECT_EQ(ctx_->VolumeFlag->dir, 2);
  EXPECT_EQ(ctx_->VolumeFlag->rows, 1);
  f = read_back();
  for (int py : {H / 4, H / 2, 3 * H / 4})
    for (int px : {W / 4, W / 2, 3 * W / 4}) expect_rgb(f.at(px, py), 0, 0, 0);
}

TEST_F(VolumeDraw, NothingWithoutBuffers) {
  volume_graphic* keep = ctx_->VolumeFlag;
  ctx_->VolumeFlag = nullptr;
  const Pixels f = draw(SPLIT);
  ctx_->VolumeFlag = keep;
  auto [x, y] = where(2.5f, 5.5f);
  expect_rgb(f.at(x, y), 0, 0, 0);
  ctx_->VolumeFlag = nullptr;
  EXPECT_EQ(talvor::render::draw_volume(ctx_, 0, SPLIT, ctx_->VolumeColors[0]), 0);
  ctx_->VolumeFlag = keep;
  EXPECT_EQ(talvor::render::render_volume(ctx_, nullptr, ctx_->VolumeColors[0]), 0);
  // A step or a variable outside the data set reads no grid and draws what
  // the buffers hold.
  EXPECT_EQ(talvor::render::draw_volume(ctx_, 0, 29, ctx_->VolumeColors[0]), 1);
  EXPECT_EQ(talvor::render::draw_volume(ctx_, 399, SPLIT, ctx_->VolumeColors[0]), 1);
}

}  // namespace
