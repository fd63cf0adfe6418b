// Labels, the 3-D cursor, legend placement, window queries and images
// through the interface, under a private Xvfb.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "api/labels.h"
#include "api/redraw.h"
#include "api/window_api.h"
#include "graphics_fixture.h"
#include "render/gl_window.h"
#include "render/images.h"

using apib::ApiB;
using apib::capture_stdout;

namespace {

// Exercises the label, cursor, legend, window and image calls of the interface on open contexts,
// checking return codes together with the context fields behind them. Each test opens its contexts
// through the fixture, makes its calls and then reads the state directly, above all the list that
// starts at FirstLabel. New labels go to the head of that list, so the label just made is
// FirstLabel and older ones follow through next. Label identifiers come from one running count, so
// the test that expects fixed numbers must run before other tests make labels.
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();

// Walks the list from its head to the null at its end, so an empty list gives 0. A label still
// being typed is counted too.
int count_labels(const talvor_context* ctx) {
  int n = 0;
  for (const text_label* l = ctx->FirstLabel; l; l = l->next) n++;
  return n;
}

// Sends the string one key at a time and stops at its terminating zero, so a zero key has to be
// sent by calling talvor_edit_label directly. A failed ASSERT_EQ leaves only this helper, not the
// test that called it.
void type(int index, const char* keys) {
  for (const char* k = keys; *k; k++) ASSERT_EQ(talvor_edit_label(index, *k), 0);
}

}  // namespace

// First in the file: the identifiers of a fresh run.
TEST_F(ApiB, LabelIdentifiersAcrossContexts) {
  talvor_context* a = open_context(0);
  talvor_context* b = open_context(1);
  ASSERT_EQ(talvor_make_label(0, 10, 20, "first"), 0);
  ASSERT_EQ(talvor_make_label(1, 10, 20, "second"), 0);
  // Both contexts draw on the same count: slot 0 takes 1000, slot 1 takes 1001, and the label
  // begun next in slot 0 gets 1002, not 1001.
  EXPECT_EQ(a->FirstLabel->id, 1000);
  EXPECT_EQ(b->FirstLabel->id, 1001);
  int id = 0;
  ASSERT_EQ(talvor_new_label(0, 5, 5, &id), 0);
  EXPECT_EQ(id, 1002);
}

