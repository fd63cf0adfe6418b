// A server with only its built-in fonts: the toolkit falls back from "8x13"
// to "fixed" and every widget measures with it.
#include <gtest/gtest.h>

#include "harness.h"
#include "lui5/lui.h"

namespace tl = talvor::test::lui;

namespace {

TEST(BuiltinFonts, FallsBackToFixed) {
  ASSERT_TRUE(tl::start("1280x1024x24", {"-fp", "built-ins"})) << tl::error();
  ASSERT_NE(LUI_Font, nullptr);
  int n = 0;
  char** names = XListFonts(tl::display(), "8x13", 10, &n);
  EXPECT_EQ(n, 0);  // the server really lacks it
  if (names) XFreeFontNames(names);
  EXPECT_EQ(LUI_Font_width, LUI_Font->max_bounds.width);
  EXPECT_EQ(LUI_Font_height, LUI_Font->max_bounds.ascent + LUI_Font->max_bounds.descent);
  EXPECT_NE(LUI_Font_width, 8);

  Window top = tl::top_window(300, 200);
  lui_field* f = LUI_FieldCreate(top, 10, 10, 202, 30);
  EXPECT_EQ(f->columns, 200 / LUI_Font_width - 1);
  lui_newbutton* b = LUI_PushButtonCreate(top, 10, 50, 80, 24, "Text");
  ASSERT_TRUE(tl::settle(b->window));
  EXPECT_GT(tl::count(b->window, 0, 0, 60, 22, 0x000000), 0);  // its label is drawn
  LUI_DestroyWindow(top);
  tl::pump();
}

}  // namespace
