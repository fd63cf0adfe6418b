// The running talvor program animates from the keyboard: F3 pressed in its
// 3-D window starts the animation, and the clock drawn in the window moves
// on from step to step; F3 again stops it and the picture stands still.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <set>
#include <string>
#include <vector>

#include "run.h"
#include "x11_windows.h"
#include "xvfb.h"

namespace {

using talvor::test::program;

using talvor::test::find_window;

// The window's picture as one string of pixel values ("" when not shown).
std::string grab(Display* dpy, Window win) {
  XWindowAttributes a;
  if (!XGetWindowAttributes(dpy, win, &a) || a.map_state != IsViewable) return "";
  XImage* img = XGetImage(dpy, win, 0, 0, a.width, a.height, AllPlanes, ZPixmap);
  if (!img) return "";
  std::string s;
  for (int y = 0; y < a.height; y++)
    for (int x = 0; x < a.width; x++) {
      const unsigned long p = XGetPixel(img, x, y) & 0xffffff;
      s.append(reinterpret_cast<const char*>(&p), 3);
    }
  XDestroyImage(img);
  return s;
}

void key(Display* dpy, KeySym sym) {
  talvor::test::fake_key(dpy, sym);
  XSync(dpy, False);
}

void pause_ms(int ms) {
  struct timespec ts = {0, ms * 1000L * 1000L};
  nanosleep(&ts, nullptr);
}

TEST(Animation, F3StartsAndStopsTheClock) {
  talvor::test::Xvfb server;
  ASSERT_TRUE(server.ok()) << server.error();
  talvor::test::TempDir dir;
  const std::string sample = dir.file("s.tlg");
  auto r = talvor::test::run({program("make_sample"), "-o", sample, "-rows", "20", "-cols", "30",
                              "-levels", "8", "-times", "4"});
  ASSERT_EQ(r.status, 0) << r.err;

  std::vector<std::string> args = {program("talvor"), sample, "-geometry", "240x200+410+5",
                                   "-rate", "50"};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::string env_dpy = "DISPLAY=" + server.display();
  std::vector<char*> env = {env_dpy.data(), nullptr};
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  ASSERT_EQ(posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), env.data()), 0);
  posix_spawn_file_actions_destroy(&fa);

  Display* dpy = XOpenDisplay(server.display().c_str());
  ASSERT_NE(dpy, nullptr);
  const std::string title = "Talvor 3-D Display (" + sample + ")";
  Window win = 0;
  std::string still;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // Shown and drawn: two pictures in a row alike and not all black.
  while (std::chrono::steady_clock::now() < deadline) {
    win = find_window(dpy, title);
    if (win) {
      const std::string a = grab(dpy, win);
      pause_ms(50);
      const std::string b = grab(dpy, win);
      if (!a.empty() && a == b && a.find_first_not_of('\0') != std::string::npos) {
        still = a;
        break;
      }
    }
    pause_ms(20);
  }
  ASSERT_FALSE(still.empty()) << "no picture";

  // Idle: the picture stays.
  pause_ms(200);
  EXPECT_EQ(grab(dpy, win), still);

  // F3 with the pointer in the window: the frames move through the steps.
  int rx = 0, ry = 0;
  Window child;
  XTranslateCoordinates(dpy, win, DefaultRootWindow(dpy), 120, 100, &rx, &ry, &child);
  XTestFakeMotionEvent(dpy, DefaultScreen(dpy), rx, ry, CurrentTime);
  key(dpy, XK_F3);
  std::set<std::string> seen = {still};
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (seen.size() < 4 && std::chrono::steady_clock::now() < until) {
    const std::string s = grab(dpy, win);
    if (!s.empty()) seen.insert(s);
    pause_ms(5);
  }
  EXPECT_GE(seen.size(), 4u) << "four time steps, four different clocks";

  // F3 again stops it: the picture stands still.
  key(dpy, XK_F3);
  bool stopped = false;
  const auto until2 = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!stopped && std::chrono::steady_clock::now() < until2) {
    const std::string a = grab(dpy, win);
    pause_ms(300);  // several frame delays
    stopped = !a.empty() && grab(dpy, win) == a;
  }
  EXPECT_TRUE(stopped);

  XCloseDisplay(dpy);
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
}

}  // namespace
