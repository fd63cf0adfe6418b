// The color table editor: freehand strokes, keys and their change codes,
// copy and paste, and its color files saved and read back.
#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <cstdio>
#include <string>
#include <vector>

#include "harness.h"
#include "lui5/helpers.h"
#include "lui5/lui.h"
#include "run.h"

namespace tl = talvor::test::lui;
using talvor::test::TempDir;

namespace {

// Edits a 256-entry color table and five curve parameters through synthetic strokes and keys, then
// checks the caller's arrays, the drawn pixels and the change codes the callback collected. The
// fixture attaches its own table to a new editor for each test and clears the codes last, so only
// the test's input is counted. Positions are found by searching the toolkit's own coordinate
// mappings. The save and load keys read a file name from standard input, so those tests redirect
// stdin and capture stdout around the key press.
std::vector<int> codes;
int on_change(lui_colorbar*, int code) {
  codes.push_back(code);
  return 0;
}

// These shifts match the R, G, B, A packing chosen in SetUp, with red in the low byte. For
// 0x80FF0000 they give red 0, green 0, blue 255 and alpha 128.
int red(uint32_t e) { return e & 0xff; }
int green(uint32_t e) { return (e >> 8) & 0xff; }
int blue(uint32_t e) { return (e >> 16) & 0xff; }
int alpha(uint32_t e) { return (e >> 24) & 0xff; }

class ColorBar : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(tl::start()) << tl::error(); }
  void SetUp() override {
    ASSERT_NE(tl::display(), nullptr) << tl::error();
    // Frame width and packing are toolkit-wide settings, so each test sets them again before
    // creating its editor.
    LUI_FrameWidth(3);
    LUI_ColorBarPacking(LUI_PACK('R', 'G', 'B', 'A'));
    top = tl::top_window(700, 500);
    // Parks the pointer in the far corner, outside the editor.
    tl::move(top, 695, 495);
    // Red and blue rise with the index, green falls and alpha is full: entry 100 is 0xff649b64.
    // Each entry is distinct, so a misplaced one shows up.
    for (int i = 0; i < 256; i++) table[i] = 0xff000000u | (i << 16) | ((255 - i) << 8) | i;
    cb = LUI_ColorBarCreate(top, 10, 10, 300, 200);
    // The editor writes its edits straight into table and params, which is why the tests can read
    // results from them.
    LUI_ColorBarChange(cb, "T", 0, 100, table, 256, params);
    LUI_ColorBarCallback(cb, on_change);
    ASSERT_TRUE(tl::settle(cb->window));
    codes.clear();
  }
  void TearDown() override {
    LUI_DestroyWindow(top);
    tl::pump();
  }
  // The pointer column of an entry and row of an intensity.
  int x_of(int e) {
    // Takes the leftmost column that maps to the entry, or -1 when the editor is too narrow to
    // give it one.
    for (int x = 0; x < cb->width; x++)
      if (talvor::lui::colorbar_index(x, cb->framewidth, cb->width, cb->table_size) == e) return x;
    return -1;
  }
  int y_of(int v) {
    // Intensity falls going down, so this is the highest row at or below v. It need not be exactly
    // v, so callers convert the row back to get the value to expect. Without a match it returns
    // the first row under the curves.
    for (int y = 0; y < cb->wedge_y; y++)
      if (talvor::lui::colorbar_intensity(y, cb->wedge_y, cb->framewidth) <= v) return y;
    return cb->wedge_y;
  }
  void feed(const std::string& line) {
    talvor::test::write_file(dir.file("stdin"), line + "\n");
    // Reopening stdin for each command drops whatever was left unread and any end-of-file state
    // from the last one.
    ASSERT_NE(freopen(dir.file("stdin").c_str(), "r", stdin), nullptr);
  }
  std::string command(char c, const std::string& input) {
    // The input must be in place before the key is sent, because the name is read while the key is
    // handled. The flush pushes buffered output into the capture before it is collected.
    feed(input);
    testing::internal::CaptureStdout();
    tl::move(cb->window, 150, 50);
    tl::type(std::string(1, c));
    fflush(stdout);
    return testing::internal::GetCapturedStdout();
  }
  Window top = 0;
  lui_colorbar* cb = nullptr;
  uint32_t table[256];
  float params[5] = {1.5f, 0, 0.05f, 0, 0};
  TempDir dir;
};

