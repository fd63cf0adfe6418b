// The 2-D overlay checked by its pixels under a private Xvfb: each part is
// drawn alone and compared with the texts and lines it must show, drawn
// directly at the positions where they belong.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "api/labels.h"
#include "engine/box.h"
#include "engine/context.h"
#include "engine/grid_cache.h"
#include "engine/pool.h"
#include "engine/projection.h"
#include "engine/transforms.h"
#include "engine/work_queue.h"
#include "render/gl_window.h"
#include "render/matrices.h"
#include "render/overlay.h"
#include "render/primitives.h"
#include "run.h"
#include "tlg/tlg.h"
#include "gl_read_back.h"
#include "xvfb.h"

namespace tr = talvor::render;

namespace {

// Draws parts of the 2-D overlay alone and compares them pixel by pixel with frames built from the
// same text and line primitives, or samples chosen pixels. The fixture writes a small grid file
// whose values follow a linear formula, opens it through the engine, and shares one context and
// window among its tests. SetUp switches everything off again before each test. A test then turns
// on what it needs, lets overlay() clear, draw and read back, and for a reference clears again and
// draws the expected picture; both frames come from the one window, so each must be read before
// the next clear.
constexpr int W = 400, H = 300;
constexpr int NR = 6, NC = 8, NT = 4, NV = 3;
// The differing level counts are deliberate test data: variable 1 exists on one level only, so a
// cursor above it has to read as missing.
constexpr int NL[NV] = {20, 1, 12};
// Variable 2 starts at level 3 and so covers levels 3 to 14, which shows whether the offset is
// applied when a value is looked up.
constexpr int LOWLEV[NV] = {0, 0, 3};

// Being linear in row, column and level, the field is reproduced exactly by linear interpolation.
// Variable 2 at row 2.5, column 3.25, level 7.5 gives 200 + 25 + 3.25 + 3.75 = 232.
float known_value(int var, float row, float col, float lev) {
  return 100.0f * static_cast<float>(var) + 10.0f * row + col + 0.5f * lev;
}

// 50N 100W, one degree a row and a column, 1 km a level; steps an hour
// apart from 01:02:05 on day 36525; values exact in 4-byte storage.
void write_grid(const std::string& path) {
  const char names[NV][10] = {"T", "PS", "Q"};
  int nl[NV], times[NT], dates[NT];
  for (int v = 0; v < NV; v++) nl[v] = NL[v];
  for (int t = 0; t < NT; t++) {
    // 3725 seconds are 1 h 2 min 5 s, and the last step, 3725 + 10800, is 04:02:05, so one date
    // serves all steps.
    times[t] = tlgSecondsToHHMMSS(3725 + 3600 * t);
    dates[t] = tlgDaysToYYDDD(36525);
  }
  float proj[MAXPROJARGS] = {50.0f, 100.0f, 1.0f, 1.0f};
  float vert[MAXVERTARGS] = {0.0f, 1.0f};
  ASSERT_EQ(tlgCreate(path.c_str(), NT, NV, NR, NC, nl, names, times, dates, 4, 1, proj, 1, vert),
            1);
  ASSERT_EQ(tlgSetLowLev(LOWLEV), 1);
  tlgSetUnits(1, "K");
  tlgSetUnits(2, "mb");
  for (int t = 0; t < NT; t++)
    for (int v = 0; v < NV; v++) {
      // Rows vary fastest, then columns, then levels. The level index k counts from the variable's
      // own lowest level, so the value is computed for k + LOWLEV: the first layer of variable 2
      // holds level 3.
      std::vector<float> g(static_cast<size_t>(NR) * NC * NL[v]);
      for (int k = 0; k < NL[v]; k++)
        for (int c = 0; c < NC; c++)
          for (int r = 0; r < NR; r++)
            g[(static_cast<size_t>(k) * NC + c) * NR + r] =
                known_value(v, static_cast<float>(r), static_cast<float>(c),
                            static_cast<float>(k + LOWLEV[v]));
      // Times and variables count from 1 in these file calls, but from 0 in the loops.
      ASSERT_EQ(tlgWrite(t + 1, v + 1, g.data()), 1);
    }
  ASSERT_EQ(tlgClose(), 1);
}

// One picture of the window, stored bottom row first as GL delivers it but addressed from the top
// like the overlay's own coordinates.
struct Frame {
  std::vector<uint8_t> px = std::vector<uint8_t>(W * H * 4);
  const uint8_t* at(int x, int y_from_top) const {
    // For y 0 this picks stored row 299, the last one, which is the top of the window.
    return &px[(static_cast<size_t>(H - 1 - y_from_top) * W + x) * 4];
  }
  // Red lands in the low byte and alpha is dropped, so the result compares with the low 24 bits of
  // the packed colors: red reads as 0x0000ff.
  uint32_t rgb(int x, int y) const {
    const uint8_t* p = at(x, y);
    return p[0] | (p[1] << 8) | (p[2] << 16);
  }
  // This works because blank() clears to black; a part drawn in black would not count.
  bool lit(int x, int y) const { return rgb(x, y) != 0; }
  // The right and bottom edges are excluded, so (0, 0, W, H) covers the whole frame.
  int lit_in(int x0, int y0, int x1, int y1) const {
    int n = 0;
    for (int y = y0; y < y1; y++)
      for (int x = x0; x < x1; x++) n += lit(x, y);
    return n;
  }
};

Frame read_back() {
  Frame f;
  render_test::read_back_rgba(W, H, f.px.data());
  return f;
}

// Pixels that differ, leaving out the emblem's corner at the bottom right.
int differing(const Frame& a, const Frame& b) {
  int n = 0;
  for (int y = 0; y < H; y++)
    for (int x = 0; x < W; x++) {
      // In a 400 by 300 frame this skips x from 260 on where y is 245 or more.
      if (x >= W - 140 && y >= H - 55) continue;
      n += a.rgb(x, y) != b.rgb(x, y);
    }
  return n;
}

void lines(std::initializer_list<std::pair<int, int>> pts) {
  // The points are laid out as x, y, x, y so that the storage can be passed as an array of pairs.
  // It has to live until polyline2d returns.
  std::vector<int16_t> v;
  for (auto [x, y] : pts) {
    v.push_back(static_cast<int16_t>(x));
    v.push_back(static_cast<int16_t>(y));
  }
  polyline2d(reinterpret_cast<const int16_t(*)[2]>(v.data()), static_cast<int>(pts.size()));
}

text_label* new_label(talvor_context* ctx, int x, int y, const char* text, int state) {
  // free_labels releases labels with free, so they have to come from calloc.
  auto* l = static_cast<text_label*>(calloc(1, sizeof(text_label)));
  std::snprintf(l->text, sizeof l->text, "%s", text);
  // Taken from the stored copy, so a text cut to the field's size still has a matching length.
  l->len = static_cast<int>(strlen(l->text));
  l->x = x;
  l->y = y;
  l->x1 = x;
  // y is the text's baseline. The box runs from there down by the descent and up to a full font
  // height, which makes y2 - y1 equal FontHeight.
  l->y1 = y + ctx->FontDescent - ctx->FontHeight;
  l->x2 = x + text_width(l->text);
  l->y2 = y + ctx->FontDescent;
  l->state = state;
  // New labels go to the head of the list, so the latest is met first when walking it.
  l->next = ctx->FirstLabel;
  ctx->FirstLabel = l;
  return l;
}

class Overlay : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    server_ = new talvor::test::Xvfb();
    ASSERT_TRUE(server_->ok()) << server_->error();
    // init_graphics opens the default display, so DISPLAY must name the private server before that
    // call.
    setenv("DISPLAY", server_->display().c_str(), 1);
    dir_ = new talvor::test::TempDir();
    write_grid(dir_->file("grid.tlg"));
    init_graphics();
    talvor::engine::init_queue();
    ctx_ = talvor::engine::new_context();
    ASSERT_NE(ctx_, nullptr);
    std::snprintf(ctx_->DataFile, sizeof ctx_->DataFile, "%s", dir_->file("grid.tlg").c_str());
    // Holds back what the engine prints while loading, up to the matching GetCapturedStdout.
    testing::internal::CaptureStdout();
    // The file is opened first because it tells the context its grid; the cache, projection and
    // vertical system are then set up on that context, and the box comes last.
    ASSERT_EQ(talvor::engine::open_gridfile(ctx_, ctx_->DataFile), 1);
    ASSERT_EQ(talvor::engine::init_memory(ctx_, 0), 1);
    float fraction = 0;
    ASSERT_EQ(talvor::engine::init_grid_cache(ctx_, 104857600, &fraction), 1);
    ASSERT_EQ(talvor::engine::setup_projection(ctx_), 1);
    ASSERT_EQ(talvor::engine::setup_vertical_system(ctx_), 1);
    talvor::engine::make_box(ctx_, 0, 0, 0);
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(make_3d_window(ctx_, "overlay", 0, 0, W, H), 1);
    set_current_window(ctx_);
    // Pins the size used for the overlay's layout to the size of the frames read back.
    ctx_->WinWidth = W;
    ctx_->WinHeight = H;
  }
  static void TearDownTestSuite() {
    // The labels were allocated by this test, so they are freed here and the list is emptied
    // before the context is destroyed.
    free_labels();
    free_graphics(ctx_);
    // free_graphics has released these already; zero handles leave destroy_context no window to
    // deal with.
    ctx_->GfxWindow = 0;
    ctx_->GLContext = nullptr;
    talvor::engine::destroy_context(ctx_, 0);
    delete dir_;
    // The server goes last, as the calls above may still talk to it.
    delete server_;
  }
  static void free_labels() {
    // The next pointer is saved before the node is freed, since it cannot be read afterwards.
    for (text_label* l = ctx_->FirstLabel; l;) {
      text_label* n = l->next;
      free(l);
      l = n;
    }
    ctx_->FirstLabel = nullptr;
  }
  void SetUp() override {
    talvor_context* c = ctx_;
    c->DisplayClock = c->DisplayInfo = c->DisplayProbe = c->DisplayCursor = 0;
    c->DisplayLegends = c->CoordFlag = c->JulianDate = 0;
    c->DisplayBox = 1;
    // Coordinates of -1 keep the pointer from being drawn.
    c->PointerX = c->PointerY = -1;
    c->CurTime = 0;
    c->BoxColor = c->LabelColor = 0xffffffffu;
    c->TrajColor[0] = 0xff00ffffu;  // yellow
    // CursorColor is a pointer into the same context, so the cursor follows the yellow set just
    // above.
    c->CursorColor = &c->TrajColor[0];
    for (int v = 0; v < MAXVARS; v++) c->DisplaySurf[v] = c->DisplayCHSlice[v] = c->DisplayCVSlice[v] = 0;
    // -1 means no coloring variable, so a surface switched on later has no legend until a test
    // names one.
    for (int v = 0; v < MAXVARS; v++) c->IsoColorVar[v] = -1;
    for (int s = 0; s < 8; s++) c->DisplayTraj[s] = 0, c->TrajColorVar[s] = -1;
    c->CurrentVolume = -1;
    c->DisplayTopo = 0;
    c->TopoColorVar = -1;
    c->LegendPosition = TALVOR_BOTTOM;
    c->LegendSize = 64;
    free_labels();
    // Drawing and reading back act on the bound window, so it is made current before the clear.
    set_current_window(ctx_);
    blank();
  }
  static void blank() {
    clear_color(0xff000000u);
    clear_3d_window();
    // Switches to pixel coordinates after the clear, so callers can draw reference texts and lines
    // straight away.
    set_2d();
  }
  // The overlay alone, read back.
  static Frame overlay() {
    blank();
    render_2d_only(ctx_);
    return read_back();
  }
  // Positions count from 0, while the readout on screen counts from 1. The parameters are copies,
  // so their addresses can serve as arrays of one point.
  void set_cursor_grid(float row, float col, float lev) {
    talvor::engine::grid_to_xyz(ctx_, -1, -1, 1, &row, &col, &lev, &ctx_->CursorX, &ctx_->CursorY,
                                &ctx_->CursorZ);
  }

  static talvor::test::Xvfb* server_;
  static talvor::test::TempDir* dir_;
  static talvor_context* ctx_;
};
talvor::test::Xvfb* Overlay::server_ = nullptr;
talvor::test::TempDir* Overlay::dir_ = nullptr;
talvor_context* Overlay::ctx_ = nullptr;

}  // namespace

