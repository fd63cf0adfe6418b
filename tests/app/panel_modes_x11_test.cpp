// The 3-D window's mouse modes reached through the panel's mode buttons,
// each driven by real input in the 3-D window of a program started in this
// process and checked through the interface and by the window's pixels: a
// middle click in Trajectory mode starts a trajectory, typing in Label mode
// makes a label, a right-button drag in Slice mode moves a slice, the probe
// readout follows the cursor in Probe mode; the p key asks the print
// question; F1 raises the 3-D window, then the panel.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "api/graphics_api.h"
#include "api/labels.h"
#include "api/vars.h"
#include "api/view.h"
#include "engine/context.h"
#include "engine/work_queue.h"
#include "panel_fixture.h"

namespace {

using namespace talvor::app;
using panel_test::Panel;

constexpr int W = 400, H = 400;
constexpr int T = 3;

// One program serves the whole suite, so whatever a test switches on (a pad button, a slice, a
// label, a trajectory) carries into the next one; the tests therefore undo their own changes at
// the end.
class Modes : public Panel {
 protected:
  static void SetUpTestSuite() { start_program(W, H); }
  static void TearDownTestSuite() { stop_program(); }
  void SetUp() override {
    click_mode(0);
    // No rotation, scale 1 and no shift: the tests that check m[0] against 1 and m[12] against 0
    // rely on starting from this view.
    talvor_set_view(slot_, 0, 0, 0, 1, 0, 0, 0);
    finish_and_draw();
  }
  // Runs after a failed ASSERT too, so the next test does not inherit a mouse mode.
  void TearDown() override { click_mode(0); }

