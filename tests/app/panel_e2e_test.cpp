// The running talvor program steered through its control panel alone, by
// real clicks on a private Xvfb (1280 x 1024, no window manager), checked
// by the pixels of its windows: an isosurface and a colored slice made by
// clicking their cells, animated and stopped; EXIT's question, whose wait
// uses no processor, Cancel keeping the program and OK ending it with
// status 0, also while it animates; with -wdpy the panel and a black pad on
// a second server, the pad's pointer and keys driving the 3-D window, an
// idle program that sleeps on both displays, and a dead second display.
// The picture made by clicks alone is saved through SAVE PIC and the file's
// pixels are compared with the window's.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "panel_support.h"
#include "run.h"
#include "running_program.h"
#include "xwd_read.h"
#include "xvfb.h"

namespace {

using app_test::Running;
using app_test::Shot;
using panel_test::Client;
using panel_test::eventually;

constexpr int W = 400, H = 400;

class PanelProgram : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    server_ = new talvor::test::Xvfb();
    ASSERT_TRUE(server_->ok()) << server_->error();
    dir_ = new talvor::test::TempDir();
    sample_ = dir_->file("s.tlg");
    auto r = talvor::test::run({talvor::test::program("make_sample"), "-o", sample_, "-rows", "20",
                                "-cols", "30", "-levels", "8", "-times", "4"});
    ASSERT_EQ(r.status, 0) << r.err;
  }
  static void TearDownTestSuite() {
    delete dir_;
    delete server_;
  }

  static std::string panel_title() { return "Talvor Control Panel (" + sample_ + ")"; }
  static std::string window_title() { return "Talvor 3-D Display (" + sample_ + ")"; }

  // Starts the program beside its panel and waits for both.
  void start(Running* t, std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {sample_, "-geometry", std::to_string(W) + "x" + std::to_string(H) + "+410+10"};
    args.insert(args.end(), extra.begin(), extra.end());
    app_test::spawn_talvor(t, server_->display(), args);
    client_ = std::make_unique<Client>(server_->display());
    ASSERT_TRUE(eventually([&] {
      panel_ = client_->find_viewable(panel_title());
      gfx_ = client_->find_viewable(window_title());
      return panel_ && gfx_;
    }));
    // Cells are the font's height plus 4 high.
    XFontStruct* f = XLoadQueryFont(client_->dpy(), "8x13");
    ASSERT_NE(f, nullptr);
    cell_h_ = f->max_bounds.ascent + f->max_bounds.descent + 4;
    XFreeFont(client_->dpy(), f);
    ASSERT_TRUE(picture_where([](const Shot& s) { return s.count(gray) > 300; }));
  }
  static bool gray(int r, int g, int b) { return r == g && g == b && r > 60; }
  static bool colored(int r, int g, int b) { return !(r == g && g == b); }
  static int distinct(const Shot& s) { return static_cast<int>(std::set<unsigned long>(s.px.begin(), s.px.end()).size()); }

  bool picture_where(const std::function<bool(const Shot&)>& ok) {
    return eventually([&] { return app_test::grab(client_->dpy(), gfx_, &shot_) && ok(shot_); });
  }
  // The pad button of a row and column, a mode, a matrix cell.
  void pad(int row, int column) { client_->click(panel_, column * 93 + 46, 50 + 6 + row * 20 + 8); }
  void cell(int row, int column) {
    // The cell window's inside starts at 22, 351 (at 21, 350 with its
    // border); six columns of 60 pixels.
    client_->click(panel_, 22 + column * 60 + 30, 351 + row * cell_h_ + cell_h_ / 2);
  }
  // A top-level window viewable at this place and size, or 0.
  Window shown_at(Client* c, int x, int y, int w, int h) {
    Window root = DefaultRootWindow(c->dpy()), parent, *kids = nullptr, found = 0;
    unsigned n = 0;
    XQueryTree(c->dpy(), root, &root, &parent, &kids, &n);
    for (unsigned i = 0; i < n && !found; i++) {
      int wx, wy, ww, wh;
      if (c->viewable(kids[i]) && c->geometry(kids[i], &wx, &wy, &ww, &wh) && wx == x && wy == y &&
          ww == w && wh == h)
        found = kids[i];
    }
    if (kids) XFree(kids);
    return found;
  }
  Window question(Client* c) { return shown_at(c, 600, 400, 300, 90); }
  // OK to EXIT's question: the program ends with status 0.
  static void answer_ok_and_expect_status_0(Client* c, Window question, Running* t) {
    c->click(question, panel_test::VERIFY_OK_X, panel_test::VERIFY_BUTTON_Y);
    int status = -1;
    ASSERT_TRUE(app_test::wait_exit(t->pid, &status));
    t->pid = -1;
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
  // The picture stands still across several frame delays.
  bool still() {
    return eventually([&] {
      Shot a, b;
      if (!app_test::grab(client_->dpy(), gfx_, &a)) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      return app_test::grab(client_->dpy(), gfx_, &b) && a.px == b.px;
    });
  }
  // At least n different pictures follow each other.
  bool moving(size_t n) {
    std::set<std::vector<unsigned long>> seen;
    return eventually([&] {
      Shot s;
      if (app_test::grab(client_->dpy(), gfx_, &s)) seen.insert(s.px);
      return seen.size() >= n;
    });
  }

  static inline talvor::test::Xvfb* server_ = nullptr;
  static inline talvor::test::TempDir* dir_ = nullptr;
  static inline std::string sample_;
  std::unique_ptr<Client> client_;
  Window panel_ = 0, gfx_ = 0;
  int cell_h_ = 17;
  Shot shot_;
};

