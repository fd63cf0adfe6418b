// Push, toggle and check buttons, both label families, the radio group and
// the slider, driven by real pointer input.
#include <gtest/gtest.h>

#include <vector>

#include "harness.h"
#include "lui5/lui.h"

namespace tl = talvor::test::lui;

namespace {

class Widgets : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(tl::start()) << tl::error(); }
  void SetUp() override {
    ASSERT_NE(tl::display(), nullptr) << tl::error();
    // The frame width is shared by the whole toolkit and RadioGroupRows changes it, so every test
    // starts by setting it to 3.
    LUI_FrameWidth(3);
    top = tl::top_window(400, 300);
    // Park the pointer away from every widget.
    tl::move(top, 395, 295);
  }
  void TearDown() override {
    // A fatal failure in SetUp can end it before top is created, and TearDown still runs.
    if (top) LUI_DestroyWindow(top);
    tl::pump();
  }
  Window top = 0;
};

struct ButtonCall {
  int state, mouse;
};
// Shared by the tests that install on_button and not emptied by the fixture, so each test clears
// it just before the input it wants to measure.
std::vector<ButtonCall> button_calls;
int on_button(lui_newbutton* b, int state) {
  button_calls.push_back({state, b->mousebutton});
  return 0;
}

// Follows one button through three gestures: press and release inside, press inside with release
// outside, and mouse button 3. Only the first waits for the release to call back, and it reports
// state 0 because the button has already popped up by then.
TEST_F(Widgets, PushButtonActsOnReleaseInside) {
  lui_newbutton* b = LUI_PushButtonCreate(top, 10, 10, 80, 24, "Push");
  ASSERT_NE(b, nullptr);
  LUI_ButtonCallback(b, on_button);
  ASSERT_TRUE(tl::settle(b->window));
  Window root;
  int x, y;
  unsigned w, h, bw, depth;
  XGetGeometry(tl::display(), b->window, &root, &x, &y, &w, &h, &bw, &depth);
  // The requested 80 x 24 includes a border of one pixel on each side, and X reports the size
  // without it: 78 x 22.
  EXPECT_EQ(w, 78u);
  EXPECT_EQ(h, 22u);
  EXPECT_EQ(bw, 1u);

  button_calls.clear();
  tl::move(b->window, 30, 10);
  EXPECT_EQ(tl::rgb(b->window, 70, 10), 0xbfbfbfu);  // highlighted while inside
  tl::press(1);
  EXPECT_EQ(b->state, 1);
  EXPECT_TRUE(button_calls.empty());
  EXPECT_EQ(tl::rgb(b->window, 70, 10), 0xffffffu);  // pressed: filled with its color
  tl::release(1);
  ASSERT_EQ(button_calls.size(), 1u);
  EXPECT_EQ(button_calls[0].state, 0);
  EXPECT_EQ(button_calls[0].mouse, 1);
  EXPECT_EQ(b->state, 0);

  // Released outside: drawn pressed and released, never called.
  button_calls.clear();
  tl::move(b->window, 30, 10);
  tl::press(1);
  // Relative to the button, (200, 100) is well outside its 78 x 22 area. X grabs the pointer for
  // the window while a mouse button is held, so the release still reaches this button and can
  // reset its state.
  tl::move(b->window, 200, 100);
  tl::release(1);
  EXPECT_TRUE(button_calls.empty());
  EXPECT_EQ(b->state, 0);
  EXPECT_EQ(tl::rgb(b->window, 70, 10), 0x999999u);

  // Mouse button 3 calls at once with the current state; the release does nothing.
  tl::move(b->window, 30, 10);
  tl::press(3);
  ASSERT_EQ(button_calls.size(), 1u);
  EXPECT_EQ(button_calls[0].state, 0);
  EXPECT_EQ(button_calls[0].mouse, 3);
  tl::release(3);
  EXPECT_EQ(button_calls.size(), 1u);

  LUI_ButtonSetState(b, 1);  // push buttons ignore it
  EXPECT_EQ(LUI_ButtonGetState(b), 0);
}