TEST_F(Overlay, NothingShownDrawsNothing) {
  ctx_->DisplayClock = 0;
  Frame f = overlay();
  // This covers the entire frame, including the corner that differing() leaves out.
  EXPECT_EQ(f.lit_in(0, 0, W, H), 0);
}

TEST_F(Overlay, ClockHandAndTexts) {
  ASSERT_EQ(ctx_->TimeStamp[0], 3725);
  ASSERT_EQ(ctx_->DayStamp[0], 36525);
  const int fh = ctx_->FontHeight + 1;
  // hx and hy are the tip of the hand, which turns about (50, 50).
  struct ccase {
    int cur, julian;
    int hx, hy;
    const char *time, *date, *step;
  };
  // The steps share one full turn, so with four of them each is a quarter: step 0 points up, step
  // 1 right and step 3 left.
  const ccase cases[] = {{0, 0, 50, 10, "01:02:05", "01 Jan 00", "1 of 4"},
                         {1, 0, 90, 49, "02:02:05", "01 Jan 00", "2 of 4"},
                         {3, 1, 10, 50, "04:02:05", "00001", "4 of 4"}};
  for (const ccase& c : cases) {
    SCOPED_TRACE(c.step);
    ctx_->DisplayClock = 1;
    ctx_->CurTime = c.cur;
    ctx_->JulianDate = c.julian;
    Frame got = overlay();
    // The hand: lit along its middle, nothing on the opposite side.
    const int mx = (50 + c.hx) / 2, my = (50 + c.hy) / 2;
    // For step 0 the middle of the hand is (50, 30), and its mirror through the center is (50,
    // 70). The small boxes allow for a pixel of rounding.
    EXPECT_GT(got.lit_in(mx - 1, my - 1, mx + 2, my + 2), 0);
    EXPECT_EQ(got.lit_in(100 - mx - 1, 100 - my - 1, 100 - mx + 2, 100 - my + 2), 0);

    blank();
    set_color(0xffffffffu);
    // One strip draws the hand three times, shifted by a pixel each time, which gives it its
    // thickness.
    lines({{50, 50}, {c.hx, c.hy}, {c.hx + 1, c.hy + 1}, {51, 51}, {51, 49}, {c.hx + 1, c.hy - 1}});
    draw_text(100, fh, c.time);
    draw_text(100, 2 * fh, c.date);
    draw_text(100, 3 * fh, c.step);
    draw_text(100, 4 * fh, "Saturday");  // steps an hour apart: the weekday is shown
    Frame want = read_back();
    // Makes sure the reference holds text, since two empty frames would also compare as equal.
    EXPECT_GT(want.lit_in(100, 0, W, 4 * fh + 5), 100);
    EXPECT_EQ(differing(got, want), 0);
  }
}

