// The widgets' arithmetic that needs no display: placement codes, scrollbar
// knobs and paging, slider values and texts, text-field scrolling, the color
// editor's coordinate maps and the file browser's paths.
#include <gtest/gtest.h>

#include <cmath>

#include "lui5/helpers.h"
#include "lui5/lui.h"

using namespace talvor::lui;

namespace {

TEST(Layout, CodesResolveAgainstThePreviousWidget) {
  LUI_LayoutGutter(3);
  int x = 5, y = 5, w = 100, h = 20;
  LUI_LayoutCheck(&x, &y, &w, &h);
  x = LUI_NEXT_X, y = LUI_SAME_Y, w = LUI_SAME_W, h = LUI_SAME_H;
  LUI_LayoutCheck(&x, &y, &w, &h);
  EXPECT_EQ(x, 108);
  EXPECT_EQ(y, 5);
  EXPECT_EQ(w, 100);
  EXPECT_EQ(h, 20);
  EXPECT_EQ(LUI_LayoutGet(LUI_NEXT_X), 211);
  EXPECT_EQ(LUI_LayoutGet(LUI_NEXT_X), 211);  // asking moves nothing
  EXPECT_EQ(LUI_LayoutGet(LUI_NEXT_Y), 28);
  EXPECT_EQ(LUI_LayoutGet(7), 0);
  EXPECT_EQ(LUI_LayoutGet(LUI_LEFT), 3);
  // A y code in the x position stays the number it is.
  x = LUI_NEXT_Y, y = LUI_TOP, w = 10, h = 10;
  LUI_LayoutCheck(&x, &y, &w, &h);
  EXPECT_EQ(x, LUI_NEXT_Y);
  EXPECT_EQ(y, 3);
  EXPECT_EQ(LUI_LayoutGetGutter(), 3);
  LUI_LayoutGutter(5);
}

TEST(Core, FrameWidthsAndShades) {
  LUI_BorderWidth(0);
  EXPECT_EQ(LUI_Border, 1);
  LUI_FrameWidth(0);
  EXPECT_EQ(LUI_Border, 0);
  LUI_FrameWidth(4);
  EXPECT_EQ(LUI_Border, 4);
  LUI_BorderWidth(3);
  int r, g, b;
  LUI_RgbShade(0x80FF10, 0.5f, &r, &g, &b);
  EXPECT_EQ(r, 64);
  EXPECT_EQ(g, 127);
  EXPECT_EQ(b, 8);
}

TEST(Core, MakeLabelKeeps127Characters) {
  std::string s127(127, 'x'), s300(300, 'y');
  char** a = LUI_MakeLabel(s127.c_str());
  EXPECT_EQ(std::string(a[0]), s127);
  char** b = LUI_MakeLabel(s300.c_str());
  EXPECT_EQ(std::string(b[0]), std::string(127, 'y'));
  free(a[0]);
  free(a);
  free(b[0]);
  free(b);
}

TEST(Scrollbar, PageStepFollowsKnobSize) {
  EXPECT_NEAR(scroll_page_step(25), 33.333f, 0.01f);
  EXPECT_FLOAT_EQ(scroll_page_step(50), 100.0f);
  // A knob that fills the trough, or one of no length, pages nowhere (no
  // division by zero).
  EXPECT_EQ(scroll_page_step(100), 0.0f);
  EXPECT_EQ(scroll_page_step(150), 0.0f);
  EXPECT_EQ(scroll_page_step(0), 0.0f);
}

TEST(Scrollbar, KnobGeometry) {
  // Vertical 20 x 200, border 3: trough 192 long.
  Rect k = scroll_knob(1, 20, 200, 3, 25, 0);
  EXPECT_EQ(k.x, 4);
  EXPECT_EQ(k.width, 12);
  EXPECT_EQ(k.height, 48);
  EXPECT_EQ(k.y, 4);
  k = scroll_knob(1, 20, 200, 3, 25, 100);
  EXPECT_EQ(k.y, 4 + 144);
  // Shorter than 10 pixels is drawn 10 long.
  k = scroll_knob(1, 20, 200, 3, 1, 0);
  EXPECT_EQ(k.height, 10);
  // Horizontal swaps the axes.
  k = scroll_knob(0, 200, 20, 3, 50, 0);
  EXPECT_EQ(k.width, 96);
  EXPECT_EQ(k.y, 4);
  EXPECT_EQ(k.height, 12);
}

TEST(Scrollbar, DragPositionIsClampedAndSafeOnShortTroughs) {
  // Knob 48 of 192: span 144.
  EXPECT_FLOAT_EQ(scroll_drag_position(1, 20, 200, 3, 0, 25, 5), 0.0f);
  EXPECT_NEAR(scroll_drag_position(1, 20, 200, 3, 0, 25, 5 + 72), 50.0f, 0.01f);
  EXPECT_FLOAT_EQ(scroll_drag_position(1, 20, 200, 3, 0, 25, 1000), 100.0f);
  EXPECT_FLOAT_EQ(scroll_drag_position(1, 20, 200, 3, 0, 25, -50), 0.0f);
  // A trough shorter than the minimum knob: no span, no division by zero.
  EXPECT_FLOAT_EQ(scroll_drag_position(1, 20, 12, 3, 0, 25, 6), 0.0f);
  EXPECT_FLOAT_EQ(scroll_drag_position(1, 20, 200, 3, 0, 100, 50), 0.0f);
}

TEST(Scrollbar, FirstEntryNeverNegative) {
  EXPECT_EQ(scroll_first(3, 10, 100), 0);
  EXPECT_EQ(scroll_first(30, 10, 50), 10);
  EXPECT_EQ(scroll_first(30, 10, 100), 20);
}

TEST(Slider, ValueFromPointer) {
  // A slider 200 wide has an inner width of 198.
  EXPECT_FLOAT_EQ(slider_value(0, 10, 1, 198, 10), 0.0f);
  EXPECT_FLOAT_EQ(slider_value(0, 10, 1, 198, 188), 10.0f);
  EXPECT_FLOAT_EQ(slider_value(0, 10, 1, 198, 99), 5.0f);
  EXPECT_FLOAT_EQ(slider_value(0, 10, 1, 198, -40), 0.0f);
  EXPECT_FLOAT_EQ(slider_value(0, 10, 1, 198, 400), 10.0f);
  // Integer slider over 0..7: 3.4 shows 3, 3.5 shows 4 (span 178: px 86.46 / 89).
  EXPECT_FLOAT_EQ(slider_value(0, 7, 0, 198, 10 + 86), 3.0f);
  EXPECT_FLOAT_EQ(slider_value(0, 7, 0, 198, 10 + 89), 4.0f);
  // Width 20 or less: no track to divide by.
  EXPECT_FLOAT_EQ(slider_value(2, 10, 1, 20, 15), 2.0f);
  EXPECT_FLOAT_EQ(slider_value(2, 10, 1, 5, 15), 2.0f);
}

TEST(Slider, MarkerAndText) {
  EXPECT_EQ(slider_marker(198, 3, 3, 3), 10);
  EXPECT_EQ(slider_marker(198, 0, 10, 5), 99);
  struct Case {
    int type;
    float v;
    const char* text;
  } cases[] = {{1, 0.004f, "0.004"}, {1, 0.5f, "0.5"},    {1, 12.0f, "12.0"},
               {1, -0.003f, "-0.003"}, {1, 1.5f, "1.5"},  {1, 2.0f, "2.0"},
               {1, 123.456f, "123.46"}, {0, 3.4f, "3"},   {0, 3.5f, "4"},
               {1, 0.0f, "0.0"}};
  for (const Case& c : cases) EXPECT_EQ(slider_text(c.type, c.v), c.text) << c.v;
}

TEST(Field, ScrollKeepsTheCursorInView) {
  // 24 columns; 30 characters typed with the cursor at the end.
  EXPECT_EQ(field_scroll(30, 24, 0, 30), 6);
  EXPECT_EQ(field_scroll(10, 24, 5, 10), 0);
  // Cursor moved left onto the first visible character: one more left.
  EXPECT_EQ(field_scroll(30, 24, 6, 6), 5);
  EXPECT_EQ(field_scroll(30, 24, 6, 5), 4);
}

TEST(ColorBar, CoordinateMaps) {
  // f = 4, W = 264: 256 columns for 256 entries.
  EXPECT_EQ(colorbar_index(4, 4, 264, 256), 0);
  EXPECT_EQ(colorbar_index(4 + 100, 4, 264, 256), 100);
  EXPECT_EQ(colorbar_index(0, 4, 264, 256), 0);
  EXPECT_EQ(colorbar_index(1000, 4, 264, 256), 255);
  EXPECT_EQ(colorbar_column(0, 4, 264, 256), 4);
  EXPECT_EQ(colorbar_column(255, 4, 264, 256), 259);
  EXPECT_EQ(colorbar_row(0, 259, 4), 258);  // clamped to wedge_y - 1
  EXPECT_EQ(colorbar_row(255, 259, 4), 4);
  EXPECT_EQ(colorbar_intensity(4, 259, 4), 255);
  EXPECT_EQ(colorbar_intensity(259, 259, 4), 0);
  EXPECT_EQ(colorbar_intensity(500, 259, 4), 0);
  EXPECT_EQ(colorbar_intensity(-50, 259, 4), 255);
}

TEST(ColorBar, DegenerateSizesDoNotDivideByZero) {
  EXPECT_EQ(colorbar_column(0, 4, 264, 1), 4);  // one entry
  EXPECT_EQ(colorbar_index(50, 4, 8, 256), 0);  // no room inside the frame
  EXPECT_EQ(colorbar_index(50, 4, 6, 256), 0);
  EXPECT_EQ(colorbar_intensity(3, 4, 4), 0);  // no curve field
  EXPECT_EQ(colorbar_row(100, 2, 4), 1);
}

TEST(ColorBar, Resampling) {
  // A 256-entry file over 0..100 loaded into a table over 0..50: entry i takes
  // line i / 2.
  for (int i : {0, 1, 2, 100, 255})
    EXPECT_EQ(colorbar_resample(i, 256, 0, 50, 256, 0, 100), i / 2) << i;
  // A file of 10 entries onto 100: entry i takes line i / 10.
  EXPECT_EQ(colorbar_resample(55, 100, 0, 1, 10, 0, 1), 5);
  EXPECT_EQ(colorbar_resample(99, 100, 0, 1, 10, 0, 1), 9);
  // Values beyond the file's range take its ends.
  EXPECT_EQ(colorbar_resample(255, 256, 0, 500, 256, 0, 100), 255);
  EXPECT_EQ(colorbar_resample(10, 256, -100, 0, 256, 0, 100), 0);
}

TEST(Browser, Parents) {
  EXPECT_EQ(browser_parent("/usr/local/"), "/usr/");
  EXPECT_EQ(browser_parent("/usr/"), "/");
  EXPECT_EQ(browser_parent("/"), "/");
  EXPECT_EQ(browser_parent(""), "");
  EXPECT_EQ(browser_parent("/usr/local/file"), "/usr/");
}

TEST(Browser, ResultsRelativeToTheWorkingDirectory) {
  EXPECT_EQ(browser_result("/home/u/run/", "f", "/home/u"), "run/f");
  EXPECT_EQ(browser_result("/home/u/", "f", "/home/u"), "f");
  EXPECT_EQ(browser_result("/tmp/", "f", "/home/u"), "/tmp/f");
  EXPECT_EQ(browser_result("/tmp/", "f", nullptr), "/tmp/f");
  // A plain prefix is not a parent directory.
  EXPECT_EQ(browser_result("/home/user2/", "f", "/home/u"), "/home/user2/f");
  EXPECT_EQ(browser_result("/home/u/", "f", "/home/u/"), "f");
  EXPECT_FALSE(path_inside("/home/user2/f", "/home/u"));
  EXPECT_TRUE(path_inside("/home/u/f", "/home/u"));
  EXPECT_FALSE(path_inside("/home/u", "/home/u"));
}

}  // namespace
