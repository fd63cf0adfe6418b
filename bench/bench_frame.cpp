// Frame drawing on Mesa at 800 x 600: the 3-D pass and overlay with 1 and 4
// isosurfaces of the sample data, and the replay of a cached animation
// frame. Needs an X display with GLX: $DISPLAY, or a private Xvfb started
// here (stopped by its PID at the end).
//
//   build/bench/bench_frame --benchmark_min_time=1
#include <benchmark/benchmark.h>

#include <GL/gl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "api/colors.h"
#include "api/graphics_api.h"
#include "api/redraw.h"
#include "api/talvor.h"
#include "engine/context.h"

#include "bench_display.h"
#include "bench_support.h"

namespace {

bool ready = false;

using talvor::bench::ensure_display;
using talvor::bench::exe_dir;
using talvor::bench::quiet;
using talvor::bench::run_program;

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

}  // namespace
