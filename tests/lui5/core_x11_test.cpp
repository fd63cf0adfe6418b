// Toolkit start-up, colors, windows and bevels on a 24-bit TrueColor server,
// and the event list: dispatch order, masks, removal, the modal grab, destroy
// callbacks, overflow and the fatal-error rule.
#include <gtest/gtest.h>

#include <vector>

#include "harness.h"
#include "lui5/lui.h"

namespace tl = talvor::test::lui;

namespace {

// Checks the toolkit's global state after start-up, its drawing primitives as read-back pixels,
// and its event list. The server is started once for the suite and the toolkit's globals and event
// entries persist between tests, so event tests compare counts with a starting value and remove
// what they added. Dispatch tests pass hand-made events straight to the dispatcher and read the
// order in which callbacks ran from shared vectors. Cases that end the process run in a child
// through EXPECT_EXIT.
class Core : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(tl::start()) << tl::error(); }
  void SetUp() override { ASSERT_NE(tl::display(), nullptr) << tl::error(); }
};

TEST_F(Core, StartUpPicksTrueColorAndTheFont) {
  EXPECT_EQ(LUI_Depth, 24);
  EXPECT_EQ(LUI_Visual->c_class, TrueColor);
  EXPECT_EQ(LUI_Width, 1280);
  EXPECT_EQ(LUI_Height, 1024);
  EXPECT_EQ(LUI_DefaultHue, 0xFFFFFF);
  EXPECT_EQ(LUI_DefaultHue2, 0xFFFFFF);
  EXPECT_STREQ(LUI_ProgramName, "lui_test");
  // 8x13
  EXPECT_EQ(LUI_Font_width, 8);
  EXPECT_EQ(LUI_Font_height, 13);
  EXPECT_EQ(LUI_Font_yoff, 11);
  // A second call changes nothing.
  Visual* v = LUI_Visual;
  Colormap c = LUI_Colormap;
  // The name, visual and depth passed here all differ from or could override the first call's; the
  // globals must keep their earlier values.
  LUI_Initialize("other", tl::display(), DefaultVisual(tl::display(), 0), 8, 0);
  EXPECT_EQ(LUI_Visual, v);
  EXPECT_EQ(LUI_Colormap, c);
  EXPECT_STREQ(LUI_ProgramName, "lui_test");
}

TEST_F(Core, StandardColorsAndClampedComponents) {
  EXPECT_EQ(LUI_Color_black, 0x000000u);
  EXPECT_EQ(LUI_Color_white, 0xffffffu);
  EXPECT_EQ(LUI_Color_red, 0xff0000u);
  EXPECT_EQ(LUI_Color_blue, 0x007fffu);
  EXPECT_EQ(LUI_Color_gray, 0x999999u);
  // On this 24-bit visual a pixel value is simply the packed RGB triple, so colors can be compared
  // as numbers.
  EXPECT_EQ(LUI_AllocateColorInt(1, 2, 3), 0x010203u);
  // Out-of-range components are clamped instead of indexing past the tables.
  EXPECT_EQ(LUI_AllocateColorInt(300, -5, 1000), 0xff00ffu);
  EXPECT_EQ(LUI_MakeColor(255, 128, 0), 0xff8000u);
}

TEST_F(Core, TopLevelWindowIsKeptOnScreen) {
  Window w = LUI_CreateWindowAt(LUI_RootWindow, 100, 900, 300, 400);
  Window root;
  int x, y;
  unsigned int wd, ht, bw, depth;
  XGetGeometry(tl::display(), w, &root, &x, &y, &wd, &ht, &bw, &depth);
  EXPECT_EQ(x, 100);
  // Placed at 900, a window 400 high would end at 1300 on a 1024-row screen, so it is moved up to
  // 1024 - 400 = 624. Its x stays, since 100 + 300 fits in 1280.
  EXPECT_EQ(y, 624);
  EXPECT_EQ(wd, 300u);
  EXPECT_EQ(ht, 400u);
  // Cursor indices outside the table are ignored.
  LUI_Cursor(w, 32);
  LUI_Cursor(w, -1);
  LUI_Cursor(w, 12);  // inside the table but never made
  LUI_DestroyWindow(w);
  // Size 0 is the screen's size; a negative size (X would refuse it) is 1.
  Window full = LUI_CreateWindow(LUI_RootWindow, 0, 0);
  Window tiny = LUI_CreateWindow(LUI_RootWindow, -5, -5);
  XGetGeometry(tl::display(), full, &root, &x, &y, &wd, &ht, &bw, &depth);
  EXPECT_EQ(wd, 1280u);
  EXPECT_EQ(ht, 1024u);
  XGetGeometry(tl::display(), tiny, &root, &x, &y, &wd, &ht, &bw, &depth);
  EXPECT_EQ(wd, 1u);
  EXPECT_EQ(ht, 1u);
  LUI_DestroyWindow(full);
  LUI_DestroyWindow(tiny);
  tl::pump();
}

