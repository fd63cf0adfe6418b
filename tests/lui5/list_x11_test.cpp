// The list and the scrollbar: selection by click and by drag, knob size,
// paging and dragging, motion coalescing, and their lifetimes.
#include <gtest/gtest.h>

#include <X11/extensions/XTest.h>

#include <string>
#include <utility>
#include <vector>

#include "harness.h"
#include "lui5/lui.h"

namespace tl = talvor::test::lui;

namespace {

// Callbacks are plain functions, so they record into globals. Each pair is the entry and its new
// state, 1 for selected; SetUp clears the list.
std::vector<std::pair<int, int>> list_calls;
int on_list(lui_list*, int entry, int flag) {
  list_calls.emplace_back(entry, flag);
  return 0;
}
// SetUp does not clear this one, so a test that reads it clears it first.
std::vector<float> sb_calls;
int on_sb(lui_scrollbar*, float pos) {
  sb_calls.push_back(pos);
  return 0;
}

std::vector<std::string> names(int n) {
  std::vector<std::string> v;
  for (int i = 0; i < n; i++) v.push_back("entry " + std::to_string(i));
  return v;
}

class List : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(tl::start()) << tl::error(); }
  void SetUp() override {
    ASSERT_NE(tl::display(), nullptr) << tl::error();
    // Fixes the bevel at 3 pixels; the sizes and positions expected in these tests are worked out
    // from it.
    LUI_FrameWidth(3);
    top = tl::top_window(500, 400);
    // Parks the pointer in the corner, away from the widgets, so that no test starts with it
    // inside one.
    tl::move(top, 495, 395);
    // Taken before the list exists, so a test that destroys the list can expect exactly this count
    // again.
    before = LUI_EventCount;
    // 10 rows: (138 - 2 - 6) / 13.
    l = LUI_ListCreate(top, 10, 10, 220, 138, 0);
    LUI_ListCallback(l, on_list);
    ASSERT_TRUE(tl::settle(l->window));
    text = names(30);
    // The pointers lead into the strings of text, so text must not be resized or reassigned after
    // this.
    for (auto& s : text) ptrs.push_back(s.data());
    list_calls.clear();
  }
  void TearDown() override {
    LUI_DestroyWindow(top);
    tl::pump();
  }
  // A y inside the given row. Row 7 gives 3 + 7 x 13 + 5 = 99, which the list maps back as (99 -
  // 3) / 13 = 7.
  int row_y(int row) { return LUI_Border + row * LUI_Font_height + 5; }
  Window top = 0;
  int before = 0;
  lui_list* l = nullptr;
  std::vector<std::string> text;
  std::vector<char*> ptrs;
};

TEST_F(List, GeometryAndRemembredPlacement) {
  EXPECT_EQ(l->rows, 10);
  EXPECT_EQ(l->width, 194);
  EXPECT_EQ(l->height, 136);
  // Counted in pixels, not characters: the width of 194 less a 3-pixel bevel on each side.
  EXPECT_EQ(l->columns, 188);
  // The requested width of 220 is shared out as 194 for the list, a gap of 6 and 20 for the
  // scrollbar.
  EXPECT_EQ(l->vsb->x, 10 + 194 + 6);
  EXPECT_EQ(l->hsb, nullptr);
  // The remembered geometry is the scrollbar's.
  EXPECT_EQ(LUI_LayoutGet(LUI_SAME_X), l->vsb->x);
  EXPECT_EQ(LUI_LayoutGet(LUI_SAME_W), 20);
}