TEST_F(PanelProgram, IsosurfaceAndSliceMadeByClicksAreAnimated) {
  Running t;
  start(&t, {"-rate", "50"});
  EXPECT_EQ(shot_.count(colored), 0);
  const int T = 3;
  cell(T, 0);  // the isosurface cell opens the level window
  Window iso = 0;
  ASSERT_TRUE(eventually([&] { return (iso = shown_at(client_.get(), 10, 674, 384, 40)) != 0; }));
  client_->click(iso, 2 + 170, 20);  // the level at the middle of T's range
  client_->click(iso, 352 + 15, 20); // OK
  ASSERT_TRUE(picture_where([](const Shot& s) { return s.count(colored) > 1000; })) << "the surface";
  const int surface_colors = distinct(shot_);

  cell(T, 3);  // the horizontal colored slice: a ramp of colors
  ASSERT_TRUE(picture_where([&](const Shot& s) { return distinct(s) > surface_colors + 40; }))
      << "the slice";
  ASSERT_TRUE(still());

  pad(0, 0);  // ANIMATE
  EXPECT_TRUE(moving(4)) << "four time steps, four pictures";
  pad(0, 0);
  ASSERT_TRUE(still());
  // The window's picture now: the surface and the slice at the step shown.
  ASSERT_TRUE(app_test::grab(client_->dpy(), gfx_, &shot_));
  EXPECT_GT(shot_.count(colored), 1000);
  EXPECT_GT(distinct(shot_), surface_colors + 40);

  // SAVE PIC writes that picture. Without converters on its path the
  // program offers the window dump alone, the first (and chosen) entry.
  pad(4, 2);
  Window dialog = 0;
  ASSERT_TRUE(eventually([&] { return (dialog = shown_at(client_.get(), 50, 250, 290, 222)) != 0; }));
  // Below the title (3 + 30) the list of one row (its rows, 2-pixel frames
  // and 4), the label "File name: " (30), the field (26), then Save.
  const int list_bottom = 36 + cell_h_ + 2 * 2 + 4;
  const int field_y = list_bottom + 3 + 30 + 3;
  const std::string saved = dir_->file("panel.xwd");
  client_->click(dialog, 150, field_y + 13);  // into the empty field
  client_->type(saved);
  client_->click(dialog, 80, field_y + 26 + 3 + 13);
  talvor::test::Dump d("");
  ASSERT_TRUE(eventually([&] {
    d = talvor::test::Dump(talvor::test::read_file(saved));
    return d.ok;
  })) << "the picture saved";
  ASSERT_EQ(d.width(), static_cast<uint32_t>(W));
  ASSERT_EQ(d.height(), static_cast<uint32_t>(H));
  ASSERT_TRUE(app_test::grab(client_->dpy(), gfx_, &shot_));
  // The file's picture as a shot of its own, compared pixel by pixel.
  Shot file_shot = shot_;
  int differ = 0;
  for (int y = 0; y < H; y++)
    for (int x = 0; x < W; x++) {
      const size_t i = static_cast<size_t>(y) * W + x;
      file_shot.px[i] = d.rgb(static_cast<uint32_t>(x), static_cast<uint32_t>(y));
      differ += file_shot.px[i] != shot_.px[i];
    }
  EXPECT_EQ(differ, 0) << "the file's pixels are the window's";
  EXPECT_GT(file_shot.count(colored), 1000) << "the surface and the slice in the file";
  EXPECT_GT(distinct(file_shot), surface_colors + 40);
  EXPECT_TRUE(t.alive());
}

TEST_F(PanelProgram, ExitAsksCancelKeepsTheProgramOkEndsItWithStatus0) {
  Running t;
  start(&t);
  pad(0, 3);  // EXIT
  Window q = 0;
  ASSERT_TRUE(eventually([&] { return (q = question(client_.get())) != 0; }));
  // The question waits without using the processor.
  const long before = app_test::cpu_ticks(t.pid);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the span measured
  EXPECT_LE(app_test::cpu_ticks(t.pid) - before, 5) << "clock ticks used in half a second of asking";
  client_->click(q, panel_test::VERIFY_CANCEL_X, panel_test::VERIFY_BUTTON_Y);
  ASSERT_TRUE(eventually([&] { return !client_->viewable(q); }));
  EXPECT_TRUE(t.alive());
  // Still served: a view button turns the picture.
  Shot before_view;
  ASSERT_TRUE(app_test::grab(client_->dpy(), gfx_, &before_view));
  pad(1, 2);  // SOUTH
  EXPECT_TRUE(picture_where([&](const Shot& s) { return s.px != before_view.px; }));

  pad(0, 3);
  ASSERT_TRUE(eventually([&] { return (q = question(client_.get())) != 0; }));
  answer_ok_and_expect_status_0(client_.get(), q, &t);
}

