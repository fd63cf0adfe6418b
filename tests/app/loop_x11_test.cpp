// The main loop, driven in-process after a real start-up on sample data:
// animation forward and backward with wrapping, cached frames replayed on
// the second round, very-large mode making each step's graphics before its
// frame, pacing that sleeps instead of spinning, and idle passes.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "api/graphics_api.h"
#include "api/redraw.h"
#include "api/talvor.h"
#include "api/vars.h"
#include "app/app.h"
#include "app/gui.h"
#include "engine/context.h"
#include "run.h"
#include "small_sample.h"
#include "script/commands.h"
#include "xvfb.h"

namespace {

using namespace talvor::app;

class Loop : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string file;
    app_test::start_with_small_sample(server_, dir_, file);
    if (HasFatalFailure()) return;
    options o = app_test::window_options(file, 120, 120);
    o.delay = 20;
    o.funcpath = "myfuncs";
    slot_ = app_test::start_program(o);
    ASSERT_GE(slot_, 0);
  }
  static void TearDownTestSuite() { app_test::stop_program(server_, dir_); }
  static std::string loop(long passes) {
    testing::internal::CaptureStdout();
    run_loop(slot_, passes);
    return testing::internal::GetCapturedStdout();
  }
  static inline talvor::test::Xvfb* server_ = nullptr;
  static inline talvor::test::TempDir* dir_ = nullptr;
  static inline int slot_ = -1;
};

TEST(NextStep, WrapsBothWays) {
  EXPECT_EQ(next_step(0, 10, 1), 1);
  EXPECT_EQ(next_step(9, 10, 1), 0);
  EXPECT_EQ(next_step(0, 10, -1), 9);
  EXPECT_EQ(next_step(5, 10, -1), 4);
  EXPECT_EQ(next_step(0, 1, 1), 0);
  EXPECT_EQ(next_step(0, 1, -1), 0);
  EXPECT_EQ(next_step(3, 0, 1), 0);
}

TEST_F(Loop, StartUpGaveTheFrontEndItsRecord) {
  gui_context* g = get_gui_gtx(slot_);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->AnimDelay, 20);
  // Script commands see the function folder even without a start-up script.
  EXPECT_STREQ(g->FuncPath, "myfuncs");
  EXPECT_EQ(talvor::script::func_path_for(slot_), "myfuncs");
  talvor_context* ctx = talvor::api::context_at(slot_);
  EXPECT_EQ(ctx->WinWidth, 120);
  EXPECT_EQ(ctx->Uvar[0], 0);  // "U"
  EXPECT_EQ(ctx->Wvar[0], 2);  // "W"
  EXPECT_EQ(ctx->JulianDate, 1);
  EXPECT_GT(ctx->NumBoxVerts, 0);
}

// Start-up gives every variable its default color tables: opaque curves
// for surfaces, slices, trajectories and topography, the volume's opacity
// following its curve. (An all-zero table would make a colored slice
// invisible.)
TEST_F(Loop, StartUpGaveEveryVariableItsColorTables) {
  talvor_context* ctx = talvor::api::context_at(slot_);
  for (int v = 0; v < ctx->NumVars; v++) {
    for (const uint32_t* table : {ctx->IsoColors[v], ctx->CHSliceColors[v], ctx->CVSliceColors[v],
                                  ctx->TrajColors[v], ctx->TopoColors[v]}) {
      EXPECT_EQ(table[0] >> 24, 255u) << v;
      EXPECT_EQ(table[254] >> 24, 255u) << v;
      EXPECT_NE(table[0] & 0xffffff, table[254] & 0xffffff) << "a color ramp, variable " << v;
    }
    EXPECT_NE(ctx->VolumeColors[v][0] >> 24, ctx->VolumeColors[v][254] >> 24) << v;
  }
  EXPECT_EQ(ctx->TopoHeightColors[0] >> 24, 255u);
}

TEST_F(Loop, IdlePassDrawsWhatWasAskedFor) {
  talvor_context* ctx = talvor::api::context_at(slot_);
  get_gui_gtx(slot_)->Animate = 0;
  loop(1);  // the loop asks for a first frame and draws it
  EXPECT_EQ(ctx->Redraw, 0);
}