TEST_F(Overlay, InformationLine) {
  ctx_->DisplayInfo = 1;
  // Nothing here takes work off the queue, so both requests are still waiting when the line is
  // drawn.
  talvor::engine::request_hslice(ctx_, 0, 0, 0);
  talvor::engine::request_hslice(ctx_, 1, 0, 0);
  Frame got = overlay();
  blank();
  set_color(0xffffffffu);
  draw_text(10, H - ctx_->FontHeight, "Pending: 2");  // no memory pool
  Frame want = read_back();
  EXPECT_GT(want.lit_in(0, 0, W, H), 50);
  EXPECT_EQ(differing(got, want), 0);
  // Empties the queue so the two requests do not carry over into later tests.
  talvor::engine::init_queue();
}

TEST_F(Overlay, ProbeReadsTheGridAtTheCursor) {
  ctx_->DisplayProbe = 1;
  ctx_->CurTime = 2;
  set_cursor_grid(2.5f, 3.25f, 7.5f);
  // Interpolated: exact for a linear field. PS has one level: outside it.
  EXPECT_NEAR(tr::probe_value(ctx_, 0), known_value(0, 2.5f, 3.25f, 7.5f), 1e-3);
  // Values of 1.0e30 and above stand for missing data, which the overlay writes as MISSING.
  EXPECT_GE(tr::probe_value(ctx_, 1), 1.0e30f);
  EXPECT_NEAR(tr::probe_value(ctx_, 2), known_value(2, 2.5f, 3.25f, 7.5f), 1e-3);
  const int fh = ctx_->FontHeight;
  // The values start after the widest variable name, and of T, PS and Q that is PS.
  const int column = text_width("PS");
  ASSERT_EQ(tr::probe_column(ctx_), column);
  // Draws the table as it must look: the last variable sits on the bottom line and each earlier
  // one is a font height and a pixel higher.
  auto reference = [&](const char* t, const char* ps, const char* q) {
    blank();
    set_color(0xffffffffu);
    draw_text(10, H - fh - 2 * (fh + 1), "T   ");
    draw_text(column + 10, H - fh - 2 * (fh + 1), t);
    draw_text(10, H - fh - (fh + 1), "PS  ");
    draw_text(column + 10, H - fh - (fh + 1), ps);
    draw_text(10, H - fh, "Q   ");
    draw_text(column + 10, H - fh, q);
    return read_back();
  };
  Frame got = overlay();
  // T is 25 + 3.25 + 3.75 = 32 and Q is 200 more. Q was given no unit, so only the blank after its
  // number remains.
  EXPECT_EQ(differing(got, reference("=32 K", "=MISSING", "=232 ")), 0);

  // Grid-coordinate mode reads the stored value at the grid point.
  ctx_->CoordFlag = 1;
  set_cursor_grid(2.0f, 3.0f, 8.0f);
  got = overlay();
  // At row 2, column 3, level 8 the stored T is 20 + 3 + 4 = 27, and Q is 227.
  EXPECT_EQ(differing(got, reference("=27 K", "=MISSING", "=227 ")), 0);
  set_cursor_grid(1.0f, 2.0f, 0.0f);
  // At level 0 the single level of PS is hit, 100 + 10 + 2 = 112. The comparison is exact because
  // a stored value is read, not interpolated.
  EXPECT_EQ(tr::probe_value(ctx_, 1), known_value(1, 1, 2, 0));
}

