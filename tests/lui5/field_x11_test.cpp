// The text field: editing by real keys, scrolling, the callbacks on Return,
// on Tab to a linked field and on leaving after a change, and its limits.
#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <string>
#include <vector>

#include "harness.h"
#include "lui5/lui.h"

namespace tl = talvor::test::lui;

namespace {

class Field : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(tl::start()) << tl::error(); }
  void SetUp() override {
    ASSERT_NE(tl::display(), nullptr) << tl::error();
    top = tl::top_window(500, 200);
    tl::move(top, 495, 195);
    f = LUI_FieldCreate(top, 10, 10, 202, 30);
    LUI_FieldCallback(f, on_field);
    ASSERT_TRUE(tl::settle(f->window));
    reports.clear();
  }
  void TearDown() override {
    LUI_DestroyWindow(top);
    tl::pump();
  }
  static int on_field(lui_field* field, char* text) {
    reports.push_back(text);
    last = field;
    return 0;
  }
  static std::vector<std::string> reports;
  static lui_field* last;
  Window top = 0;
  lui_field* f = nullptr;
};
std::vector<std::string> Field::reports;
lui_field* Field::last;

TEST_F(Field, EditsWithKeysWhileThePointerIsInside) {
  EXPECT_EQ(f->columns, 24);
  tl::type("abc");
  EXPECT_STREQ(f->text, "");  // not editing: the pointer is outside
  tl::move(f->window, 100, 10);
  EXPECT_EQ(f->editing, 1);
  tl::type("hello");
  EXPECT_STREQ(f->text, "hello");
  EXPECT_EQ(f->curpos, 5);
  tl::key(XK_BackSpace);
  tl::key(XK_Left);
  tl::key(XK_Left);
  tl::key(XK_Delete);
  EXPECT_STREQ(f->text, "hel");
  EXPECT_EQ(f->curpos, 2);
  tl::type("Y");
  EXPECT_STREQ(f->text, "heYl");
  EXPECT_TRUE(reports.empty());
  tl::key(XK_Return);
  tl::key(XK_Return);  // unchanged text still reports
  EXPECT_EQ(reports, (std::vector<std::string>{"heYl", "heYl"}));
  // The I-beam stands after the third character: X = b + 3 x 8 + 2.
  int b = LUI_Border;
  EXPECT_EQ(tl::rgb(f->window, b + 24 + 2, 14), 0x000000u);
  EXPECT_EQ(tl::rgb(f->window, b + 24 + 5, 4), 0xffffffu);
}

TEST_F(Field, ReportsOnLeavingOnlyAfterAChange) {
  tl::move(f->window, 100, 10);
  tl::type("x1");
  tl::move(top, 300, 150);
  EXPECT_EQ(reports, (std::vector<std::string>{"x1"}));
  EXPECT_EQ(f->editing, 0);
  tl::move(f->window, 100, 10);
  tl::move(top, 300, 150);
  EXPECT_EQ(reports.size(), 1u);
}

TEST_F(Field, ScrollsToKeepTheCursorVisible) {
  tl::move(f->window, 100, 10);
  tl::type("abcdefghijklmnopqrstuvwxyzABCD");
  EXPECT_EQ(f->curpos, 30);
  EXPECT_EQ(f->scroll, 6);
  for (int i = 0; i < 24; i++) tl::key(XK_Left);
  EXPECT_EQ(f->curpos, 6);
  EXPECT_EQ(f->scroll, 5);  // one character left of the cursor stays in view
  // A click picks the character under the pointer (from the scrolled start).
  tl::click(f->window, LUI_Border + 2 + 8 * 3 + 1, 10);
  EXPECT_EQ(f->curpos, 5 + 3);
}

TEST_F(Field, ClickPlacesTheCursor) {
  LUI_FieldSetText(f, "abcdef");
  EXPECT_EQ(f->curpos, 6);
  EXPECT_TRUE(reports.empty());  // setting text does not report
  tl::click(f->window, 30, 10);
  EXPECT_EQ(f->curpos, 3);
  tl::type("X");
  EXPECT_STREQ(f->text, "abcXdef");
  tl::click(f->window, 190, 10);
  EXPECT_EQ(f->curpos, 7);
}

TEST_F(Field, TabReportsAndMovesThePointerToTheLinkedField) {
  lui_field* g = LUI_FieldCreate(top, 10, 60, 202, 30);
  LUI_FieldCallback(g, on_field);
  ASSERT_TRUE(tl::settle(g->window));
  tl::move(g->window, 40, 12);
  tl::type("q");
  tl::key(XK_Tab);  // g has no link: nothing
  EXPECT_TRUE(reports.empty());
  EXPECT_STREQ(g->text, "q");
  tl::move(top, 300, 150);
  reports.clear();
  LUI_FieldLink(f, g);
  tl::move(f->window, 40, 12);
  tl::type("ab");
  tl::key(XK_Tab);
  ASSERT_FALSE(reports.empty());
  EXPECT_EQ(reports[0], "ab");
  EXPECT_EQ(last, f);
  ASSERT_TRUE(tl::pump_until([&] { return g->editing == 1; }));
  Window root, child;
  int rx, ry, wx, wy;
  unsigned mask;
  XQueryPointer(tl::display(), g->window, &root, &child, &rx, &ry, &wx, &wy, &mask);
  EXPECT_EQ(wx, 40);
  EXPECT_EQ(wy, 12);
  // Leaving f after Tab reported nothing more (modified was cleared).
  EXPECT_EQ(reports.size(), 1u);
  LUI_FieldDestroy(g);  // f's link to it is cut
  EXPECT_EQ(f->warp_to, nullptr);
}

TEST_F(Field, NumbersAndTheTextLimit) {
  LUI_FieldSetText(f, "12abc");
  EXPECT_EQ(LUI_FieldGetInt(f), 12);
  LUI_FieldSetText(f, "");
  EXPECT_EQ(LUI_FieldGetInt(f), 0);
  EXPECT_EQ(LUI_FieldGetDouble(f), 0.0);
  LUI_FieldSetDouble(f, 2.5);
  EXPECT_STREQ(f->text, "2.5");
  LUI_FieldSetInt(f, -7);
  EXPECT_STREQ(f->text, "-7");
  std::string longer(1500, 'z');
  LUI_FieldSetText(f, longer.c_str());
  EXPECT_EQ(std::string(f->text), std::string(999, 'z'));
  EXPECT_LE(f->scroll, 999);
  // No room for another character: the key is ignored.
  tl::move(f->window, 100, 10);
  tl::type("k");
  EXPECT_EQ(std::string(f->text), std::string(999, 'z'));
  char buf[LUI_FIELD_MAX];
  LUI_FieldGetText(f, buf);
  EXPECT_EQ(strlen(buf), 999u);
  // The field's own text, or a part of it, may be set again.
  LUI_FieldSetText(f, "  padded");
  LUI_FieldSetText(f, f->text);
  EXPECT_STREQ(f->text, "  padded");
  LUI_FieldSetText(f, f->text + 2);
  EXPECT_STREQ(f->text, "padded");
  EXPECT_EQ(f->curpos, 6);
}

}  // namespace
