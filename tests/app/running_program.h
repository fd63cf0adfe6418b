// The talvor program running on a test display with its standard output in
// a pipe: starting it, its processor use, waiting for its end, stopping it
// by its PID, and the pictures of its windows.
//
// Include <gtest/gtest.h> before this header.
#pragma once

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <functional>

#include "run.h"
#include "x11_windows.h"

namespace app_test {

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
  bool alive() const { return pid > 0 && kill(pid, 0) == 0 && waitpid(pid, nullptr, WNOHANG) == 0; }
};

// Starts the program on the display with its standard output in a pipe.
inline void spawn_talvor(Running* t, const std::string& display, std::vector<std::string> args) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
  posix_spawn_file_actions_addclose(&fa, fds[0]);
  args.insert(args.begin(), talvor::test::program("talvor"));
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

// Processor clock ticks the process has used.
inline long cpu_ticks(pid_t pid) {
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

// Waits up to 30 s for the process to end; false (still running) after that.
inline bool wait_exit(pid_t pid, int* status) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < deadline) {
    if (waitpid(pid, status, WNOHANG) == pid) return true;
    struct timespec ts = {0, 10 * 1000 * 1000};
    nanosleep(&ts, nullptr);
  }
  return false;
}

// A picture of a window read back from the server.
struct Shot {
  int w = 0, h = 0;
  std::vector<unsigned long> px;  // 0xRRGGBB
  int count(const std::function<bool(int, int, int)>& f) const {
    int k = 0;
    for (unsigned long c : px) k += f((c >> 16) & 0xff, (c >> 8) & 0xff, c & 0xff) ? 1 : 0;
    return k;
  }
};

inline bool grab(Display* dpy, Window win, Shot* s) {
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
inline bool wait_for_picture(const std::string& display, const std::string& title,
                      const std::function<bool(const Shot&)>& ok, Shot* shot, Window* win) {
  Display* dpy = XOpenDisplay(display.c_str());
  if (!dpy) return false;
  bool good = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!good && std::chrono::steady_clock::now() < deadline) {
    *win = talvor::test::find_window(dpy, title);
    if (*win && grab(dpy, *win, shot) && ok(*shot)) good = true;
    else {
      struct pollfd p = {ConnectionNumber(dpy), POLLIN, 0};
      poll(&p, 1, 20);
    }
  }
  XCloseDisplay(dpy);
  return good;
}

}  // namespace app_test
