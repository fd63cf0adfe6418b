// The variable matrix by real clicks on the panel of a program started in
// this process: an isosurface cell opens the level window and computes
// nothing until OK, which queues every time step (the current one urgent)
// and makes the surfaces that the 3-D window then shows; a contour cell
// queues its slice and takes interval texts; colored slice cells and the
// volume column show the color-table editor, whose keys recompute the
// table; the middle and right buttons open and close windows without
// changing the display; a variable without data gets a slider from 0 to 0.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/colors.h"
#include "api/graphics_api.h"
#include "api/vars.h"
#include "app/matrix.h"
#include "app/panel.h"
#include "engine/context.h"
#include "engine/work_queue.h"
#include "../api/queue_drain.h"
#include "panel_fixture.h"

namespace {

using namespace talvor::app;
using panel_test::Panel;

constexpr int T = 3, P = 4;  // variables of the sample

class Matrix : public Panel {
 protected:
  static void SetUpTestSuite() { start_program(); }
  static void TearDownTestSuite() { stop_program(); }
  void SetUp() override {
    finish_and_draw();
    talvor_set_timestep(slot_, 1);
  }
  static bool shown(int type, int var) { return talvor_enable_graphics(slot_, type, var, TALVOR_GET) == 1; }
  static int cell(int var, int column) { return LUI_ButtonMatrixGetState(gtx_->ButtonMatrix, var, column); }
  static talvor_context* ctx() { return talvor::api::context_at(slot_); }
};

TEST_F(Matrix, IsosurfaceCellOpensTheLevelWindowAndOkMakesTheSurfaces) {
  talvor_set_color(slot_, TALVOR_ISOSURF, T, 1, 0, 0, 1);
  click_cell(T, TALVOR_ISOSURF);
  EXPECT_EQ(cell(T, 0), 1);
  EXPECT_TRUE(shown(TALVOR_ISOSURF, T));
  EXPECT_EQ(gtx_->IsoVar, T);
  EXPECT_TRUE(client_->viewable(gtx_->IsoWindow));
  float min = 0, max = 0, level = 0;
  talvor_get_var_range(slot_, T, &min, &max);
  talvor_get_isosurface(slot_, T, &level);
  lui_newslider* s = gtx_->IsoSlider;
  EXPECT_STREQ(s->label, "T");
  EXPECT_EQ(s->low, min);
  EXPECT_EQ(s->high, max);
  EXPECT_EQ(s->value, level);
  EXPECT_EQ(queued(), 0) << "nothing is computed before OK";

  // Moving the slider sets the level, still computing nothing.
  client_->click(s->window, s->width / 3, 25);
  pump();
  talvor_get_isosurface(slot_, T, &level);
  EXPECT_EQ(level, s->value);
  EXPECT_NE(level, min);
  EXPECT_EQ(queued(), 0);

  // OK: every time step, the current one first.
  client_->click(gtx_->IsoWindow, 352 + 15, 2 + 18);
  pump();
  EXPECT_EQ(queued(), 4);
  finish_and_draw();
  for (int t = 0; t < 4; t++) {
    EXPECT_EQ(ctx()->Surf[T][t].valid, 1) << t;
    EXPECT_EQ(ctx()->Surf[T][t].isolevel, level) << t;
  }
  auto red = [](int r, int g, int b) { return r > 40 && g < 10 && b < 10; };
  EXPECT_GT(client_->count(gfx_, 0, 0, 240, 200, red), 200);

  // Another variable's surface takes the window; switching T off leaves it.
  click_cell(P, TALVOR_ISOSURF);
  EXPECT_EQ(gtx_->IsoVar, P);
  EXPECT_STREQ(s->label, "P");
  click_cell(T, TALVOR_ISOSURF);
  EXPECT_EQ(cell(T, 0), 0);
  EXPECT_FALSE(shown(TALVOR_ISOSURF, T));
  EXPECT_EQ(gtx_->IsoVar, P);
  // Switching off the variable whose window is open closes it; on again
  // opens it.
  click_cell(P, TALVOR_ISOSURF);
  EXPECT_EQ(gtx_->IsoVar, -1);
  EXPECT_FALSE(client_->viewable(gtx_->IsoWindow));
  click_cell(P, TALVOR_ISOSURF);
  EXPECT_EQ(gtx_->IsoVar, P);
  EXPECT_TRUE(client_->viewable(gtx_->IsoWindow));
  click_cell(P, TALVOR_ISOSURF);
  finish_and_draw();
  EXPECT_EQ(client_->count(gfx_, 0, 0, 240, 200, red), 0);
}

// Levels come from the slider's position over the variable's range: a
// table of presses along the track and beyond its ends.
TEST_F(Matrix, IsosurfaceLevelsFollowTheSliderOverTheRange) {
  click_cell(T, TALVOR_ISOSURF);
  ASSERT_EQ(gtx_->IsoVar, T);
  float min = 0, max = 0, level = 0;
  talvor_get_var_range(slot_, T, &min, &max);
  lui_newslider* s = gtx_->IsoSlider;
  const int track = s->width - 20;
  struct Case {
    int x;
    float fraction;
  };
  for (const Case& c : {Case{10, 0}, Case{10 + track / 2, 0.5f}, Case{10 + track, 1}, Case{1, 0},
                        Case{s->width - 1, 1}, Case{10 + track / 4, 0.25f}}) {
    client_->click(s->window, c.x, 20);
    pump();
    talvor_get_isosurface(slot_, T, &level);
    EXPECT_NEAR(level, min + c.fraction * (max - min), (max - min) / track) << c.x;
    EXPECT_EQ(level, s->value) << c.x;
  }
  EXPECT_EQ(queued(), 0) << "levels alone compute nothing";
  click_cell(T, TALVOR_ISOSURF);
}

TEST_F(Matrix, ContourCellsQueueTheirSlicesAndTakeIntervalTexts) {
  float min = 0, max = 0;
  talvor_get_var_range(slot_, T, &min, &max);
  click_cell(T, TALVOR_HSLICE);
  EXPECT_EQ(cell(T, 1), 1);
  EXPECT_TRUE(shown(TALVOR_HSLICE, T));
  EXPECT_EQ(queued(), 4);
  EXPECT_EQ(gtx_->HSliceVar, T);
  EXPECT_TRUE(client_->viewable(gtx_->HSliceWindow));
  EXPECT_STREQ(gtx_->HSliceLabel->label, "       T Hor. Slice Interval:");
  float interval, low, high, lev;
  talvor_get_hslice(slot_, T, &interval, &low, &high, &lev);
  char want[64];
  std::snprintf(want, sizeof want, "%g", static_cast<double>(interval));
  EXPECT_STREQ(gtx_->HSliceField->text, want);
  finish_and_draw();
  EXPECT_EQ(ctx()->HSliceTable[T][0].valid, 1);

  struct Case {
    std::string text;
    float interval, low, high;
    bool queues;
  };
  const Case cases[] = {
      {"5 (10,2)", 5, min, max, true},    // limits in the wrong order: the whole range
      {"5 (240,280)", 5, 240, 280, true},  // a part of it
      {"5 (240,280)", 5, 240, 280, false}, // the same again: nothing
      {"0", 5, min, max, true},            // 0 keeps the interval, the range is whole
      {"2.5", 2.5f, min, max, true},
  };
  for (const Case& c : cases) {
    enter_text(gtx_->HSliceField, c.text);
    talvor_get_hslice(slot_, T, &interval, &low, &high, &lev);
    EXPECT_EQ(interval, c.interval) << c.text;
    EXPECT_EQ(low, c.low) << c.text;
    EXPECT_EQ(high, c.high) << c.text;
    EXPECT_EQ(queued(), c.queues ? 4 : 0) << c.text;
    finish_and_draw();
  }
  // Reopened, the field shows the parts in force.
  talvor_set_hslice(slot_, T, 3, 250, 270, lev);
  click_cell(T, TALVOR_HSLICE, Button2);  // closes
  EXPECT_EQ(gtx_->HSliceVar, -1);
  click_cell(T, TALVOR_HSLICE, Button2);  // opens
  EXPECT_STREQ(gtx_->HSliceField->text, "3 (250,270)");
  EXPECT_TRUE(shown(TALVOR_HSLICE, T)) << "the middle button leaves the display";

  // The vertical window the same way, with its own label.
  click_cell(P, TALVOR_VSLICE);
  EXPECT_EQ(queued(), 4);
  EXPECT_STREQ(gtx_->VSliceLabel->label, "       P Ver. Slice Interval:");
  enter_text(gtx_->VSliceField, "20 (500,900)");
  float r0, c0, r1, c1;
  talvor_get_vslice(slot_, P, &interval, &low, &high, &r0, &c0, &r1, &c1);
  EXPECT_EQ(std::vector<float>({interval, low, high}), std::vector<float>({20, 500, 900}));
  finish_and_draw();
  EXPECT_EQ(ctx()->VSliceTable[P][1].valid, 1);

  click_cell(T, TALVOR_HSLICE);
  click_cell(P, TALVOR_VSLICE);
  EXPECT_FALSE(client_->viewable(gtx_->HSliceWindow));
  EXPECT_FALSE(client_->viewable(gtx_->VSliceWindow));
  finish_and_draw();
}

// A slice switched on is queued for every time step with the current one
// (step 1) urgent, so it is made first; in very-large mode only the
// current step is made.
TEST_F(Matrix, SlicesAreQueuedForEveryStepTheCurrentOneFirst) {
  auto steps = [] {
    std::vector<int> t;
    for (const api_test::entry& e : api_test::drain_queue()) t.push_back(e.i1);
    return t;
  };
  click_cell(T, TALVOR_CHSLICE);
  EXPECT_EQ(steps(), (std::vector<int>{1, 0, 2, 3}));
  click_cell(T, TALVOR_CHSLICE);
  testing::internal::CaptureStdout();
  EXPECT_EQ(talvor_verylarge_mode(slot_, TALVOR_ON), 1);
  testing::internal::GetCapturedStdout();
  click_cell(P, TALVOR_HSLICE);
  EXPECT_EQ(steps(), (std::vector<int>{1}));
  click_cell(P, TALVOR_HSLICE);
  talvor_verylarge_mode(slot_, TALVOR_OFF);
}

TEST_F(Matrix, ColoredSlicesAndVolumesShowTheColorTableEditor) {
  lui_colorbar* e = gtx_->ColorEditor;
  click_cell(T, TALVOR_CHSLICE);
  EXPECT_TRUE(shown(TALVOR_CHSLICE, T));
  EXPECT_EQ(queued(), 4);
  EXPECT_TRUE(client_->viewable(e->window));
  EXPECT_STREQ(e->label, "T horiz slice");
  EXPECT_EQ(e->table, ctx()->CHSliceColors[T]);
  EXPECT_EQ(e->table_size, 255);
  float min = 0, max = 0;
  talvor_get_var_range(slot_, T, &min, &max);
  EXPECT_EQ(e->minval, min);
  EXPECT_EQ(e->maxval, max);
  finish_and_draw();

  // The editor's keys recompute the table from its curve parameters.
  float* params = nullptr;
  talvor_get_color_table_params(slot_, TALVOR_CHSLICE, T, &params);
  const uint32_t before = ctx()->CHSliceColors[T][100];
  client_->move(e->window, 100, 40);
  client_->key(XK_Up);
  pump();
  EXPECT_NE(ctx()->CHSliceColors[T][100], before) << "a new curvature";
  client_->key(XK_r);
  pump();
  EXPECT_FLOAT_EQ(params[0], 1.4f);
  EXPECT_EQ(ctx()->CHSliceColors[T][100], before) << "reset";

  // The vertical one takes the editor over; off, it hides it.
  click_cell(T, TALVOR_CVSLICE);
  EXPECT_STREQ(e->label, "T vert slice");
  click_cell(T, TALVOR_CVSLICE);
  EXPECT_FALSE(client_->viewable(e->window));
  int g = 0, v = 0;
  colorbar_shown(&g, &v);
  EXPECT_EQ(g, -1);
  // The middle button shows and hides it without touching the display.
  click_cell(T, TALVOR_CHSLICE, Button2);
  EXPECT_TRUE(client_->viewable(e->window));
  EXPECT_STREQ(e->label, "T horiz slice");
  click_cell(T, TALVOR_CHSLICE, Button2);
  EXPECT_FALSE(client_->viewable(e->window));
  EXPECT_TRUE(shown(TALVOR_CHSLICE, T));
  click_cell(T, TALVOR_CHSLICE);
  EXPECT_FALSE(shown(TALVOR_CHSLICE, T));

  // Volumes are a radio group.
  int volume = -2;
  click_cell(T, TALVOR_VOLUME);
  talvor_get_volume(slot_, &volume);
  EXPECT_EQ(volume, T);
  EXPECT_STREQ(e->label, "T volume");
  click_cell(P, TALVOR_VOLUME);
  talvor_get_volume(slot_, &volume);
  EXPECT_EQ(volume, P);
  EXPECT_EQ(cell(T, 5), 0);
  EXPECT_EQ(cell(P, 5), 1);
  EXPECT_STREQ(e->label, "P volume");
  click_cell(P, TALVOR_VOLUME);
  talvor_get_volume(slot_, &volume);
  EXPECT_EQ(volume, -1);
  EXPECT_EQ(cell(P, 5), 0);
  EXPECT_FALSE(client_->viewable(e->window));
  finish_and_draw();
}

TEST_F(Matrix, RightButtonsOpenColorEditorsAndTheVolumeColumnNothing) {
  XUnmapWindow(client_->dpy(), gtx_->RGBWindow);
  XUnmapWindow(client_->dpy(), gtx_->IsoColorWindow);
  click_cell(T, TALVOR_VOLUME, Button3);
  EXPECT_FALSE(client_->viewable(gtx_->RGBWindow));
  EXPECT_FALSE(client_->viewable(gtx_->IsoColorWindow));
  click_cell(T, TALVOR_HSLICE, Button3);
  EXPECT_TRUE(client_->viewable(gtx_->RGBWindow));
  click_cell(T, TALVOR_ISOSURF, Button3);
  EXPECT_TRUE(client_->viewable(gtx_->IsoColorWindow));
  EXPECT_EQ(cell(T, 0), 0);
  EXPECT_EQ(cell(T, 1), 0);
  EXPECT_EQ(queued(), 0);
}

TEST_F(Matrix, SliceOpacityRecomputesTheTableShown) {
  click_cell(T, TALVOR_CHSLICE, Button2);
  set_slice_alpha(slot_, TALVOR_CHSLICE, T, 127);
  for (int i : {0, 100, 254}) EXPECT_EQ(ctx()->CHSliceColors[T][i] >> 24, 127u) << i;
  EXPECT_EQ(gtx_->ColorEditor->table, ctx()->CHSliceColors[T]);
  set_slice_alpha(slot_, TALVOR_CHSLICE, T, 255);
  click_cell(T, TALVOR_CHSLICE, Button2);
}

// Last: it adds a variable. One without data spans no values.
TEST_F(Matrix, AVariableWithoutDataGetsASliderFrom0To0) {
  int v = -1, nl = 0;
  talvor_get_size(slot_, nullptr, nullptr, nullptr, nullptr, &nl, nullptr, nullptr, nullptr);
  ASSERT_EQ(talvor_make_new_var(slot_, "E", nl, 0, &v), TALVOR_OK);
  add_button_row(slot_, "E", v);
  float min = 0, max = 0;
  talvor_get_var_range(slot_, v, &min, &max);
  ASSERT_GT(min, max);
  click_cell(v, TALVOR_ISOSURF);
  EXPECT_EQ(gtx_->IsoVar, v);
  EXPECT_EQ(gtx_->IsoSlider->low, 0.0f);
  EXPECT_EQ(gtx_->IsoSlider->high, 0.0f);
  EXPECT_EQ(gtx_->IsoSlider->value, 0.0f);
  click_cell(v, TALVOR_ISOSURF);
}

}  // namespace
