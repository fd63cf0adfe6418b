// The frame cache of animation through the interface: saving and replaying
// a step, what empties the cache and what does not, and window sizes.
#include "redraw_fixture.h"

namespace {

using talvor::test::capture_stdout;
using talvor::test::Frame;
using talvor::test::Pixels;

constexpr uint32_t RGB = 0x00ffffffu;

class Cache : public Frame {
 protected:
  talvor_context* ctx = nullptr;
  void SetUp() override {
    ctx = open(100, 100);
    ASSERT_NE(ctx, nullptr);
    talvor_set_timestep(0, 3);
  }
  std::string frame() {
    return capture_stdout([] { talvor_draw_frame(0, 1); });
  }
};

TEST_F(Cache, SecondShowingOfAStepIsReplayed) {
  EXPECT_EQ(capture_stdout([] { talvor_graphics_mode(0, TALVOR_ANIMRECORD, TALVOR_ON); }), "");
  EXPECT_EQ(frame(), "saving frame 3\n");
  Pixels drawn = back_buffer();
  // Paint the back buffer over, so that only a real replay brings the frame back.
  glClearColor(1.0f, 0.0f, 1.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  ASSERT_NE(back_buffer().p, drawn.p);
  EXPECT_EQ(frame(), "drawing cached frame 3...\n");
  EXPECT_EQ(back_buffer().p, drawn.p);
  // Another step is saved on its own.
  talvor_set_timestep(0, 1);
  EXPECT_EQ(frame(), "saving frame 1\n");
  talvor_set_timestep(0, 3);
  EXPECT_EQ(frame(), "drawing cached frame 3...\n");
}

TEST_F(Cache, ColorChangeKeepsTheCacheUntilInvalidated) {
  talvor_graphics_mode(0, TALVOR_ANIMRECORD, TALVOR_ON);
  frame();
  const uint32_t old_bg = back_buffer().at(0, 0) & RGB;
  EXPECT_EQ(old_bg, 0u);  // black
  talvor_set_color(0, TALVOR_BACKGROUND, 0, 0, 0, 1, 1);
  EXPECT_EQ(frame(), "drawing cached frame 3...\n");
  EXPECT_EQ(back_buffer().at(0, 0) & RGB, old_bg);
  ctx->Redraw = 0;
  EXPECT_EQ(capture_stdout([] { talvor_invalidate_frames(0); }), "invalidating frames\n");
  EXPECT_EQ(ctx->Redraw, 1);
  // Emptying an empty cache prints nothing (but still asks for a frame).
  ctx->Redraw = 0;
  EXPECT_EQ(capture_stdout([] { talvor_invalidate_frames(0); }), "");
  EXPECT_EQ(ctx->Redraw, 1);
  EXPECT_EQ(frame(), "saving frame 3\n");
  EXPECT_EQ(back_buffer().at(0, 0) & RGB, 0xff0000u);  // blue
}

TEST_F(Cache, ModeChangeEmptiesOnceAndRecordingOffSavesNothing) {
  talvor_graphics_mode(0, TALVOR_ANIMRECORD, TALVOR_ON);
  frame();
  talvor_set_timestep(0, 0);
  frame();
  EXPECT_EQ(capture_stdout([] { talvor_graphics_mode(0, TALVOR_BOX, TALVOR_TOGGLE); }),
            "invalidating frames\n");
  EXPECT_EQ(capture_stdout([] { talvor_graphics_mode(0, TALVOR_BOX, TALVOR_TOGGLE); }), "");
  EXPECT_EQ(frame(), "saving frame 0\n");
  EXPECT_EQ(capture_stdout([] { talvor_graphics_mode(0, TALVOR_ANIMRECORD, TALVOR_OFF); }),
            "invalidating frames\n");
  EXPECT_EQ(frame(), "");
  EXPECT_EQ(frame(), "");
  for (void* f : ctx->FrameCache) EXPECT_EQ(f, nullptr);
}

TEST_F(Cache, NeverRestoredAtAnotherWindowSize) {
  talvor_graphics_mode(0, TALVOR_ANIMRECORD, TALVOR_ON);
  EXPECT_EQ(frame(), "saving frame 3\n");
  // The window changes size without the cache being emptied.
  set_current_window(ctx);
  resize_3d_window(120, 80);
  EXPECT_EQ(frame(), "saving frame 3\n");
  Pixels px = back_buffer();
  EXPECT_EQ(px.width, 120);
  EXPECT_EQ(frame(), "drawing cached frame 3...\n");
  set_current_window(ctx);
  resize_3d_window(100, 100);
}

}  // namespace