TEST_F(Widgets, ToggleButtonFlipsAndShowsItsColor) {
  lui_newbutton* dark = LUI_ToggleButtonCreate(top, 10, 10, 100, 24, "Dark");
  lui_newbutton* light = LUI_ToggleButtonCreate(top, LUI_NEXT_X, LUI_SAME_Y, LUI_SAME_W, LUI_SAME_H, "Light");
  // The previous widget starts at 10 and is 100 wide, and a gutter of 5 gives 115.
  EXPECT_EQ(light->x, 115);
  LUI_ButtonCallback(dark, on_button);
  LUI_ButtonColor(dark, 0.1f, 0.1f, 0.1f);
  LUI_ButtonColor(light, 0.3f, 0.3f, 0.3f);
  ASSERT_TRUE(tl::settle(light->window));
  button_calls.clear();
  tl::click(dark->window, 50, 10);
  ASSERT_EQ(button_calls.size(), 1u);
  EXPECT_EQ(button_calls[0].state, 1);
  EXPECT_EQ(LUI_ButtonGetState(dark), 1);
  // Components are cut, not rounded: 0.1 x 255 = 25.5 becomes 25, or 0x19. In the same way 0.3
  // gives 76, or 0x4c, for the other button.
  EXPECT_EQ(tl::rgb(dark->window, 90, 5), 0x191919u);
  // The text color follows the brightness of the fill: 0.1 grey gets white text, while 0.3 grey
  // already gets black. The two colors bracket the switch-over, so moving it outside that range
  // fails here.
  EXPECT_GT(tl::count(dark->window, 3, 3, 60, 16, 0xffffff), 0);  // white text
  LUI_ButtonSetState(light, 1);
  EXPECT_EQ(tl::rgb(light->window, 90, 5), 0x4c4c4cu);
  EXPECT_EQ(tl::count(light->window, 3, 3, 60, 16, 0xffffff), 0);
  EXPECT_GT(tl::count(light->window, 3, 3, 60, 16, 0x000000), 0);  // black text
  tl::click(dark->window, 50, 10);
  EXPECT_EQ(button_calls.back().state, 0);
  EXPECT_EQ(tl::rgb(dark->window, 90, 5), 0xbfbfbfu);  // off, pointer inside
}

TEST_F(Widgets, CheckButtonFillsItsBoxRed) {
  lui_newbutton* c = LUI_CheckButtonCreate(top, 10, 10, 100, 24, "Check");
  LUI_ButtonCallback(c, on_button);
  ASSERT_TRUE(tl::settle(c->window));
  // f = 3, H = 16: the box is filled at (7, 7) size 5 x 8 when on.
  EXPECT_NE(tl::rgb(c->window, 9, 10), 0xff0000u);
  button_calls.clear();
  // The click lands far right of the box, which shows that the whole widget toggles and not just
  // the box.
  tl::click(c->window, 50, 10);
  EXPECT_EQ(button_calls.size(), 1u);
  EXPECT_EQ(tl::rgb(c->window, 9, 10), 0xff0000u);
  LUI_ButtonSetState(c, 0);
  EXPECT_NE(tl::rgb(c->window, 9, 10), 0xff0000u);
}

int label_clicks = 0;
unsigned label_button = 0;
int on_label(lui_label* l) {
  // The label also passes the release to this procedure. Without the test a single click would
  // count twice.
  if (l->event->type == ButtonPress) {
    label_clicks++;
    label_button = l->event->xbutton.button;
  }
  return 0;
}