TEST_F(ApiB, LabelsAndWindowBadContext) {
  struct call {
    const char* name;
    std::function<int(int)> fn;
  };
  // Static storage lets the lambdas below use these variables without capturing them. They only
  // give the calls valid places to point at; their values are not checked.
  static int i;
  static float f[3];
  static unsigned long w;
  static char text[16];
  // Each name is compared with the printed message letter by letter, so a new entry must spell it
  // as the function prints it.
  const call calls[] = {
      {"talvor_make_label", [](int c) { return talvor_make_label(c, 0, 0, "x"); }},
      {"talvor_new_label", [](int c) { return talvor_new_label(c, 0, 0, &i); }},
      {"talvor_edit_label", [](int c) { return talvor_edit_label(c, 'x'); }},
      {"talvor_find_label", [](int c) { return talvor_find_label(c, &i, &i, &i); }},
      {"talvor_move_label", [](int c) { return talvor_move_label(c, 1000, 0, 0); }},
      {"talvor_delete_label", [](int c) { return talvor_delete_label(c, 1000); }},
      {"talvor_get_label", [](int c) { return talvor_get_label(c, 1, &i, &i, text, 16); }},
      {"talvor_set_cursor", [](int c) { return talvor_set_cursor(c, 0, 0, 0); }},
      {"talvor_get_cursor", [](int c) { return talvor_get_cursor(c, f, f, f); }},
      {"talvor_set_legends", [](int c) { return talvor_set_legends(c, TALVOR_TOP, 100); }},
      {"talvor_get_window", [](int c) { return talvor_get_window(c, &w, &i, &i); }},
      {"talvor_resize_3d_window", [](int c) { return talvor_resize_3d_window(c, 10, 10); }},
      {"talvor_save_window", [](int c) { return talvor_save_window(c, "x.xwd", TALVOR_XWD); }},
      {"talvor_print_window", [](int c) { return talvor_print_window(c); }},
      {"talvor_project", [](int c) { return talvor_project(c, f, f, f); }},
      {"talvor_unproject", [](int c) { return talvor_unproject(c, 0, 0, f, f); }},
      {"talvor_xyz_to_grid", [](int c) { return talvor_xyz_to_grid(c, 0, 0, 0, 0, 0, f, f, f); }},
      {"talvor_grid_to_xyz", [](int c) { return talvor_grid_to_xyz(c, 0, 0, 0, 0, 0, f, f, f); }},
      {"talvor_xyz_to_geo", [](int c) { return talvor_xyz_to_geo(c, 0, 0, 0, 0, 0, f, f, f); }},
      {"talvor_geo_to_xyz", [](int c) { return talvor_geo_to_xyz(c, 0, 0, 0, 0, 0, f, f, f); }},
  };
  // This test begins slot 3 alone. Slot 5 is therefore a legal number with no context behind it,
  // while 6, -1 and 1 << 30 lie outside the table.
  ASSERT_EQ(talvor_init_begin(3), 0);
  for (const call& c : calls)
    for (int index : {6, -1, 1 << 30, 5}) {
      SCOPED_TRACE(std::string(c.name) + " " + std::to_string(index));
      int rc = 0;
      std::string out = capture_stdout([&] { rc = c.fn(index); });
      EXPECT_EQ(rc, TALVOR_BAD_CONTEXT);
      // The whole output is compared, so a second message or a missing newline fails as well.
      EXPECT_EQ(out, std::string("bad context in ") + c.name + "\n");
    }
}

TEST_F(ApiB, TypingALabel) {
  talvor_context* ctx = open_context(0, 320, 240);
  ASSERT_NE(ctx, nullptr);
  ASSERT_GT(ctx->FontHeight, 0);
  // The label's y is its baseline. The box runs from y + descent - height to y + descent: with a
  // height of 12 and a descent of 3, y = 40 gives 31 to 43.
  const int fh = ctx->FontHeight, fd = ctx->FontDescent;
  int id = 0;
  ASSERT_EQ(talvor_new_label(0, 20, 40, &id), 0);
  const text_label* l = ctx->FirstLabel;
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(l->id, id);
  // State 1 marks a label that is still being typed; 0 marks a finished one.
  EXPECT_EQ(l->state, 1);
  EXPECT_EQ(l->x2, 20) << "an empty label has no width";
  // The text goes "H", "Hi", then back to "H", as the backspace takes off the last character.
  type(0, "Hi\b");
  EXPECT_STREQ(l->text, "H");
  EXPECT_EQ(l->len, 1);
  const int hw = l->x2 - l->x1;
  EXPECT_GT(hw, 0);
  ASSERT_EQ(talvor_edit_label(0, '\0'), 0);  // ignored
  // Key 13 is Return, which finishes the label and keeps its text.
  ASSERT_EQ(talvor_edit_label(0, 13), 0);
  EXPECT_STREQ(l->text, "H");
  EXPECT_EQ(l->state, 0);
  EXPECT_EQ(l->x1, 20);
  EXPECT_EQ(l->y1, 40 + fd - fh);
  EXPECT_EQ(l->y2, 40 + fd);
  // A finished label takes no more keys.
  type(0, "xyz");
  EXPECT_STREQ(l->text, "H");

  // Delete (127) removes like backspace; backspace on empty does nothing.
  ASSERT_EQ(talvor_new_label(0, 0, 100, &id), 0);
  // The text goes "a", "ab", then "a" after the delete and empty after the first backspace; the
  // second one finds nothing to remove.
  type(0, "ab\x7f\b\b");
  EXPECT_EQ(ctx->FirstLabel->len, 0);
  // Starting another label removes the empty one being typed...
  ASSERT_EQ(talvor_new_label(0, 0, 120, &id), 0);
  // The two are the finished "H" and the label just begun.
  EXPECT_EQ(count_labels(ctx), 2);
  EXPECT_EQ(ctx->FirstLabel->id, id);
  // ...and finishes one that has text.
  type(0, "k");
  ASSERT_EQ(talvor_new_label(0, 0, 140, &id), 0);
  // Newest first, the list now holds the new empty label, "k" and "H", which is why "k" is read
  // through next below.
  EXPECT_EQ(count_labels(ctx), 3);
  EXPECT_EQ(ctx->FirstLabel->next->state, 0);
  EXPECT_STREQ(ctx->FirstLabel->next->text, "k");
  // Return on an empty label removes it.
  ASSERT_EQ(talvor_edit_label(0, 13), 0);
  EXPECT_EQ(count_labels(ctx), 2);
  EXPECT_STREQ(ctx->FirstLabel->text, "k");

  // 999 characters at most, typed or made.
  ASSERT_EQ(talvor_new_label(0, 0, 160, &id), 0);
  // All 1005 keys return 0, though the last six are dropped.
  for (int n = 0; n < 1005; n++) ASSERT_EQ(talvor_edit_label(0, 'a'), 0);
  EXPECT_EQ(ctx->FirstLabel->len, 999);
  EXPECT_EQ(std::strlen(ctx->FirstLabel->text), 999u);
  std::string long_text(1500, 'z');
  // Text that is too long is cut to its first 999 characters and is not an error.
  ASSERT_EQ(talvor_make_label(0, 0, 180, long_text.c_str()), 0);
  EXPECT_EQ(ctx->FirstLabel->len, 999);
  EXPECT_EQ(std::string(ctx->FirstLabel->text), long_text.substr(0, 999));
  EXPECT_EQ(ctx->FirstLabel->next->state, 0) << "making a label finishes the one typed";
}

