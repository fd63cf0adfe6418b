// Textured terrain and the textured floor drawn by the 3-D pass under a
// private Xvfb: a still picture read from an SGI file lies west side red,
// east side blue on the terrain; an image sequence shows each step's picture
// on the floor as the time step changes.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "../engine/texture_support.h"
#include "../engine/topo_support.h"
#include "engine/context.h"
#include "engine/texture.h"
#include "engine/topography.h"
#include "render/frame.h"
#include "render/gl_window.h"
#include "render/matrices.h"
#include "render/texture_draw.h"
#include "render/topo_draw.h"
#include "gl_read_back.h"
#include "xvfb.h"

using namespace talvor::engine;
using namespace talvor::engine::test;

namespace {

// The window, the read-back buffer and the pixel lookup in at() share this size and must change
// together.
constexpr int W = 200, H = 160;

// Four bytes a pixel, so a frame is 200 * 160 * 4 = 128000 bytes.
std::vector<uint8_t> read_back() {
  std::vector<uint8_t> px(W * H * 4);
  render_test::read_back_rgba(W, H, px.data());
  return px;
}

// The X server, the window and the context are made once and shared by the tests. SetUp therefore
// has to undo whatever display flags and pictures the previous test left in the context.
class TextureFrame : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(render_test::open_graphics(server_));
    dir_ = new talvor::test::TempDir();
    // Ownership passes to a raw static pointer, which TearDownTestSuite deletes.
    ctx_ = sample_context().release();
    ctx_->NumTimes = 2;
    ASSERT_EQ(make_3d_window(ctx_, "texture", 0, 0, W, H), 1);
    set_current_window(ctx_);
    talvor::render::install_texture_size_query();
    // Keeps what init_topo prints out of the test log; the captured text is thrown away.
    testing::internal::CaptureStdout();
    // No topography file: with the texture flag a level surface is built.
    ctx_->TopoFlag = init_topo(ctx_, dir_->file("none.topo").c_str(), 1, 0);
    // The tests draw the terrain after this call, so they rely only on what it leaves in the
    // context. The mesh is released separately in TearDownTestSuite.
    free_topo(ctx_);
    testing::internal::GetCapturedStdout();
    talvor::render::install_topo_drawing();
  }
  // The graphics go first, while the context and the display still exist, and the server goes last
  // because the window lives on it.
  static void TearDownTestSuite() {
    free_graphics(ctx_);
    free_topo_mesh(ctx_);
    free_textures(ctx_);
    delete ctx_;
    delete dir_;
    delete server_;
  }
  // With map, box, cursor and depth cue off over a black background, the color of a tested pixel
  // can only come from the terrain or the floor.
  void SetUp() override {
    ASSERT_EQ(ctx_->TopoFlag, 1);
    ctx_->DisplayMap = 0;
    ctx_->MapFlag = 0;
    ctx_->DisplayBox = 0;
    ctx_->DisplayCursor = 0;
    ctx_->DepthCue = 0;
    ctx_->BgColor = 0xff000000u;
    free_textures(ctx_);
  }
  static std::vector<uint8_t> draw(int time) {
    // The identity matrix with perspective off gives an unrotated view, so west is on the left and
    // the middle of the box falls on the middle of the window.
    float ctm[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    ctx_->CurTime = time;
    set_3d(0, 0.0f, 1.0f, ctm);
    render_3d_only(ctx_, time);
    return read_back();
  }
  // Here y counts down from the top while the buffer starts with the bottom row, as GL reads it:
  // (1, 1) is byte (158 * 200 + 1) * 4 = 126404. The pointer refers into px, so the frame must
  // outlive it.
  static const uint8_t* at(const std::vector<uint8_t>& px, int x, int y) {
    return &px[static_cast<size_t>(((H - 1 - y) * W + x) * 4)];
  }
  static inline talvor::test::Xvfb* server_ = nullptr;
  static inline talvor::test::TempDir* dir_ = nullptr;
  static inline talvor_context* ctx_ = nullptr;
};

TEST_F(TextureFrame, StillPictureOnTheTerrain) {
  // 64 x 32, west half red, east half blue.
  Planes p(3, std::vector<std::vector<uint8_t>>(32, std::vector<uint8_t>(64, 0)));
  for (auto& row : p[0]) std::fill(row.begin(), row.begin() + 32, 255);
  for (auto& row : p[2]) std::fill(row.begin() + 32, row.end(), 255);
  const std::string path = dir_->file("still.rgb");
  talvor::test::write_file(path, sgi_rle(p));
  ASSERT_EQ(read_texture_image(ctx_, path.c_str()), 1);
  ctx_->DisplayTopo = 1;
  ctx_->DisplayTexture = 1;
  const auto f = draw(0);
  // Columns 75 and 125 lie 25 pixels either side of the middle, clear of the seam between the two
  // colors.
  const uint8_t* west = at(f, W / 2 - 25, H / 2);
  const uint8_t* east = at(f, W / 2 + 25, H / 2);
  // The file holds 255, so a bound of 60 tests which color arrives where and leaves room for
  // shading.
  EXPECT_GT(west[0], 60) << int(west[0]) << " " << int(west[1]) << " " << int(west[2]);
  EXPECT_LT(west[2], 20);
  EXPECT_GT(east[2], 60) << int(east[0]) << " " << int(east[1]) << " " << int(east[2]);
  EXPECT_LT(east[0], 20);
  // A black corner shows that the picture stays on the terrain and does not fill the window.
  const uint8_t* corner = at(f, 1, 1);
  EXPECT_LT(corner[0] + corner[1] + corner[2], 10);
}

