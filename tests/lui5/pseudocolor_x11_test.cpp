// The toolkit on an 8-bit PseudoColor server: the 5 x 9 x 5 color cube, the
// standard colors, and the button-pad icons built at the screen's depth.
#include <gtest/gtest.h>

#include "harness.h"
#include "lui5/lui.h"

namespace tl = talvor::test::lui;

namespace {

class EightBit : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(tl::start("1280x1024x8", {"-cc", "3"})) << tl::error(); }
  void SetUp() override { ASSERT_NE(tl::display(), nullptr) << tl::error(); }
  static XColor query(unsigned long pixel) {
    XColor c{};
    c.pixel = pixel;
    XQueryColor(tl::display(), LUI_Colormap, &c);
    return c;
  }
};

TEST_F(EightBit, ColorsComeFromTheCube) {
  ASSERT_EQ(LUI_Depth, 8);
  ASSERT_EQ(LUI_Visual->c_class, PseudoColor);
  // Pure red is cell [4][0][0], whatever else falls into it.
  unsigned long red = LUI_AllocateColorInt(255, 0, 0);
  EXPECT_EQ(red, LUI_AllocateColorInt(208, 30, 51));
  XColor c = query(red);
  EXPECT_EQ(c.red, 65535);
  EXPECT_EQ(c.green, 0);
  EXPECT_EQ(c.blue, 0);
  // (51, 30, 51) is [0][0][0]; (52, 31, 52) is [1][1][1].
  c = query(LUI_AllocateColorInt(51, 30, 51));
  EXPECT_EQ(c.red, 0);
  EXPECT_EQ(c.green, 0);
  EXPECT_EQ(c.blue, 0);
  c = query(LUI_AllocateColorInt(52, 31, 52));
  // The server keeps 8 bits of each component.
  EXPECT_EQ(c.red >> 8, (65535 / 4) >> 8);
  EXPECT_EQ(c.green >> 8, (65535 / 8) >> 8);
  EXPECT_EQ(c.blue >> 8, (65535 / 4) >> 8);
  // Out-of-range components stay inside the cube.
  EXPECT_EQ(LUI_AllocateColorInt(999, -9, -9), red);
  EXPECT_EQ(LUI_Color_red, red);
}

TEST_F(EightBit, ButtonPadIconsShowOnAnEightBitScreen) {
  Window top = tl::top_window(300, 200);
  lui_button_pad* pad = LUI_ButtonPadOpenType("icons", top, 10, 10, 10, 4, LUI_Color_gray);
  lui_button* a = LUI_ButtonCreateType("first", 0, 0, 100, 0, nullptr);
  lui_button* b = LUI_ButtonCreateType("second", 0, 1, 100, 1, nullptr);
  LUI_ButtonPadClose("icons");
  LUI_ButtonPadVisible("icons", 1);
  ASSERT_TRUE(tl::settle(pad->window));
  tl::settle(b->window);
  tl::click(b->window, 50, 10);
  EXPECT_EQ(b->state, 1);
  XColor lit = query(tl::pixel(b->window, 11, 11));
  XColor dim = query(tl::pixel(a->window, 11, 11));
  EXPECT_GT(lit.red, 2 * lit.green);  // a red ball
  EXPECT_EQ(dim.red, dim.blue);       // a gray one
  // The on button's label is lit white around its icon.
  XColor bg = query(tl::pixel(b->window, 80, 3));
  EXPECT_EQ(bg.red, 65535);
  LUI_DestroyWindow(top);
  tl::pump();
}

TEST_F(EightBit, WidgetsDrawTheirColors) {
  Window top = tl::top_window(300, 200);
  lui_newbutton* t = LUI_ToggleButtonCreate(top, 10, 10, 100, 24, "on");
  LUI_ButtonColor(t, 1, 0, 0);
  LUI_ButtonSetState(t, 1);
  ASSERT_TRUE(tl::settle(t->window));
  EXPECT_EQ(tl::pixel(t->window, 90, 5), LUI_Color_red);
  LUI_DestroyWindow(top);
  tl::pump();
}

}  // namespace