TEST_F(ApiB, FindingMovingAndReadingLabels) {
  talvor_context* ctx = open_context(0, 320, 240);
  ASSERT_EQ(talvor_make_label(0, 20, 40, "Hello"), 0);
  const text_label* hello = ctx->FirstLabel;
  // The box depends on the font, so its edges are read from the label instead of being written as
  // numbers.
  const int right = hello->x2, top = hello->y1, bottom = hello->y2;
  ASSERT_GT(right, 20);
  const int hello_id = hello->id;

  struct probe {
    int x, y;
    bool found;
  };
  // The edges belong to the box: right, top and bottom are hits, and one pixel beyond them is a
  // miss. The last probe needs a font that reaches at least 10 pixels above the baseline at 40.
  const probe probes[] = {{right, 40, true},      {right + 1, 40, false}, {20, top, true},
                          {20, top - 1, false},   {20, bottom, true},     {19, bottom, false},
                          {(20 + right) / 2, 30, true}};
  for (const probe& p : probes) {
    SCOPED_TRACE(testing::Message() << p.x << "," << p.y);
    // x and y go in as the probed point and come back as the label's own position, (20, 40), not a
    // corner of its box. On a miss all three variables keep their values.
    int x = p.x, y = p.y, id = -1;
    int rc = talvor_find_label(0, &x, &y, &id);
    if (p.found) {
      EXPECT_EQ(rc, TALVOR_OK);
      EXPECT_EQ(x, 20);
      EXPECT_EQ(y, 40);
      EXPECT_EQ(id, hello_id);
    } else {
      EXPECT_EQ(rc, TALVOR_FAIL);
      EXPECT_EQ(x, p.x);
      EXPECT_EQ(y, p.y);
      EXPECT_EQ(id, -1);
    }
  }
  // Overlapping labels: the newest is found.
  ASSERT_EQ(talvor_make_label(0, 22, 42, "World"), 0);
  const int world_id = ctx->FirstLabel->id;
  int x = 30, y = 38, id = 0;
  ASSERT_EQ(talvor_find_label(0, &x, &y, &id), 0);
  EXPECT_EQ(id, world_id);

  // Reading back: newest first, cut to the buffer.
  char text[8];
  // The filler shows how far the call writes: size 4 takes three characters and the terminating
  // zero, so text[4] must still be '#'.
  std::memset(text, '#', sizeof text);
  x = y = -1;
  ASSERT_EQ(talvor_get_label(0, 1, &x, &y, text, 4), 0);
  EXPECT_STREQ(text, "Wor");
  EXPECT_EQ(text[4], '#') << "nothing written past the size";
  EXPECT_EQ(x, 22);
  ASSERT_EQ(talvor_get_label(0, 2, &x, &y, text, sizeof text), 0);
  EXPECT_STREQ(text, "Hello");
  EXPECT_EQ(y, 40);
  // Marker values, to show that the four refused calls below leave their outputs alone.
  x = -5;
  std::strcpy(text, "same");
  // Positions count from 1, so with two labels both 0 and 3 are out of range. That is TALVOR_FAIL,
  // while an unusable buffer is TALVOR_BAD_VALUE.
  EXPECT_EQ(talvor_get_label(0, 0, &x, &y, text, sizeof text), TALVOR_FAIL);
  EXPECT_EQ(talvor_get_label(0, 3, &x, &y, text, sizeof text), TALVOR_FAIL);
  EXPECT_EQ(talvor_get_label(0, 1, &x, &y, text, 0), TALVOR_BAD_VALUE);
  EXPECT_EQ(talvor_get_label(0, 1, &x, &y, nullptr, 8), TALVOR_BAD_VALUE);
  EXPECT_EQ(x, -5);
  EXPECT_STREQ(text, "same");

  // Moving and deleting by identifier.
  ASSERT_EQ(talvor_move_label(0, hello_id, 100, 200), 0);
  // The label is changed in place, so the old pointer still serves. The move is 80 right and 160
  // down, and the box keeps its width.
  EXPECT_EQ(hello->x1, 100);
  EXPECT_EQ(hello->x2, 100 + (right - 20));
  EXPECT_EQ(hello->y2, bottom + 160);
  // Identifiers start at 1000, so no label has 999.
  EXPECT_EQ(talvor_move_label(0, 999, 1, 1), TALVOR_BAD_VALUE);
  EXPECT_EQ(talvor_delete_label(0, 999), TALVOR_BAD_VALUE);
  ASSERT_EQ(talvor_delete_label(0, world_id), 0);
  EXPECT_EQ(count_labels(ctx), 1);
  EXPECT_EQ(talvor_delete_label(0, world_id), TALVOR_BAD_VALUE);
  ASSERT_EQ(talvor_delete_label(0, hello_id), 0);
  EXPECT_EQ(ctx->FirstLabel, nullptr);
}