TEST_F(Widgets, OlderLabelHighlightsShadowsAndKeepsItsEvent) {
  lui_label* l = LUI_LabelCreate("help", "one\ntwo", top, 10, 10, 120, 40, 2, 0, 1, on_label);
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(l->argc, 2);
  EXPECT_EQ(LUI_LabelLookupName("help"), l);
  EXPECT_EQ(LUI_LabelLookupWindow(l->window), l);
  ASSERT_TRUE(tl::settle(l->window));
  EXPECT_EQ(tl::rgb(l->window, 110, 3), 0x999999u);
  LUI_LabelHighlight("help", 1);
  EXPECT_EQ(tl::rgb(l->window, 110, 3), 0xffffffu);
  EXPECT_EQ(LUI_LabelDropShadow("help", 1), 1);
  // Pixel (118, 38) is in the bottom right corner of the 120 x 40 label, where the shadow runs.
  // The check after it makes sure that drawing the shadow keeps the highlight.
  EXPECT_EQ(tl::rgb(l->window, 118, 38), 0x000000u);
  EXPECT_EQ(tl::rgb(l->window, 110, 3), 0xffffffu);
  // Black text has no shadow; a colored text gains a black one.
  LUI_LabelHighlight("help", 0);
  // The counted area of 100 x 34 leaves out the black shadow along the right and bottom edges, so
  // black found here belongs to the text. The label's own shadow is still on at this point.
  int black_before = tl::count(l->window, 0, 0, 100, 34, 0x000000);
  LUI_LabelTextColor("help", 1, 0, 0);
  LUI_LabelDraw(l);
  int red = tl::count(l->window, 0, 0, 100, 34, 0xff0000);
  EXPECT_GT(red, 0);
  EXPECT_GT(tl::count(l->window, 0, 0, 100, 34, 0x000000), 0);
  EXPECT_GT(black_before, 0);
  // The event procedure reads the stored event after dispatch has moved on.
  label_clicks = 0;
  // A click is a press followed by a release. The procedure sees the press and counts it, and by
  // the time the click is over the stored event has been replaced by the release.
  tl::click(l->window, 50, 10, 2);
  EXPECT_EQ(label_clicks, 1);
  EXPECT_EQ(label_button, 2u);
  EXPECT_EQ(l->event->type, ButtonRelease);  // a copy, not a pointer into the past

  int x, y, w, h;
  EXPECT_EQ(LUI_LabelQuery("help", &x, &y, &w, &h), 1);
  EXPECT_EQ(w, 120);
  // One capture spans both failing calls, so the expected text also fixes the order of the two
  // messages.
  testing::internal::CaptureStderr();
  EXPECT_EQ(LUI_LabelQuery("nope", &x, &y, &w, &h), 0);
  EXPECT_EQ(LUI_LabelVisible("nope", 1), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "LUI_LabelQuery: can't find Label nope\nLUI_LabelVisible: can't find Label nope\n");
}

TEST_F(Widgets, OlderLabelTextIsCentredAsABlock) {
  // Two lines, ascent 11, height 40: block 26, top 7, baselines 19 and 34.
  lui_label* l = LUI_LabelCreate("block", "||\n||", top, 10, 10, 60, 40, 0, 1, 1, nullptr);
  ASSERT_TRUE(tl::settle(l->window));
  int first = -1, last = -1;
  // Scans the label one pixel row at a time and keeps the first and last row with any black in it,
  // which are the top of the upper bars and the bottom of the lower ones.
  for (int y = 0; y < 40; y++) {
    if (tl::count(l->window, 0, y, 60, 1, 0x000000) > 0) {
      if (first < 0) first = y;
      last = y;
    }
  }
  int dir, asc, desc;
  XCharStruct bar;
  // The extents of the bar itself are needed, since its ink need not fill the font's ascent and
  // descent. Ink starts ascent rows above the baseline and its last row is baseline + descent - 1,
  // hence the -1 below.
  XTextExtents(LUI_Font, "|", 1, &dir, &asc, &desc, &bar);
  EXPECT_EQ(first, 19 - bar.ascent);
  EXPECT_EQ(last, 34 + bar.descent - 1);
}

