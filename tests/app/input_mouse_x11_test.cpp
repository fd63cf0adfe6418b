// The 3-D window's mouse and keyboard, with real pointer and key events
// made through XTest on a private Xvfb and handled in-process after a real
// start-up on sample data: dragging rotates, zooms and translates the view,
// the cursor follows the right button and the arrow keys and never leaves
// the grid, the keys change the frame delay, the animation and the
// information line, labels are placed, typed, moved and deleted, and
// exposure and resizing ask for new frames.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "api/graphics_api.h"
#include "api/labels.h"
#include "api/redraw.h"
#include "api/talvor.h"
#include "api/vars.h"
#include "api/view.h"
#include "api/window_api.h"
#include "app/app.h"
#include "app/input.h"
#include "app/gui.h"
#include "engine/context.h"
#include "engine/work_queue.h"
#include "lui5/lui.h"
#include "render/gl_window.h"
#include "panel_support.h"
#include "run.h"
#include "small_sample.h"
#include "x11_windows.h"
#include "xvfb.h"

namespace {

using namespace talvor::app;

constexpr int W = 200, H = 160;

class Input : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string file;
    app_test::start_with_small_sample(server_, dir_, file);
    if (HasFatalFailure()) return;
    options o = app_test::window_options(file, W, H);
    o.delay = 100;
    slot_ = app_test::start_program(o);
    ASSERT_GE(slot_, 0);
    dpy_ = XOpenDisplay(server_->display().c_str());
    ASSERT_NE(dpy_, nullptr);
    int a, b, c, d;
    ASSERT_TRUE(XTestQueryExtension(dpy_, &a, &b, &c, &d));
    unsigned long w = 0;
    int ww, hh;
    talvor_get_window(slot_, &w, &ww, &hh);
    win_ = w;
    // Wait until the window can be seen (events reach it only then).
    for (int i = 0; i < 500; i++) {
      pump();
      XWindowAttributes at;
      if (XGetWindowAttributes(dpy_, win_, &at) && at.map_state == IsViewable) break;
    }
  }
  static void TearDownTestSuite() {
    if (dpy_) XCloseDisplay(dpy_);
    app_test::stop_program(server_, dir_);
  }
  void SetUp() override {
    gui_context* g = get_gui_gtx(slot_);
    g->MouseMode = MM_NORMAL;
    g->Animate = 0;
    const float id[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    talvor_set_matrix(slot_, id);
    talvor_set_camera(slot_, 0, 0.0f, 1.0f);
    talvor_graphics_mode(slot_, TALVOR_GRID_COORDS, TALVOR_OFF);
    // A frame drawn with this view: window positions map to the box.
    talvor_draw_frame(slot_, 0);
    talvor_swap_frame(slot_);
  }

  // Lets the server deliver what the test sent, then handles every event
  // that reached the program's connection.
  static void pump() {
    XSync(dpy_, False);
    XSync(GfxDpy, False);
    while (get_user_input(slot_, 0) != 0) {
    }
  }
  // Sends pointer and key events without handling them yet.
  static void move_to(int x, int y) {
    int rx = 0, ry = 0;
    Window child;
    XTranslateCoordinates(dpy_, win_, DefaultRootWindow(dpy_), x, y, &rx, &ry, &child);
    XTestFakeMotionEvent(dpy_, DefaultScreen(dpy_), rx, ry, CurrentTime);
  }
  static void button(unsigned b, bool down) { XTestFakeButtonEvent(dpy_, b, down, CurrentTime); }
  static void key(KeySym sym, bool shift = false) {
    talvor::test::fake_key(dpy_, sym, shift);
  }
  // A drag with the button from one point to another through a few steps,
  // all sent at once so that the motion arrives as one burst.
  static void drag(unsigned b, int x0, int y0, int x1, int y1) {
    move_to(x0, y0);
    pump();
    button(b, true);
    for (int i = 1; i <= 5; i++) move_to(x0 + (x1 - x0) * i / 5, y0 + (y1 - y0) * i / 5);
    button(b, false);
    pump();
  }
  static void matrix_of_view(float rx, float ry, float tx, float ty, float m[16]) {
    float keep[16];
    talvor_get_matrix(slot_, keep);
    talvor_set_view(slot_, rx, ry, 0, 1, tx, ty, 0);
    talvor_get_matrix(slot_, m);
    talvor_set_matrix(slot_, keep);
  }
  // A proxy pad half the 3-D window's size, on the program's own
  // connection, standing for the 3-D window once it can be seen; and its end.
  static Window open_pad() {
    gui_context* g = get_gui_gtx(slot_);
    Window pad = XCreateSimpleWindow(GfxDpy, DefaultRootWindow(GfxDpy), 300, 10, W / 2, H / 2, 0,
                                     0, 0);
    XSelectInput(GfxDpy, pad, ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
                                  StructureNotifyMask);
    XMapWindow(GfxDpy, pad);
    XSync(GfxDpy, False);
    for (int i = 0; i < 500; i++) {
      XWindowAttributes at;
      if (XGetWindowAttributes(dpy_, pad, &at) && at.map_state == IsViewable) break;
      pump();
    }
    g->ProxyWindow = pad;
    g->ProxyWidth = W / 2;
    g->ProxyHeight = H / 2;
    return pad;
  }
  static void close_pad(Window pad) {
    gui_context* g = get_gui_gtx(slot_);
    g->ProxyWindow = 0;
    g->ProxyWidth = g->ProxyHeight = 0;
    talvor_set_pointer(slot_, -1, -1);
    XDestroyWindow(GfxDpy, pad);
    pump();
  }
  static void cursor_grid(float* row, float* col, float* lev) {
    float x, y, z;
    talvor_get_cursor(slot_, &x, &y, &z);
    talvor_xyz_to_grid(slot_, -1, -1, x, y, z, row, col, lev);
  }

  static inline talvor::test::Xvfb* server_ = nullptr;
  static inline talvor::test::TempDir* dir_ = nullptr;
  static inline int slot_ = -1;
  static inline Display* dpy_ = nullptr;
  static inline Window win_ = 0;
};