TEST_F(ColorBar, Layout) {
  EXPECT_EQ(cb->framewidth, 4);
  // In numbers, the curves end at row 161, the marker sits at 173 and the label at 195.
  EXPECT_EQ(cb->wedge_y, 200 - 13 - 26);
  EXPECT_EQ(cb->marker_y, 200 - 13 - 14);
  EXPECT_EQ(cb->label_y, 195);
  // The wedge shows each entry's color under its column.
  int x = x_of(100);
  EXPECT_EQ(tl::rgb(cb->window, x, cb->wedge_y + 5), (100u << 16) | (155u << 8) | 100u);
  // The curves: blue (drawn over red, both i) and green (255 - i) of entry
  // 100 at their rows; the opacity curve (all 255) runs along the top row,
  // since no opacity edit has yet found the table wholly opaque.
  int c = talvor::lui::colorbar_column(100, 4, 300, 256);
  EXPECT_EQ(blue(table[100]), 100);
  // The toolkit's blue is 0x007fff, not pure blue.
  EXPECT_EQ(tl::rgb(cb->window, c, talvor::lui::colorbar_row(100, cb->wedge_y, 4)), 0x007fffu);
  EXPECT_EQ(tl::rgb(cb->window, c, talvor::lui::colorbar_row(155, cb->wedge_y, 4)), 0x00ff00u);
  // One row inside the frame: 300 minus 4 on each side leaves 292 pixels, all white.
  EXPECT_EQ(tl::count(cb->window, 4, 4, 292, 1, 0xffffff), 292);
}

TEST_F(ColorBar, StrokeWithButtonTwoSetsGreen) {
  int y = y_of(128);
  int v = talvor::lui::colorbar_intensity(y, cb->wedge_y, cb->framewidth);
  tl::move(cb->window, x_of(10), y);
  tl::press(2);
  tl::move(cb->window, x_of(6), y);
  tl::move(cb->window, x_of(3), y);
  tl::release(2);
  for (int i = 0; i < 256; i++) {
    // The pointer only visited entries 10, 6 and 3, yet all of 3 to 10 must change: the gaps
    // between motion events are filled in. The stroke is level, so they share one value.
    int want = (i >= 3 && i <= 10) ? v : 255 - i;
    ASSERT_EQ(green(table[i]), want) << i;
    ASSERT_EQ(red(table[i]), i) << i;
  }
  // The press and both moves report, unlike an opacity stroke.
  ASSERT_GE(codes.size(), 3u);
  for (int c : codes) EXPECT_EQ(c, 1);
  // A color stroke raises params[4] from 0 to 1; the r key puts it back to 0.
  EXPECT_EQ(params[4], 1.0f);
}

TEST_F(ColorBar, OpacityStrokeReportsOnlyAtRelease) {
  int y = y_of(64);
  int v = talvor::lui::colorbar_intensity(y, cb->wedge_y, cb->framewidth);
  tl::move(cb->window, x_of(20), y);
  // Shift has to be down before the press, since it turns the button 1 stroke into an opacity
  // edit.
  tl::hold_key(XK_Shift_L, true);
  tl::press(1);
  tl::move(cb->window, x_of(40), y);
  EXPECT_TRUE(codes.empty());
  tl::release(1);
  tl::hold_key(XK_Shift_L, false);
  EXPECT_EQ(codes, (std::vector<int>{2}));
  EXPECT_EQ(alpha(table[30]), v);
  EXPECT_EQ(alpha(table[50]), 255);
  EXPECT_EQ(red(table[30]), 30);
  EXPECT_EQ(cb->minalpha, v);
  EXPECT_EQ(cb->maxalpha, 255);
  // With mixed opacities there is no single value to return, hence -1; a uniform table returns its
  // common value, as the paste test shows with 255.
  EXPECT_EQ(LUI_ColorBarOpacity(cb), -1);
}

TEST_F(ColorBar, MarkerFollowsAPressOnTheWedge) {
  tl::move(cb->window, x_of(128), cb->wedge_y + 4);
  tl::press(1);
  tl::move(cb->window, x_of(200), cb->wedge_y + 4);
  EXPECT_TRUE(codes.empty());
  tl::release(1);
  EXPECT_EQ(cb->markerpos, 200);
  EXPECT_EQ(red(table[200]), 200);  // the table is untouched
}

