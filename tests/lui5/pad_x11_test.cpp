// Button pads and the older buttons: pad size, every kind's order of
// callback and redraw, hover highlight, icons and lookups.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness.h"
#include "lui5/lui.h"

namespace tl = talvor::test::lui;

namespace {

// A snapshot taken inside the callback. State and fill often change again once the callback
// returns, so checking the button afterwards could not show the order of events.
struct Seen {
  std::string name;
  int state;
  unsigned mouse;
  unsigned background;  // the label's fill while the callback runs
};
std::vector<Seen> seen;
// Pixel (60, 3) is right of the short label text and near the top edge, so it reads the fill.
// Reading it here tells whether the button was redrawn before or after its callback.
int on_button(lui_button* b) {
  seen.push_back({b->label, b->state, b->event->xbutton.button, tl::rgb(b->window, 60, 3)});
  return 0;
}

class Pad : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(tl::start()) << tl::error(); }
  void SetUp() override {
    ASSERT_NE(tl::display(), nullptr) << tl::error();
    top = tl::top_window(600, 400);
    tl::move(top, 595, 395);
    seen.clear();
  }
  void TearDown() override {
    LUI_DestroyWindow(top);
    tl::pump();
  }
  // Buttons are named after the pad plus their index, so "ex" yields ex0, ex1 and so on, and tests
  // find them by those names. They are stacked in column 0, and x lets a second pad stand beside
  // the first.
  lui_button_pad* make(const char* name, int type, std::vector<int> kinds, int x = 10) {
    lui_button_pad* pad = LUI_ButtonPadOpenType(name, top, type, x, 10, 4, LUI_Color_gray);
    for (size_t i = 0; i < kinds.size(); i++) {
      std::string n = std::string(name) + std::to_string(i);
      // No pad is passed here, so the buttons have to be created between opening and closing the
      // pad they belong to.
      LUI_ButtonCreate(n.c_str(), kinds[i], 0, static_cast<int>(i), 80, static_cast<int>(i), on_button);
    }
    LUI_ButtonPadClose(name);
    LUI_ButtonPadVisible(name, 1);
    settle_all(pad);
    return pad;
  }
  void settle_all(lui_button_pad* pad) {
    tl::settle(pad->window);
    // LUI_ButtonHead links the buttons of more than one pad, hence the filter on button_pad.
    for (lui_button* b = LUI_ButtonHead; b; b = b->np)
      if (b->button_pad == pad) tl::settle(b->window);
  }
  lui_button* find(const std::string& n) { return LUI_ButtonLookupName(n.c_str()); }
  Window top = 0;
};

TEST_F(Pad, ClosingSizesThePadToItsButtons) {
  lui_button_pad* pad = LUI_ButtonPadOpen("grid", top, 20, 30, 4, LUI_Color_gray);
  for (int c = 0; c < 6; c++)
    for (int r = 0; r < 4; r++) {
      std::string n = "g" + std::to_string(c) + std::to_string(r);
      LUI_ButtonCreate(n.c_str(), 0, c, r, 80, 0, nullptr);
    }
  LUI_ButtonPadClose("grid");
  int x, y, w, h;
  EXPECT_EQ(LUI_ButtonPadQuery("grid", &x, &y, &w, &h), 1);
  EXPECT_EQ(x, 20);
  EXPECT_EQ(y, 30);
  // Six columns of 80 plus a margin of 4 on both sides make 488. Four rows of 20 plus the same
  // margins make 88.
  EXPECT_EQ(w, 488);
  EXPECT_EQ(h, 88);
  EXPECT_EQ(LUI_ButtonPadLookupName("grid"), pad);
  EXPECT_EQ(LUI_ButtonPadLookup(pad->window), pad);
  lui_button* b = find("g53");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->x, 5 * 80 + 4);
  EXPECT_EQ(b->y, 3 * 20 + 4);
  EXPECT_EQ(LUI_ButtonLookupWindow(b->window), b);
  EXPECT_EQ(LUI_ButtonPadMove("grid", 5, 6), 1);
  EXPECT_EQ(LUI_ButtonPadMove("none", 5, 6), 0);
  // This message goes to standard output while the one from LUI_ButtonPadQuery goes to standard
  // error, so each needs its own capture.
  testing::internal::CaptureStdout();
  EXPECT_EQ(LUI_ButtonPadVisible("none", 1), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "LUI_ButtonPadVisible: can't find ButtonPad none\n");
  // An unknown pad leaves the results untouched.
  testing::internal::CaptureStderr();
  EXPECT_EQ(LUI_ButtonPadQuery("none", &x, &y, &w, &h), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "LUI_ButtonPadQuery: can't find ButtonPad none\n");
  EXPECT_EQ(w, 488);
}

