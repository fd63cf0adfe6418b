// The redraw request, the display modes, the display switches of every
// graphic kind, the volume variable and the very-large mode: return values,
// redraw requests, frame invalidation and messages.
#include "redraw_fixture.h"

#include "render/frame_cache.h"

namespace {

using talvor::test::capture_stdout;
using talvor::test::Frame;

// Fixture for the tests below: a 64 by 64 context is opened before each one, and the tests reach
// it both ways, through the API as context 0 and through ctx, whose fields they set and read
// directly.
class Modes : public Frame {
 protected:
  talvor_context* ctx = nullptr;
  void SetUp() override {
    ctx = open(64, 64);
    // A fatal failure in SetUp keeps the test body from running, so the tests can use ctx without
    // checking it again.
    ASSERT_NE(ctx, nullptr);
  }
  // Stores a frame so that an invalidation shows in its message.
  void fill_cache() {
    // Set to invalid first so that the check at the end proves save_frame stored something: a flag
    // left at 0 by an earlier call would pass without any frame saved. The draw comes before the
    // save, and both run captured to keep their output out of the messages under test.
    ctx->FramesInvalid = 1;
    capture_stdout([&] {
      talvor_draw_frame(0, 0);
      talvor::render::save_frame(ctx, ctx->CurTime);
    });
    ASSERT_EQ(ctx->FramesInvalid, 0);
  }
};

TEST_F(Modes, RedrawRequestStaysUntilDrawn) {
  talvor_signal_redraw(0, 1);
  int v = 0;
  EXPECT_EQ(talvor_check_redraw(0, &v), TALVOR_OK);
  EXPECT_EQ(v, 1);
  // Cleared so that the second check has to write the 1 itself; asking about a request does not
  // consume it.
  v = 0;
  talvor_check_redraw(0, &v);
  EXPECT_EQ(v, 1);
  talvor_draw_frame(0, 0);
  talvor_check_redraw(0, &v);
  EXPECT_EQ(v, 0);
  // The requested value is kept as given: 2 comes back as 2, not reduced to a yes or no.
  talvor_signal_redraw(0, 2);
  talvor_check_redraw(0, &v);
  EXPECT_EQ(v, 2);
}

TEST_F(Modes, EveryGraphicsModeFlag) {
  struct Flag {
    int what;
    // Pointer to the context field behind the constant, so that one loop can compare the API's
    // answer with the stored flag.
    int talvor_context::*field;
  };
  const Flag flags[] = {
      {TALVOR_TOPO, &talvor_context::DisplayTopo},
      {TALVOR_BOX, &talvor_context::DisplayBox},
      {TALVOR_CLOCK, &talvor_context::DisplayClock},
      {TALVOR_MAP, &talvor_context::DisplayMap},
      {TALVOR_PERSPECTIVE, &talvor_context::GfxProjection},
      {TALVOR_CONTOUR_NUMBERS, &talvor_context::ContnumFlag},
      {TALVOR_GRID_COORDS, &talvor_context::CoordFlag},
      {TALVOR_PRETTY, &talvor_context::PrettyFlag},
      {TALVOR_INFO, &talvor_context::DisplayInfo},
      {TALVOR_PROBE, &talvor_context::DisplayProbe},
      {TALVOR_CURSOR, &talvor_context::DisplayCursor},
      {TALVOR_ANIMRECORD, &talvor_context::AnimRecord},
      {TALVOR_TEXTURE, &talvor_context::DisplayTexture},
      {TALVOR_DEPTHCUE, &talvor_context::DepthCue},
      {TALVOR_LEGENDS, &talvor_context::DisplayLegends},
      {TALVOR_JULIAN, &talvor_context::JulianDate},
      {TALVOR_BARBS, &talvor_context::WindBarbs},
  };
  for (const Flag& f : flags) {
    SCOPED_TRACE(f.what);
    // ON from off: a redraw and an invalidation.
    ctx->*f.field = 0;
    // The invalidation message appears only when stored frames are still valid, so the cache is
    // filled again before each step that checks for it.
    fill_cache();
    ctx->Redraw = 0;
    std::string out = capture_stdout([&] { EXPECT_EQ(talvor_graphics_mode(0, f.what, TALVOR_ON), 1); });
    EXPECT_EQ(out, "invalidating frames\n");
    EXPECT_EQ(ctx->*f.field, 1);
    EXPECT_EQ(ctx->Redraw, 1);
    // ON again: nothing changes, the cache stays.
    fill_cache();
    ctx->Redraw = 0;
    out = capture_stdout([&] { EXPECT_EQ(talvor_graphics_mode(0, f.what, TALVOR_ON), 1); });
    EXPECT_EQ(out, "");
    EXPECT_EQ(ctx->Redraw, 0);
    EXPECT_EQ(ctx->FramesInvalid, 0);
    // GET answers without changing.
    EXPECT_EQ(talvor_graphics_mode(0, f.what, TALVOR_GET), 1);
    EXPECT_EQ(ctx->Redraw, 0);
    // TOGGLE twice: 0 then 1, each with a redraw; the cache is emptied once.
    out = capture_stdout([&] {
      EXPECT_EQ(talvor_graphics_mode(0, f.what, TALVOR_TOGGLE), 0);
      EXPECT_EQ(ctx->Redraw, 1);
      // Cleared between the toggles, or the first one's request would hide a missing second one.
      ctx->Redraw = 0;
      EXPECT_EQ(talvor_graphics_mode(0, f.what, TALVOR_TOGGLE), 1);
      EXPECT_EQ(ctx->Redraw, 1);
    });
    EXPECT_EQ(out, "invalidating frames\n");
    // OFF from on, then OFF again.
    ctx->Redraw = 0;
    // The toggles left the flag at 1 and the cache invalid, so this first OFF is a real change and
    // the next one is not.
    EXPECT_EQ(talvor_graphics_mode(0, f.what, TALVOR_OFF), 0);
    EXPECT_EQ(ctx->Redraw, 1);
    ctx->Redraw = 0;
    EXPECT_EQ(talvor_graphics_mode(0, f.what, TALVOR_OFF), 0);
    EXPECT_EQ(ctx->Redraw, 0);
    // A bad mode leaves the flag.
    out = capture_stdout([&] { EXPECT_EQ(talvor_graphics_mode(0, f.what, 4), TALVOR_BAD_MODE); });
    EXPECT_EQ(out, "bad mode (4) in talvor_graphics_mode\n");
    EXPECT_EQ(ctx->*f.field, 0);
  }
}

TEST_F(Modes, BadConstantsAndContexts) {
  for (int what : {19, 11, 12, -1, 37}) {
    // GET is used so that the constant alone is at fault; the message repeats the rejected number.
    std::string out = capture_stdout([&] { EXPECT_EQ(talvor_graphics_mode(0, what, TALVOR_GET), TALVOR_BAD_CONSTANT); });
    EXPECT_EQ(out, "bad value (" + std::to_string(what) + ") in talvor_graphics_mode(what)\n");
  }
  // Unlike talvor_graphics_mode, an unknown graphic type is refused by its return value alone,
  // with no message.
  std::string out = capture_stdout([] {
    EXPECT_EQ(talvor_enable_graphics(0, 11, 0, TALVOR_ON), TALVOR_BAD_CONSTANT);
  });
  EXPECT_EQ(out, "");
  // One capture spans the four calls, so the expected text also fixes their order.
  out = capture_stdout([] {
    EXPECT_EQ(talvor_graphics_mode(6, TALVOR_BOX, TALVOR_GET), TALVOR_BAD_CONTEXT);
    EXPECT_EQ(talvor_enable_graphics(3, TALVOR_ISOSURF, 0, TALVOR_GET), TALVOR_BAD_CONTEXT);
    EXPECT_EQ(talvor_signal_redraw(-1, 1), TALVOR_BAD_CONTEXT);
    EXPECT_EQ(talvor_draw_frame(5, 0), TALVOR_BAD_CONTEXT);
  });
  EXPECT_EQ(out,
            "bad context in talvor_graphics_mode\nbad context in talvor_enable_graphics\n"
            "bad context in talvor_signal_redraw\nbad context in talvor_draw_frame\n");
}

TEST_F(Modes, EveryGraphicSwitch) {
  struct Switch {
    int type;
    // First element of the context's own switch array; the list is built inside the test because
    // ctx exists only after SetUp.
    int* table;
    int size;
  };
  const Switch switches[] = {
      {TALVOR_ISOSURF, ctx->DisplaySurf, MAXVARS},    {TALVOR_HSLICE, ctx->DisplayHSlice, MAXVARS},
      {TALVOR_VSLICE, ctx->DisplayVSlice, MAXVARS},   {TALVOR_CHSLICE, ctx->DisplayCHSlice, MAXVARS},
      {TALVOR_CVSLICE, ctx->DisplayCVSlice, MAXVARS}, {TALVOR_HWIND, ctx->DisplayHWind, 2},
      {TALVOR_VWIND, ctx->DisplayVWind, 2},           {TALVOR_TRAJ, ctx->DisplayTraj, 8},
      {TALVOR_HSTREAM, ctx->DisplayHStream, 2},       {TALVOR_VSTREAM, ctx->DisplayVStream, 2},
  };
  for (const Switch& s : switches) {
    SCOPED_TRACE(s.type);
    // The last valid number, to test the upper edge: with size 8, entry 7 is switched, while 8 and
    // -1 further down both answer 0 rather than an error code.
    const int n = s.size - 1;
    s.table[n] = 0;
    fill_cache();
    ctx->Redraw = 0;
    std::string out = capture_stdout([&] { EXPECT_EQ(talvor_enable_graphics(0, s.type, n, TALVOR_ON), 1); });
    EXPECT_EQ(out, "invalidating frames\n");
    EXPECT_EQ(s.table[n], 1);
    EXPECT_EQ(ctx->Redraw, 1);
    ctx->Redraw = 0;
    EXPECT_EQ(talvor_enable_graphics(0, s.type, n, TALVOR_ON), 1);
    EXPECT_EQ(ctx->Redraw, 0);
    EXPECT_EQ(talvor_enable_graphics(0, s.type, n, TALVOR_TOGGLE), 0);
    EXPECT_EQ(ctx->Redraw, 1);
    EXPECT_EQ(talvor_enable_graphics(0, s.type, n, TALVOR_GET), 0);
    out = capture_stdout([&] { EXPECT_EQ(talvor_enable_graphics(0, s.type, n, 7), TALVOR_BAD_MODE); });
    EXPECT_EQ(out, "bad mode (7) in talvor_enable_graphics\n");
    // Numbers outside the table touch nothing.
    EXPECT_EQ(talvor_enable_graphics(0, s.type, s.size, TALVOR_ON), 0);
    EXPECT_EQ(talvor_enable_graphics(0, s.type, -1, TALVOR_TOGGLE), 0);
  }
}

TEST_F(Modes, VolumeIsOneVariableAtATime) {
  ctx->NumVars = 7;  // room for variables 4 and 6
  EXPECT_EQ(talvor_enable_graphics(0, TALVOR_VOLUME, 4, TALVOR_ON), 1);
  EXPECT_EQ(ctx->CurrentVolume, 4);
  EXPECT_EQ(talvor_enable_graphics(0, TALVOR_VOLUME, 6, TALVOR_GET), 0);
  ctx->Redraw = 0;
  // Switching off a variable that is not the current one leaves 4 shown and requests no redraw.
  EXPECT_EQ(talvor_enable_graphics(0, TALVOR_VOLUME, 6, TALVOR_OFF), 0);
  EXPECT_EQ(ctx->CurrentVolume, 4);
  EXPECT_EQ(ctx->Redraw, 0);
  // Toggling 6 while 4 is shown replaces it; toggling 6 again clears the choice to -1 and does not
  // bring 4 back.
  EXPECT_EQ(talvor_enable_graphics(0, TALVOR_VOLUME, 6, TALVOR_TOGGLE), 1);
  EXPECT_EQ(ctx->CurrentVolume, 6);
  EXPECT_EQ(talvor_enable_graphics(0, TALVOR_VOLUME, 6, TALVOR_TOGGLE), 0);
  EXPECT_EQ(ctx->CurrentVolume, -1);
  EXPECT_EQ(talvor_enable_graphics(0, TALVOR_VOLUME, 4, TALVOR_ON), 1);
  EXPECT_EQ(talvor_enable_graphics(0, TALVOR_VOLUME, 4, TALVOR_OFF), 0);
  EXPECT_EQ(ctx->CurrentVolume, -1);
  // No variable of that number: nothing is shown.
  EXPECT_EQ(talvor_enable_graphics(0, TALVOR_VOLUME, 30, TALVOR_ON), 0);
  EXPECT_EQ(ctx->CurrentVolume, -1);
  std::string out = capture_stdout([] { EXPECT_EQ(talvor_enable_graphics(0, TALVOR_VOLUME, 4, 9), TALVOR_BAD_MODE); });
  EXPECT_EQ(out, "bad mode (9) in talvor_enable_graphics\n");
  // talvor_set_volume asks for nothing.
  ctx->Redraw = 0;
  fill_cache();
  EXPECT_EQ(capture_stdout([] { talvor_set_volume(0, 2); }), "");
  // A value the call cannot be expected to return, so that an unwritten result shows.
  int v = -5;
  talvor_get_volume(0, &v);
  EXPECT_EQ(v, 2);
  EXPECT_EQ(ctx->Redraw, 0);
  EXPECT_EQ(ctx->FramesInvalid, 0);
  int possible = -1;
  EXPECT_EQ(talvor_check_volume(0, &possible), TALVOR_OK);
  // Whether volumes are possible is taken from the context, so the test holds with either answer.
  EXPECT_EQ(possible, ctx->VolumeFlag ? 1 : 0);
}

TEST_F(Modes, VeryLargeMode) {
  ctx->VeryLarge = 0;
  // Five calls give two lines: the notice comes with the first ON, and the repeated ON, the toggle
  // to 0 and the GET are silent.
  std::string out = capture_stdout([] {
    EXPECT_EQ(talvor_verylarge_mode(0, TALVOR_ON), 1);
    EXPECT_EQ(talvor_verylarge_mode(0, TALVOR_ON), 1);
    EXPECT_EQ(talvor_verylarge_mode(0, TALVOR_TOGGLE), 0);
    EXPECT_EQ(talvor_verylarge_mode(0, TALVOR_GET), 0);
    EXPECT_EQ(talvor_verylarge_mode(0, 4), TALVOR_BAD_MODE);
  });
  EXPECT_EQ(out, "Using VeryLarge option - graphics may be slow\nbad mode (4) in talvor_verylarge_mode\n");
}

TEST_F(Modes, TimestepGraphicsQueueWhatIsShown) {
  int pending = -1;
  // Empties the work queue first, so that the count below covers just the one surface requested
  // for step 1.
  talvor_finish_work();
  talvor_enable_graphics(0, TALVOR_ISOSURF, 3, TALVOR_ON);
  EXPECT_EQ(talvor_make_timestep_graphics(0, 1), TALVOR_OK);
  talvor_check_work(&pending);
  EXPECT_EQ(pending, 1);
  // Runs the queued job; the surface is then valid under variable 3, step 1.
  capture_stdout([] { talvor_finish_work(); });
  EXPECT_TRUE(ctx->Surf[3][1].valid);
  // Steps that do not exist queue nothing.
  EXPECT_EQ(talvor_make_timestep_graphics(0, 4), TALVOR_OK);
  // Both steps out of range still answer TALVOR_OK, so the pending count of 0 is what shows that
  // they were ignored.
  EXPECT_EQ(talvor_make_timestep_graphics(0, -1), TALVOR_OK);
  talvor_check_work(&pending);
  EXPECT_EQ(pending, 0);
}

}  // namespace
