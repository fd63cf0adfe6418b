// The button matrix: cell geometry, rows and their limit, clicks, states and
// colors, scrolling by keys and by its scrollbar, resizing and emptying.
#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <array>
#include <string>
#include <vector>

#include "harness.h"
#include "lui5/lui.h"

namespace tl = talvor::test::lui;

namespace {

// Filled by on_cell with one {row, column, mouse button} entry per reported click. It outlives
// each test, so SetUp empties it once the matrix is on screen.
std::vector<std::array<int, 3>> cells;
int on_cell(lui_button_matrix*, int row, int col, int button) {
  cells.push_back({row, col, button});
  return 0;
}

class Matrix : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(tl::start()) << tl::error(); }
  void SetUp() override {
    ASSERT_NE(tl::display(), nullptr) << tl::error();
    top = tl::top_window(500, 400);
    // The matrix ends at x = 310 and y = 180, so a pointer parked here is outside it and cannot
    // affect how it is first drawn.
    tl::move(top, 495, 395);
    // Must be read before the matrix exists: DestroyFreesItsScrollbar expects the count to return
    // to this value.
    before = LUI_EventCount;
    m = LUI_ButtonMatrixCreate(top, 10, 10, 300, 170, 6);
    LUI_ButtonMatrixCallback(m, on_cell);
    XMapWindow(tl::display(), m->mainwindow);
    tl::settle(m->mainwindow);
    cells.clear();
  }
  void TearDown() override {
    LUI_DestroyWindow(top);
    tl::pump();
  }
  // Names continue from m->rows, so repeated calls keep numbering upwards. Column 3 has no label,
  // which the click test relies on, and column 5 is magenta (1, 0, 1), which the color test reads
  // back as 0xff00ff.
  void add_rows(int n) {
    for (int i = 0; i < n; i++) {
      std::string a = "Var" + std::to_string(m->rows);
      char* labels[6] = {a.data(), (char*)"ISO", (char*)"HSLICE", nullptr, (char*)"V", (char*)"VOL"};
      float r[6] = {1, 1, 1, 1, 1, 1}, g[6] = {0, 0, 0, 0, 0, 0}, b[6] = {0, 0, 0, 0, 0, 1};
      LUI_ButtonMatrixAddRow(m, labels, r, g, b);
    }
  }
  // Counts rows from the top of the view, not from row 0 of the data, so after scrolling the same
  // y reaches a later row. With 17-pixel rows, cy(2) is 39.
  int cy(int visible_row) { return visible_row * m->bheight + 5; }
  int cx(int col) { return col * m->bwidth + 20; }
  Window top = 0;
  int before = 0;
  lui_button_matrix* m = nullptr;
};

// The columns start 18 pixels right of the requested x of 10. The remaining 300 - 18 = 282 pixels
// give six columns of 47, and 170 / 17 gives ten visible rows.
TEST_F(Matrix, CellGeometry) {
  EXPECT_EQ(m->bwidth, 47);
  EXPECT_EQ(m->bheight, 17);
  EXPECT_EQ(m->viewrows, 10);
  EXPECT_EQ(m->maxchars, 5);
  EXPECT_EQ(m->x, 28);
  EXPECT_EQ(LUI_LayoutGet(LUI_SAME_X), 28);
  EXPECT_EQ(LUI_LayoutGet(LUI_SAME_W), 282);
  EXPECT_EQ(LUI_LayoutGet(LUI_SAME_H), 168);
}

