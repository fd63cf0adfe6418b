// The 3-D pass, checked by the pixels of the back buffer: background where
// nothing is drawn, the box for every projection with its labels,
// isosurfaces made through the interface, transparency over opaque
// surfaces, skipped records while animating and empty records.
#include "redraw_fixture.h"

#include <cstring>

namespace {

using talvor::test::Frame;
using talvor::test::Pixels;
using talvor::test::capture_stdout;

constexpr uint32_t RGB = 0x00ffffffu;
constexpr int T = 3, P = 4;  // temperature and pressure of the sample

bool reddish(uint32_t c) { return Pixels::r(c) > 30 && Pixels::g(c) < 8 && Pixels::b(c) < 8; }

class Pass : public Frame {
 protected:
  talvor_context* ctx = nullptr;
  void SetUp() override {
    ctx = open();
    ASSERT_NE(ctx, nullptr);
    talvor_set_color(0, TALVOR_BACKGROUND, 0, 0.25f, 0.125f, 0.0625f, 1.0f);
    talvor_set_color(0, TALVOR_BOX, 0, 0.0f, 1.0f, 0.0f, 1.0f);
    talvor_set_color(0, TALVOR_ISOSURF, T, 1.0f, 0.0f, 0.0f, 1.0f);
    talvor_graphics_mode(0, TALVOR_DEPTHCUE, TALVOR_OFF);
    talvor_graphics_mode(0, TALVOR_CLOCK, TALVOR_OFF);
  }
  uint32_t bg() const { return ctx->BgColor & RGB; }
  int green(const Pixels& px) const {
    return px.count([](uint32_t c) { return (c & RGB) == 0x00ff00u; });
  }
};

TEST_F(Pass, BackgroundWhereNothingIsDrawn) {
  talvor_graphics_mode(0, TALVOR_BOX, TALVOR_OFF);
  Pixels px = draw();
  EXPECT_EQ(px.count([this](uint32_t c) { return (c & RGB) != bg(); }), 0);
  EXPECT_EQ(bg(), 0x0f1f3fu);  // channels cut toward zero
}

TEST_F(Pass, BoxLinesInTheBoxColor) {
  Pixels on = draw();
  EXPECT_GT(green(on), 200);
  // Everything else is background.
  EXPECT_EQ(on.count([this](uint32_t c) { return (c & RGB) != bg() && (c & RGB) != 0x00ff00u; }), 0);
  talvor_graphics_mode(0, TALVOR_BOX, TALVOR_OFF);
  EXPECT_EQ(green(draw()), 0);
}

// A data set opened without a 3-D window (as a script may open a second
// one) has nothing to draw into: drawing it leaves the other window's
// frame alone and saves no frame.
TEST_F(Pass, ContextWithoutAWindowDrawsNothing) {
  const Pixels before = draw();
  std::string out = capture_stdout([] {
    EXPECT_EQ(talvor_init_begin(1), TALVOR_OK);
    EXPECT_GE(talvor_open_gridfile(1, sample_.c_str(), 1), 0);
    EXPECT_EQ(talvor_init_end(1), TALVOR_OK);
  });
  ASSERT_NE(talvor::api::context_at(1), nullptr) << out;
  out = capture_stdout([] {
    talvor_set_color(1, TALVOR_BACKGROUND, 0, 1.0f, 1.0f, 1.0f, 1.0f);
    talvor_graphics_mode(1, TALVOR_ANIMRECORD, TALVOR_ON);
    EXPECT_EQ(talvor_draw_frame(1, 0), TALVOR_OK);
    EXPECT_EQ(talvor_draw_3d_only(1, 0), TALVOR_OK);
    EXPECT_EQ(talvor_swap_frame(1), TALVOR_OK);
  });
  EXPECT_EQ(out, "");
  EXPECT_EQ(talvor::api::context_at(1)->Redraw, 0);
  set_current_window(ctx);
  EXPECT_EQ(back_buffer().p, before.p);
  capture_stdout([] { talvor_destroy_context(1, 1); });
}

TEST_F(Pass, IsosurfaceMadeThroughTheInterfaceAppears) {
  talvor_graphics_mode(0, TALVOR_BOX, TALVOR_OFF);
  EXPECT_EQ(draw().count(reddish), 0);
  iso(T, 270.0f);
  ASSERT_TRUE(ctx->Surf[T][0].valid);
  ASSERT_GT(ctx->Surf[T][0].numverts, 0);
  Pixels px = draw();
  const int red = px.count(reddish);
  EXPECT_GT(red, 2000);
  // Only the surface's color and the background are on the screen.
  EXPECT_EQ(px.count([this](uint32_t c) { return !reddish(c) && (c & RGB) != bg() && Pixels::g(c) > 8; }), 0);
  // The corners of the window lie outside the box.
  EXPECT_EQ(px.at(0, 0) & RGB, bg());
  EXPECT_EQ(px.at(px.width - 1, px.height - 1) & RGB, bg());
  // Hidden again: gone.
  talvor_enable_graphics(0, TALVOR_ISOSURF, T, TALVOR_OFF);
  EXPECT_EQ(draw().count(reddish), 0);
}

TEST_F(Pass, AnimatingSkipsARecordBeingWritten) {
  talvor_graphics_mode(0, TALVOR_BOX, TALVOR_OFF);
  iso(T, 270.0f);
  ASSERT_GT(draw(1).count(reddish), 2000);
  ctx->Surf[T][0].lock = -1;  // a writer holds it
  EXPECT_EQ(draw(1).count(reddish), 0);
  ctx->Surf[T][0].lock = 0;
  EXPECT_GT(draw(1).count(reddish), 2000);
}

TEST_F(Pass, ValidRecordWithEmptyListsDrawsNothing) {
  talvor_graphics_mode(0, TALVOR_BOX, TALVOR_OFF);
  // Counts without lists, and lists of nothing: neither is dereferenced.
  iso_graphic& s = ctx->Surf[0][0];
  std::memset(&s, 0, sizeof s);
  s.valid = 1;
  s.numverts = 3;
  s.numindex = 3;
  talvor_set_color(0, TALVOR_ISOSURF, 0, 1.0f, 0.0f, 0.0f, 1.0f);
  talvor_enable_graphics(0, TALVOR_ISOSURF, 0, TALVOR_ON);
  EXPECT_EQ(draw().count(reddish), 0);
  s.numverts = s.numindex = 0;
  EXPECT_EQ(draw().count(reddish), 0);
  // Empty slices of every kind.
  ctx->HSliceTable[0][0].valid = 1;
  ctx->HSliceTable[0][0].num1 = 4;
  ctx->CHSliceTable[0][0].valid = 1;
  ctx->CHSliceTable[0][0].rows = 3;
  ctx->CHSliceTable[0][0].columns = 3;
  ctx->HWindTable[0][0].valid = 1;
  ctx->HWindTable[0][0].numverts = 8;
  talvor_enable_graphics(0, TALVOR_HSLICE, 0, TALVOR_ON);
  talvor_enable_graphics(0, TALVOR_CHSLICE, 0, TALVOR_ON);
  talvor_enable_graphics(0, TALVOR_HWIND, 0, TALVOR_ON);
  draw();
  std::memset(&s, 0, sizeof s);
  std::memset(&ctx->HSliceTable[0][0], 0, sizeof(hslice_graphic));
  std::memset(&ctx->CHSliceTable[0][0], 0, sizeof(chslice_graphic));
  std::memset(&ctx->HWindTable[0][0], 0, sizeof(hwind_graphic));
}

// A shown trajectory counts as viewed at every step, also one with no
// stretch to draw at this step (start 0xffff): it draws nothing and is
// stamped for the memory manager.
TEST_F(Pass, TrajectoryWithNothingAtThisStepIsStillViewed) {
  talvor_graphics_mode(0, TALVOR_BOX, TALVOR_OFF);
  int16_t verts[2][3] = {{0, 0, 0}, {5000, 5000, 0}};
  uint16_t start[4] = {0xffff, 0xffff, 0xffff, 0xffff}, len[4] = {2, 2, 2, 2};
  traj_graphic tr{};
  tr.verts = verts;
  tr.start = start;
  tr.len = len;
  tr.length = 2;
  tr.colorvar = -1;
  ctx->TrajTable[0] = &tr;
  ctx->NumTraj = 1;
  ctx->TrajColor[0] = 0xff0000ffu;  // red
  talvor_enable_graphics(0, TALVOR_TRAJ, 0, TALVOR_ON);
  ctx->RecentTraj[0] = -1;
  EXPECT_EQ(draw().count(reddish), 0);
  EXPECT_GE(ctx->RecentTraj[0], 0);
  // With a stretch for the step it is drawn.
  start[0] = 0;
  EXPECT_GT(draw().count(reddish), 0);
  ctx->TrajTable[0] = nullptr;
  ctx->NumTraj = 0;
}

TEST_F(Pass, HighQualityModeDrawsTheSameImage) {
  iso(T, 270.0f);
  Pixels plain = draw();
  talvor_graphics_mode(0, TALVOR_PRETTY, TALVOR_ON);
  Pixels pretty = draw();
  EXPECT_EQ(plain.p, pretty.p);
}

TEST_F(Pass, ContourNumbersFlipWhileAnimating) {
  talvor_graphics_mode(0, TALVOR_BOX, TALVOR_OFF);
  // A slice whose lines run across the middle, whose number strokes lie in
  // the upper half and whose gap pieces lie in the lower half.
  static int16_t lines[2][3] = {{-5000, 0, 0}, {5000, 0, 0}};
  static int16_t pieces[2][3] = {{-5000, -4000, 0}, {5000, -4000, 0}};
  static int16_t numbers[2][3] = {{-5000, 4000, 0}, {5000, 4000, 0}};
  hslice_graphic& h = ctx->HSliceTable[0][0];
  std::memset(&h, 0, sizeof h);
  h.valid = 1;
  h.num1 = 2, h.verts1 = lines;
  h.num2 = 2, h.verts2 = pieces;
  h.num3 = 2, h.verts3 = numbers;
  talvor_set_color(0, TALVOR_HSLICE, 0, 1, 0, 0, 1);
  talvor_enable_graphics(0, TALVOR_HSLICE, 0, TALVOR_ON);
  auto halves = [](const Pixels& px, int* upper, int* lower) {
    *upper = *lower = 0;
    for (int y = 0; y < px.height; y++)
      for (int x = 0; x < px.width; x++)
        if (reddish(px.at(x, y)) && std::abs(y - px.height / 2) > 5) (y > px.height / 2 ? *upper : *lower) += 1;
  };
  int up = 0, low = 0;
  ASSERT_EQ(ctx->ContnumFlag, 1);
  halves(draw(0), &up, &low);  // still: numbers
  EXPECT_GT(up, 20);
  EXPECT_EQ(low, 0);
  halves(draw(1), &up, &low);  // animating: the pieces instead
  EXPECT_EQ(up, 0);
  EXPECT_GT(low, 20);
  talvor_graphics_mode(0, TALVOR_CONTOUR_NUMBERS, TALVOR_OFF);
  halves(draw(1), &up, &low);  // off: numbers only while animating
  EXPECT_GT(up, 20);
  halves(draw(0), &up, &low);
  EXPECT_EQ(up, 0);
  std::memset(&h, 0, sizeof h);
}

class Transparent : public Frame {};

TEST_F(Transparent, BlendsOverAnOpaqueSurface) {
  talvor_context* ctx = open(200, 200, [](int s) { talvor_alpha_mode(s, 1); });
  ASSERT_NE(ctx, nullptr);
  ASSERT_EQ(ctx->AlphaMode, 1);
  talvor_graphics_mode(0, TALVOR_BOX, TALVOR_OFF);
  talvor_graphics_mode(0, TALVOR_CLOCK, TALVOR_OFF);
  talvor_set_color(0, TALVOR_BACKGROUND, 0, 0, 0, 0, 1);
  talvor_set_color(0, TALVOR_ISOSURF, T, 1, 0, 0, 1);
  talvor_set_color(0, TALVOR_ISOSURF, P, 0, 1, 0, 0.5f);
  // A warm (low) opaque surface under a high, half-transparent one.
  iso(T, 275.0f);
  iso(P, 400.0f);
  Pixels both = draw();
  const uint32_t mid = both.at(100, 100);
  EXPECT_GT(Pixels::r(mid), 10) << std::hex << mid;
  EXPECT_GT(Pixels::g(mid), 10) << std::hex << mid;
  EXPECT_LT(Pixels::b(mid), 8) << std::hex << mid;
  // Alone, each keeps its own channel.
  talvor_enable_graphics(0, TALVOR_ISOSURF, P, TALVOR_OFF);
  const uint32_t red = draw().at(100, 100);
  EXPECT_GT(Pixels::r(red), Pixels::r(mid)) << std::hex << red;
  EXPECT_EQ(Pixels::g(red), 0) << std::hex << red;
}

class BoxPerProjection : public Frame {};

TEST_F(BoxPerProjection, EveryProjectionDrawsItsBox) {
  struct Case {
    int projection;
    std::vector<float> args;
    bool labels;
  };
  const std::vector<Case> cases = {
      {PROJ_GENERIC, {55, 115, 0.8f, 1.0f}, true},
      {PROJ_LINEAR, {55, 115, 0.8f, 1.0f}, true},
      {PROJ_LAMBERT, {60, 30, -20, 20, 95, 80}, false},
      {PROJ_STEREO, {45, 95, 15, 20, 100}, false},
      {PROJ_ROTATED, {10, 20, 0.5f, 0.5f, 40, -10, 30}, false},
      {PROJ_CYLINDRICAL, {55, 115, 0.8f, 1.0f}, false},
      {PROJ_SPHERICAL, {55, 115, 0.8f, 1.0f}, false},
  };
  for (const Case& c : cases) {
    std::vector<float> args(100, 0.0f);
    std::copy(c.args.begin(), c.args.end(), args.begin());
    // The projection is chosen once the file is open, before the end of
    // initialisation, which builds the box.
    capture_stdout([&] {
      talvor_init_begin(0);
      talvor_init_window(0, "box", 0, 0, 200, 200);
      talvor_open_gridfile(0, sample_.c_str(), 1);
      talvor_init_projection(0, c.projection, args.data());
      talvor_init_end(0);
    });
    talvor_context* ctx = talvor::api::context_at(0);
    ASSERT_NE(ctx, nullptr);
    ASSERT_EQ(ctx->Projection, c.projection);
    talvor_set_color(0, TALVOR_BOX, 0, 0, 1, 0, 1);
    talvor_graphics_mode(0, TALVOR_DEPTHCUE, TALVOR_OFF);
    talvor_graphics_mode(0, TALVOR_CLOCK, TALVOR_OFF);
    auto green = [](const Pixels& px) {
      return px.count([](uint32_t v) { return (v & RGB) == 0x00ff00u; });
    };
    const int with = green(draw());
    EXPECT_GT(with, 80) << c.projection;
    EXPECT_EQ(ctx->TickFlag, c.labels ? 1 : 0) << c.projection;
    if (c.labels) {
      // The six number labels add strokes of their own.
      ctx->TickFlag = 0;
      const int without = green(draw());
      EXPECT_GT(with, without + 20) << c.projection;
      ctx->TickFlag = 1;
    }
  }
}

}  // namespace