TEST_F(Input, LeftDragRotatesByTheDragOverTheWindowSize) {
  // 90 pixels of 200 across: 90 degrees about y; 40 of 160 down: 50 about x.
  drag(Button1, 20, 20, 110, 60);
  float got[16], want[16];
  talvor_get_matrix(slot_, got);
  matrix_of_view(50, 90, 0, 0, want);
  for (int i = 0; i < 16; i++) EXPECT_NEAR(got[i], want[i], 1e-5) << i;
  EXPECT_EQ(get_gui_gtx(slot_)->Rotating, 0);
  // The release asked for a redraw.
  EXPECT_NE(talvor::api::context_at(slot_)->Redraw, 0);

  // A second drag starts from the view the first one left.
  drag(Button1, 20, 20, 20, 20 + 144);  // 180 degrees more about x
  talvor_get_matrix(slot_, got);
  float twice[16];
  matrix_of_view(50, 90, 0, 0, want);
  float a[4][4], b[4][4], r[4][4];
  std::memcpy(a, want, sizeof a);
  matrix_of_view(180, 0, 0, 0, twice);
  std::memcpy(b, twice, sizeof b);
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 4; j++) {
      r[i][j] = 0;
      for (int k = 0; k < 4; k++) r[i][j] += a[i][k] * b[k][j];
    }
  for (int i = 0; i < 16; i++) EXPECT_NEAR(got[i], (&r[0][0])[i], 1e-5) << i;
}