TEST_F(Overlay, CursorReadout) {
  ctx_->DisplayCursor = 1;
  // Row 0 is shown as 1 and column 3.25 as 4.25. In geographic mode the same point is latitude 50,
  // longitude 100 - 3.25 = 96.75 and height 7.5.
  set_cursor_grid(0.0f, 3.25f, 7.5f);
  const int fh = ctx_->FontHeight;
  struct rcase {
    int coords;
    const char* text[3];
    int y[3];
  };
  const rcase cases[] = {
      {1, {"Row: 1", "Col: 4.25", "Lev: 8.5"}, {fh + 10, 2 * fh + 20, 3 * fh + 30}},
      {0, {"Lat: 50", "Lon: 96.75", "Hgt: 7.5"}, {fh + 1, 2 * (fh + 1), 3 * (fh + 1)}}};
  for (const rcase& c : cases) {
    SCOPED_TRACE(c.text[0]);
    ctx_->CoordFlag = c.coords;
    std::string texts[3];
    // The strings are checked before the pixels, so a wrong number is told apart from a wrong
    // position.
    tr::cursor_texts(ctx_, 0, texts);
    for (int i = 0; i < 3; i++) EXPECT_EQ(texts[i], c.text[i]);
    Frame got = overlay();
    blank();
    set_color(0xff00ffffu);
    for (int i = 0; i < 3; i++) draw_text(W - 200, c.y[i], c.text[i]);
    Frame want = read_back();
    EXPECT_EQ(differing(got, want), 0);
    // In the cursor's color.
    int yellow = 0, other = 0;
    // Scans just the readout's area at the top right. Every lit pixel must be pure yellow, so a
    // line drawn in another color is caught even if its shape is right.
    for (int y = 0; y < 3 * fh + 40; y++)
      for (int x = W - 200; x < W; x++) {
        if (!got.lit(x, y)) continue;
        (got.rgb(x, y) == 0x00ffffu ? yellow : other)++;
      }
    EXPECT_GT(yellow, 50);
    EXPECT_EQ(other, 0);
  }
  // Without the box the readout is not drawn.
  ctx_->DisplayBox = 0;
  EXPECT_EQ(overlay().lit_in(0, 0, W, H), 0);
}

