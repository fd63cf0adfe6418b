// The talvor program end to end: its exit statuses and messages, and, under
// a private Xvfb, a running program on sample data whose window shows the
// box, an isosurface made at start-up and an idle loop that uses no
// processor. Running programs are stopped by their PID.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/app.h"
#include "run.h"
#include "running_program.h"
#include "tlg/tlg.h"
#include "x11_windows.h"
#include "xwd_read.h"
#include "xvfb.h"

extern char** environ;

namespace {

using talvor::test::program;
using talvor::test::run;

std::string usage_text() {
  char* buf = nullptr;
  size_t len = 0;
  FILE* f = open_memstream(&buf, &len);
  talvor::app::usage(f);
  fclose(f);
  std::string s(buf, len);
  free(buf);
  return s;
}

class Talvor : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    server_ = new talvor::test::Xvfb();
    ASSERT_TRUE(server_->ok()) << server_->error();
    dir_ = new talvor::test::TempDir();
    sample_ = dir_->file("sample.tlg");
    auto r = run({program("make_sample"), "-o", sample_, "-rows", "30", "-cols", "40", "-levels",
                  "10", "-times", "4"});
    ASSERT_EQ(r.status, 0) << r.err;
  }
  static void TearDownTestSuite() {
    delete dir_;
    delete server_;
  }
  static talvor::test::RunOptions with_display() {
    talvor::test::RunOptions o;
    o.env = {{"DISPLAY", server_->display()}};
    o.timeout_ms = 30000;
    return o;
  }
  static inline talvor::test::Xvfb* server_ = nullptr;
  static inline talvor::test::TempDir* dir_ = nullptr;
  static inline std::string sample_;
};

TEST_F(Talvor, ExitStatusesAndMessages) {
  auto r = run({program("talvor")}, with_display());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, usage_text());

  r = run({program("talvor"), "-mbs", "10", "-bogus"}, with_display());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "unknown option: -bogus\nError: no tlg file specified\n");

  const std::string missing = dir_->file("missing.tlg");
  r = run({program("talvor"), missing}, with_display());
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("missing.tlg"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("Error in talvor_init_end"), std::string::npos) << r.out;

  talvor::test::RunOptions none;
  none.unset = {"DISPLAY"};
  r = run({program("talvor"), sample_}, none);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "Unable to open default display\n");
}

// The terminal prompts come after the grid file is opened and before the
// end of initialisation, with the file's values as defaults; Return keeps
// them. Kept for an unequally spaced system, the equally spaced file's two
// arguments make every upper level 0 km, so initialisation fails and the
// program ends with status 1.
TEST_F(Talvor, PromptsComeBetweenOpeningAndTheEndOfInitialisation) {
  auto o = with_display();
  o.input = std::string(10, '\n');
  auto r = run({program("talvor"), sample_, "-vertical", "unequal"}, o);
  EXPECT_EQ(r.status, 1);
  std::string want = "Linear, non-equally spaced levels in km:\n";
  for (int k = 0; k < 10; k++)
    want += "  Level " + std::to_string(k) + " Height (km) (" + (k == 1 ? "1.66667" : "0") + "): ";
  ASSERT_EQ(r.out.substr(0, want.size()), want) << r.out;
  const std::string rest = r.out.substr(want.size());
  EXPECT_EQ(rest.rfind("Cache size: ", 0), 0u) << rest;
  EXPECT_GE(rest.size(), 25u);
  EXPECT_EQ(rest.substr(rest.size() - 25), "Error in talvor_init_end\n") << rest;
}

using app_test::Running;
using app_test::spawn_talvor;
using app_test::cpu_ticks;
using app_test::wait_exit;

using app_test::Shot;
using app_test::grab;
using app_test::wait_for_picture;

bool gray(int r, int g, int b) { return r == g && g == b && r > 60; }