// Positions near the integer limits are kept at the window coordinate
// limit, so the label's box (position plus text width) and its drawing
// (window height minus position) stay in range; the frame draws.
TEST_F(ApiB, LabelPositionsAreBounded) {
  talvor_context* ctx = open_context(0, 160, 120);
  constexpr int MAX = std::numeric_limits<int>::max(), MIN = std::numeric_limits<int>::min();
  ASSERT_EQ(talvor_make_label(0, MAX, MAX, "x"), 0);
  ASSERT_EQ(talvor_make_label(0, MIN, MIN, "far"), 0);
  int id = 0;
  ASSERT_EQ(talvor_new_label(0, MAX, MIN, &id), 0);
  // This label is left unfinished on purpose; making the next one finishes it.
  type(0, "typed");
  ASSERT_EQ(talvor_make_label(0, 5, 6, "moved"), 0);
  ASSERT_EQ(talvor_move_label(0, ctx->FirstLabel->id, MIN + 1, MAX - 1), 0);
  // Newest first: "moved", "typed", "far", "x". Between them they cover positions given by moving,
  // starting and making a label.
  const int want[4][2] = {{-LABEL_POSITION_LIMIT, LABEL_POSITION_LIMIT},
                          {LABEL_POSITION_LIMIT, -LABEL_POSITION_LIMIT},
                          {-LABEL_POSITION_LIMIT, -LABEL_POSITION_LIMIT},
                          {LABEL_POSITION_LIMIT, LABEL_POSITION_LIMIT}};
  int k = 0;
  for (const text_label* l = ctx->FirstLabel; l; l = l->next, k++) {
    // Stops the loop before a fifth label could index past the table.
    ASSERT_LT(k, 4);
    EXPECT_EQ(l->x, want[k][0]) << k;
    EXPECT_EQ(l->y, want[k][1]) << k;
    EXPECT_LE(l->x1, l->x2) << k;
    EXPECT_LE(l->y1, l->y2) << k;
    EXPECT_GT(l->x2, l->x) << k;
  }
  EXPECT_EQ(k, 4);
  // The searched point is not pulled back to the limit: the largest integer misses, although the
  // same position given to "x" was stored at the limit, where the second search finds it.
  int x = MAX, y = MAX;
  EXPECT_EQ(talvor_find_label(0, &x, &y, &id), TALVOR_FAIL);
  x = LABEL_POSITION_LIMIT;
  y = LABEL_POSITION_LIMIT;
  EXPECT_EQ(talvor_find_label(0, &x, &y, &id), TALVOR_OK);
  EXPECT_EQ(talvor_draw_frame(0, 0), 0);
  talvor_swap_frame(0);
}