TEST_F(Input, MiddleDragZoomsAndClipsRightDragTranslates) {
  // Up by 16 of 160 pixels: zoom e^0.1; right by 20 of 200: front clip 0.1.
  drag(Button2, 100, 100, 120, 84);
  int persp = -1;
  float clip = 0, zoom = 0;
  talvor_get_camera(slot_, &persp, &clip, &zoom);
  EXPECT_EQ(persp, 0);
  EXPECT_NEAR(clip, 0.1f, 1e-6);
  EXPECT_NEAR(zoom, std::exp(0.1f), 1e-6);

  // Right by 50 of 200 and down by 40 of 160: translation (0.5, -0.5).
  drag(Button3, 50, 50, 100, 90);
  float got[16], want[16];
  talvor_get_matrix(slot_, got);
  matrix_of_view(0, 0, 0.5f, -0.5f, want);
  for (int i = 0; i < 16; i++) EXPECT_NEAR(got[i], want[i], 1e-6) << i;
}

TEST_F(Input, ASecondButtonDuringADragStartsNoSecondDrag) {
  gui_context* g = get_gui_gtx(slot_);
  move_to(20, 20);
  button(Button1, true);
  pump();
  EXPECT_EQ(g->Rotating, 1);
  button(Button2, true);
  pump();
  EXPECT_EQ(g->Zooming, 0);
  button(Button2, false);
  pump();
  EXPECT_EQ(g->Rotating, 1);
  button(Button1, false);
  pump();
  EXPECT_EQ(g->Rotating, 0);
  EXPECT_EQ(g->Zooming, 0);
  EXPECT_EQ(g->Translating, 0);
}

TEST_F(Input, AWindowOfNoSizeIgnoresDrags) {
  talvor_context* ctx = talvor::api::context_at(slot_);
  gui_context* g = get_gui_gtx(slot_);
  XEvent ev{};
  ev.type = ButtonPress;
  ev.xbutton.window = win_;
  ev.xbutton.button = Button1;
  gfx_window_event(slot_, &ev);
  const int w = ctx->WinWidth;
  ctx->WinWidth = 0;
  ev.type = MotionNotify;
  ev.xmotion.window = win_;
  ev.xmotion.x = 50;
  ev.xmotion.y = 50;
  gfx_window_event(slot_, &ev);
  ctx->WinWidth = w;
  float m[16];
  talvor_get_matrix(slot_, m);
  for (int i = 0; i < 16; i++) EXPECT_EQ(m[i], (i % 5 == 0) ? 1.0f : 0.0f) << i;
  g->Rotating = 0;
}

TEST_F(Input, CursorFollowsTheRightButtonAndStaysInTheGrid) {
  gui_context* g = get_gui_gtx(slot_);
  g->MouseMode = MM_PROBE;
  float row, col, lev;
  // Dragged far beyond the window (the pointer is grabbed during a drag).
  move_to(100, 80);
  pump();
  button(Button3, true);
  move_to(-3000, -3000);
  pump();
  cursor_grid(&row, &col, &lev);
  EXPECT_GE(row, 0.0f);
  EXPECT_LE(row, 19.0f);
  EXPECT_GE(col, 0.0f);
  EXPECT_LE(col, 29.0f);
  EXPECT_GE(lev, 0.0f);
  EXPECT_LE(lev, 7.0f);
  float x0, y0, z0;
  talvor_get_cursor(slot_, &x0, &y0, &z0);
  move_to(5000, 5000);
  button(Button3, false);
  pump();
  cursor_grid(&row, &col, &lev);
  EXPECT_LE(row, 19.0f);
  EXPECT_LE(col, 29.0f);
  EXPECT_GE(row, 0.0f);
  EXPECT_GE(col, 0.0f);
  float x1, y1, z1;
  talvor_get_cursor(slot_, &x1, &y1, &z1);
  EXPECT_TRUE(x1 != x0 || y1 != y0) << "the cursor followed the pointer";
  // Not dragging any more: the view did not turn, the cursor no longer moves.
  move_to(100, 80);
  pump();
  float x2, y2, z2;
  talvor_get_cursor(slot_, &x2, &y2, &z2);
  EXPECT_EQ(x2, x1);
  EXPECT_EQ(y2, y1);
}

