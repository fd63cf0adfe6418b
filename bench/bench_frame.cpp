// Frame drawing on Mesa at 800 x 600: the 3-D pass and overlay with 1 and 4
// isosurfaces of the sample data, and the replay of a cached animation
// frame. Needs an X display with GLX: $DISPLAY, or a private Xvfb started
// here (stopped by its PID at the end).
//
//   build/bench/bench_frame --benchmark_min_time=1
#include <benchmark/benchmark.h>

#include <GL/gl.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "api/colors.h"
#include "api/graphics_api.h"
#include "api/redraw.h"
#include "api/talvor.h"
#include "engine/context.h"

#include "bench_support.h"

namespace {

pid_t xvfb_pid = -1;
bool ready = false;

using talvor::bench::exe_dir;
using talvor::bench::run_program;

// A display to draw on: $DISPLAY when it opens, else a private Xvfb.
bool ensure_display() {
  if (Display* d = XOpenDisplay(nullptr)) {
    XCloseDisplay(d);
    return true;
  }
  int fds[2];
  if (pipe(fds) != 0) return false;
  const std::string fd = std::to_string(fds[1]);
  const char* argv[] = {"Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24",
                        "-nolisten", "tcp", nullptr};
  if (posix_spawnp(&xvfb_pid, "Xvfb", nullptr, nullptr, const_cast<char**>(argv), environ) != 0)
    return false;
  close(fds[1]);
  char num[32] = {};
  ssize_t n = read(fds[0], num, sizeof num - 1);
  close(fds[0]);
  if (n <= 0) return false;
  std::string display = ":" + std::string(num, num + n);
  while (!display.empty() && (display.back() == '\n' || display.back() == ' ')) display.pop_back();
  setenv("DISPLAY", display.c_str(), 1);
  return true;
}

// stdout of the interface's messages goes to /dev/null while measuring.
struct quiet {
  int saved;
  quiet() {
    fflush(stdout);
    saved = dup(1);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    close(null);
  }
  ~quiet() {
    fflush(stdout);
    dup2(saved, 1);
    close(saved);
  }
};

bool set_up() {
  if (ready) return true;
  if (!ensure_display()) return false;
  const std::string file = "/tmp/bench_frame_sample.tlg";
  if (!run_program({exe_dir() + "/../bin/make_sample", "-o", file})) return false;
  quiet q;
  talvor_initialize(0);
  if (talvor_init_begin(0) != 0) return false;
  talvor_init_window(0, "bench_frame", 0, 0, 800, 600);
  if (talvor_open_gridfile(0, file.c_str(), 1) < 0) return false;
  if (talvor_init_end(0) != 0) return false;
  // T, P, RH, W of the sample, each at a level inside its range.
  const int vars[4] = {3, 4, 5, 2};
  const float levels[4] = {270.0f, 500.0f, 60.0f, 0.05f};
  for (int i = 0; i < 4; i++) {
    talvor_set_isosurface(0, vars[i], levels[i]);
    talvor_make_isosurface(0, 0, vars[i], 1);
  }
  talvor_finish_work();
  unlink(file.c_str());
  ready = true;
  return true;
}

void show_surfaces(int n) {
  const int vars[4] = {3, 4, 5, 2};
  for (int i = 0; i < 4; i++)
    talvor_enable_graphics(0, TALVOR_ISOSURF, vars[i], i < n ? TALVOR_ON : TALVOR_OFF);
}

void BM_DrawFrame(benchmark::State& state) {
  if (!set_up()) {
    state.SkipWithError("no display with GLX, or the sample could not be opened");
    return;
  }
  quiet q;
  talvor_graphics_mode(0, TALVOR_ANIMRECORD, TALVOR_OFF);
  show_surfaces(static_cast<int>(state.range(0)));
  talvor_context* ctx = talvor::api::context_at(0);
  long verts = 0;
  for (int v : {3, 4, 5, 2})
    if (ctx->DisplaySurf[v]) verts += ctx->Surf[v][0].numverts;
  for (auto _ : state) {
    talvor_draw_frame(0, 0);
    glFinish();
  }
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                             benchmark::Counter::kIsRate);
  state.counters["vertices"] = static_cast<double>(verts);
}
BENCHMARK(BM_DrawFrame)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReplayCachedFrame(benchmark::State& state) {
  if (!set_up()) {
    state.SkipWithError("no display with GLX, or the sample could not be opened");
    return;
  }
  quiet q;
  show_surfaces(4);
  talvor_graphics_mode(0, TALVOR_ANIMRECORD, TALVOR_ON);
  talvor_draw_frame(0, 1);  // saves the frame
  for (auto _ : state) {
    talvor_draw_frame(0, 1);
    glFinish();
  }
  talvor_graphics_mode(0, TALVOR_ANIMRECORD, TALVOR_OFF);
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                             benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ReplayCachedFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

// Stops the private server when the program ends.
struct stop_server {
  ~stop_server() {
    if (xvfb_pid > 0) {
      kill(xvfb_pid, SIGTERM);
      waitpid(xvfb_pid, nullptr, 0);
    }
  }
} stopper;

}  // namespace
