// A display for the benchmarks that draw, and what they hand the peers of
// the window they drew.
#pragma once

#include <GL/gl.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/context.h"

#include "bench_support.h"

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

// The pixels of the w x h back buffer whose color differs from background's.
inline int32_t covered_pixels(int w, int h, uint32_t background) {
  std::vector<uint32_t> px(size_t(w) * h);
  glReadBuffer(GL_BACK);
  glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
  int32_t n = 0;
  for (uint32_t p : px) n += (p & 0xffffffu) != (background & 0xffffffu);
  return n;
}

// <tag>_view.bin for the peers (see export_for_peers), of the w x h frame
// just drawn: the width, the height, the background, the pixels the frame
// covers (int32 each), then the projection and the modelview matrices.
inline void export_view(const talvor_context* ctx, const std::string& tag, int w, int h) {
  std::vector<char> out;
  const int32_t head[4] = {w, h, int32_t(ctx->BgColor), covered_pixels(w, h, ctx->BgColor)};
  append(out, head, sizeof head);
  append(out, ctx->ProjMat, sizeof ctx->ProjMat);
  append(out, ctx->ModelMat, sizeof ctx->ModelMat);
  export_for_peers((tag + "_view.bin").c_str(), out.data(), out.size());
}

}  // namespace talvor::bench