TEST_F(Input, ArrowKeysStepTheCursorByCellsOrTenths) {
  gui_context* g = get_gui_gtx(slot_);
  g->MouseMode = MM_TRAJ;
  move_to(100, 80);
  float x, y, z;
  talvor_grid_to_xyz(slot_, -1, -1, 10, 10, 3, &x, &y, &z);
  talvor_set_cursor(slot_, x, y, z);
  float row, col, lev;
  // Readout in grid coordinates: whole cells, always on grid points.
  talvor_graphics_mode(slot_, TALVOR_GRID_COORDS, TALVOR_ON);
  struct Case {
    KeySym key;
    bool shift;
    float row, col, lev;
  } cases[] = {{XK_Right, false, 10, 11, 3}, {XK_Left, false, 10, 10, 3},
               {XK_Up, false, 9, 10, 3},     {XK_Down, false, 10, 10, 3},
               {XK_Up, true, 10, 10, 4},     {XK_Down, true, 10, 10, 3}};
  for (const Case& c : cases) {
    key(c.key, c.shift);
    pump();
    cursor_grid(&row, &col, &lev);
    EXPECT_NEAR(row, c.row, 1e-4) << c.key << c.shift;
    EXPECT_NEAR(col, c.col, 1e-4) << c.key << c.shift;
    EXPECT_NEAR(lev, c.lev, 1e-4) << c.key << c.shift;
  }
  // Never out of the grid: forty cells right on a grid of 30 columns.
  for (int i = 0; i < 40; i++) key(XK_Right);
  for (int i = 0; i < 12; i++) key(XK_Up, true);
  pump();
  cursor_grid(&row, &col, &lev);
  EXPECT_NEAR(col, 29.0f, 1e-4);
  EXPECT_NEAR(lev, 7.0f, 1e-4);
  // Readout off: a tenth of a cell.
  talvor_graphics_mode(slot_, TALVOR_GRID_COORDS, TALVOR_OFF);
  key(XK_Left);
  pump();
  cursor_grid(&row, &col, &lev);
  EXPECT_NEAR(col, 28.9f, 1e-3);
}

TEST_F(Input, MiddleClickInTrajectoryModeMakesTrajectories) {
  gui_context* g = get_gui_gtx(slot_);
  g->MouseMode = MM_TRAJ;
  g->TrajSet = 2;
  testing::internal::CaptureStdout();
  talvor_finish_work();
  testing::internal::GetCapturedStdout();
  int size = 0, waiters = 0;
  talvor::engine::get_queue_info(&size, &waiters);
  ASSERT_EQ(size, 0);
  // Stopped: one at the current step. Animating: one per step.
  move_to(100, 80);
  button(Button2, true);
  button(Button2, false);
  pump();
  talvor::engine::get_queue_info(&size, &waiters);
  EXPECT_EQ(size, 1);
  EXPECT_EQ(g->Zooming, 0) << "the middle button made trajectories instead";
  g->Animate = 1;
  button(Button2, true);
  button(Button2, false);
  pump();
  g->Animate = 0;
  talvor::engine::get_queue_info(&size, &waiters);
  EXPECT_EQ(size, 1 + 4);
  testing::internal::CaptureStdout();
  talvor_finish_work();
  testing::internal::GetCapturedStdout();
  g->TrajSet = 0;
}

// The question the print key asked, answered with Cancel by a click on the
// dialog; "" when none was asked.
template <typename F>
std::string question_asked(int slot, const std::string& display, F&& act) {
  gui_context* g = get_gui_gtx(slot);
  panel_test::Answerer cancel(display, g->VerifyWindow, panel_test::VERIFY_CANCEL_X,
                              panel_test::VERIFY_BUTTON_Y);
  LUI_NewLabelChangeText(g->VerifyLabel, "");
  act();
  cancel.stop();
  return cancel.shown() ? std::string(g->VerifyLabel->label) : std::string();
}

