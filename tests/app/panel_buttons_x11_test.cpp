// The pad buttons and the mode choice by real clicks on the panel of a
// program started in this process: animation forward, backward and stop;
// stepping with its wraps and its refusal while animating; the views and
// their right-button twins; every display toggle, whose look follows the
// interface's state also when another mouse button gave it its second
// meaning; REVERSE's colors and ANIM-REC; the modes with their help texts,
// cursor, probe and trajectory window, leaving Label mode ending the label
// being typed; EXIT's question answered with Cancel; and the buttons that
// open the windows not built yet. The 3-D window's pixels show the box
// going and the background turning white.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "api/colors.h"
#include "api/graphics_api.h"
#include "api/labels.h"
#include "api/vars.h"
#include "api/view.h"
#include "app/panel.h"
#include "engine/context.h"
#include "panel_fixture.h"

namespace {

using namespace talvor::app;
using panel_test::Panel;

class Buttons : public Panel {
 protected:
  static void SetUpTestSuite() { start_program(); }
  static void TearDownTestSuite() { stop_program(); }
  void SetUp() override {
    gtx_->Animate = 0;
    talvor_set_timestep(slot_, 0);
  }

  static lui_button* pad_button(int row, int column) {
    for (lui_button* b = LUI_ButtonHead; b; b = b->np)
      if (b->button_pad && b->button_pad->parent == gtx_->CpWindow &&
          std::string(b->button_pad->name) == "Buttons" && b->x == column * 93 + 6 &&
          b->y == row * 20 + 6)
        return b;
    return nullptr;
  }
  static std::vector<float> matrix() {
    std::vector<float> m(16);
    talvor_get_matrix(slot_, m.data());
    return m;
  }
  // Box lines in the 3-D window: light gray pixels.
  static int gray_pixels() {
    finish_and_draw();
    return client_->count(gfx_, 0, 0, 240, 200, [](int r, int g, int b) { return r == g && g == b && r > 60 && r < 250; });
  }
  // A viewable top-level window at this place and size.
  static bool shown_at(int x, int y, int w, int h) {
    Window root = DefaultRootWindow(client_->dpy()), parent, *kids = nullptr;
    unsigned n = 0;
    bool found = false;
    XQueryTree(client_->dpy(), root, &root, &parent, &kids, &n);
    for (unsigned i = 0; i < n && !found; i++) {
      int wx, wy, ww, wh;
      found = client_->viewable(kids[i]) && client_->geometry(kids[i], &wx, &wy, &ww, &wh) &&
              wx == x && wy == y && ww == w && wh == h;
    }
    if (kids) XFree(kids);
    return found;
  }
};

TEST_F(Buttons, AnimateStartsForwardOrBackwardAndStops) {
  lui_button* b = pad_button(0, 0);
  ASSERT_NE(b, nullptr);
  click_pad(0, 0);
  EXPECT_EQ(gtx_->Animate, 1);
  EXPECT_EQ(b->state, 1);
  click_pad(0, 0, Button2);  // any click while animating stops
  EXPECT_EQ(gtx_->Animate, 0);
  EXPECT_EQ(b->state, 0);
  click_pad(0, 0, Button3);
  EXPECT_EQ(gtx_->Animate, -1);
  EXPECT_EQ(b->state, 1);
  click_pad(0, 0);
  EXPECT_EQ(gtx_->Animate, 0);
  EXPECT_EQ(b->state, 0);
}

TEST_F(Buttons, StepWrapsAndIsIgnoredWhileAnimating) {
  struct Case {
    int from;
    unsigned button;
    int to;
  };
  for (const Case& c : {Case{0, Button1, 1}, Case{3, Button1, 0}, Case{2, Button2, 0},
                        Case{0, Button3, 3}, Case{2, Button3, 1}}) {
    talvor_set_timestep(slot_, c.from);
    click_pad(0, 1, c.button);
    int t = -1;
    talvor_get_timestep(slot_, &t);
    EXPECT_EQ(t, c.to) << c.from << " " << c.button;
  }
  talvor_set_timestep(slot_, 2);
  gtx_->Animate = 1;
  click_pad(0, 1);
  gtx_->Animate = 0;
  int t = -1;
  talvor_get_timestep(slot_, &t);
  EXPECT_EQ(t, 2);
}

TEST_F(Buttons, ViewsAndTheirRightButtonTwins) {
  struct Case {
    int column;
    unsigned button;
    int view;
  };
  for (const Case& c : {Case{1, Button1, TALVOR_TOP}, Case{2, Button1, TALVOR_SOUTH},
                        Case{3, Button1, TALVOR_WEST}, Case{1, Button3, TALVOR_BOTTOM},
                        Case{2, Button3, TALVOR_NORTH}, Case{3, Button3, TALVOR_EAST},
                        Case{2, Button2, TALVOR_SOUTH}}) {
    talvor_set_ortho_view(slot_, c.view);
    const std::vector<float> want = matrix();
    talvor_set_view(slot_, 30, 40, 50, 1, 0, 0, 0);
    click_pad(1, c.column, c.button);
    const std::vector<float> got = matrix();
    for (int i = 0; i < 16; i++) EXPECT_NEAR(got[i], want[i], 1e-6) << c.column << " " << c.button;
  }
}

TEST_F(Buttons, DisplayTogglesShowTheInterfaceState) {
  struct Case {
    int row, column, mode;
    bool every_button;  // toggles with any mouse button
  };
  const Case cases[] = {{1, 0, TALVOR_TEXTURE, true},        {2, 0, TALVOR_TOPO, false},
                        {2, 1, TALVOR_MAP, false},           {2, 2, TALVOR_BOX, true},
                        {2, 3, TALVOR_CLOCK, true},          {3, 2, TALVOR_GRID_COORDS, true},
                        {3, 3, TALVOR_CONTOUR_NUMBERS, true}, {4, 3, TALVOR_PERSPECTIVE, true},
                        {5, 3, TALVOR_LEGENDS, true}};
  for (const Case& c : cases) {
    lui_button* b = pad_button(c.row, c.column);
    ASSERT_NE(b, nullptr);
    for (unsigned button : {Button1, Button2, Button3}) {
      const int before = talvor_graphics_mode(slot_, c.mode, TALVOR_GET);
      ASSERT_EQ(b->state, before) << b->label;
      click_pad(c.row, c.column, button);
      const int after = talvor_graphics_mode(slot_, c.mode, TALVOR_GET);
      const bool toggles = c.every_button || button == Button1;
      EXPECT_EQ(after, toggles ? !before : before) << b->label << " " << button;
      EXPECT_EQ(b->state, after) << b->label << " " << button << ": the look follows the state";
      if (toggles) click_pad(c.row, c.column, button);  // back
    }
  }
  // The second meanings: TOPO's middle button opened the topography's
  // color window and its right button closed it again (the same graphic);
  // MAP's right button opened its color editor.
  EXPECT_FALSE(client_->viewable(gtx_->IsoColorWindow));
  EXPECT_TRUE(client_->viewable(gtx_->RGBWindow));
  click_pad(2, 0, Button3);
  EXPECT_TRUE(client_->viewable(gtx_->IsoColorWindow));
  EXPECT_STREQ(gtx_->IsoColorLabel->label, "Topography color:");
  click_pad(2, 0, Button2);
  EXPECT_FALSE(client_->viewable(gtx_->IsoColorWindow));
  click_pad(2, 1, Button3);
  EXPECT_FALSE(client_->viewable(gtx_->RGBWindow));
}

TEST_F(Buttons, BoxOffTakesTheBoxFromThePicture) {
  const int with_box = gray_pixels();
  EXPECT_GT(with_box, 200);
  click_pad(2, 2);
  EXPECT_EQ(talvor_graphics_mode(slot_, TALVOR_BOX, TALVOR_GET), 0);
  EXPECT_LT(gray_pixels(), with_box / 4);
  click_pad(2, 2);
  EXPECT_EQ(gray_pixels(), with_box);
}

TEST_F(Buttons, ReverseGivesAWhiteBackgroundWithBlackLines) {
  click_pad(4, 1);
  float r, g, b, a;
  talvor_get_color(slot_, TALVOR_BACKGROUND, 0, &r, &g, &b, &a);
  EXPECT_EQ(std::vector<float>({r, g, b, a}), std::vector<float>({1, 1, 1, 1}));
  for (int what : {TALVOR_BOX, TALVOR_LABEL, TALVOR_MAP}) {
    talvor_get_color(slot_, what, 0, &r, &g, &b, &a);
    EXPECT_EQ(std::vector<float>({r, g, b, a}), std::vector<float>({0, 0, 0, 1})) << what;
  }
  finish_and_draw();
  EXPECT_EQ(client_->rgb(gfx_, 2, 198), 0xffffffu);
  click_pad(4, 1);
  talvor_get_color(slot_, TALVOR_BACKGROUND, 0, &r, &g, &b, &a);
  EXPECT_EQ(std::vector<float>({r, g, b, a}), std::vector<float>({0, 0, 0, 1}));
  talvor_get_color(slot_, TALVOR_BOX, 0, &r, &g, &b, &a);
  EXPECT_EQ(std::vector<float>({r, g, b, a}), std::vector<float>({1, 1, 1, 1}));
  finish_and_draw();
  EXPECT_EQ(client_->rgb(gfx_, 2, 198), 0u);
}

TEST_F(Buttons, AnimRecRecordsFramesWhileAnimating) {
  testing::internal::CaptureStdout();
  click_pad(4, 0, Button3);
  EXPECT_EQ(gtx_->Animate, -1);
  EXPECT_EQ(talvor_graphics_mode(slot_, TALVOR_ANIMRECORD, TALVOR_GET), 1);
  click_pad(4, 0);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(gtx_->Animate, 0);
  EXPECT_EQ(talvor_graphics_mode(slot_, TALVOR_ANIMRECORD, TALVOR_GET), 0);
  EXPECT_EQ(pad_button(4, 0)->state, 0);
}

TEST_F(Buttons, ModesSetTheMouseHelpCursorAndProbe) {
  struct Case {
    int row, mode, cursor, probe;
  };
  // Rows of the pad: Normal, Trajectory, Slice, Label, Probe.
  for (const Case& c : {Case{1, MM_TRAJ, 1, 0}, Case{4, MM_PROBE, 1, 1}, Case{2, MM_SLICE, 0, 0},
                        Case{3, MM_LABEL, 0, 0}, Case{0, MM_NORMAL, 0, 0}}) {
    click_mode(c.row);
    EXPECT_EQ(gtx_->MouseMode, c.mode);
    char** want = mode_help_text(c.mode);
    for (int i = 0; i < 6; i++) EXPECT_STREQ(gtx_->ModeInfoLabel->argv[i], want[i]) << c.mode;
    EXPECT_EQ(talvor_graphics_mode(slot_, TALVOR_CURSOR, TALVOR_GET), c.cursor) << c.mode;
    EXPECT_EQ(talvor_graphics_mode(slot_, TALVOR_PROBE, TALVOR_GET), c.probe) << c.mode;
    EXPECT_EQ(client_->viewable(gtx_->TrajWindow), c.mode == MM_TRAJ) << c.mode;
  }
  // The help label shows the text: Probe's first line differs from Normal's.
  auto black = [](int r, int g, int b) { return r + g + b == 0; };
  const int normal = client_->count(gtx_->ModeInfoLabel->window, 0, 0, 248, 30, black);
  click_mode(4);
  EXPECT_NE(client_->count(gtx_->ModeInfoLabel->window, 0, 0, 248, 30, black), normal);
  click_mode(0);
}

TEST_F(Buttons, LeavingLabelModeEndsTheLabelBeingTyped) {
  click_mode(3);
  ASSERT_EQ(gtx_->MouseMode, MM_LABEL);
  client_->click(gfx_, 40, 60);
  client_->type("ab");
  pump();
  talvor_context* ctx = talvor::api::context_at(slot_);
  ASSERT_NE(ctx->FirstLabel, nullptr);
  EXPECT_STREQ(ctx->FirstLabel->text, "ab");
  EXPECT_EQ(ctx->FirstLabel->state, 1);
  click_mode(0);
  EXPECT_EQ(ctx->FirstLabel->state, 0);
  talvor_edit_label(slot_, 'c');
  EXPECT_STREQ(ctx->FirstLabel->text, "ab") << "typing ended";
  talvor_delete_label(slot_, ctx->FirstLabel->id);
}

TEST_F(Buttons, ExitAsksAndCancelKeepsTheProgram) {
  {
    panel_test::Answerer cancel(server_->display(), gtx_->VerifyWindow,
                                panel_test::VERIFY_CANCEL_X, panel_test::VERIFY_BUTTON_Y);
    click_pad(0, 3);
    cancel.stop();
    EXPECT_TRUE(cancel.shown());
  }
  EXPECT_STREQ(gtx_->VerifyLabel->label, "Do you really want to exit?");
  EXPECT_FALSE(client_->viewable(gtx_->VerifyWindow));
  EXPECT_NE(talvor::api::context_at(slot_), nullptr);
}

// The buttons whose windows do not wait: each window at its place and
// size, closed by its own Cancel. (SAVE PIC and INTERP.. wait for their
// answer; their tests answer them.)
TEST_F(Buttons, OtherButtonsOpenTheirWindows) {
  struct Case {
    int row, column;
    int x, y, w, h;        // where the window shows (h 0: the NEW VAR.. window's own)
    int cancel_x, cancel_y;  // its Cancel button (y < 0: from the bottom)
  };
  // NEW VAR..'s Cancel ends the window; the dialogs' buttons lie below
  // their label and field, the wind-variables dialog's below nine rows.
  for (const Case& c : {Case{0, 2, 450, 400, 252, 0, 125, -14}, Case{3, 0, 450, 250, 239, 100, 178, 79},
                        Case{3, 1, 450, 250, 239, 100, 178, 79}, Case{5, 2, 150, 400, 210, 310, 174, 297}}) {
    click_pad(c.row, c.column);
    const int h = c.h ? c.h : gtx_->CloneHeight;
    Window w = 0;
    ASSERT_TRUE(panel_test::eventually([&] {
      pump();
      Window root = DefaultRootWindow(client_->dpy()), parent, *kids = nullptr;
      unsigned n = 0;
      XQueryTree(client_->dpy(), root, &root, &parent, &kids, &n);
      for (unsigned i = 0; i < n && !w; i++) {
        int x, y, ww, hh;
        if (client_->viewable(kids[i]) && client_->geometry(kids[i], &x, &y, &ww, &hh) &&
            x == c.x && y == c.y && ww == c.w && hh == h)
          w = kids[i];
      }
      if (kids) XFree(kids);
      return w != 0;
    })) << c.row << " " << c.column;
    client_->click(w, c.cancel_x, c.cancel_y < 0 ? h + c.cancel_y : c.cancel_y);
    pump();
    EXPECT_FALSE(client_->viewable(w)) << c.row << " " << c.column;
  }
  EXPECT_NE(gtx_->UVWWindow, 0u);
  EXPECT_NE(gtx_->CloneWindow, 0u);
}

}  // namespace
