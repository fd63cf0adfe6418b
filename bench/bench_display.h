// A display for the benchmarks that draw.
#pragma once

#include <X11/Xlib.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

extern char** environ;

namespace talvor::bench {

// A display to draw on: $DISPLAY when it opens, else a private Xvfb, which
// is stopped by its PID when the program ends.
inline bool ensure_display() {
  if (Display* d = XOpenDisplay(nullptr)) {
    XCloseDisplay(d);
    return true;
  }
  static struct server {
    pid_t pid = -1;
    ~server() {
      if (pid > 0) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
      }
    }
  } xvfb;
  if (xvfb.pid > 0) return false;  // started once already and still no display
  int fds[2];
  if (pipe(fds) != 0) return false;
  const std::string fd = std::to_string(fds[1]);
  const char* argv[] = {"Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24",
                        "-nolisten", "tcp", nullptr};
  if (posix_spawnp(&xvfb.pid, "Xvfb", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) {
    close(fds[0]);
    close(fds[1]);
    return false;
  }
  close(fds[1]);
  char num[32] = {};
  const ssize_t n = read(fds[0], num, sizeof num - 1);
  close(fds[0]);
  if (n <= 0) return false;
  std::string display = ":" + std::string(num, num + n);
  while (!display.empty() && (display.back() == '\n' || display.back() == ' ')) display.pop_back();
  setenv("DISPLAY", display.c_str(), 1);
  return true;
}

}  // namespace talvor::bench