TEST_F(Input, KeysChangeDelayAnimationInformationAndPrint) {
  gui_context* g = get_gui_gtx(slot_);
  talvor_context* ctx = talvor::api::context_at(slot_);
  move_to(100, 80);
  g->AnimDelay = 25;
  key(XK_f);
  pump();
  EXPECT_EQ(g->AnimDelay, 15);
  key(XK_f);
  key(XK_F, true);
  pump();
  EXPECT_EQ(g->AnimDelay, 1) << "never below 1 ms";
  key(XK_s);
  key(XK_s);
  pump();
  EXPECT_EQ(g->AnimDelay, 21);
  g->AnimDelay = 2147483640;  // no upper limit, but no overflow either
  key(XK_s);
  pump();
  EXPECT_EQ(g->AnimDelay, 2147483647);
  g->AnimDelay = 100;

  key(XK_F3);
  pump();
  EXPECT_EQ(g->Animate, 1);
  key(XK_F3);
  pump();
  EXPECT_EQ(g->Animate, 0);

  const int info = ctx->DisplayInfo;
  key(XK_F2);
  pump();
  EXPECT_EQ(ctx->DisplayInfo, !info);
  key(XK_F2);
  pump();
  EXPECT_EQ(ctx->DisplayInfo, info);

  EXPECT_EQ(g->PanelOnTop, 1);
  key(XK_F1);
  pump();
  EXPECT_EQ(g->PanelOnTop, 0);
  key(XK_F1);
  pump();
  EXPECT_EQ(g->PanelOnTop, 1);

  setenv("PRINTER", "lab2", 1);
  EXPECT_EQ(question_asked(slot_, server_->display(), [] {
              key(XK_p);
              pump();
            }),
            "Print to lab2?");
  unsetenv("PRINTER");
  EXPECT_EQ(question_asked(slot_, server_->display(), [] {
              move_to(100, 80);  // the answer's click left the pointer on the dialog
              key(XK_P, true);
              pump();
            }),
            "Print to default printer?");
}

TEST_F(Input, LabelModeMakesTypesMovesAndDeletesLabels) {
  gui_context* g = get_gui_gtx(slot_);
  g->MouseMode = MM_LABEL;
  g->AnimDelay = 100;
  const std::string asked = question_asked(slot_, server_->display(), [] {
    move_to(30, 60);
    button(Button1, true);
    button(Button1, false);
    for (KeySym k : {XK_p, XK_f, XK_s, XK_Return}) key(k);
    pump();
  });
  char text[100];
  int x = 0, y = 0;
  ASSERT_EQ(talvor_get_label(slot_, 1, &x, &y, text, sizeof text), TALVOR_OK);
  EXPECT_STREQ(text, "pfs");
  EXPECT_EQ(x, 30);
  EXPECT_EQ(y, 60);
  EXPECT_EQ(asked, "") << "typed letters do not act as keys";
  EXPECT_EQ(g->AnimDelay, 100);
  // F keys still act in Label mode.
  key(XK_F3);
  pump();
  EXPECT_EQ(g->Animate, 1);
  g->Animate = 0;

  // Middle drag from inside the label moves it by the drag.
  drag(Button2, 32, 58, 82, 98);
  ASSERT_EQ(talvor_get_label(slot_, 1, &x, &y, text, sizeof text), TALVOR_OK);
  EXPECT_EQ(x, 80);
  EXPECT_EQ(y, 100);
  // Middle drag where there is no label moves nothing.
  drag(Button2, 190, 10, 150, 20);
  ASSERT_EQ(talvor_get_label(slot_, 1, &x, &y, text, sizeof text), TALVOR_OK);
  EXPECT_EQ(x, 80);
  // Right click on it deletes it; the view never moved.
  move_to(82, 98);
  button(Button3, true);
  button(Button3, false);
  pump();
  EXPECT_EQ(talvor_get_label(slot_, 1, &x, &y, text, sizeof text), TALVOR_FAIL);
  float m[16];
  talvor_get_matrix(slot_, m);
  for (int i = 0; i < 16; i++) EXPECT_EQ(m[i], (i % 5 == 0) ? 1.0f : 0.0f) << i;
}