// Slow frames (a frame delay of 300 ms): the panel's clicks are taken
// between them.
TEST_F(PanelProgram, WhileAnimatingThePanelIsServedBetweenFrames) {
  Running t;
  start(&t, {"-rate", "300"});
  pad(0, 0);
  ASSERT_TRUE(moving(3));
  pad(0, 0);  // stops at once
  EXPECT_TRUE(still());
  pad(0, 0);
  ASSERT_TRUE(moving(3));
  pad(0, 3);  // EXIT while animating
  Window q = 0;
  ASSERT_TRUE(eventually([&] { return (q = question(client_.get())) != 0; }));
  EXPECT_TRUE(still()) << "the question holds the animation";
  answer_ok_and_expect_status_0(client_.get(), q, &t);
}

TEST_F(PanelProgram, SecondDisplayHoldsThePanelAndThePad) {
  talvor::test::Xvfb second;
  ASSERT_TRUE(second.ok()) << second.error();
  Running t;
  {
    std::vector<std::string> args = {sample_, "-geometry", "300x300+410+10", "-wdpy", second.display()};
    app_test::spawn_talvor(&t, server_->display(), args);
  }
  client_ = std::make_unique<Client>(server_->display());
  Client pads(second.display());
  ASSERT_NE(pads.dpy(), nullptr);
  Window pad_window = 0;
  ASSERT_TRUE(eventually([&] {
    // Both bear the panel's title.
    panel_ = shown_at(&pads, 10, 10, 384, 522);
    gfx_ = client_->find_viewable(window_title());
    pad_window = shown_at(&pads, 410, 10, 1280 - 420, 1280 - 420);
    return panel_ && gfx_ && pad_window;
  }));
  EXPECT_EQ(client_->find_viewable(panel_title()), 0u) << "no panel on the 3-D window's display";
  for (Window w : {panel_, pad_window}) {
    char* name = nullptr;
    ASSERT_TRUE(XFetchName(pads.dpy(), w, &name) && name);
    EXPECT_EQ(std::string(name), panel_title());
    XFree(name);
  }
  EXPECT_EQ(pads.rgb(pad_window, 430, 430), 0u) << "the pad is black";
  ASSERT_TRUE(picture_where([](const Shot& s) { return s.count(gray) > 300; }));
  ASSERT_TRUE(still());

  // The pointer moving over the pad moves the pointer drawn in the window.
  Shot rest = shot_;
  pads.move(pad_window, 200, 200);
  pads.move(pad_window, 600, 300);
  ASSERT_TRUE(picture_where([&](const Shot& s) { return s.px != rest.px; }));
  ASSERT_TRUE(still());
  // A drag in the pad turns the view.
  rest = shot_;
  pads.move(pad_window, 300, 400);
  pads.button(Button1, true);
  for (int i = 1; i <= 5; i++) pads.move(pad_window, 300 + 40 * i, 400 + 20 * i);
  pads.button(Button1, false);
  ASSERT_TRUE(picture_where([&](const Shot& s) { return s.count(gray) > 100 && s.px != rest.px; }));
  // Its keys too: F3 animates, F3 again stops.
  pads.move(pad_window, 100, 100);
  pads.key(XK_F3);
  EXPECT_TRUE(moving(4));
  pads.key(XK_F3);
  EXPECT_TRUE(still());

  // Idle with two displays: it sleeps on both.
  const long before = app_test::cpu_ticks(t.pid);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the span measured
  EXPECT_LE(app_test::cpu_ticks(t.pid) - before, 5) << "clock ticks used in half a second of idling";

  // EXIT asks on the panel's display.
  pads.click(panel_, 3 * 93 + 46, 50 + 6 + 8);
  Window q = 0;
  ASSERT_TRUE(eventually([&] { return (q = question(&pads)) != 0; }));
  answer_ok_and_expect_status_0(&pads, q, &t);
}

TEST_F(PanelProgram, ADeadSecondDisplayEndsStartUpWithStatus1) {
  // No server listens there (a number far above those Xvfb hands out; a
  // number freed by a server of our own could be taken by another at once).
  const std::string dead = ":59123";
  ASSERT_EQ(XOpenDisplay(dead.c_str()), nullptr);
  talvor::test::RunOptions o;
  o.env = {{"DISPLAY", server_->display()}};
  auto r = talvor::test::run({talvor::test::program("talvor"), sample_, "-wdpy", dead}, o);
  EXPECT_EQ(r.status, 1);
  const std::string want = "Unable to open display " + dead + "\n";
  ASSERT_GE(r.out.size(), want.size()) << r.out;
  EXPECT_EQ(r.out.substr(r.out.size() - want.size()), want) << r.out;
}

}  // namespace