TEST_F(Loop, AnimationWrapsAndReplaysCachedFrames) {
  talvor_context* ctx = talvor::api::context_at(slot_);
  gui_context* g = get_gui_gtx(slot_);
  talvor_set_timestep(slot_, 0);
  testing::internal::CaptureStdout();
  talvor_graphics_mode(slot_, TALVOR_ANIMRECORD, TALVOR_ON);
  testing::internal::GetCapturedStdout();
  g->Animate = 1;
  pace_waits = 0;
  std::string out = loop(8);
  EXPECT_EQ(out,
            "saving frame 1\nsaving frame 2\nsaving frame 3\nsaving frame 0\n"
            "drawing cached frame 1...\ndrawing cached frame 2...\n"
            "drawing cached frame 3...\ndrawing cached frame 0...\n");
  EXPECT_EQ(ctx->CurTime, 0);
  // Frames waited on the X connection for the rest of their delay: a
  // handful of waits per frame, not a busy loop. (A frame slower than its
  // delay rightly waits not at all, so only some frames need to have waited:
  // the replayed ones are far faster than 20 ms.)
  EXPECT_GE(pace_waits, 1);
  EXPECT_LE(pace_waits, 8 * 5);
  // Backward from step 0 shows the last step next.
  g->Animate = -1;
  out = loop(2);
  EXPECT_EQ(out, "drawing cached frame 3...\ndrawing cached frame 2...\n");
  g->Animate = 0;
  testing::internal::CaptureStdout();
  talvor_graphics_mode(slot_, TALVOR_ANIMRECORD, TALVOR_OFF);
  testing::internal::GetCapturedStdout();
}

TEST_F(Loop, VeryLargeModeMakesEachStepBeforeItsFrame) {
  talvor_context* ctx = talvor::api::context_at(slot_);
  gui_context* g = get_gui_gtx(slot_);
  testing::internal::CaptureStdout();
  talvor_verylarge_mode(slot_, TALVOR_ON);
  talvor_set_isosurface(slot_, 3, 270.0f);
  talvor_enable_graphics(slot_, TALVOR_ISOSURF, 3, TALVOR_ON);
  testing::internal::GetCapturedStdout();
  talvor_set_timestep(slot_, 1);
  for (int t = 0; t < 4; t++) EXPECT_FALSE(ctx->Surf[3][t].valid) << t;
  g->Animate = 1;
  loop(2);  // steps 2 and 3
  EXPECT_TRUE(ctx->Surf[3][2].valid);
  EXPECT_TRUE(ctx->Surf[3][3].valid);
  EXPECT_FALSE(ctx->Surf[3][0].valid);
  g->Animate = 0;
  testing::internal::CaptureStdout();
  talvor_verylarge_mode(slot_, TALVOR_OFF);
  testing::internal::GetCapturedStdout();
}

// Feeds text to standard input for the prompts.
void feed_stdin(const std::string& text) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  ASSERT_EQ(write(fds[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
  close(fds[1]);
  dup2(fds[0], 0);
  close(fds[0]);
  clearerr(stdin);
}

TEST_F(Loop, PromptsKeepTheFileValuesOnReturn) {
  // The sample: equally spaced km levels from 0 every 15/7 km.
  float args[101] = {};
  feed_stdin("\n2.5\n");
  testing::internal::CaptureStdout();
  prompt_for_vertical_args(slot_, VERT_EQUAL_KM, args);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out,
            "Linear, equally spaced levels in km:\n"
            "  Bottom Bound (km) (0): "
            "  Level Increment (km) (2.14286): ");
  EXPECT_EQ(args[0], 0.0f);
  EXPECT_EQ(args[1], 2.5f);

  float proj[100] = {};
  feed_stdin("\n\n\n0.5\n");
  testing::internal::CaptureStdout();
  prompt_for_projection_args(slot_, PROJ_SPHERICAL, proj);
  out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out.substr(0, 98),
            "Enter projection parameters, press Return for (default)\n"
            "Spherical projection of rectangular grid:\n");
  EXPECT_NE(out.find("   Column Increment (degrees) ("), std::string::npos) << out;
  EXPECT_EQ(proj[0], 55.0f);  // north bound kept
  EXPECT_EQ(proj[3], 0.5f);

  // A Lambert projection for a file that is not Lambert starts from the
  // built-in defaults; end of input keeps them all.
  feed_stdin("");
  testing::internal::CaptureStdout();
  prompt_for_projection_args(slot_, PROJ_LAMBERT, proj);
  testing::internal::GetCapturedStdout();
  const float lambert[6] = {70, 20, -20, 15, 90, 100};
  for (int i = 0; i < 6; i++) EXPECT_EQ(proj[i], lambert[i]) << i;
}

TEST(InputFloat, ReturnKeepsTextReplaces) {
  FILE* f = tmpfile();
  fputs("\n7.25\nabc\n", f);
  rewind(f);
  float v = 3.0f;
  input_float(&v, f);
  EXPECT_EQ(v, 3.0f);
  input_float(&v, f);
  EXPECT_EQ(v, 7.25f);
  input_float(&v, f);
  EXPECT_EQ(v, 0.0f);
  input_float(&v, f);  // end of input
  EXPECT_EQ(v, 0.0f);
  fclose(f);
}

TEST_F(Loop, TimerCountsMilliseconds) {
  EXPECT_EQ(timer(0), 0);
  EXPECT_GE(timer(1), 0);
  wait_for_input(5);
  EXPECT_GE(timer(1), 0);
}

}  // namespace