TEST_F(Overlay, PointerAndLabels) {
  ctx_->PointerX = 200;
  ctx_->PointerY = 150;
  ctx_->LabelColor = 0xff0000ffu;  // red
  new_label(ctx_, 20, 100, "AB", 0);
  // State 1 marks the label as still being typed, which adds the bar after its text.
  text_label* typing = new_label(ctx_, 60, 200, "Hi", 1);
  Frame got = overlay();
  blank();
  set_color(0xffffffffu);
  // The strip outlines the arrow head, returns to its tip at (200, 150) and ends with the tail to
  // (220, 170); (210, 160), checked below, lies on that tail.
  lines({{200, 150}, {215, 155}, {205, 165}, {200, 150}, {220, 170}});
  set_color(0xff0000ffu);
  draw_text(60, 200, "Hi");
  // The bar is two pixels wide, starts where the text ends and spans the height of the label's
  // box.
  lines({{typing->x2, typing->y1}, {typing->x2, typing->y2}, {typing->x2 + 1, typing->y2},
         {typing->x2 + 1, typing->y1}});
  draw_text(20, 100, "AB");
  Frame want = read_back();
  EXPECT_EQ(differing(got, want), 0);
  EXPECT_TRUE(got.lit(210, 160)) << "the pointer's tail";
  EXPECT_EQ(got.rgb(typing->x2, (typing->y1 + typing->y2) / 2), 0x0000ffu) << "the typing bar";
  EXPECT_GT(got.lit_in(20, 100 - ctx_->FontHeight, 20 + text_width("AB"), 100), 20);
  EXPECT_EQ(got.lit_in(0, 0, W, 80), 0);
}

