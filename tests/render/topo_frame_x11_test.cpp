// The topography and the map outlines drawn by the 3-D pass, under a private
// Xvfb: the terrain's colors where the generator put ocean, plain and
// mountain, black map lines on the terrain where the coastline is, the flat
// map in the map color without topography, and nothing off the box.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "../engine/topo_support.h"
#include "engine/context.h"
#include "engine/map.h"
#include "engine/topography.h"
#include "render/frame.h"
#include "render/gl_window.h"
#include "render/matrices.h"
#include "render/topo_draw.h"
#include "gl_read_back.h"
#include "xvfb.h"

using namespace talvor::engine;
using namespace talvor::engine::test;

namespace {

constexpr int W = 300, H = 240;

struct Pixels {
  std::vector<uint8_t> px = std::vector<uint8_t>(W * H * 4);
  // Window position with y counted from the top, as project gives it.
  const uint8_t* at(int x, int y) const { return &px[((H - 1 - y) * W + x) * 4]; }
};

Pixels read_back() {
  Pixels f;
  render_test::read_back_rgba(W, H, f.px.data());
  return f;
}

class TopoFrame : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(render_test::open_graphics(server_));
    dir_ = new talvor::test::TempDir();
    make_maps(*dir_);
    ctx_ = sample_context().release();
    ASSERT_EQ(make_3d_window(ctx_, "topography", 0, 0, W, H), 1);
    set_current_window(ctx_);
    testing::internal::CaptureStdout();
    ctx_->TopoFlag = init_topo(ctx_, dir_->file("sample.topo").c_str(), 0, 0);
    ctx_->MapFlag = init_map(ctx_, dir_->file("sample.map").c_str());
    free_topo(ctx_);
    testing::internal::GetCapturedStdout();
    talvor::render::install_topo_drawing();
    talvor::render::install_map_drawing();
  }
  static void TearDownTestSuite() {
    free_graphics(ctx_);
    free_topo_mesh(ctx_);
    delete ctx_;
    delete dir_;
    delete server_;
  }
  void SetUp() override {
    ASSERT_EQ(ctx_->TopoFlag, 1);
    ASSERT_EQ(ctx_->MapFlag, 1);
    ctx_->DisplayTopo = 1;
    ctx_->DisplayMap = 1;
    ctx_->DisplayTexture = 0;
    ctx_->DisplayBox = 0;
    ctx_->DisplayCursor = 0;
    ctx_->DepthCue = 0;
    ctx_->BgColor = 0xff000000u;
    ctx_->MapColor = 0xffffffffu;
    ctx_->CurTime = 0;
    ctx_->NumTimes = 1;
  }
  // The frame seen from straight above.
  static Pixels draw() {
    float ctm[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    set_3d(0, 0.0f, 1.0f, ctm);
    render_3d_only(ctx_, 0);
    return read_back();
  }
  // Window position of a geographic point on the floor.
  static std::pair<int, int> where(float lat, float lon) {
    float p[3], x = 0, y = 0, h = 0.0f;
    geo_to_xyz(ctx_, -1, -1, 1, &lat, &lon, &h, &p[0], &p[1], &p[2]);
    project(p, &x, &y);
    return {static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y))};
  }
  // Whether a pixel within d of (x, y) along the row is dark / white.
  static bool near(const Pixels& f, int x, int y, int d, bool (*pred)(const uint8_t*)) {
    for (int k = -d; k <= d; k++)
      if (x + k >= 0 && x + k < W && pred(f.at(x + k, y))) return true;
    return false;
  }
  static inline talvor::test::Xvfb* server_ = nullptr;
  static inline talvor::test::TempDir* dir_ = nullptr;
  static inline talvor_context* ctx_ = nullptr;
};

bool black(const uint8_t* c) { return c[0] < 20 && c[1] < 20 && c[2] < 20; }
bool white(const uint8_t* c) { return c[0] > 230 && c[1] > 230 && c[2] > 230; }

TEST_F(TopoFrame, TerrainColorsAndCoastline) {
  const Pixels f = draw();
  // Ocean in the west: the water color, blue.
  auto [ox, oy] = where(50.0f, 116.0f);
  const uint8_t* ocean = f.at(ox, oy);
  EXPECT_GT(ocean[2], 100) << int(ocean[0]) << " " << int(ocean[1]) << " " << int(ocean[2]);
  EXPECT_GT(ocean[2], 2 * ocean[0]);
  EXPECT_GT(ocean[2], 2 * ocean[1]);
  // The 100 m plain in the south-east: the ramp's green.
  auto [px, py] = where(28.0f, 75.0f);
  const uint8_t* plain = f.at(px, py);
  EXPECT_GT(plain[1], 60) << int(plain[0]) << " " << int(plain[1]) << " " << int(plain[2]);
  EXPECT_GT(plain[1], plain[0]);
  EXPECT_GT(plain[1], plain[2]);
  // The mountain top: the ramp's top, grey-white (all three alike).
  auto [mx, my] = where(43.0f, 95.0f);
  const uint8_t* top = f.at(mx, my);
  EXPECT_GT(top[0], 100) << int(top[0]) << " " << int(top[1]) << " " << int(top[2]);
  EXPECT_LT(std::abs(top[0] - top[1]), 40);
  EXPECT_LT(std::abs(top[1] - top[2]), 40);
  // The coastline (110 W) in black on the terrain at every latitude tried,
  // and no black halfway between the coast and the mountain square.
  for (float lat : {55.0f, 50.0f, 35.0f, 30.0f}) {
    auto [cx, cy] = where(lat, 110.0f);
    EXPECT_TRUE(near(f, cx, cy, 1, black)) << lat;
    auto [qx, qy] = where(lat, 104.0f);
    EXPECT_FALSE(near(f, qx, qy, 2, black)) << lat;
  }
  // Off the box: the background.
  EXPECT_TRUE(black(f.at(1, 1)));
}

TEST_F(TopoFrame, FlatMapWithoutTopography) {
  ctx_->DisplayTopo = 0;
  const Pixels f = draw();
  // The coastline and the square in the map color on the background.
  for (float lat : {55.0f, 45.0f, 30.0f}) {
    auto [cx, cy] = where(lat, 110.0f);
    EXPECT_TRUE(near(f, cx, cy, 1, white)) << lat;
  }
  auto [sx, sy] = where(43.0f, 98.0f);
  EXPECT_TRUE(near(f, sx, sy, 1, white));
  // No terrain: the ocean and the plain stay background.
  auto [ox, oy] = where(50.0f, 116.0f);
  EXPECT_TRUE(black(f.at(ox, oy)));
  auto [px, py] = where(28.0f, 75.0f);
  EXPECT_TRUE(black(f.at(px, py)));
  // Map display off: no line at all.
  ctx_->DisplayMap = 0;
  const Pixels g = draw();
  auto [cx, cy] = where(45.0f, 110.0f);
  EXPECT_FALSE(near(g, cx, cy, 2, white));
}

}  // namespace