TEST_F(Input, DragsInTheProxyPadActAsInTheWindowScaledToItsSize) {
  gui_context* g = get_gui_gtx(slot_);
  talvor_context* ctx = talvor::api::context_at(slot_);
  const Window pad = open_pad();
  const Window keep = win_;
  win_ = pad;
  drag(Button1, 10, 10, 55, 30);  // (20, 20) to (110, 60) in the window
  win_ = keep;
  float got[16], want[16];
  talvor_get_matrix(slot_, got);
  matrix_of_view(50, 90, 0, 0, want);
  for (int i = 0; i < 16; i++) EXPECT_NEAR(got[i], want[i], 1e-5) << i;
  // The drawn pointer follows at the scaled position.
  EXPECT_EQ(ctx->PointerX, 110);
  EXPECT_EQ(ctx->PointerY, 60);
  // The pad's new size is kept; one of no size scales nothing.
  XResizeWindow(GfxDpy, pad, 60, 40);
  XSync(GfxDpy, False);
  for (int i = 0; i < 200 && g->ProxyWidth != 60; i++) pump();
  EXPECT_EQ(g->ProxyWidth, 60);
  EXPECT_EQ(g->ProxyHeight, 40);
  g->ProxyWidth = 0;
  XEvent ev{};
  ev.type = MotionNotify;
  ev.xmotion.window = pad;
  ev.xmotion.x = 5;
  gfx_window_event(slot_, &ev);  // no division by zero
  close_pad(pad);
}

// The pad reports pointer motion with no button held as well: a label
// dragged there with the middle button stays where the button was let go.
TEST_F(Input, ALabelDraggedInTheProxyPadStaysWhereItIsLetGo) {
  gui_context* g = get_gui_gtx(slot_);
  g->MouseMode = MM_LABEL;
  const Window pad = open_pad();
  ASSERT_EQ(talvor_make_label(slot_, 40, 60, "drag me"), TALVOR_OK);
  const Window keep = win_;
  win_ = pad;
  drag(Button2, 21, 29, 41, 49);  // (42, 58) to (82, 98) in the window
  move_to(10, 10);                // no button held
  pump();
  win_ = keep;
  char text[100];
  int x = 0, y = 0;
  ASSERT_EQ(talvor_get_label(slot_, 1, &x, &y, text, sizeof text), TALVOR_OK);
  EXPECT_STREQ(text, "drag me");
  EXPECT_EQ(x, 80);
  EXPECT_EQ(y, 100);
  int id = 0;
  ASSERT_EQ(talvor_find_label(slot_, &x, &y, &id), TALVOR_OK);
  talvor_delete_label(slot_, id);
  close_pad(pad);
}

using app_test::window_pos;