TEST_F(Pad, ExclusiveChoiceTurnsTheOthersOff) {
  make("ex", 0, {1, 1, 1});
  lui_button *a = find("ex0"), *b = find("ex1"), *c = find("ex2");
  tl::click(a->window, 40, 10);
  // The first click only turns ex0 on. Its record is dropped so that the count below covers the
  // click on ex1 alone, and shows that switching ex0 off makes no callback.
  seen.clear();
  tl::click(b->window, 40, 10);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].name, "ex1");
  EXPECT_EQ(a->state, 0);
  EXPECT_EQ(b->state, 1);
  EXPECT_EQ(c->state, 0);
  tl::click(b->window, 40, 10);
  EXPECT_EQ(seen.size(), 1u);  // already on: only redrawn
  EXPECT_EQ(b->state, 1);
  // On: the on color (white); off: medium grey; both with a black shadow.
  EXPECT_EQ(tl::rgb(b->window, 60, 3), 0xffffffu);
  EXPECT_EQ(tl::rgb(a->window, 60, 3), 0x7f7f7fu);
  EXPECT_EQ(tl::rgb(a->window, 78, 18), 0x000000u);
}

// Kind 2 turns on and is drawn white before the callback, then goes off and is redrawn grey after
// it. Only the snapshot in seen can show the lit phase.
TEST_F(Pad, MomentaryButtonIsLitWhileItsCallbackRuns) {
  make("mo", 0, {2});
  lui_button* b = find("mo0");
  tl::click(b->window, 40, 10, 3);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].state, 1);
  EXPECT_EQ(seen[0].mouse, 3u);
  EXPECT_EQ(seen[0].background, 0xffffffu);
  EXPECT_EQ(b->state, 0);
  EXPECT_EQ(tl::rgb(b->window, 60, 3), 0x7f7f7fu);
  // The stored event is the button's own copy.
  EXPECT_EQ(b->event, &b->last_event);
}

// One button of each kind is clicked once, and seen keeps click order: tg0, op0, tg1, tg2. All
// four kinds call back; they differ in whether the state flips and when, or if, the fill changes.
TEST_F(Pad, ToggleCallsBeforeRedrawOptionAfter) {
  make("tg", 0, {0, -1, 3});
  make("op", 11, {11}, 200);
  lui_button *t = find("tg0"), *quiet = find("tg1"), *plain = find("tg2"), *o = find("op0");
  tl::click(t->window, 40, 10);
  tl::click(o->window, 40, 10);
  tl::click(quiet->window, 40, 10);
  tl::click(plain->window, 40, 10);
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[0].state, 1);
  EXPECT_EQ(seen[0].background, 0x7f7f7fu);  // kind 0: not yet redrawn
  EXPECT_EQ(seen[1].state, 1);
  EXPECT_EQ(seen[1].background, 0xffffffu);  // kind 11: already redrawn
  EXPECT_EQ(t->state, 1);
  EXPECT_EQ(tl::rgb(t->window, 60, 3), 0xffffffu);
  EXPECT_EQ(quiet->state, 1);                          // kind -1 flips
  EXPECT_EQ(tl::rgb(quiet->window, 60, 3), 0x7f7f7fu);  // but is not redrawn
  EXPECT_EQ(plain->state, 0);                          // kind 3 only calls
  // An option icon: a green ball when on.
  unsigned shade = tl::rgb(o->window, 11, 11);
  // tl::rgb packs the color as 0xRRGGBB, so this requires green to be more than twice red. A ratio
  // tolerates the shading of the ball where an exact value would not.
  EXPECT_GT((shade >> 8) & 0xff, 2 * ((shade >> 16) & 0xff));
}