TEST_F(Overlay, LegendAtTheBottom) {
  const int size = ctx_->LegendSize;  // 64: a 12-pixel bar and a 10-pixel gap
  // Integer division drops the fraction: 25 * 64 / 128 is 12.5 and becomes 12, while 20 * 64 / 128
  // is exactly 10.
  const int w = (25 * size) / 128, g = (20 * size) / 128;
  ASSERT_EQ(w, 12);
  ASSERT_EQ(g, 10);
  for (int i = 0; i < 256; i++) {
    // Each entry carries its index in the red byte, so a pixel tells which entry colored it. The
    // fixed blue keeps entry 0 from reading as unlit.
    ctx_->CHSliceColors[0][i] = 0xff800000u | static_cast<uint32_t>(i);  // red = index
    ctx_->CHSliceColors[1][i] = 0xff00ff00u;
    ctx_->CVSliceColors[2][i] = 0xffff0000u;
  }
  ctx_->MinVal[0] = -100.0f;
  ctx_->MaxVal[0] = 100.0f;
  ctx_->DisplayLegends = 1;
  ctx_->DisplayCHSlice[0] = 1;
  Frame got = overlay();
  const int x = 50, y = H - 20;
  // The bar from the table's low end at the bottom.
  for (int i : {0, 1, 31, 63}) {
    SCOPED_TRACE(i);
    // Row i shows entry 255 * i / 64: row 31 takes entry 123 and the top row, 63, entry 251, so
    // the last entries are not reached.
    EXPECT_EQ(got.rgb(x + w / 2, y - i), 0x800000u | static_cast<uint32_t>((255 * i) / size));
  }
  EXPECT_FALSE(got.lit(x + w / 2, y - size)) << "the bar is size pixels tall";
  // Ticks, numbers in quarters and the title.
  blank();
  for (int i = 0; i < size; i++) {
    set_color(ctx_->CHSliceColors[0][(255 * i) / size]);
    lines({{x, y - i}, {x + w, y - i}});
  }
  set_color(0xffffffffu);
  const char* numbers[5] = {"-100.00", " -50.00", "   0.00", "  50.00", " 100.00"};
  const int fh = ctx_->FontHeight, fd = ctx_->FontDescent;
  int widest = 0;
  for (int i = 0; i < 5; i++) {
    // The ticks lie 0, 15, 31, 47 and 63 rows above the foot of the bar, so the first and last
    // meet its end rows.
    const int ty = y - ((size - 1) * i) / 4;
    lines({{x + w + 4, ty}, {x + w, ty}});
    // The numbers are spread over a shorter height than the ticks. This leaves room for the top
    // number's own height, so it stays beside the bar instead of rising into the title.
    draw_text(x + w + 6, y - ((size - fh + fd) * i) / 4, numbers[i]);
    widest = std::max(widest, text_width(numbers[i]));
  }
  draw_text(x, y - size - fd - 2, "T (K)");
  Frame want = read_back();
  EXPECT_EQ(differing(got, want), 0);

  // The next legend starts after the room the first took.
  blank();
  // The return value is the distance to the next legend: bar, widest number, 9 pixels for tick and
  // margins, and the gap.
  EXPECT_EQ(draw_legend(ctx_, 0, TALVOR_CHSLICE, x, y), w + widest + 9 + g);
  // Horizontal color slices come first, then the vertical ones; the third
  // legend would start past WinWidth - 150 and is left out.
  ctx_->DisplayCVSlice[2] = 1;
  ctx_->DisplayCHSlice[1] = 1;
  ctx_->MinVal[1] = -100.0f;
  ctx_->MaxVal[1] = 100.0f;
  got = overlay();
  const int x2 = x + w + widest + 9 + g;
  // Together with the check on x3 this confirms that the font's widths put the second legend
  // inside the limit and the third beyond it, as the test needs.
  ASSERT_LE(x2, W - 150);
  EXPECT_EQ(got.rgb(x2 + 2, y), 0x00ff00u) << "the second legend, of variable 1";
  const int x3 = x2 + w + widest + 9 + g;
  ASSERT_GT(x3, W - 150);
  EXPECT_EQ(got.lit_in(x3, 0, W, H), 0) << "no third legend";
}