TEST_F(ColorBar, KeysChangeTheCurveParameters) {
  tl::move(cb->window, 150, 50);
  tl::key(XK_Left);
  EXPECT_NEAR(params[1], -0.02f, 1e-6f);
  tl::key(XK_Right);
  EXPECT_NEAR(params[1], 0.0f, 1e-6f);
  tl::key(XK_Up, true);
  // A step is 0.1, so 0.05 would become -0.05 and is held at 0; the next step back therefore gives
  // 0.1 and not 0.05.
  EXPECT_EQ(params[2], 0.0f);  // never below 0
  tl::key(XK_Down, true);
  EXPECT_NEAR(params[2], 0.1f, 1e-6f);
  tl::key(XK_Up);
  EXPECT_NEAR(params[0], 1.4f, 1e-6f);
  tl::key(XK_Down);
  EXPECT_NEAR(params[0], 1.5f, 1e-6f);
  params[4] = 1;
  tl::type("r");
  EXPECT_EQ(params[4], 0.0f);
  tl::type("R");
  tl::type("h");  // help
  EXPECT_EQ(cb->helpflag, 1);
  // The arrows report 16 for changes to params[0] and params[1], and 32 for params[2].
  EXPECT_EQ(codes, (std::vector<int>{16, 16, 32, 32, 16, 16, 4, 8}));
  // No curvature: the shift has no scale and stays.
  params[0] = 0;
  tl::key(XK_Left);
  EXPECT_NEAR(params[1], 0.0f, 1e-6f);
}

TEST_F(ColorBar, CopyAndPasteBetweenEditors) {
  uint32_t other[256] = {};
  float p2[5] = {0, 0, 0, 0, 0};
  lui_colorbar* b = LUI_ColorBarCreate(top, 320, 10, 300, 200);
  LUI_ColorBarChange(b, "U", 0, 1, other, 256, p2);
  LUI_ColorBarCallback(b, on_change);
  ASSERT_TRUE(tl::settle(b->window));
  tl::move(cb->window, 150, 50);
  tl::type("c");
  tl::move(b->window, 150, 50);
  tl::type("p");
  // Copying reports nothing; only the editor that is pasted into reports.
  EXPECT_EQ(codes, (std::vector<int>{3}));
  for (int i = 0; i < 256; i++) ASSERT_EQ(other[i], table[i]);
  EXPECT_EQ(p2[0], 1.5f);
  EXPECT_EQ(p2[2], 0.05f);
  EXPECT_EQ(LUI_ColorBarOpacity(b), 255);
  // A clipboard from a table of another size is stretched onto this one.
  uint32_t four[4] = {};
  LUI_ColorBarChange(b, "U", 0, 1, four, 4, p2);
  codes.clear();
  tl::type("p");
  EXPECT_EQ(codes, (std::vector<int>{3}));
  EXPECT_EQ(four[0], table[0]);
  // Entry j takes clipboard entry j * 256 / 4, so 1 takes 64 and 3 takes 192. The clipboard
  // survives the first paste.
  EXPECT_EQ(four[1], table[64]);
  EXPECT_EQ(four[3], table[192]);
}

TEST_F(ColorBar, SavedFileReadsBackStretchedOntoANewRange) {
  table[0] = 0x80FF0000u;  // blue 255, opacity 128
  std::string path = dir.file("colors.txt");
  EXPECT_EQ(command('s', path), "Enter filename to save colors to: Done\n");
  std::string text = talvor::test::read_file(path);
  // Cuts out the first two lines: the header with entry count, range, params[0] and params[1],
  // then entry 0 as red, green, blue and alpha.
  EXPECT_EQ(text.substr(0, text.find('\n', text.find('\n') + 1) + 1),
            "256 0.000000 100.000000 1.500000 0.000000\n0 0 255 128\n");
  uint32_t saved[256];
  memcpy(saved, table, sizeof saved);
  for (auto& e : table) e = 0;
  LUI_ColorBarChange(cb, "T", 0, 50, table, 256, params);
  params[0] = 9;
  codes.clear();
  EXPECT_EQ(command('l', path), "Enter filename to load colors from: Done\n");
  EXPECT_TRUE(codes.empty());  // loading does not report
  // The file spans 0 to 100 and the editor now 0 to 50, so entries are matched by value and only
  // the lower half is used. Entry 200 stands for about 39, which is saved entry 100.
  for (int i = 0; i < 256; i++) ASSERT_EQ(table[i], saved[i / 2]) << i;
  EXPECT_EQ(params[0], 1.5f);
}