TEST_F(Core, BevelsAndFrames) {
  Window w = tl::top_window(100, 60);
  // The last argument picks the relief: 1 lights the top and left edges, 0 swaps light and dark.
  // The samples lie inside the 3-pixel edges, the right one covering columns 97 to 99.
  LUI_DrawFrame(w, 0, 0, 100, 60, 3, 1);
  EXPECT_EQ(tl::rgb(w, 1, 30), 0xccccccu);   // light left edge
  EXPECT_EQ(tl::rgb(w, 50, 1), 0xccccccu);   // light top edge
  EXPECT_EQ(tl::rgb(w, 98, 30), 0x595959u);  // dark right edge
  EXPECT_EQ(tl::rgb(w, 50, 58), 0x595959u);  // dark bottom edge
  EXPECT_EQ(tl::rgb(w, 50, 30), 0x999999u);  // untouched gray inside
  LUI_DrawFrame(w, 0, 0, 100, 60, 3, 0);
  EXPECT_EQ(tl::rgb(w, 1, 30), 0x595959u);
  EXPECT_EQ(tl::rgb(w, 98, 30), 0xccccccu);
  LUI_DrawBorderAt(w, 0, 0, 100, 60, 5, 1);
  EXPECT_EQ(tl::rgb(w, 2, 30), 0xccccccu);
  EXPECT_EQ(tl::rgb(w, 97, 30), 0x595959u);
  LUI_DrawDropShadow(w, 10, 10, 20, 20, 4, LUI_Color_red);
  // The box covers 10 to 29 both ways and its shadow is 4 pixels wide, so column 32 and row 32
  // both fall in the shadow.
  EXPECT_EQ(tl::rgb(w, 32, 25), 0xff0000u);
  EXPECT_EQ(tl::rgb(w, 20, 32), 0xff0000u);
  LUI_DestroyWindow(w);
}

struct Calls {
  std::vector<int> order;
};
Calls calls;
int first(void*, XEvent*) {
  calls.order.push_back(1);
  return 1;
}
int second(void*, XEvent*) {
  calls.order.push_back(2);
  return 1;
}

// A ClientMessage is not selected by any event mask, so it reaches entries whatever mask they were
// added with, and dispatch depends on the window alone.
XEvent event_for(Window w) {
  XEvent ev{};
  ev.type = ClientMessage;
  ev.xany.window = w;
  return ev;
}

TEST_F(Core, EntriesOfOneWindowRunInOrderWithTheUnionOfMasks) {
  Window w = tl::top_window(50, 50);
  int before = LUI_EventCount;
  LUI_EventAdd(w, ButtonPressMask, first);
  LUI_EventAdd(w, ExposureMask, second);
  EXPECT_EQ(LUI_EventCount, before + 2);
  XWindowAttributes a;
  XGetWindowAttributes(tl::display(), w, &a);
  // X keeps one mask per client and window, so adding the second entry must not replace the first
  // one's bits.
  EXPECT_EQ(a.your_event_mask, ButtonPressMask | ExposureMask);
  calls.order.clear();
  XEvent ev = event_for(w);
  // Two callbacks ran and each returned 1, so the result is not their sum.
  EXPECT_EQ(LUI_EventDispatch(&ev), 1);
  EXPECT_EQ(calls.order, (std::vector<int>{1, 2}));
  // One call removes both entries of the window.
  LUI_EventRemove(w);
  EXPECT_EQ(LUI_EventCount, before);
  calls.order.clear();
  EXPECT_EQ(LUI_EventDispatch(&ev), 0);
  EXPECT_TRUE(calls.order.empty());
  XDestroyWindow(tl::display(), w);
}

