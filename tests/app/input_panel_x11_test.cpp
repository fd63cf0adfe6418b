// The 3-D window's input with the control panel on a display of its own
// (-wdpy): the pad that stands for the 3-D window lives on the panel's
// display, its drags turn the view as drags in the window would, its events
// are taken before the 3-D window's, and waiting for input waits on both
// displays. Two private Xvfb servers; real XTest events.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <string>

#include "api/talvor.h"
#include "api/view.h"
#include "api/window_api.h"
#include "app/app.h"
#include "app/input.h"
#include "app/seams.h"
#include "engine/context.h"
#include "render/gl_window.h"
#include "run.h"
#include "small_sample.h"
#include "xvfb.h"

namespace {

using namespace talvor::app;

constexpr int W = 200, H = 160;

class PanelDisplay : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string file;
    app_test::start_with_small_sample(server_, dir_, file);
    if (HasFatalFailure()) return;
    panel_server_ = new talvor::test::Xvfb();
    ASSERT_TRUE(panel_server_->ok()) << panel_server_->error();
    slot_ = app_test::start_program(app_test::window_options(file, W, H));
    ASSERT_GE(slot_, 0);
    // The program's connection to the panel display, and the pad on it.
    panel_ = XOpenDisplay(panel_server_->display().c_str());
    ASSERT_NE(panel_, nullptr);
    set_panel_display(panel_);
    pad_ = XCreateSimpleWindow(panel_, DefaultRootWindow(panel_), 10, 10, W / 2, H / 2, 0, 0, 0);
    XSelectInput(panel_, pad_, ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
                                   StructureNotifyMask);
    other_ = XCreateSimpleWindow(panel_, DefaultRootWindow(panel_), 150, 10, 50, 50, 0, 0, 0);
    XSelectInput(panel_, other_, ButtonPressMask);
    XMapWindow(panel_, pad_);
    XMapWindow(panel_, other_);
    gui_context* g = get_gui_gtx(slot_);
    g->ProxyWindow = pad_;
    g->ProxyWidth = W / 2;
    g->ProxyHeight = H / 2;
    // The user's side: XTest on the panel display.
    user_ = XOpenDisplay(panel_server_->display().c_str());
    ASSERT_NE(user_, nullptr);
    int a, b, c, d;
    ASSERT_TRUE(XTestQueryExtension(user_, &a, &b, &c, &d));
    XSync(panel_, False);
    for (int i = 0; i < 500; i++) {
      XWindowAttributes at;
      if (XGetWindowAttributes(user_, pad_, &at) && at.map_state == IsViewable) break;
      pump();
    }
  }
  static void TearDownTestSuite() {
    set_panel_display(nullptr);
    if (user_) XCloseDisplay(user_);
    if (panel_) XCloseDisplay(panel_);
    app_test::stop_program(server_, dir_);
    delete panel_server_;
  }
  void SetUp() override {
    const float id[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    talvor_set_matrix(slot_, id);
    get_gui_gtx(slot_)->MouseMode = MM_NORMAL;
  }
  // Handles every event that reached either of the program's connections.
  static int pump() {
    XSync(user_, False);
    XSync(panel_, False);
    XSync(GfxDpy, False);
    int handled = 0;
    while (get_user_input(slot_, 0) != 0) handled++;
    return handled;
  }
  static void move_to(Window w, int x, int y) {
    int rx = 0, ry = 0;
    Window child;
    XTranslateCoordinates(user_, w, DefaultRootWindow(user_), x, y, &rx, &ry, &child);
    XTestFakeMotionEvent(user_, DefaultScreen(user_), rx, ry, CurrentTime);
  }
  static void button(unsigned b, bool down) { XTestFakeButtonEvent(user_, b, down, CurrentTime); }

  static inline talvor::test::Xvfb* server_ = nullptr;
  static inline talvor::test::Xvfb* panel_server_ = nullptr;
  static inline talvor::test::TempDir* dir_ = nullptr;
  static inline int slot_ = -1;
  static inline Display* panel_ = nullptr;
  static inline Display* user_ = nullptr;
  static inline Window pad_ = 0, other_ = 0;
};