TEST_F(Input, SliceModePicksNearHandlesAndMovesTheSlice) {
  gui_context* g = get_gui_gtx(slot_);
  g->MouseMode = MM_SLICE;
  const int T = 3;  // 8 levels
  testing::internal::CaptureStdout();
  talvor_set_hslice(slot_, T, 5.0f, 200.0f, 300.0f, 3.0f);
  talvor_enable_graphics(slot_, TALVOR_HSLICE, T, TALVOR_ON);
  talvor_finish_work();
  testing::internal::GetCapturedStdout();
  // An oblique view, so that the grid's vertical edges show on screen.
  talvor_set_view(slot_, -60, 0, 30, 0.8f, 0, 0, 0);
  talvor_draw_frame(slot_, 0);
  talvor_swap_frame(slot_);
  int hx, hy;
  window_pos(slot_, T, 0, 0, 3, &hx, &hy);  // handle 3
  int tx, ty;
  window_pos(slot_, T, 0, 0, 6, &tx, &ty);  // the same corner three levels up
  ASSERT_TRUE(hx > 16 && hx < W - 16 && hy > 16 && hy < H - 16) << hx << "," << hy;
  ASSERT_GT(std::abs(ty - hy), 10) << "the corner's vertical edge shows";
  float m0[16];
  talvor_get_matrix(slot_, m0);
  float interval, low, high, level;

  // 16 pixels from the handle picks nothing; the button is still Slice
  // mode's (the view does not move).
  drag(Button3, hx + 16, hy, tx + 16, ty);
  talvor_get_hslice(slot_, T, &interval, &low, &high, &level);
  EXPECT_EQ(level, 3.0f);
  float m[16];
  talvor_get_matrix(slot_, m);
  for (int i = 0; i < 16; i++) EXPECT_EQ(m[i], m0[i]) << i;

  // 14 pixels off picks it; dragging along the corner's edge moves the
  // level there, and the release queues the slice for every step.
  drag(Button3, hx + 14, hy, tx + 14, ty);
  talvor_get_hslice(slot_, T, &interval, &low, &high, &level);
  EXPECT_NEAR(level, 6.0f, 0.3f);
  EXPECT_EQ(interval, 5.0f);
  EXPECT_EQ(low, 200.0f);
  int size = 0, waiters = 0;
  talvor::engine::get_queue_info(&size, &waiters);
  EXPECT_GE(size, 4);

  // While animating the drag moves nothing until the release.
  testing::internal::CaptureStdout();
  talvor_finish_work();
  testing::internal::GetCapturedStdout();
  window_pos(slot_, T, 0, 0, level, &hx, &hy);
  window_pos(slot_, T, 0, 0, 2, &tx, &ty);
  g->Animate = 1;
  const float before = level;
  move_to(hx, hy);
  pump();
  button(Button3, true);
  move_to(tx, ty);
  pump();
  talvor_get_hslice(slot_, T, &interval, &low, &high, &level);
  EXPECT_EQ(level, before);
  button(Button3, false);
  pump();
  talvor_get_hslice(slot_, T, &interval, &low, &high, &level);
  EXPECT_NEAR(level, 2.0f, 0.3f);
  g->Animate = 0;

  testing::internal::CaptureStdout();
  talvor_enable_graphics(slot_, TALVOR_HSLICE, T, TALVOR_OFF);
  talvor_finish_work();
  testing::internal::GetCapturedStdout();
}