Window victim = 0;
// Changes the event list while the dispatcher is walking it, by removing the entries of a
// different window.
int remove_victim(void*, XEvent*) {
  calls.order.push_back(1);
  LUI_EventRemove(victim);
  return 1;
}

TEST_F(Core, RemovalsDuringDispatchSkipNoEntry) {
  Window earlier = tl::top_window(20, 20);
  Window w = tl::top_window(50, 50);
  victim = earlier;
  // These two entries precede those of w. Once they are removed, an index that merely advanced
  // would step past the second entry of w.
  LUI_EventAdd(earlier, 0, first);
  LUI_EventAdd(earlier, 0, first);
  LUI_EventAdd(w, 0, remove_victim);
  LUI_EventAdd(w, 0, second);  // moves two places down during the first call
  calls.order.clear();
  XEvent ev = event_for(w);
  EXPECT_EQ(LUI_EventDispatch(&ev), 1);
  // The 1 comes from remove_victim; first records the same number but belongs to the other window
  // and is not called.
  EXPECT_EQ(calls.order, (std::vector<int>{1, 2}));
  LUI_DestroyWindow(w);
  LUI_DestroyWindow(earlier);
}

TEST_F(Core, ModalGrabCoversTheWindowAndItsDirectChildren) {
  Display* d = tl::display();
  Window dialog = tl::top_window(200, 200);
  Window child = XCreateSimpleWindow(d, dialog, 0, 0, 50, 50, 0, 0, 0);
  Window grandchild = XCreateSimpleWindow(d, child, 0, 0, 10, 10, 0, 0, 0);
  Window other = tl::top_window(50, 50);
  int hits[4] = {};
  // The callbacks must be plain function pointers, so the lambdas cannot capture; they reach the
  // local array through this static pointer.
  static int* h;
  h = hits;
  LUI_EventAdd(dialog, 0, [](void*, XEvent*) { h[0]++; return 1; });
  LUI_EventAdd(child, 0, [](void*, XEvent*) { h[1]++; return 1; });
  LUI_EventAdd(grandchild, 0, [](void*, XEvent*) { h[2]++; return 1; });
  LUI_EventAdd(other, 0, [](void*, XEvent*) { h[3]++; return 1; });
  LUI_EventLock(dialog);
  // This call is ignored while the first grab holds, so other still receives nothing below.
  LUI_EventLock(other);  // grabs do not nest
  for (Window w : {dialog, child, grandchild, other}) {
    XEvent ev = event_for(w);
    LUI_EventDispatch(&ev);
  }
  EXPECT_EQ(hits[0], 1);
  EXPECT_EQ(hits[1], 1);
  EXPECT_EQ(hits[2], 0);
  EXPECT_EQ(hits[3], 0);
  // Window 0 releases the grab.
  LUI_EventLock(0);
  XEvent ev = event_for(other);
  LUI_EventDispatch(&ev);
  EXPECT_EQ(hits[3], 1);
  LUI_DestroyWindow(other);
  // The inner windows were made with Xlib directly, so their entries are removed by hand before
  // the dialog takes them down with it.
  LUI_EventRemove(grandchild);
  LUI_EventRemove(child);
  LUI_DestroyWindow(dialog);
}

std::vector<int> destroyed;
void record(void* p) { destroyed.push_back(*static_cast<int*>(p)); }

TEST_F(Core, DestroyCallbacksRunNewestFirstAndUnlinkForReal) {
  Window w = tl::top_window(50, 50);
  // The callback gets only a pointer, and that same pointer identifies the entry to unlink.
  static int a = 1, b = 2, c = 3;
  LUI_AddWidgetToWindow(w, &a, record);
  LUI_AddWidgetToWindow(w, &b, record);
  LUI_AddWidgetToWindow(w, &c, record);
  LUI_UnlinkWidgetFromWindow(w, &b);  // destroyed on its own earlier
  destroyed.clear();
  LUI_DestroyWindow(w);
  // Added as 1, 2, 3 with 2 unlinked, the rest run in reverse.
  EXPECT_EQ(destroyed, (std::vector<int>{3, 1}));
}