TEST_F(Matrix, RowsStopAtFifty) {
  add_rows(50);
  // Capturing starts after the first fifty rows, so the text compared can only come from the row
  // that is refused.
  testing::internal::CaptureStdout();
  add_rows(1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error in LUI_ButtonMatrixAddRow: too many rows\n");
  EXPECT_EQ(m->rows, 50);
}

TEST_F(Matrix, ClicksReportOnlyCellsWithLabels) {
  add_rows(3);
  tl::click(m->mainwindow, cx(1), cy(2), 1);
  tl::click(m->mainwindow, cx(4), cy(0), 3);
  tl::click(m->mainwindow, cx(3), cy(1), 1);  // no label
  tl::click(m->mainwindow, cx(1), cy(5), 1);  // below the last row
  ASSERT_EQ(cells.size(), 2u);
  EXPECT_EQ(cells[0], (std::array<int, 3>{2, 1, 1}));
  EXPECT_EQ(cells[1], (std::array<int, 3>{0, 4, 3}));
  EXPECT_EQ(LUI_ButtonMatrixGetState(m, 2, 1), 0);  // the application sets states
}

TEST_F(Matrix, StatesAndColors) {
  add_rows(3);
  LUI_ButtonMatrixSetState(m, 1, 5, 1);
  EXPECT_EQ(LUI_ButtonMatrixGetState(m, 1, 5), 1);
  // Pixel (275, 25) is in row 1, column 5, which spans x 235 to 281. It lies towards the right end
  // of the cell, past the short label, so it shows the fill.
  EXPECT_EQ(tl::rgb(m->mainwindow, 5 * 47 + 40, 17 + 8), 0xff00ffu);
  LUI_ButtonMatrixSetColor(m, 1, 5, 0, 1, 0);
  EXPECT_EQ(tl::rgb(m->mainwindow, 5 * 47 + 40, 17 + 8), 0x00ff00u);
  LUI_ButtonMatrixSetState(m, 1, 5, 0);
  EXPECT_EQ(tl::rgb(m->mainwindow, 5 * 47 + 40, 17 + 8), 0x999999u);
  // Grid lines along each cell's bottom and right edges.
  EXPECT_EQ(tl::rgb(m->mainwindow, 46, 8), 0x000000u);
  EXPECT_EQ(tl::rgb(m->mainwindow, 20, 16), 0x000000u);
  LUI_ButtonMatrixSetState(m, 9, 1, 1);  // no such row: ignored
  EXPECT_EQ(LUI_ButtonMatrixGetState(m, 9, 1), 0);
  // A cell relabelled with its own label keeps it (the copy is made first).
  LUI_ButtonMatrixChangeLabel(m, 0, 1, m->labels[0][1]);
  EXPECT_STREQ(m->labels[0][1], "ISO");
  LUI_ButtonMatrixChangeLabel(m, 0, 1, nullptr);
  EXPECT_EQ(m->labels[0][1], nullptr);
}

// Twelve rows in a view of ten leave toprow a range of 0 to 2. The third Down and the third Up
// each press against an end and must change nothing.
TEST_F(Matrix, ArrowKeysScrollWithinLimits) {
  add_rows(12);
  tl::move(m->mainwindow, 50, 50);
  tl::key(XK_Down);
  tl::key(XK_Down);
  EXPECT_EQ(m->toprow, 2);
  tl::key(XK_Down);
  EXPECT_EQ(m->toprow, 2);
  EXPECT_FLOAT_EQ(m->scrollbar->position, 100.0f);
  // A click now lands two rows further down.
  tl::click(m->mainwindow, cx(0), cy(0));
  EXPECT_EQ(cells.back()[0], 2);
  tl::key(XK_Up);
  EXPECT_EQ(m->toprow, 1);
  tl::key(XK_Up);
  tl::key(XK_Up);
  EXPECT_EQ(m->toprow, 0);
}

TEST_F(Matrix, ScrollbarShowBottomResizeEmpty) {
  add_rows(30);
  // Ten of thirty rows are visible, so the knob takes a third of the trough.
  EXPECT_NEAR(m->scrollbar->size, 100.0f / 3, 0.01f);
  LUI_ButtonMatrixShowBottom(m);
  EXPECT_EQ(m->toprow, 20);
  tl::settle(m->scrollbar->window);
  // The knob is at the bottom, so a click near the top pages up. A knob of 33.3% steps 33.3 / 66.7
  // = 50% of the range, and half of the 20 hidden rows moves toprow from 20 to 10.
  tl::click(m->scrollbar->window, 8, 5);  // page up
  EXPECT_EQ(m->toprow, 10);
  // 340 / 17 shows 20 rows, whose largest toprow is 30 - 20 = 10, so the position just survives.
  // At 600 all thirty rows fit, which forces toprow to 0 and a full-length knob.
  LUI_ButtonMatrixResize(m, 300, 340);
  EXPECT_EQ(m->viewrows, 20);
  EXPECT_EQ(m->toprow, 10);
  LUI_ButtonMatrixResize(m, 300, 600);
  EXPECT_EQ(m->toprow, 0);
  EXPECT_FLOAT_EQ(m->scrollbar->size, 100.0f);
  LUI_ButtonMatrixEmpty(m);
  EXPECT_EQ(m->rows, 0);
  tl::click(m->mainwindow, cx(1), cy(0));
  EXPECT_TRUE(cells.empty());
}

TEST_F(Matrix, DestroyFreesItsScrollbar) {
  add_rows(2);
  LUI_ButtonMatrixDestroy(m);
  EXPECT_EQ(LUI_EventCount, before);
}

}  // namespace