TEST_F(List, ClickAndDragToggleEachRowOnce) {
  LUI_ListLoad(l, 30, ptrs.data(), 0);
  tl::click(l->window, 50, row_y(7));
  EXPECT_EQ(LUI_ListGetStatus(l, 7), 1);
  // x = 150 lies to the right of the text ("entry 7" is 7 x 8 = 56 pixels wide), so this reads the
  // row's background.
  EXPECT_EQ(tl::rgb(l->window, 150, row_y(7)), 0x000000u);  // selected: black row
  EXPECT_EQ(tl::rgb(l->window, 150, row_y(6)), 0x999999u);
  list_calls.clear();
  tl::move(l->window, 50, row_y(2));
  tl::press(1);
  tl::move(l->window, 50, row_y(5));
  // The pointer jumped from row 2 to row 5 in one motion, yet the rows between are toggled and
  // reported too, in the order of the drag.
  EXPECT_EQ(list_calls, (std::vector<std::pair<int, int>>{{2, 1}, {3, 1}, {4, 1}, {5, 1}}));
  list_calls.clear();
  tl::move(l->window, 50, row_y(3));
  tl::release(1);
  // Going back toggles the rows entered, 4 and then 3. Row 5, where the drag turned, is not
  // toggled again and stays selected.
  EXPECT_EQ(list_calls, (std::vector<std::pair<int, int>>{{4, 0}, {3, 0}}));
  EXPECT_EQ(LUI_ListGetStatus(l, 2), 1);
  EXPECT_EQ(LUI_ListGetStatus(l, 3), 0);
  EXPECT_EQ(LUI_ListGetStatus(l, 5), 1);
  EXPECT_EQ(LUI_ListGetStatus(l, -1), 0);
  EXPECT_EQ(LUI_ListGetStatus(l, 30), 0);
  // Setting status calls nothing.
  list_calls.clear();
  LUI_ListSetStatusAll(l, 0);
  // Index 40 is beyond the 30 entries and is ignored.
  LUI_ListSetStatus(l, 40, 1);
  EXPECT_TRUE(list_calls.empty());
  EXPECT_EQ(LUI_ListGetStatus(l, 5), 0);
}

TEST_F(List, PressOnTheTopBevelIsOnTheFirstRow) {
  // The row is (y - bevel) / font height, truncated towards zero.
  LUI_ListLoad(l, 30, ptrs.data(), 0);
  tl::click(l->window, 50, 1);
  EXPECT_EQ(list_calls, (std::vector<std::pair<int, int>>{{0, 1}}));
  // A drag that leaves over the top keeps extending to the first row only.
  list_calls.clear();
  tl::move(l->window, 50, row_y(3));
  tl::press(1);
  tl::move(l->window, 50, 0);
  tl::release(1);
  // Row 0 ends at 0 because the click above had selected it; a drag toggles each row by its own
  // state and does not copy that of the first.
  EXPECT_EQ(list_calls, (std::vector<std::pair<int, int>>{{3, 1}, {2, 1}, {1, 1}, {0, 0}}));
}

// A drag counts only if its press hit an entry. Row 6 is empty with 3 entries loaded, so moving up
// over rows 1 and 0 must not toggle them.
TEST_F(List, PressBelowTheLastEntryChangesNothingEvenWhenDragged) {
  LUI_ListLoad(l, 3, ptrs.data(), 0);
  tl::move(l->window, 50, row_y(6));
  tl::press(1);
  tl::move(l->window, 50, row_y(1));
  tl::move(l->window, 50, row_y(0));
  tl::release(1);
  EXPECT_TRUE(list_calls.empty());
  for (int i = 0; i < 3; i++) EXPECT_EQ(LUI_ListGetStatus(l, i), 0);
}

TEST_F(List, ShortListHasAFullKnobThatDoesNotScroll) {
  LUI_ListLoad(l, 3, ptrs.data(), 0);
  // 10 rows for 3 entries would be 333 percent; the size is capped at 100.
  EXPECT_FLOAT_EQ(l->vsb->size, 100.0f);
  ASSERT_TRUE(tl::settle(l->vsb->window));
  tl::click(l->vsb->window, 10, l->vsb->height - 2);
  tl::move(l->vsb->window, 10, 40);
  tl::press(1);
  tl::move(l->vsb->window, 10, 120);
  tl::release(1);
  EXPECT_EQ(l->topstring, 0);
  EXPECT_EQ(l->vsb->dragging, 0);
}