TEST_F(Core, StopwatchesCountTheirReads) {
  // Starts negative so that the check for at least 0 proves the call stored a time.
  double s = -1;
  // Starting counts as a read.
  EXPECT_EQ(LUI_Timer(3, 0, &s), 0);
  EXPECT_EQ(LUI_Timer(3, 1, &s), 1);
  EXPECT_GE(s, 0.0);
  EXPECT_EQ(LUI_Timer(3, 1, &s), 2);
  testing::internal::CaptureStderr();
  // A clock number out of range gives a message and 0 but does not end the program.
  EXPECT_EQ(LUI_Timer(32, 0, &s), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "LUI_Timer(): bad clock selection 32\n");
}

TEST_F(Core, EventListHolds2047Entries) {
  // The child takes a connection of its own, so the parent's stays in step.
  std::string name = tl::display_name();
  // The child inherits the entries already in the list, so it fills up to 2047 from the current
  // count. Exit status 3 would mean that one more entry was accepted.
  EXPECT_EXIT(
      {
        LUI_Display = XOpenDisplay(name.c_str());
        Window w = XCreateSimpleWindow(LUI_Display, DefaultRootWindow(LUI_Display), 0, 0, 5, 5,
                                       0, 0, 0);
        while (LUI_EventCount < 2047) LUI_EventAdd(w, 0, first);
        fprintf(stderr, "accepted %d\n", LUI_EventCount);
        LUI_EventAdd(w, 0, first);
        fprintf(stderr, "not reached\n");
        exit(3);
      },
      testing::ExitedWithCode(255), "accepted 2047\nLUI_EventAdd: Too many events in list\n");
}

TEST_F(Core, ButtonHeldHelpersPeekAtTheQueue) {
  Window w = tl::top_window(50, 50);
  tl::pump();
  EXPECT_EQ(LUI_EventButtonDown(), 1);  // nothing queued
  XEvent up{};
  up.type = ButtonRelease;
  up.xbutton.window = w;
  // Puts the release at the head of the local queue. Both helpers then answer 0, which shows that
  // the first only looked at the event and left it there; pump removes it.
  XPutBackEvent(tl::display(), &up);
  EXPECT_EQ(LUI_EventButtonDown(), 0);
  EXPECT_EQ(LUI_EventButtonDownTimed(), 0);
  tl::pump();
  EXPECT_EQ(LUI_EventButtonDownTimed(), 1);  // the first call of a hold
  LUI_DestroyWindow(w);
}

TEST_F(Core, RunTimeLimitEndsTheLoop) {
  std::string name = tl::display_name();
  // Running out of time is a normal end with status 0, while fatal errors give 255. Status 3 would
  // mean the loop finished without the limit being noticed.
  EXPECT_EXIT(
      {
        // The check itself, as the polling loop calls it: the first call starts
        // the clock, a later one finds more than the limit (0 s) passed.
        LUI_Display = XOpenDisplay(name.c_str());
        LUI_EventSetExitTime(0);
        for (int i = 0; i < 1000000; i++) LUI_EventTimmerTriggeredExit();
        exit(3);
      },
      testing::ExitedWithCode(0), "LUI_EventTimmerTriggeredExit\\(\\): time's up at 0 seconds\n");
}

TEST_F(Core, FatalErrors) {
  // The expected text is a regular expression, hence the escaped parentheses around the name.
  EXPECT_EXIT(LUI_LabelClose("nothing"), testing::ExitedWithCode(255),
              "LUI_LabelClose: Can't find open Label \\(nothing\\)!");
  EXPECT_EXIT(LUI_ButtonPadClose("pad"), testing::ExitedWithCode(255),
              "LUI_ButtonPadClose: Can't find open ButtonPad \\(pad\\)!");
  EXPECT_EXIT(
      {
        LUI_Display = nullptr;
        LUI_FatalError("Can't open font", "8x13");
      },
      testing::ExitedWithCode(255), "Fatal LUI Error: Can't open font 8x13\n");
  // A packing that is not a permutation of R, G, B and A ends the program with status 0. The empty
  // pattern matches any output, so only the status is checked.
  EXPECT_EXIT(LUI_ColorBarPacking(LUI_PACK('R', 'G', 'X', 'A')), testing::ExitedWithCode(0), "");
  // A letter given twice leaves another component without a byte.
  EXPECT_EXIT(LUI_ColorBarPacking(LUI_PACK('R', 'R', 'B', 'A')), testing::ExitedWithCode(0), "");
}

}  // namespace