TEST_F(Overlay, LegendPositions) {
  for (int i = 0; i < 256; i++) ctx_->VolumeColors[1][i] = 0xffff0000u;  // blue
  ctx_->CurrentVolume = 1;
  ctx_->DisplayLegends = 1;
  const int size = ctx_->LegendSize, fh = ctx_->FontHeight;
  struct pcase {
    int position, x, y;
  };
  const pcase cases[] = {{TALVOR_BOTTOM, 50, H - 20},
                         {TALVOR_TOP, 200, fh + size + 30},
                         {TALVOR_RIGHT, W - (35 * size) / 128 - 5 * fh, fh + size + 55},
                         {TALVOR_LEFT, 20, fh + size + 105}};
  for (const pcase& c : cases) {
    SCOPED_TRACE(c.position);
    ctx_->LegendPosition = c.position;
    Frame got = overlay();
    // The first two samples hit the bottom and top rows of the bar, the other two the pixels just
    // below and to the left of it. Together they fix its corner.
    EXPECT_EQ(got.rgb(c.x + 1, c.y), 0xff0000u);
    EXPECT_EQ(got.rgb(c.x + 1, c.y - size + 1), 0xff0000u);
    EXPECT_FALSE(got.lit(c.x + 1, c.y + 1));
    EXPECT_FALSE(got.lit(c.x - 1, c.y));
  }
  // LegendPosition is still TALVOR_LEFT from the last case. Legends at the side are stacked, so
  // the return value is now a height: 64 + 10 + 5 plus the font height.
  EXPECT_EQ(draw_legend(ctx_, 1, TALVOR_VOLUME, 20, 200), size + fh + (20 * size) / 128 + 5);

  // A bad position is reported and draws nothing; bad types and variables
  // draw nothing either.
  ctx_->LegendPosition = 30;
  testing::internal::CaptureStdout();
  Frame got = overlay();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "draw_color_legends: bad LegendPosition\n");
  EXPECT_EQ(got.lit_in(0, 0, W, H), 0);
  testing::internal::CaptureStdout();
  // A wind slice has no legend; the 0 returned means that it takes up no room.
  EXPECT_EQ(draw_legend(ctx_, 1, TALVOR_HWIND, 20, 200), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "draw_legend: bad graphic type 6\n");
  // NV is one past the last variable and -1 is before the first, so both ends of the range are
  // tried.
  EXPECT_EQ(draw_legend(ctx_, NV, TALVOR_VOLUME, 20, 200), 0);
  EXPECT_EQ(draw_legend(ctx_, -1, TALVOR_VOLUME, 20, 200), 0);
}

