// Lifetimes: destroying a window frees every widget on it and gives its event
// entries back; a widget destroyed on its own leaves its window's list; a
// callback may destroy its own widget or the whole dialog. Run under the
// sanitizers, a double free or a use after free here fails the test.
#include <gtest/gtest.h>

#include <X11/keysym.h>

#include "harness.h"
#include "lui5/lui.h"

namespace tl = talvor::test::lui;

namespace {

// Each test notes LUI_EventCount before it creates its window and expects the same number at the
// end. There is no TearDown, so a test has to destroy its own window.
class Lifetime : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(tl::start()) << tl::error(); }
  void SetUp() override { ASSERT_NE(tl::display(), nullptr) << tl::error(); }
};

// Global because close_dialog gets only the button and has to find the window to destroy.
Window dialog = 0;
char* radio_labels[] = {(char*)"a", (char*)"b"};

// Places one widget of each kind on w, mostly by positions relative to the widget before, so the
// order of the calls matters. The old-style label, pad and button carry names, which the test
// later looks up to see that they are gone.
void fill(Window w) {
  LUI_PushButtonCreate(w, 5, 5, 80, 24, "push");
  LUI_ToggleButtonCreate(w, LUI_NEXT_X, LUI_SAME_Y, 80, 24, "toggle");
  LUI_CheckButtonCreate(w, LUI_NEXT_X, LUI_SAME_Y, 80, 24, "check");
  LUI_NewLabelCreate(w, LUI_LEFT, LUI_NEXT_Y, 200, 20, "label");
  LUI_FieldCreate(w, LUI_LEFT, LUI_NEXT_Y, 200, 30);
  LUI_ListCreate(w, LUI_LEFT, LUI_NEXT_Y, 200, 100, 1);
  LUI_NewSliderCreate(w, LUI_LEFT, LUI_NEXT_Y, 200);
  LUI_RadioCreate(w, LUI_LEFT, LUI_NEXT_Y, 100, 2, radio_labels);
  LUI_ScrollBarCreate(w, LUI_NEXT_X, LUI_SAME_Y, 20, 80, 1);
  LUI_ButtonMatrixCreate(w, 250, 5, 200, 100, 3);
  LUI_ColorBarCreate(w, 250, 120, 200, 120);
  LUI_LabelCreate("old label", "text", w, 250, 250, 100, 30, 2, 0, 1, nullptr);
  LUI_ButtonPadOpen("lifetime pad", w, 250, 300, 4, LUI_Color_gray);
  LUI_ButtonCreate("pad button", 0, 0, 0, 80, 0, nullptr);
  LUI_ButtonPadClose("lifetime pad");
}

TEST_F(Lifetime, DestroyingAWindowFreesEveryWidgetOnIt) {
  int before = LUI_EventCount;
  Window w = tl::top_window(500, 500);
  fill(w);
  // Guards the test itself: if fill() registered little or nothing, the comparison after the
  // destroy would prove nothing.
  EXPECT_GT(LUI_EventCount, before + 15);
  tl::settle(w);
  LUI_DestroyWindow(w);
  EXPECT_EQ(LUI_EventCount, before);
  // The old-style widgets are also found by name, so the lookup must forget them as well as the
  // event table.
  EXPECT_EQ(LUI_LabelLookupName("old label"), nullptr);
  EXPECT_EQ(LUI_ButtonPadLookupName("lifetime pad"), nullptr);
  EXPECT_EQ(LUI_ButtonLookupName("pad button"), nullptr);
  // Events for the destroyed windows may still be queued; dispatching them must not reach a freed
  // widget.
  tl::pump();
}

TEST_F(Lifetime, WidgetsDestroyedOnTheirOwnLeaveTheirWindow) {
  int before = LUI_EventCount;
  Window w = tl::top_window(500, 500);
  lui_newbutton* b = LUI_PushButtonCreate(w, 5, 5, 80, 24, "push");
  lui_list* l = LUI_ListCreate(w, 5, 40, 200, 100, 1);
  lui_radio* r = LUI_RadioCreate(w, 5, 150, 100, 2, radio_labels);
  lui_scrollbar* s = LUI_ScrollBarCreate(w, 300, 5, 20, 100, 1);
  lui_button_matrix* m = LUI_ButtonMatrixCreate(w, 250, 150, 200, 100, 3);
  lui_field* f = LUI_FieldCreate(w, 5, 300, 100, 30);
  lui_newslider* sl = LUI_NewSliderCreate(w, 5, 340, 100);
  lui_label* old = LUI_LabelCreate("solo", "text", w, 250, 300, 100, 30, 2, 0, 1, nullptr);
  LUI_NewButtonDestroy(b);
  LUI_ListDestroy(l);
  LUI_RadioDestroy(r);
  LUI_ScrollBarDestroy(s);
  LUI_ButtonMatrixDestroy(m);
  LUI_FieldDestroy(f);
  LUI_NewSliderDestroy(sl);
  LUI_LabelDestroy(old);
  // The window still exists here and the count is already back, so a bare top window holds no
  // event entry of its own.
  EXPECT_EQ(LUI_EventCount, before);
  LUI_DestroyWindow(w);  // nothing left to free twice
  EXPECT_EQ(LUI_EventCount, before);
  tl::pump();
}