TEST_F(Widgets, OlderLabelLimits) {
  // A name longer than the record holds is cut, never overflowed.
  std::string name(100, 'n');
  lui_label* l = LUI_LabelCreate(name.c_str(), "x", top, 10, 10, 60, 20, 0, 0, 1, nullptr);
  EXPECT_EQ(std::string(l->name), std::string(63, 'n'));
  // More than 128 lines keep 128, with a message.
  std::vector<std::string> lines(130, "l");
  std::vector<char*> argv;
  // argv holds pointers into the strings of lines, so lines must not grow or go away while argv is
  // in use.
  for (auto& s : lines) argv.push_back(s.data());
  testing::internal::CaptureStderr();
  lui_label* many = LUI_LabelOpen("many", 130, argv.data(), top, 10, 40, 60, 20, 0, nullptr);
  LUI_LabelClose("many");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "LUI_LabelOpen: label contains more than 128 strings\n");
  EXPECT_EQ(many->argc, 128);
  unsigned long bg = many->background_color;
  LUI_LabelHighlight2(many, 7);  // no such state: ignored
  EXPECT_EQ(many->background_color, bg);
  LUI_LabelDestroy(many);
  EXPECT_EQ(LUI_LabelLookupName("many"), nullptr);
}

TEST_F(Widgets, NewLabelCountsLinesAndRedraws) {
  lui_newlabel* l = LUI_NewLabelCreate(top, 10, 10, 120, 60, "a\nb\n");
  // The count is the number of newlines plus one, so the trailing newline opens a third, empty
  // line. An empty text still counts as one line.
  EXPECT_EQ(l->lines, 3);
  ASSERT_TRUE(tl::settle(l->window));
  EXPECT_GT(tl::count(l->window, 0, 0, 120, 60, 0x000000), 0);
  LUI_NewLabelChangeText(l, "");
  EXPECT_EQ(l->lines, 1);
  // Changing the text has to clear the old one, or the earlier letters would still be counted as
  // black.
  EXPECT_EQ(tl::count(l->window, 0, 0, 120, 60, 0x000000), 0);
  LUI_NewLabelChangeText(l, "a much longer text");
  // This text is longer than the one the label was created with, so storage sized for the first
  // text would not hold it.
  EXPECT_STREQ(l->label, "a much longer text");
  EXPECT_GT(tl::count(l->window, 0, 0, 120, 60, 0x000000), 0);
}

std::vector<int> radio_rows;
int on_radio(lui_radio*, int row) {
  radio_rows.push_back(row);
  return 0;
}

// With a frame of 2 and rows 17 high, a click at y falls in row (y - 2) / 17: 25 gives 1 and 40
// gives 2. A click at 0 is on the frame and counts as row 0. Choosing the current row again still
// calls back, hence the repeated 2.
TEST_F(Widgets, RadioGroupRows) {
  LUI_FrameWidth(2);
  static char* labels[] = {(char*)"zero", (char*)"one", (char*)"two", (char*)"three", (char*)"four"};
  lui_radio* r = LUI_RadioCreate(top, 10, 10, 150, 5, labels);
  LUI_FrameWidth(3);
  EXPECT_EQ(r->height, 91);  // 93 with the border
  LUI_RadioCallback(r, on_radio);
  ASSERT_TRUE(tl::settle(r->window));
  LUI_FrameWidth(2);  // drawing and hits read the frame width of the moment
  radio_rows.clear();
  tl::click(r->window, 50, 25);
  tl::click(r->window, 50, 40);
  tl::click(r->window, 50, 40);
  tl::click(r->window, 50, 0);
  tl::click(r->window, 50, 40, 3);  // other mouse buttons do nothing
  EXPECT_EQ(radio_rows, (std::vector<int>{1, 2, 2, 0}));
  EXPECT_EQ(LUI_RadioGetCurrent(r), 0);
  // Valid rows are 0 to 4, so 5 is ignored and the current row stays as it was.
  LUI_RadioSetCurrent(r, 5);
  EXPECT_EQ(LUI_RadioGetCurrent(r), 0);
  LUI_RadioSetCurrent(r, 3);
  EXPECT_EQ(LUI_RadioGetCurrent(r), 3);
  // The chosen row's red square: row 3 at u = 3 x 17 + 2.
  EXPECT_EQ(tl::rgb(r->window, 2 + 4 + 3, 53 + 3 + 3), 0xff0000u);
  // Row 0 was the current one before the call, so its square must have been cleared.
  EXPECT_NE(tl::rgb(r->window, 2 + 4 + 3, 2 + 3 + 3), 0xff0000u);
  LUI_FrameWidth(3);
}

