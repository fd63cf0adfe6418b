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
#include "x11_windows.h"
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

}  // namespace