TEST_F(Overlay, LegendsOfEveryColoredGraphicInOrder) {
  // Left side, top to bottom: a coloured isosurface (the legend is its
  // coloring variable's), a trajectory set, the topography; a surface with a
  // single color and a hidden trajectory set have none.
  ctx_->LegendPosition = TALVOR_LEFT;
  // The small size lets three legends fit one below the other in a window 300 pixels high.
  ctx_->LegendSize = 20;
  ctx_->DisplayLegends = 1;
  for (int i = 0; i < 256; i++) {
    ctx_->IsoColors[2][i] = 0xff0000ffu;   // red
    ctx_->TrajColors[1][i] = 0xff00ff00u;  // green
    ctx_->TopoColors[0][i] = 0xffff0000u;  // blue
    // No volume is shown, so this white must not turn up anywhere as a legend.
    ctx_->VolumeColors[1][i] = 0xffffffffu;
  }
  ctx_->DisplaySurf[1] = 1;  // single color: no legend
  ctx_->IsoColorVar[1] = -1;
  ctx_->DisplaySurf[0] = 1;
  // The table is chosen by the coloring variable, 2, and not by the surface's own variable, 0, so
  // the first legend must be red.
  ctx_->IsoColorVar[0] = 2;
  ctx_->DisplayTraj[3] = 1;
  ctx_->TrajColorVar[3] = 1;
  ctx_->TrajColorVar[4] = 0;  // set 4 is hidden
  ctx_->DisplayTopo = 1;
  ctx_->TopoColorVar = 0;
  const int size = 20, fh = ctx_->FontHeight, g = (20 * size) / 128;
  // Each legend takes the bar, a line of title, the gap of 20 * 20 / 128 = 3 and 5 more pixels.
  const int step = size + fh + g + 5;
  const int y0 = fh + size + 105;
  Frame got = overlay();
  EXPECT_EQ(got.rgb(21, y0), 0x0000ffu);
  EXPECT_EQ(got.rgb(21, y0 + step), 0x00ff00u);
  EXPECT_EQ(got.rgb(21, y0 + 2 * step), 0xff0000u);
  // The area ends 60 rows above the bottom, which keeps the emblem's corner out of the count.
  EXPECT_EQ(got.lit_in(0, y0 + 2 * step + 1, W, H - 60), 0) << "nothing further";
}