TEST_F(List, ScrollbarPagesAndDragsTheList) {
  LUI_ListLoad(l, 30, ptrs.data(), 0);
  lui_scrollbar* sb = l->vsb;
  // 10 visible rows of 30 entries.
  EXPECT_NEAR(sb->size, 33.33f, 0.01f);
  ASSERT_TRUE(tl::settle(sb->window));
  // Knob: trough 136 - 8 = 128 long, knob 42.
  tl::click(sb->window, 10, 120);
  // A click below the knob pages down by the 10 visible rows. The top entry can go up to 30 - 10 =
  // 20, so 10 is halfway.
  EXPECT_FLOAT_EQ(sb->position, 50.0f);
  EXPECT_EQ(l->topstring, 10);
  tl::click(sb->window, 10, 120);
  EXPECT_FLOAT_EQ(sb->position, 100.0f);
  EXPECT_EQ(l->topstring, 20);
  tl::click(sb->window, 10, 5);
  EXPECT_EQ(l->topstring, 10);
  // Drag the knob to the top and beyond.
  int knob_top = 3 + 1 + (136 - 6 - 42 - 2) / 2;
  // At position 50 the knob starts at 3 + 1 + 86 / 2 = 47. Pressing 5 pixels into it starts a
  // drag, where a press beside it would page.
  tl::move(sb->window, 10, knob_top + 5);
  tl::press(1);
  EXPECT_EQ(sb->dragging, 1);
  tl::move(sb->window, 10, -50);
  tl::release(1);
  // The pointer went far above the trough, and the position stops at 0.
  EXPECT_FLOAT_EQ(sb->position, 0.0f);
  EXPECT_EQ(l->topstring, 0);
  // The rows shown follow: entry 0 in the first row is unselected gray.
  EXPECT_EQ(tl::rgb(l->window, 150, row_y(0)), 0x999999u);
}

TEST_F(List, HorizontalScrollbarSizesToTheWidestEntry) {
  lui_list* h = LUI_ListCreate(top, 10, 200, 220, 100, 1);
  ASSERT_NE(h->hsb, nullptr);
  std::string wide(47, 'w');  // 376 pixels
  char* one[] = {wide.data()};
  LUI_ListLoad(h, 1, one, 0);
  EXPECT_EQ(h->maxwidth, 376);
  // 188 of 376 pixels are visible, so the knob takes 50 percent.
  EXPECT_NEAR(h->hsb->size, 188.0f * 100.0f / 376.0f, 0.01f);
  LUI_ScrollBarCallback(h->hsb, h->hsb->callback);
  ASSERT_TRUE(tl::settle(h->hsb->window));
  tl::click(h->hsb->window, h->hsb->width - 3, 10);
  // The offset is in pixels; one page to the right reaches the largest offset, where the end of
  // the text meets the right edge.
  EXPECT_EQ(h->leftoffset, 376 - 188);
  // Destroyed here because its strings live in this test's locals, which are gone by the time
  // TearDown runs.
  LUI_ListDestroy(h);
}

TEST_F(List, QueuedMotionCostsOneCallback) {
  lui_scrollbar* sb = LUI_ScrollBarCreate(top, 300, 10, 20, 300, 1);
  LUI_ScrollBarSet(sb, 10, 0);
  LUI_ScrollBarCallback(sb, on_sb);
  ASSERT_TRUE(tl::settle(sb->window));
  tl::move(sb->window, 10, 8);
  tl::press(1);
  ASSERT_EQ(sb->dragging, 1);
  sb_calls.clear();
  Display* d = tl::display();
  int rx, ry;
  Window child;
  XTranslateCoordinates(d, sb->window, DefaultRootWindow(d), 10, 0, &rx, &ry, &child);
  // Sent directly because tl::move pumps after each motion and would leave nothing to coalesce.
  // Handled one by one, these and the last motion would make 10001 callbacks.
  for (int i = 0; i < 10000; i++) XTestFakeMotionEvent(d, DefaultScreen(d), rx, ry + 20 + i % 100, CurrentTime);
  XTestFakeMotionEvent(d, DefaultScreen(d), rx, ry + 150, CurrentTime);
  XSync(d, False);  // every motion event is now in the queue
  tl::pump();
  EXPECT_EQ(sb_calls.size(), 1u);
  tl::release(1);
  LUI_ScrollBarDestroy(sb);
}