int close_dialog(lui_newbutton*, int) {
  LUI_DestroyWindow(dialog);
  dialog = 0;
  return 0;
}
int destroy_self(lui_newbutton* b, int) {
  LUI_NewButtonDestroy(b);
  return 0;
}
int destroy_field(lui_field* f, char*) {
  LUI_FieldDestroy(f);
  return 0;
}
int destroy_list(lui_list* l, int, int) {
  LUI_ListDestroy(l);
  return 0;
}
int destroy_slider(lui_newslider* s, float) {
  LUI_NewSliderDestroy(s);
  return 0;
}
// Destroys the pad from inside the callback of one of its own buttons, so the button that is being
// handled goes with it.
int destroy_pad(lui_button* b) {
  LUI_ButtonPadDestroy(b->button_pad);
  return 0;
}
int destroy_radio(lui_radio* r, int) {
  LUI_RadioDestroy(r);
  return 0;
}

// Destroys one widget after another by real input, each from its own callback, and follows
// LUI_EventCount down. The toolkit must not touch a widget again once its callback has returned.
// No widget pointer is read here after the click or key that destroys it.
TEST_F(Lifetime, CallbacksMayDestroyWhatCalledThem) {
  int before = LUI_EventCount;
  dialog = tl::top_window(500, 500);
  lui_newbutton* toggle = LUI_ToggleButtonCreate(dialog, 5, 5, 80, 24, "self");
  LUI_ButtonCallback(toggle, destroy_self);
  lui_field* f = LUI_FieldCreate(dialog, 5, 40, 200, 30);
  LUI_FieldCallback(f, destroy_field);
  lui_list* l = LUI_ListCreate(dialog, 5, 80, 200, 100, 0);
  static char* entries[] = {(char*)"one", (char*)"two"};
  LUI_ListLoad(l, 2, entries, 0);
  LUI_ListCallback(l, destroy_list);
  lui_newslider* s = LUI_NewSliderCreate(dialog, 5, 200, 200);
  LUI_NewSliderCallback(s, destroy_slider);
  lui_radio* r = LUI_RadioCreate(dialog, 5, 250, 100, 2, radio_labels);
  LUI_RadioCallback(r, destroy_radio);
  LUI_ButtonPadOpen("doomed", dialog, 250, 5, 4, LUI_Color_gray);
  lui_button* pb = LUI_ButtonCreate("doomed button", 0, 0, 0, 80, 0, destroy_pad);
  // A second button, so that destroying the pad also has to free one that was not clicked.
  LUI_ButtonCreate("doomed other", 2, 0, 1, 80, 0, nullptr);
  LUI_ButtonPadClose("doomed");
  LUI_ButtonPadVisible("doomed", 1);
  lui_newbutton* close = LUI_PushButtonCreate(dialog, 250, 200, 80, 24, "close");
  LUI_ButtonCallback(close, close_dialog);
  // Input goes to whatever window lies under the pointer, so each target has to be viewable before
  // the first click.
  for (Window w : {toggle->window, f->window, l->window, s->window, r->window, pb->window, close->window})
    ASSERT_TRUE(tl::settle(w));

  int count = LUI_EventCount;
  tl::click(toggle->window, 30, 10);
  EXPECT_EQ(LUI_EventCount, count - 1);
  tl::move(f->window, 30, 10);
  // The typed character leaves the field changed when Return destroys it. The pointer is still
  // over the field then, so leaving it later must not report through freed memory.
  tl::type("x");
  tl::key(XK_Return);
  EXPECT_EQ(LUI_EventCount, count - 2);
  tl::click(l->window, 30, LUI_Border + 5);
  EXPECT_EQ(LUI_EventCount, count - 4);  // the list and its scrollbar
  tl::click(s->window, 30, 20);
  EXPECT_EQ(LUI_EventCount, count - 5);
  tl::click(r->window, 30, 5);
  EXPECT_EQ(LUI_EventCount, count - 6);
  tl::click(pb->window, 30, 10);
  EXPECT_EQ(LUI_ButtonPadLookupName("doomed"), nullptr);
  tl::click(close->window, 30, 10);
  EXPECT_EQ(dialog, 0u);
  // Closing the dialog also removes what is left on it, the close button included, which brings
  // the count back to its value before the dialog.
  EXPECT_EQ(LUI_EventCount, before);
  tl::pump();
}

}  // namespace
