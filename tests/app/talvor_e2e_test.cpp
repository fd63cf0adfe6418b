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
  EXPECT_EQ(r.status, 0);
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
// program ends with status 0.
TEST_F(Talvor, PromptsComeBetweenOpeningAndTheEndOfInitialisation) {
  auto o = with_display();
  o.input = std::string(10, '\n');
  auto r = run({program("talvor"), sample_, "-vertical", "unequal"}, o);
  EXPECT_EQ(r.status, 0);
  std::string want = "Linear, non-equally spaced levels in km:\n";
  for (int k = 0; k < 10; k++)
    want += "  Level " + std::to_string(k) + " Height (km) (" + (k == 1 ? "1.66667" : "0") + "): ";
  ASSERT_EQ(r.out.substr(0, want.size()), want) << r.out;
  const std::string rest = r.out.substr(want.size());
  EXPECT_EQ(rest.rfind("Cache size: ", 0), 0u) << rest;
  EXPECT_GE(rest.size(), 25u);
  EXPECT_EQ(rest.substr(rest.size() - 25), "Error in talvor_init_end\n") << rest;
}

// A program running on the Xvfb with its standard output in a pipe.
struct Running {
  pid_t pid = -1;
  int out = -1;
  std::string text;
  ~Running() { stop(); }
  void stop() {
    if (pid > 0) {
      kill(pid, SIGKILL);
      int st;
      waitpid(pid, &st, 0);
      pid = -1;
    }
    if (out >= 0) {
      drain();
      close(out);
      out = -1;
    }
  }
  void drain() {
    char buf[4096];
    for (;;) {
      struct pollfd p = {out, POLLIN, 0};
      if (poll(&p, 1, 0) <= 0) break;
      ssize_t n = read(out, buf, sizeof buf);
      if (n <= 0) break;
      text.append(buf, static_cast<size_t>(n));
    }
  }
};

using talvor::test::find_window;

struct Shot {
  int w = 0, h = 0;
  std::vector<unsigned long> px;  // 0xRRGGBB
  int count(const std::function<bool(int, int, int)>& f) const {
    int k = 0;
    for (unsigned long c : px) k += f((c >> 16) & 0xff, (c >> 8) & 0xff, c & 0xff) ? 1 : 0;
    return k;
  }
};

bool grab(Display* dpy, Window win, Shot* s) {
  XWindowAttributes a;
  if (!XGetWindowAttributes(dpy, win, &a) || a.map_state != IsViewable) return false;
  XImage* img = XGetImage(dpy, win, 0, 0, a.width, a.height, AllPlanes, ZPixmap);
  if (!img) return false;
  s->w = a.width;
  s->h = a.height;
  s->px.resize(static_cast<size_t>(a.width) * a.height);
  for (int y = 0; y < a.height; y++)
    for (int x = 0; x < a.width; x++) s->px[static_cast<size_t>(y) * a.width + x] = XGetPixel(img, x, y);
  XDestroyImage(img);
  return true;
}

// Polls the window until its picture satisfies ok (or 30 s pass).
bool wait_for_picture(const std::string& display, const std::string& title,
                      const std::function<bool(const Shot&)>& ok, Shot* shot, Window* win) {
  Display* dpy = XOpenDisplay(display.c_str());
  if (!dpy) return false;
  bool good = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!good && std::chrono::steady_clock::now() < deadline) {
    *win = find_window(dpy, title);
    if (*win && grab(dpy, *win, shot) && ok(*shot)) good = true;
    else {
      struct pollfd p = {ConnectionNumber(dpy), POLLIN, 0};
      poll(&p, 1, 20);
    }
  }
  XCloseDisplay(dpy);
  return good;
}

// Waits up to 30 s for the process to end; false (still running) after that.
bool wait_exit(pid_t pid, int* status) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < deadline) {
    if (waitpid(pid, status, WNOHANG) == pid) return true;
    struct timespec ts = {0, 10 * 1000 * 1000};
    nanosleep(&ts, nullptr);
  }
  return false;
}

bool gray(int r, int g, int b) { return r == g && g == b && r > 60; }

long cpu_ticks(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
  std::string s((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  const size_t close_paren = s.rfind(')');
  if (close_paren == std::string::npos) return -1;
  std::istringstream in(s.substr(close_paren + 2));
  std::string field;
  long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && in >> field; i++) {
    if (i == 14) utime = std::stol(field);
    if (i == 15) stime = std::stol(field);
  }
  return utime + stime;
}

// Starts the program on the Xvfb with its standard output in a pipe.
void spawn_talvor(Running* t, const std::string& display, std::vector<std::string> args) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
  posix_spawn_file_actions_addclose(&fa, fds[0]);
  args.insert(args.begin(), program("talvor"));
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::string dpy = "DISPLAY=" + display;
  std::vector<char*> env = {dpy.data(), nullptr};
  ASSERT_EQ(posix_spawn(&t->pid, argv[0], &fa, nullptr, argv.data(), env.data()), 0);
  posix_spawn_file_actions_destroy(&fa);
  close(fds[1]);
  t->out = fds[0];
}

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