TEST_F(ApiB, CursorAndLegends) {
  talvor_context* ctx = open_context(2);
  // Cleared so that the check below can tell that setting the cursor asks for no new frame.
  ctx->Redraw = 0;
  ASSERT_EQ(talvor_set_cursor(2, 0.25f, -0.5f, 0.125f), 0);
  float x = 9, y = 9, z = 9;
  ASSERT_EQ(talvor_get_cursor(2, &x, &y, &z), 0);
  EXPECT_EQ(x, 0.25f);
  EXPECT_EQ(y, -0.5f);
  EXPECT_EQ(z, 0.125f);
  EXPECT_EQ(ctx->Redraw, 0);
  EXPECT_EQ(talvor_set_cursor(2, NaN, 0, 0), TALVOR_BAD_VALUE);
  EXPECT_EQ(talvor_set_cursor(2, 0, INFINITY, 0), TALVOR_BAD_VALUE);
  EXPECT_EQ(ctx->CursorX, 0.25f);

  struct lcase {
    int position, size, rc;
  };
  // Positions 28, 29, 37 and 38 are accepted here, with sizes from 10 to 1000 inclusive. {28, 9}
  // and {37, 1001} fail by size alone, {30, 20} and {27, 500} by position.
  const lcase cases[] = {{30, 20, TALVOR_BAD_VALUE},  {28, 9, TALVOR_BAD_VALUE},
                         {38, 1000, TALVOR_OK},       {37, 1001, TALVOR_BAD_VALUE},
                         {29, 10, TALVOR_OK},         {0, 100, TALVOR_BAD_VALUE},
                         {37, 64, TALVOR_OK},         {28, -5, TALVOR_BAD_VALUE},
                         {28, 500, TALVOR_OK},        {27, 500, TALVOR_BAD_VALUE}};
  for (const lcase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.position << " " << c.size);
    // Taken before the call, since a refused pair must leave the last accepted one whole: after
    // {38, 1000}, the refused {37, 1001} still leaves 38 and 1000.
    const int pos = ctx->LegendPosition, size = ctx->LegendSize;
    EXPECT_EQ(talvor_set_legends(2, c.position, c.size), c.rc);
    if (c.rc == TALVOR_OK) {
      EXPECT_EQ(ctx->LegendPosition, c.position);
      EXPECT_EQ(ctx->LegendSize, c.size);
    } else {
      EXPECT_EQ(ctx->LegendPosition, pos);
      EXPECT_EQ(ctx->LegendSize, size);
    }
  }
}