TEST_F(ColorBar, BadNamesAndFilesLeaveTheTableAlone) {
  uint32_t before[256];
  memcpy(before, table, sizeof before);
  EXPECT_EQ(command('s', ""), "Enter filename to save colors to: Save aborted\n");
  EXPECT_EQ(command('l', ""), "Enter filename to load colors from: Load aborted\n");
  std::string missing = dir.file("none/x");
  EXPECT_EQ(command('l', missing), "Enter filename to load colors from: Error: couldn't open " + missing + " for reading\n");
  EXPECT_EQ(command('s', missing), "Enter filename to save colors to: Error: couldn't open " + missing + " for writing\n");
  const char* bad[] = {
      "3 0 1 0 0\n1 2 3 4\n5 6 7 8\n",             // short
      "2 0 1 0 0\n1 2 3 4\n5 6 300 8\n",           // value out of range
      "5000 0 1 0 0\n",                            // too many entries
      "0 0 1 0 0\n",                               // none
      "x\n",                                       // not a header
      "2 0 1 0 0\n1 2 3 4\n5 six 7 8\n",           // not a number
  };
  for (const char* content : bad) {
    std::string f = dir.file("bad.txt");
    talvor::test::write_file(f, content);
    EXPECT_EQ(command('l', f), "Enter filename to load colors from: Error: " + f + " is not a valid color file\n") << content;
    // Even when the first rows are valid nothing may reach the table, so a file has to be checked
    // whole before it is applied.
    EXPECT_EQ(memcmp(before, table, sizeof before), 0) << content;
  }
}

TEST_F(ColorBar, FilesOfOtherSizesAndEmptyRangesAreResampled) {
  std::string f = dir.file("ten.txt");
  std::string text = "10 0 100 1 0\n";
  for (int j = 0; j < 10; j++) text += std::to_string(j * 20) + " 0 0 255\n";
  talvor::test::write_file(f, text);
  EXPECT_EQ(command('l', f), "Enter filename to load colors from: Done\n");
  // Both ranges are 0 to 100, so ten steps spread over 256 entries: 25 still takes step 0, 26
  // takes step 1 with red 20, and 255 takes step 9 with red 180.
  for (int i = 0; i < 256; i++) ASSERT_EQ(red(table[i]), (i * 10 / 256) * 20) << i;
  std::string flat = dir.file("flat.txt");
  // A range from 5 to 5 has no width to match values by, so the two colors are spread over the
  // table by index.
  talvor::test::write_file(flat, "2 5 5 1 0\n10 0 0 255\n20 0 0 255\n");
  EXPECT_EQ(command('l', flat), "Enter filename to load colors from: Done\n");
  EXPECT_EQ(red(table[0]), 10);
  EXPECT_EQ(red(table[255]), 20);
}

TEST_F(ColorBar, TablesOutsideOneToAThousandStopTheProgram) {
  // The child must not talk over the parent's connection on its way out.
  auto change = [&](lui_colorbar* e, uint32_t* t, int n) {
    // EXPECT_EXIT runs this in a child process, so the parent keeps its own display pointer.
    LUI_Display = nullptr;
    LUI_ColorBarChange(e, "T", 0, 1, t, n, params);
  };
  const char* msg = "Fatal LUI Error: LUI_ColorBarChange: bad editor or table \n";
  EXPECT_EXIT(change(cb, table, 0), testing::ExitedWithCode(255), msg);
  EXPECT_EXIT(change(cb, table, 1001), testing::ExitedWithCode(255), msg);
  EXPECT_EXIT(change(cb, nullptr, 256), testing::ExitedWithCode(255), msg);
  EXPECT_EXIT(change(nullptr, table, 256), testing::ExitedWithCode(255), msg);
}

TEST_F(ColorBar, DegenerateEditorsDrawAndStrokeSafely) {
  uint32_t one[1] = {0xff0000ffu};
  float p[5] = {1, 0, 0, 0, 0};
  lui_colorbar* a = LUI_ColorBarCreate(top, 10, 300, 300, 100);
  LUI_ColorBarChange(a, "one", 0, 1, one, 1, p);
  // Six pixels is less than the two 4-pixel frame sides, and twelve rows are fewer than the 39
  // kept below the curves, so no drawing area is left. The strokes on it only have to return.
  lui_colorbar* tiny = LUI_ColorBarCreate(top, 400, 300, 6, 12);
  LUI_ColorBarChange(tiny, "tiny", 0, 1, table, 256, p);
  ASSERT_TRUE(tl::settle(tiny->window));
  tl::settle(a->window);
  tl::move(a->window, 150, 20);
  tl::press(1);
  tl::move(a->window, 10, 30);
  tl::release(1);
  EXPECT_NE(red(one[0]), 0xff);
  tl::move(tiny->window, 3, 3);
  tl::press(1);
  tl::move(tiny->window, 4, 5);
  tl::release(1);
  LUI_ColorBarRedraw(tiny);
  tl::pump();
  LUI_ColorBarDestroy(a);
  LUI_ColorBarDestroy(tiny);
}

}  // namespace
