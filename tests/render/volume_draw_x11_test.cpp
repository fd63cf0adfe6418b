// The volume drawn by the 3-D pass under a private Xvfb: the table's colors
// where the field puts them, semi-transparent slices blended over each other,
// missing samples in entry 255, a constant variable in entry 0, rebuilding
// only for another step, variable or direction, a one-level variable, and
// nothing without buffers.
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
#include "run.h"
#include "xvfb.h"

using namespace talvor::engine;

namespace {

constexpr int W = 240, H = 200;
constexpr int NR = 6, NC = 8, NL = 3;
enum { SPLIT = 0, HALF_MISSING = 1, ONE_LEVEL = 2 };
constexpr uint32_t RED_HALF = 0x800000ffu, BLUE = 0xffff0000u, GREEN = 0xff00ff00u;

float field(int v, int r, int c) {
  switch (v) {
    case SPLIT: return c < NC / 2 ? 0.0f : 10.0f;
    case HALF_MISSING: return r < NR / 2 ? talvor::MISSING : 5.0f;
    default: return 0.0f;
  }
}

struct Pixels {
  std::vector<uint8_t> px = std::vector<uint8_t>(W * H * 4);
  const uint8_t* at(int x, int y) const { return &px[((H - 1 - y) * W + x) * 4]; }
};

Pixels read_back() {
  Pixels f;
  glFinish();
  glReadBuffer(GL_BACK);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, W, H, GL_RGBA, GL_UNSIGNED_BYTE, f.px.data());
  return f;
}

class VolumeDraw : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    server_ = new talvor::test::Xvfb();
    ASSERT_TRUE(server_->ok()) << server_->error();
    setenv("DISPLAY", server_->display().c_str(), 1);
    init_graphics();
    dir_ = new talvor::test::TempDir();
    talvor::test::grid_file_spec spec;
    spec.numtimes = 2;
    spec.numvars = 3;
    spec.nr = NR, spec.nc = NC;
    spec.nl = {NL, NL, 1};
    spec.lowlev = {0, 0, 0};
    spec.names = {"A", "B", "C"};
    spec.value = [](int, int v, int r, int c, int) { return field(v, r, c); };
    const std::string file = dir_->file("vol.tlg");
    ctx_ = new_context();
    testing::internal::CaptureStdout();
    bool ok = talvor::test::write_grid_file(file, spec);
    char name[1000];
    std::snprintf(name, sizeof name, "%s", file.c_str());
    float frac = 0;
    ok = ok && init_memory(ctx_, 8 << 20) && open_gridfile(ctx_, name) &&
         init_grid_cache(ctx_, 4 << 20, &frac);
    if (ok) {
      ctx_->Xmin = -1.0f, ctx_->Xmax = 1.0f, ctx_->Ymin = -0.75f, ctx_->Ymax = 0.75f;
      ctx_->Zmin = -0.4f, ctx_->Zmax = 0.4f;
      ok = setup_projection(ctx_) && setup_vertical_system(ctx_);
    }
    const std::string log = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(ok) << log;
    ASSERT_EQ(make_3d_window(ctx_, "volume", 0, 0, W, H), 1);
    set_current_window(ctx_);
    ctx_->VolumeFlag = alloc_volume(ctx_, NR, NC, NL);
    ASSERT_NE(ctx_->VolumeFlag, nullptr);
    talvor::render::install_volume_drawing();
    for (int v = 0; v < 3; v++) {
      uint32_t* t = ctx_->VolumeColors[v];
      for (int i = 0; i < 256; i++) t[i] = 0;
      t[0] = RED_HALF;
      t[254] = BLUE;
      t[255] = GREEN;
    }
    ctx_->MinVal[SPLIT] = 0.0f, ctx_->MaxVal[SPLIT] = 10.0f;
    ctx_->MinVal[HALF_MISSING] = ctx_->MaxVal[HALF_MISSING] = 5.0f;
    ctx_->MinVal[ONE_LEVEL] = 0.0f, ctx_->MaxVal[ONE_LEVEL] = 1.0f;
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
  // A frame of variable var seen from straight above.
  static Pixels draw(int var, int time = 0) {
    ctx_->CurrentVolume = var;
    ctx_->CurTime = time;
    float ctm[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    set_3d(0, 0.0f, 1.0f, ctm);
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