TEST_F(ApiB, WindowQueriesAndImages) {
  talvor_context* ctx = open_context(0, 320, 240);
  unsigned long win = 0;
  int w = 0, h = 0;
  ASSERT_EQ(talvor_get_window(0, &win, &w, &h), 0);
  EXPECT_EQ(win, ctx->GfxWindow);
  EXPECT_NE(win, 0u);
  EXPECT_EQ(w, 320);
  EXPECT_EQ(h, 240);
  ASSERT_EQ(talvor_resize_3d_window(0, 200, 100), 0);
  ASSERT_EQ(talvor_get_window(0, &win, &w, &h), 0);
  EXPECT_EQ(w, 200);
  EXPECT_EQ(h, 100);
  EXPECT_EQ(talvor_resize_3d_window(0, 0, 100), TALVOR_BAD_VALUE);
  EXPECT_EQ(talvor_resize_3d_window(0, 100, -1), TALVOR_BAD_VALUE);
  EXPECT_EQ(ctx->WinWidth, 200);
  // The file size check further down counts on 320 by 240 pixels.
  ASSERT_EQ(talvor_resize_3d_window(0, 320, 240), 0);

  EXPECT_EQ(talvor_get_image_formats(), talvor::render::save_formats());
  EXPECT_NE(talvor_get_image_formats() & TALVOR_XWD, 0);

  talvor::test::TempDir out;
  // An empty name writes nothing.
  EXPECT_EQ(talvor_save_window(0, "", TALVOR_XWD), TALVOR_FAIL);
  EXPECT_EQ(talvor_save_window(0, nullptr, TALVOR_XWD), TALVOR_FAIL);
  // XMapWindow only queues a request; XSync waits until the server has handled it, so the window
  // is mapped before it is saved. False keeps waiting events in the queue.
  XMapWindow(GfxDpy, ctx->GfxWindow);
  XSync(GfxDpy, False);
  const std::string file = out.file("window.xwd");
  std::string said = capture_stdout([&] { EXPECT_EQ(talvor_save_window(0, file.c_str(), TALVOR_XWD), 0); });
  struct stat st{};
  ASSERT_EQ(stat(file.c_str(), &st), 0) << said;
  // A lower bound of one byte per pixel plus some header: 100 + 76800 = 76900.
  EXPECT_GT(st.st_size, 100 + 320 * 240);
  // A write that cannot happen is a failure.
  capture_stdout([&] {
    EXPECT_EQ(talvor_save_window(0, out.file("no/such/dir/x.xwd").c_str(), TALVOR_XWD), TALVOR_FAIL);
  });

  // Printing with no converters or spooler to be found fails.
  const char* old_path = getenv("PATH");
  // Copied because setenv may invalidate the pointer that getenv returned.
  std::string saved = old_path ? old_path : "";
  setenv("PATH", out.path().c_str(), 1);
  int rc = 0;
  capture_stdout([&] { rc = talvor_print_window(0); });
  // Put back before the result is checked, so the changed path does not reach later code.
  setenv("PATH", saved.c_str(), 1);
  EXPECT_EQ(rc, TALVOR_FAIL);

  // A context without a window.
  open_context(1);
  // 10 by 10 is a valid size, so the failure comes from the missing window and is TALVOR_FAIL, not
  // TALVOR_BAD_VALUE.
  EXPECT_EQ(talvor_resize_3d_window(1, 10, 10), TALVOR_FAIL);
  EXPECT_EQ(talvor_save_window(1, out.file("none.xwd").c_str(), TALVOR_XWD), TALVOR_FAIL);
  EXPECT_EQ(talvor_print_window(1), TALVOR_FAIL);
  // stat has to fail here: the refused save left no file behind.
  EXPECT_NE(stat(out.file("none.xwd").c_str(), &st), 0);
}