TEST_F(List, TinyScrollbarsAreSafe) {
  lui_scrollbar* sb = LUI_ScrollBarCreate(top, 300, 10, 20, 12, 1);
  LUI_ScrollBarSet(sb, 50, 0);
  LUI_ScrollBarCallback(sb, on_sb);
  ASSERT_TRUE(tl::settle(sb->window));
  sb_calls.clear();
  tl::move(sb->window, 10, 5);
  tl::press(1);
  tl::move(sb->window, 10, 9);
  tl::release(1);
  // Written as two comparisons, so a NaN from dividing by an empty trough would fail as well.
  for (float p : sb_calls) EXPECT_TRUE(p >= 0 && p <= 100) << p;
  LUI_ScrollBarSet(sb, 100, 0);
  tl::click(sb->window, 10, 10);
  // A knob of size 100 leaves nothing to scroll, so the click keeps the position at 0.
  EXPECT_FLOAT_EQ(sb->position, 0.0f);
  LUI_ScrollBarDestroy(sb);
}

TEST_F(List, OwnedStringsUnloadAndDestroyFreesTheScrollbars) {
  // Loaded with 1 as the last argument, the array and its strings belong to the list, and the test
  // does not free them.
  char** owned = static_cast<char**>(malloc(2 * sizeof(char*)));
  owned[0] = strdup("a");
  owned[1] = strdup("b");
  LUI_ListLoad(l, 2, owned, 1);
  LUI_ListSetStatus(l, 1, 1);
  LUI_ListLoad(l, 2, l->strings, 1);  // the same array again: kept, selection cleared
  EXPECT_STREQ(l->strings[1], "b");
  EXPECT_EQ(LUI_ListGetStatus(l, 1), 0);
  LUI_ListUnload(l);
  EXPECT_EQ(l->numstrings, 0);
  LUI_ListLoad(l, 3, ptrs.data(), 0);
  LUI_ListUnload(l);  // not owned: unchanged
  EXPECT_EQ(l->numstrings, 3);
  testing::internal::CaptureStdout();
  LUI_ListLoad(nullptr, 0, nullptr, 0);
  LUI_ListDestroy(nullptr);
  // The match is exact, including the two spaces after each colon.
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Error in LUI_ListLoad:  NULL list argument\nError in LUI_ListDestroy:  NULL list argument\n");
  LUI_ListDestroy(l);
  // The list's scrollbar had an entry of its own, so this also shows that it went with the list.
  EXPECT_EQ(LUI_EventCount, before);
}

TEST_F(List, OwnerMayDestroyTheScrollbarsEitherSide) {
  // Destroying the scrollbars first leaves a list that works without them.
  lui_list* h = LUI_ListCreate(top, 250, 10, 220, 138, 1);
  LUI_ScrollBarDestroy(h->vsb);
  LUI_ScrollBarDestroy(h->hsb);
  // Destroying a scrollbar clears the list's pointer to it, which lets the load below run without
  // one.
  EXPECT_EQ(h->vsb, nullptr);
  EXPECT_EQ(h->hsb, nullptr);
  LUI_ListLoad(h, 30, ptrs.data(), 0);
  LUI_ListUnload(h);
  LUI_ListDestroy(h);
  // Destroying them after the list (which took them along) frees nothing twice.
  lui_scrollbar* v = l->vsb;
  LUI_ListDestroy(l);
  LUI_ScrollBarDestroy(v);
  // A second destroy of the same list; like the scrollbar call before it, it must leave the event
  // count unchanged.
  LUI_ListDestroy(l);
  EXPECT_EQ(LUI_EventCount, before);
}

}  // namespace