TEST_F(Pad, HoverHighlightsOnlyOffButtons) {
  make("hv", 0, {0, 0});
  lui_button *off = find("hv0"), *on = find("hv1");
  LUI_ButtonState(on, 1);
  // An on button is filled white by default, which would swamp a count of white pixels. Blue
  // leaves white to the highlight alone.
  LUI_ButtonSetColor(on, 0, 0, 255);
  EXPECT_EQ(tl::rgb(on->window, 60, 3), 0x0000ffu);
  // The area stops 4 pixels short of the right and bottom edges of the 80 x 20 button, which keeps
  // the shadow out of the count.
  int white_before = tl::count(off->window, 0, 0, 76, 16, 0xffffff);
  tl::move(off->window, 40, 10);
  EXPECT_GT(tl::count(off->window, 0, 0, 76, 16, 0xffffff), white_before);
  tl::move(top, 500, 300);
  EXPECT_EQ(tl::count(off->window, 0, 0, 76, 16, 0xffffff), white_before);
  int on_white = tl::count(on->window, 0, 0, 76, 16, 0xffffff);
  tl::move(on->window, 40, 10);
  EXPECT_EQ(tl::count(on->window, 0, 0, 76, 16, 0xffffff), on_white);
}

TEST_F(Pad, RadioIconsAndRelabelling) {
  make("ri", 10, {10, 10});
  lui_button *a = find("ri0"), *b = find("ri1");
  tl::click(a->window, 40, 10);
  tl::click(b->window, 40, 10);
  EXPECT_EQ(a->state, 0);
  EXPECT_EQ(b->state, 1);
  unsigned lit = tl::rgb(b->window, 11, 11), dim = tl::rgb(a->window, 11, 11);
  EXPECT_GT((lit >> 16) & 0xff, 2 * ((lit >> 8) & 0xff));  // red ball
  EXPECT_EQ((dim >> 16) & 0xff, (dim >> 8) & 0xff);  // gray ball
  LUI_ButtonChangeLabel(b, "new");
  lui_label* l = LUI_LabelLookupWindow(b->window);
  ASSERT_NE(l, nullptr);
  // The button's text is held by a label on the same window, which is why it can be looked up that
  // way. The two leading blanks are added to the text passed in and must survive relabelling.
  EXPECT_STREQ(l->argv[0], "  new");
}

TEST_F(Pad, DestroyingThePadFreesItsButtonsAndLabels) {
  int before = LUI_EventCount;
  lui_button_pad* pad = make("gone", 0, {0, 1, 2});
  // The pad and its three buttons add one each. The labels of the buttons do not add to the count.
  EXPECT_EQ(LUI_EventCount, before + 4);
  LUI_ButtonPadDestroy(pad);
  EXPECT_EQ(LUI_EventCount, before);
  EXPECT_EQ(LUI_ButtonLookupName("gone0"), nullptr);
  EXPECT_EQ(LUI_LabelLookupName("gone1"), nullptr);
  EXPECT_EQ(LUI_ButtonPadLookupName("gone"), nullptr);
  // And through the parent window.
  make("gone2", 0, {0, 0});
  LUI_DestroyWindow(top);
  // A new top window is needed because TearDown destroys top again, and the old one is already
  // gone.
  top = tl::top_window(100, 100);
  // This is button 0 of pad "gone2", not a twentieth button of "gone".
  EXPECT_EQ(LUI_ButtonLookupName("gone20"), nullptr);
  EXPECT_EQ(LUI_EventCount, before);
}

}  // namespace