TEST_F(TextureFrame, SequenceStepsOnTheFloor) {
  const std::string path = dir_->file("seq.bin");
  // Two steps of 4 x 4 pixels, 16 bytes each, one bright at 250 and one dark at 40.
  talvor::test::write_file(
      path, sequence_file(2, 4, 4, {std::vector<uint8_t>(16, 250), std::vector<uint8_t>(16, 40)}));
  ASSERT_EQ(read_texture_sequence(ctx_, path.c_str()), 1);
  ctx_->DisplayTopo = 0;
  ctx_->DisplayTexture = 1;
  const auto bright = draw(0);
  const auto dark = draw(1);
  // Going back to step 0 must bring back the first picture, not keep the one drawn last.
  const auto again = draw(0);
  const int b = at(bright, W / 2, H / 2)[1], d = at(dark, W / 2, H / 2)[1],
            a = at(again, W / 2, H / 2)[1];
  // The stored values differ by more than six times, so a factor of two allows for shading. The
  // check on d below rules out a floor that is merely missing at step 1.
  EXPECT_GT(b, 2 * d) << b << " " << d;
  EXPECT_GT(d, 0);
  EXPECT_EQ(a, b);
  // Texture display off and no topography: nothing on the floor.
  ctx_->DisplayTexture = 0;
  const auto none = draw(0);
  EXPECT_EQ(at(none, W / 2, H / 2)[1], 0);
}

// A second 3-D window has a GL context of its own: its picture is loaded and
// drawn there too, while the first window keeps showing its own.
TEST_F(TextureFrame, EveryWindowShowsItsOwnPicture) {
  const std::string red = dir_->file("red.rgb"), blue = dir_->file("blue.rgb");
  Planes p(3, std::vector<std::vector<uint8_t>>(32, std::vector<uint8_t>(64, 0)));
  for (auto& row : p[0]) std::fill(row.begin(), row.end(), 255);
  talvor::test::write_file(red, sgi_rle(p));
  // The planes are reused, which works because the red file is already written.
  for (auto& row : p[0]) std::fill(row.begin(), row.end(), 0);
  for (auto& row : p[2]) std::fill(row.begin(), row.end(), 255);
  talvor::test::write_file(blue, sgi_rle(p));

  talvor_context* other = sample_context().release();
  other->NumTimes = 2;
  // Placed at x = 210, beyond the first window's 200 columns, because GL leaves pixels covered by
  // another window undefined when read back.
  ASSERT_EQ(make_3d_window(other, "second", 210, 0, W, H), 1);
  testing::internal::CaptureStdout();
  other->TopoFlag = init_topo(other, dir_->file("none.topo").c_str(), 1, 0);
  testing::internal::GetCapturedStdout();
  ASSERT_EQ(read_texture_image(other, blue.c_str()), 1);
  ASSERT_EQ(read_texture_image(ctx_, red.c_str()), 1);
  for (talvor_context* c : {ctx_, other}) {
    c->DisplayTopo = 1;
    c->DisplayTexture = 1;
    // SetUp reset these flags for ctx_ only, so the second context needs them cleared here.
    c->DisplayMap = c->MapFlag = c->DisplayBox = c->DisplayCursor = c->DepthCue = 0;
    c->BgColor = 0xff000000u;
  }
  // The second round draws each window again after the other has drawn, which would expose a
  // picture carried over between them.
  for (int round = 0; round < 2; round++) {
    SCOPED_TRACE(round);
    set_current_window(ctx_);
    const auto first = draw(0);
    // draw() renders the static ctx_, so the second context stands in for it during one frame. It
    // is swapped back before any check, so the suite's teardown still frees the first one.
    std::swap(ctx_, other);
    set_current_window(ctx_);
    const auto second = draw(0);
    std::swap(ctx_, other);
    const uint8_t* a = at(first, W / 2, H / 2);
    const uint8_t* b = at(second, W / 2, H / 2);
    EXPECT_GT(a[0], 60) << int(a[0]) << " " << int(a[1]) << " " << int(a[2]);
    EXPECT_LT(a[2], 20);
    EXPECT_GT(b[2], 60) << int(b[0]) << " " << int(b[1]) << " " << int(b[2]);
    EXPECT_LT(b[0], 20);
  }
  // SetUp does not select a window, so the first must be current again before the second goes
  // away.
  set_current_window(ctx_);
  free_graphics(other);
  free_topo_mesh(other);
  free_textures(other);
  delete other;
}

}  // namespace