TEST_F(Talvor, ShowsTheBoxAndSitsIdle) {
  Running t;
  spawn_talvor(&t, server_->display(), {sample_, "-geometry", "300x300+410+10"});
  Shot shot;
  Window win = 0;
  const std::string title = "Talvor 3-D Display (" + sample_ + ")";
  ASSERT_TRUE(wait_for_picture(server_->display(), title,
                               [](const Shot& s) { return s.count(gray) > 300; }, &shot, &win));
  EXPECT_EQ(shot.w, 300);
  EXPECT_EQ(shot.h, 300);
  // Black background around the box.
  EXPECT_EQ(shot.px[0] & 0xffffff, 0u);

  // Nothing to do: the loop waits for events without using the processor.
  const long before = cpu_ticks(t.pid);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the span measured
  const long used = cpu_ticks(t.pid) - before;
  EXPECT_LE(used, 5) << "clock ticks used in half a second of idling";

  // A resized window is drawn afresh at its new size.
  {
    Display* dpy = XOpenDisplay(server_->display().c_str());
    ASSERT_NE(dpy, nullptr);
    XResizeWindow(dpy, win, 400, 320);
    XCloseDisplay(dpy);
  }
  ASSERT_TRUE(wait_for_picture(server_->display(), title,
                               [](const Shot& s) { return s.w == 400 && s.count(gray) > 300; },
                               &shot, &win));
  EXPECT_EQ(shot.h, 320);

  // Killed, the program has still written its lines to the pipe in order.
  t.stop();
  EXPECT_NE(t.text.find("Reading all grids.\n"), std::string::npos) << t.text;
}

// A start-up script makes an isosurface through the script commands, the
// way a user would; the running program shows it in the surface's color
// inside the box.
TEST_F(Talvor, IsosurfaceMadeByTheStartUpScriptAppears) {
  const std::string script = dir_->file("iso.tcl");
  talvor::test::write_file(script,
                           "talvor_set_color $ctx TALVOR_ISOSURF T 1 0 0 1\n"
                           "talvor_set_isosurface $ctx T 270\n"
                           "talvor_make_isosurface $ctx 0 T 1\n"
                           "talvor_enable_graphics $ctx TALVOR_ISOSURF T TALVOR_ON\n");
  Running t;
  spawn_talvor(&t, server_->display(), {sample_, "-geometry", "300x300+410+10", "-script", script});
  const std::string title = "Talvor 3-D Display (" + sample_ + ")";
  Shot shot;
  Window win = 0;
  auto red = [](int r, int g, int b) { return r > 30 && g < 8 && b < 8; };
  ASSERT_TRUE(wait_for_picture(
      server_->display(), title,
      [&](const Shot& s) { return s.count(red) > 2000 && s.count(gray) > 100; }, &shot, &win));
  // Around the box the background stays black.
  EXPECT_EQ(shot.px[0] & 0xffffff, 0u);

  // Closing the window ends the program with status 0.
  {
    Display* dpy = XOpenDisplay(server_->display().c_str());
    ASSERT_NE(dpy, nullptr);
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = win;
    ev.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = static_cast<long>(XInternAtom(dpy, "WM_DELETE_WINDOW", False));
    ev.xclient.data.l[1] = CurrentTime;
    XSendEvent(dpy, win, False, NoEventMask, &ev);
    XCloseDisplay(dpy);
  }
  int status = -1;
  ASSERT_TRUE(wait_exit(t.pid, &status));
  t.pid = -1;
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  t.stop();
  EXPECT_EQ(t.text.find("Tcl_EvalFile result"), std::string::npos) << t.text;
}

// Reads the program's output until it holds `what` (or 60 s pass).
bool wait_for_output(Running* t, const std::string& what) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (t->text.find(what) == std::string::npos) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    struct pollfd p = {t->out, POLLIN, 0};
    poll(&p, 1, 50);
    t->drain();
  }
  return true;
}