std::vector<float> slider_values;
int on_slider(lui_newslider*, float v) {
  slider_values.push_back(v);
  return 0;
}

// The inner width is 198 and the track runs from 10 to 188, so x = 99 is (99 - 10) / 178 of the
// range 0 to 10, which is 5. A motion calls back only when the value changes, but the release
// reports the final value once more, which is the second 10.
TEST_F(Widgets, SliderFollowsThePointer) {
  lui_newslider* s = LUI_NewSliderCreate(top, 10, 10, 200);
  EXPECT_EQ(s->width, 198);
  EXPECT_EQ(s->height, 34);
  LUI_NewSliderChange(s, "level", 0, 10, 2);
  LUI_NewSliderCallback(s, on_slider);
  ASSERT_TRUE(tl::settle(s->window));
  slider_values.clear();
  tl::move(s->window, 10, 20);
  tl::press(1);
  tl::move(s->window, 99, 20);
  tl::move(s->window, 188, 20);
  tl::move(s->window, 300, 20);  // beyond the end: stays at 10, no call
  tl::release(1);
  EXPECT_EQ(slider_values, (std::vector<float>{0, 5, 10, 10}));
  EXPECT_FLOAT_EQ(s->value, 10.0f);
  // The marker's red centre sits at the value's column.
  LUI_NewSliderSetValue(s, 5);
  EXPECT_EQ(tl::rgb(s->window, 99, LUI_Font_height + 3 + 6), 0xff0000u);
  // An empty range keeps the marker at 10.
  LUI_NewSliderSetRange(s, 3, 3);
  EXPECT_EQ(tl::rgb(s->window, 10, LUI_Font_height + 3 + 6), 0xff0000u);
}

TEST_F(Widgets, IntegerSliderRoundsAndNarrowSliderIsSafe) {
  lui_newslider* s = LUI_NewSliderCreate(top, 10, 10, 200);
  // Type 0 makes the slider whole-numbered.
  s->type = 0;
  LUI_NewSliderChange(s, "n", 0, 7, 0);
  LUI_NewSliderCallback(s, on_slider);
  lui_newslider* narrow = LUI_NewSliderCreate(top, 10, 60, 20);
  LUI_NewSliderChange(narrow, "x", 1, 2, 1);
  LUI_NewSliderCallback(narrow, on_slider);
  ASSERT_TRUE(tl::settle(narrow->window));
  slider_values.clear();
  tl::click(s->window, 10 + 86, 20);  // 3.38
  tl::click(s->window, 10 + 89, 20);  // 3.5
  // 86 / 178 x 7 = 3.38 rounds to 3, and 89 / 178 x 7 = 3.5 rounds up to 4. Each value appears
  // twice because the press and the release both call back.
  EXPECT_EQ(slider_values, (std::vector<float>{3, 3, 4, 4}));
  slider_values.clear();
  tl::click(narrow->window, 9, 20);  // inner width 18: no track to divide by
  // Must be fatal, because calling back() on an empty vector is undefined.
  ASSERT_FALSE(slider_values.empty());
  // With no usable track the value falls back to the low end of the range 1 to 2.
  EXPECT_FLOAT_EQ(slider_values.back(), 1.0f);
}

}  // namespace