  static auto lit() {
    return [](int r, int g, int b) { return r + g + b > 0; };
  }
  // Turns a rectangle of the window into text, so that two moments compare with ==. Each pixel's
  // low 24 bits become a decimal number and a comma: 255 then 0 gives "255,0,". If XGetImage fails
  // the result is empty.
  static std::string picture(int x, int y, int w, int h) {
    XImage* img = XGetImage(client_->dpy(), gfx_, x, y, static_cast<unsigned>(w),
                            static_cast<unsigned>(h), AllPlanes, ZPixmap);
    std::string s;
    for (int j = 0; img && j < h; j++)
      for (int i = 0; i < w; i++) s += std::to_string(XGetPixel(img, i, j) & 0xffffff) + ",";
    if (img) XDestroyImage(img);
    return s;
  }
  // Goes from grid position to x, y, z to window pixel under the view in force, so the view must
  // be set before calling it.
  static void window_pos(float r, float c, float l, int* x, int* y) {
    float p[3], wx = 0, wy = 0;
    talvor_grid_to_xyz(slot_, 0, T, r, c, l, &p[0], &p[1], &p[2]);
    talvor_project(slot_, p, &wx, &wy);
    *x = static_cast<int>(std::lround(wx));
    *y = static_cast<int>(std::lround(wy));
  }
  static void drag(unsigned button, int x0, int y0, int x1, int y1) {
    client_->move(gfx_, x0, y0);
    pump();
    client_->button(button, true);
    // Multiplying before dividing makes step 5 land exactly on the end point: from 200 to 300 the
    // stops are 220, 240, 260, 280, 300. The button is released there.
    for (int i = 1; i <= 5; i++) client_->move(gfx_, x0 + (x1 - x0) * i / 5, y0 + (y1 - y0) * i / 5);
    client_->button(button, false);
    pump();
  }
};

TEST_F(Modes, TrajectoryModeMiddleClickStartsATrajectory) {
  click_mode(1);
  ASSERT_EQ(gtx_->MouseMode, MM_TRAJ);
  EXPECT_TRUE(client_->viewable(gtx_->TrajWindow));
  finish_and_draw();
  const std::string before = picture(0, 0, W, H);
  const int had = talvor_get_num_traj(slot_);
  client_->click(gfx_, W / 2, H / 2, Button2);
  pump();
  finish_and_draw();
  EXPECT_EQ(talvor_get_num_traj(slot_), had + 1);
  EXPECT_NE(picture(0, 0, W, H), before) << "the trajectory is drawn";
  float m[16];
  talvor_get_matrix(slot_, m);
  EXPECT_EQ(m[0], 1.0f) << "the middle button did not zoom";
  click_mode(0);
  EXPECT_FALSE(client_->viewable(gtx_->TrajWindow));
  talvor_delete_traj_set(slot_, 0);
  finish_and_draw();
}

TEST_F(Modes, LabelModeTypingMakesALabel) {
  click_pad(2, 2);  // BOX off: the label is alone in its corner
  finish_and_draw();
  // The same rectangle is counted again after typing; being dark now, its lit pixels then can only
  // come from the label.
  EXPECT_EQ(client_->count(gfx_, 40, 220, 150, 60, lit()), 0);
  click_mode(3);
  ASSERT_EQ(gtx_->MouseMode, MM_LABEL);
  client_->click(gfx_, 50, 260);
  client_->type("Hi there");
  client_->key(XK_Return);
  pump();
  char text[100];
  int x = 0, y = 0;
  ASSERT_EQ(talvor_get_label(slot_, 1, &x, &y, text, sizeof text), TALVOR_OK);
  EXPECT_STREQ(text, "Hi there");
  EXPECT_EQ(x, 50);
  EXPECT_EQ(y, 260);
  finish_and_draw();
  EXPECT_GT(client_->count(gfx_, 40, 220, 150, 60, lit()), 30);
  talvor_context* ctx = talvor::api::context_at(slot_);
  talvor_delete_label(slot_, ctx->FirstLabel->id);
  click_pad(2, 2);
}

TEST_F(Modes, SliceModeDraggingASliceMovesIt) {
  click_cell(T, TALVOR_HSLICE);
  float interval, low, high, level;
  talvor_get_hslice(slot_, T, &interval, &low, &high, &level);
  talvor_set_hslice(slot_, T, interval, low, high, 3.0f);
  // Tilted so that levels 3 and 6 fall on different window rows; the ASSERT on their distance
  // guards this.
  talvor_set_view(slot_, -60, 0, 30, 0.8f, 0, 0, 0);
  finish_and_draw();
  click_mode(2);
  ASSERT_EQ(gtx_->MouseMode, MM_SLICE);
  int hx, hy, tx, ty;
  window_pos(0, 0, 3, &hx, &hy);
  window_pos(0, 0, 6, &tx, &ty);
  ASSERT_GT(std::abs(ty - hy), 10);
  const std::string before = picture(0, 0, W, H);
  // Grabs the slice near its corner at row 0, column 0; both ends are shifted by the same 5
  // pixels, so the drag still spans levels 3 to 6.
  drag(Button3, hx + 5, hy, tx + 5, ty);
  talvor_get_hslice(slot_, T, &interval, &low, &high, &level);
  // The target was rounded to whole pixels, so the level is only near 6.
  EXPECT_NEAR(level, 6.0f, 0.3f);
  finish_and_draw();
  for (int t = 0; t < 4; t++)
    EXPECT_EQ(talvor::api::context_at(slot_)->HSliceTable[T][t].level, level) << "step " << t;
  EXPECT_NE(picture(0, 0, W, H), before);
  click_mode(0);
  click_cell(T, TALVOR_HSLICE);
  finish_and_draw();
}

TEST_F(Modes, ProbeReadoutFollowsTheCursor) {
  click_pad(2, 2);  // BOX off
  talvor_context* ctx = talvor::api::context_at(slot_);
  // Height in pixels of the strip compared at the bottom left: a FontHeight of 13 would give 6 *
  // 14 + 4 = 88, starting at y = 312.
  const int rows = 6 * (ctx->FontHeight + 1) + 4;
  click_mode(4);
  ASSERT_EQ(gtx_->MouseMode, MM_PROBE);
  finish_and_draw();
  const std::string at_centre = picture(0, H - rows, W / 2, rows);
  EXPECT_GT(client_->count(gfx_, 0, H - rows, W / 2, rows, lit()), 50) << "the readout shows";
  float x0, y0, z0, x1, y1, z1;
  talvor_get_cursor(slot_, &x0, &y0, &z0);
  // From (200, 200) to (300, 100), right and up, since window y grows downward; in the unrotated
  // view both x and y must grow.
  drag(Button3, W / 2, H / 2, W * 3 / 4, H / 4);
  talvor_get_cursor(slot_, &x1, &y1, &z1);
  EXPECT_GT(x1, x0);
  EXPECT_GT(y1, y0);
  float m[16];
  talvor_get_matrix(slot_, m);
  EXPECT_EQ(m[12], 0.0f) << "the right button moved the cursor, not the view";
  finish_and_draw();
  EXPECT_NE(picture(0, H - rows, W / 2, rows), at_centre);
  click_mode(0);
  finish_and_draw();
  EXPECT_EQ(client_->count(gfx_, 0, H - rows, W / 2, rows, lit()), 0) << "no readout outside Probe mode";
  click_pad(2, 2);
}

TEST_F(Modes, PrintKeyAsksThroughTheQuestionDialog) {
  unsetenv("PRINTER");
  client_->move(gfx_, 100, 100);
  // Emptied first, so that the text checked at the end must come from this key press.
  LUI_NewLabelChangeText(gtx_->VerifyLabel, "");
  {
    // Set up before the key is sent, so that it is ready to press Cancel when the question
    // appears.
    panel_test::Answerer cancel(server_->display(), gtx_->VerifyWindow,
                                panel_test::VERIFY_CANCEL_X, panel_test::VERIFY_BUTTON_Y);
    client_->key(XK_p);
    pump();
    cancel.stop();
    EXPECT_TRUE(cancel.shown());
  }
  EXPECT_STREQ(gtx_->VerifyLabel->label, "Print to default printer?");
}

TEST_F(Modes, F1RaisesTheWindowThenThePanel) {
  // Stacking order of the two among the root's children.
  auto above = [](Window a, Window b) {
    Window root = DefaultRootWindow(client_->dpy()), parent, *kids = nullptr;
    unsigned n = 0;
    // XQueryTree lists children from bottom to top, so the larger index is the higher window; one
    // that is not a direct child of the root keeps -1.
    XQueryTree(client_->dpy(), root, &root, &parent, &kids, &n);
    int ia = -1, ib = -1;
    for (unsigned i = 0; i < n; i++) {
      if (kids[i] == a) ia = static_cast<int>(i);
      if (kids[i] == b) ib = static_cast<int>(i);
    }
    if (kids) XFree(kids);
    return ia > ib;
  };
  ASSERT_EQ(gtx_->PanelOnTop, 1);
  client_->move(gfx_, 100, 100);
  client_->key(XK_F1);
  pump();
  // The raise goes out on the program's own connection while above() asks on the client's; without
  // waiting for the server here, the query could see the old order.
  XSync(GfxDpy, False);
  EXPECT_EQ(gtx_->PanelOnTop, 0);
  EXPECT_TRUE(above(gfx_, gtx_->CpWindow));
  client_->key(XK_F1);
  pump();
  XSync(GfxDpy, False);
  EXPECT_EQ(gtx_->PanelOnTop, 1);
  EXPECT_TRUE(above(gtx_->CpWindow, gfx_));
}

}  // namespace