TEST_F(PanelDisplay, DragsInThePadOnThePanelDisplayTurnTheView) {
  talvor_context* ctx = talvor::api::context_at(slot_);
  move_to(pad_, 10, 10);
  pump();
  button(Button1, true);
  for (int i = 1; i <= 5; i++) move_to(pad_, 10 + 45 * i / 5, 10 + 20 * i / 5);
  button(Button1, false);
  pump();
  // (20, 20) to (110, 60) in the window: 50 degrees about x, 90 about y.
  float got[16], want[16], keep[16];
  talvor_get_matrix(slot_, got);
  talvor_get_matrix(slot_, keep);
  talvor_set_view(slot_, 50, 90, 0, 1, 0, 0, 0);
  talvor_get_matrix(slot_, want);
  talvor_set_matrix(slot_, keep);
  for (int i = 0; i < 16; i++) EXPECT_NEAR(got[i], want[i], 1e-5) << i;
  EXPECT_EQ(ctx->PointerX, 110);
  EXPECT_EQ(ctx->PointerY, 60);
  EXPECT_EQ(get_gui_gtx(slot_)->Rotating, 0) << "the release after the burst was seen";

  // Another window of the panel display belongs to the toolkit.
  move_to(other_, 5, 5);
  button(Button1, true);
  button(Button1, false);
  XSync(user_, False);
  XSync(panel_, False);
  int answer = -1;
  for (int i = 0; i < 100 && answer != 2; i++) answer = get_user_input(slot_, 0);
  EXPECT_EQ(answer, 2);
  pump();
}

// Waiting for input takes the panel's event even while the 3-D display is
// quiet; an exposure of the 3-D window queued as well is only taken after it.
TEST_F(PanelDisplay, AWaitServesThePanelDisplayFirst) {
  talvor_context* ctx = talvor::api::context_at(slot_);
  pump();
  move_to(pad_, 30, 30);
  XSync(user_, False);
  for (int i = 0; i < 500 && XPending(panel_) == 0; i++) XSync(panel_, False);
  ASSERT_GT(XPending(panel_), 0);
  unsigned long win = 0;
  int ww, hh;
  talvor_get_window(slot_, &win, &ww, &hh);
  XClearArea(GfxDpy, win, 0, 0, 0, 0, True);
  XSync(GfxDpy, False);
  ctx->PointerX = ctx->PointerY = -1;
  ctx->Redraw = 0;
  EXPECT_EQ(get_user_input(slot_, 1), 1);
  // (Only then is a second wait sure to find an event.)
  ASSERT_EQ(ctx->PointerX, 60) << "the pad's motion came first";
  EXPECT_EQ(ctx->PointerY, 60);
  EXPECT_EQ(ctx->Redraw, 1);
  EXPECT_EQ(get_user_input(slot_, 1), 1);
  EXPECT_EQ(ctx->Redraw, 2) << "then the exposure";
  pump();
}

// F1 raises the panel's window on the panel's display (a window number of
// that server means nothing, or another window, on the 3-D one).
TEST_F(PanelDisplay, F1RaisesThePanelOnItsOwnDisplay) {
  gui_context* g = get_gui_gtx(slot_);
  g->CpWindow = other_;
  g->PanelOnTop = 0;
  XRaiseWindow(panel_, pad_);
  XSync(panel_, False);
  auto on_top = [](Window w) {
    Window root, parent, *children = nullptr;
    unsigned n = 0;
    XSync(panel_, False);
    XQueryTree(user_, DefaultRootWindow(user_), &root, &parent, &children, &n);
    const bool top = n > 0 && children[n - 1] == w;
    if (children) XFree(children);
    return top;
  };
  ASSERT_TRUE(on_top(pad_));
  func1(slot_);
  EXPECT_EQ(g->PanelOnTop, 1);
  EXPECT_TRUE(on_top(other_));
  func1(slot_);
  EXPECT_EQ(g->PanelOnTop, 0);
  g->CpWindow = 0;
  pump();
}

}  // namespace