TEST_F(Input, SliceModeSlidesAVerticalSliceAndRefusesASqueeze) {
  gui_context* g = get_gui_gtx(slot_);
  g->MouseMode = MM_SLICE;
  const int T = 3;
  testing::internal::CaptureStdout();
  talvor_set_cvslice(slot_, T, 0.0f, 5.0f, 19.0f, 25.0f);
  talvor_enable_graphics(slot_, TALVOR_CVSLICE, T, TALVOR_ON);
  talvor_finish_work();
  testing::internal::GetCapturedStdout();
  talvor_set_view(slot_, -60, 0, 30, 0.8f, 0, 0, 0);
  talvor_draw_frame(slot_, 0);
  talvor_swap_frame(slot_);
  // Handle 0 (first end, top) dragged to the point (0, 15) of row 0's edge.
  int hx, hy, tx, ty;
  window_pos(slot_, T, 0, 5, 7, &hx, &hy);
  window_pos(slot_, T, 0, 15, 7, &tx, &ty);
  drag(Button3, hx, hy, tx, ty);
  float r0, c0, r1, c1;
  talvor_get_cvslice(slot_, T, &r0, &c0, &r1, &c1);
  EXPECT_NEAR(r0, 0.0f, 0.05f);
  EXPECT_NEAR(c0, 15.0f, 0.3f);
  EXPECT_EQ(r1, 19.0f);
  EXPECT_EQ(c1, 25.0f);
  // Dragged onto the other end: squeezed, the slice keeps its ends.
  const float keep_c0 = c0;
  window_pos(slot_, T, 0, c0, 7, &hx, &hy);
  window_pos(slot_, T, 19, 25, 7, &tx, &ty);
  drag(Button3, hx, hy, tx, ty);
  talvor_get_cvslice(slot_, T, &r0, &c0, &r1, &c1);
  EXPECT_NEAR(c0, keep_c0, 1e-4);
  EXPECT_NEAR(r0, 0.0f, 0.05f);
  // Past the grid's corner the end turns onto the next edge (column 29).
  window_pos(slot_, T, 0, c0, 7, &hx, &hy);
  window_pos(slot_, T, 6, 29, 7, &tx, &ty);
  drag(Button3, hx, hy, tx, ty);
  talvor_get_cvslice(slot_, T, &r0, &c0, &r1, &c1);
  EXPECT_NEAR(r0, 6.0f, 0.3f);
  EXPECT_NEAR(c0, 29.0f, 0.05f);

  // The middle handle of a slice along a row moves it to another row,
  // keeping its extent.
  testing::internal::CaptureStdout();
  talvor_set_cvslice(slot_, T, 5.0f, 0.0f, 5.0f, 29.0f);
  testing::internal::GetCapturedStdout();
  window_pos(slot_, T, 5, 14.5f, 7, &hx, &hy);
  window_pos(slot_, T, 12, 14.5f, 7, &tx, &ty);
  drag(Button3, hx, hy, tx, ty);
  talvor_get_cvslice(slot_, T, &r0, &c0, &r1, &c1);
  EXPECT_NEAR(r0, 12.0f, 0.3f);
  EXPECT_EQ(r0, r1);
  EXPECT_EQ(c0, 0.0f);
  EXPECT_EQ(c1, 29.0f);
  // A diagonal one moves along with its direction kept, cut at the grid's
  // edges.
  testing::internal::CaptureStdout();
  talvor_set_cvslice(slot_, T, 0.0f, 0.0f, 19.0f, 19.0f);
  testing::internal::GetCapturedStdout();
  window_pos(slot_, T, 9.5f, 9.5f, 0, &hx, &hy);  // handle 5, bottom
  window_pos(slot_, T, 9.5f, 14.5f, 0, &tx, &ty);
  drag(Button3, hx, hy, tx, ty);
  talvor_get_cvslice(slot_, T, &r0, &c0, &r1, &c1);
  EXPECT_NEAR(r0, 0.0f, 0.05f);
  EXPECT_NEAR(c0, 5.0f, 0.3f);
  EXPECT_NEAR(r1, 19.0f, 0.05f);
  EXPECT_NEAR(c1, 24.0f, 0.3f);
  EXPECT_NEAR(r1 - r0, c1 - c0, 0.05f);
  testing::internal::CaptureStdout();
  talvor_enable_graphics(slot_, TALVOR_CVSLICE, T, TALVOR_OFF);
  talvor_finish_work();
  testing::internal::GetCapturedStdout();
}

TEST_F(Input, ExposureAndResizingAskForFrames) {
  talvor_context* ctx = talvor::api::context_at(slot_);
  ctx->Redraw = 0;
  XClearArea(dpy_, win_, 0, 0, 0, 0, True);
  pump();
  EXPECT_EQ(ctx->Redraw, 2);
  XResizeWindow(dpy_, win_, 240, 150);
  for (int i = 0; i < 200 && ctx->WinWidth != 240; i++) pump();
  EXPECT_EQ(ctx->WinWidth, 240);
  EXPECT_EQ(ctx->WinHeight, 150);
  XResizeWindow(dpy_, win_, W, H);
  for (int i = 0; i < 200 && ctx->WinWidth != W; i++) pump();
  EXPECT_EQ(ctx->WinWidth, W);
}

}  // namespace