// Settings saved from a running program, the program started again and the
// file run: the window shows the same picture, pixel for pixel. The scene
// holds an isosurface colored by an expression variable, every kind of
// slice, a trajectory, labels, the terrain colored by a variable and the map
// outlines, on a data set whose variable names hold a blank, a leading '$'
// and a double quote (the last two cannot be written as script words, so
// the file names those by number).
TEST_F(Talvor, SavedSettingsGiveThePictureBackAfterARestart) {
  const std::string data = dir_->file("names.tlg");
  auto r = run({program("make_sample"), "-o", data, "-rows", "20", "-cols", "30", "-levels", "8",
                "-times", "2"});
  ASSERT_EQ(r.status, 0) << r.err;
  {
    tlgstruct g;
    tlgInitStruct(&g);
    ASSERT_NE(tlgUpdateFile(data.c_str(), &g), nullptr);
    ASSERT_STREQ(g.VarName[3], "T");
    std::strcpy(g.VarName[3], "T air");
    std::strcpy(g.VarName[4], "p\"x");
    std::strcpy(g.VarName[5], "$RH");
    ASSERT_EQ(tlgCloseFile(&g), 1);
  }
  const std::string topo = dir_->file("names.topo"), map = dir_->file("names.map");
  r = run({program("make_maps"), "-topo", topo, "-map", map});
  ASSERT_EQ(r.status, 0) << r.out << r.err;

  const std::string saved = dir_->file("saved.tcl"), first = dir_->file("first.xwd"),
                    second = dir_->file("second.xwd");
  const std::string scene = dir_->file("scene.tcl"), replay = dir_->file("replay.tcl");
  talvor::test::write_file(
      scene,
      "talvor_set_view $ctx -50 0 25 1.3\n"
      "talvor_graphics_mode $ctx TALVOR_TOPO TALVOR_ON\n"
      "talvor_graphics_mode $ctx TALVOR_MAP TALVOR_ON\n"
      "talvor_graphics_mode $ctx TALVOR_CLOCK TALVOR_OFF\n"
      "talvor_set_topo_color_var $ctx \"T air\"\n"
      "talvor_make_clone_variable $ctx \"T c\" \"T air\"\n"
      "talvor_make_expr_var $ctx {SPD = SQRT(U*U + V*V)}\n"
      "talvor_set_color $ctx TALVOR_ISOSURF \"T air\" 0.9 0.5 0.2 1\n"
      "talvor_set_isosurface $ctx \"T air\" 262\n"
      "talvor_set_isosurface_color_var $ctx \"T air\" SPD\n"
      "talvor_make_isosurface $ctx TALVOR_ALL_TIMES \"T air\" 0\n"
      "talvor_enable_graphics $ctx TALVOR_ISOSURF \"T air\" TALVOR_ON\n"
      "talvor_set_hslice $ctx 4 50 300 1000 6\n"
      "talvor_make_hslice $ctx TALVOR_ALL_TIMES 4 0\n"
      "talvor_enable_graphics $ctx TALVOR_HSLICE 4 TALVOR_ON\n"
      "talvor_set_vslice $ctx \"T c\" 10 190 290 2 0 17 29\n"
      "talvor_make_vslice $ctx TALVOR_ALL_TIMES \"T c\" 0\n"
      "talvor_enable_graphics $ctx TALVOR_VSLICE \"T c\" TALVOR_ON\n"
      "talvor_set_chslice $ctx 5 1\n"
      "talvor_set_color_table_params $ctx TALVOR_CHSLICE 5 1.2 0.8 2 90\n"
      "talvor_make_chslice $ctx TALVOR_ALL_TIMES 5 0\n"
      "talvor_enable_graphics $ctx TALVOR_CHSLICE 5 TALVOR_ON\n"
      "talvor_set_cvslice $ctx U 0 0 19 29\n"
      "talvor_make_cvslice $ctx TALVOR_ALL_TIMES U 0\n"
      "talvor_enable_graphics $ctx TALVOR_CVSLICE U TALVOR_ON\n"
      "talvor_set_hwindslice $ctx 0 1 1 6\n"
      "talvor_make_hwindslice $ctx TALVOR_ALL_TIMES 0 0\n"
      "talvor_enable_graphics $ctx TALVOR_HWIND 0 TALVOR_ON\n"
      "talvor_set_vwindslice $ctx 1 1 1 15 0 15 29\n"
      "talvor_make_vwindslice $ctx TALVOR_ALL_TIMES 1 0\n"
      "talvor_enable_graphics $ctx TALVOR_VWIND 1 TALVOR_ON\n"
      "talvor_set_hstreamslice $ctx 0 1 3\n"
      "talvor_make_hstreamslice $ctx TALVOR_ALL_TIMES 0 0\n"
      "talvor_enable_graphics $ctx TALVOR_HSTREAM 0 TALVOR_ON\n"
      "talvor_set_vstreamslice $ctx 1 1 4 0 4 29\n"
      "talvor_make_vstreamslice $ctx TALVOR_ALL_TIMES 1 0\n"
      "talvor_enable_graphics $ctx TALVOR_VSTREAM 1 TALVOR_ON\n"
      "talvor_make_traj $ctx 10 15 2 0 0\n"
      "talvor_make_label $ctx 10 20 \"Storm at 12Z\"\n"
      "talvor_make_label $ctx 150 280 \"second label\"\n"
      "talvor_draw_frame $ctx\n"
      "talvor_save $ctx " + saved + "\n"
      "talvor_save_window $ctx " + first + " TALVOR_XWD\n");
  talvor::test::write_file(replay, "source " + saved + "\ntalvor_save_window $ctx " + second +
                                       " TALVOR_XWD\n");
  const std::vector<std::string> common = {data,      "-geometry", "300x300+410+10", "-topo", topo,
                                           "-map",    map,         "-wind2",      "U",     "V",
                                           "W"};
  auto shoot = [&](const std::string& script, std::string* out) {
    Running t;
    std::vector<std::string> args = common;
    args.push_back("-script");
    args.push_back(script);
    spawn_talvor(&t, server_->display(), args);
    ASSERT_TRUE(wait_for_output(&t, "Done writing image file.\n")) << t.text;
    t.stop();
    *out = t.text;
  };
  std::string out1, out2;
  shoot(scene, &out1);
  EXPECT_EQ(out1.find("Error"), std::string::npos) << out1;
  const std::string file = talvor::test::read_file(saved);
  // Names that script words cannot carry are given by number.
  EXPECT_NE(file.find("talvor_make_clone_variable $ctx \"T c\" \"T air\"\n"), std::string::npos);
  EXPECT_NE(file.find("talvor_enable_graphics $ctx TALVOR_CHSLICE \"5\" TALVOR_ON\n"),
            std::string::npos)
      << file;
  EXPECT_NE(file.find("talvor_set_topo_color_var $ctx \"T air\"\n"), std::string::npos);

  shoot(replay, &out2);
  EXPECT_EQ(out2.find("Error"), std::string::npos) << out2;
  EXPECT_EQ(out2.find("Tcl_EvalFile result"), std::string::npos) << out2;

  // The pixels of each dump (none when it cannot be read).
  const std::string a = talvor::test::Dump(talvor::test::read_file(first)).pixels;
  const std::string b = talvor::test::Dump(talvor::test::read_file(second)).pixels;
  ASSERT_EQ(a.size(), 300u * 300u * 4u);
  ASSERT_EQ(b.size(), a.size());
  size_t differ = 0;
  for (size_t i = 0; i < a.size(); i += 4) differ += a.compare(i, 4, b, i, 4) != 0;
  EXPECT_EQ(differ, 0u) << "pixels that differ";
  // And the picture is a busy one: many colors, most of the window drawn.
  std::vector<uint32_t> colors;
  size_t background = 0;
  for (size_t i = 0; i < a.size(); i += 4) {
    uint32_t c;
    std::memcpy(&c, a.data() + i, 4);
    c &= 0xffffffu;
    background += c == 0;
    colors.push_back(c);
  }
  std::sort(colors.begin(), colors.end());
  colors.erase(std::unique(colors.begin(), colors.end()), colors.end());
  EXPECT_GT(colors.size(), 200u);
  EXPECT_LT(background, a.size() / 4 / 2) << background;
}

}  // namespace
