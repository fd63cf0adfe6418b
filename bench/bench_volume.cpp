// Volume rendering speed. Computing one step's buffers from the cached grid
// of a 200 x 200 x 100 variable (1-byte codes) for each of the six viewing
// directions, once just after the view turned to that direction and once for
// the next step with the view unchanged (the interactive target: at most
// 12 ms); and
// drawing the buffers of the sample data set (60 x 80 x 20, variable T) into
// an 800 x 600 window (Mesa's software renderer) with glFinish per frame.
// The drawing needs an X display with GLX:
//   Xvfb :9 -screen 0 1280x1024x24 &  DISPLAY=:9 build/bench/bench_volume
#include <benchmark/benchmark.h>

#include <GL/gl.h>
#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_support.h"
#include "engine/box.h"
#include "engine/constants.h"
#include "engine/context.h"
#include "engine/graphics.h"
#include "engine/grid_cache.h"
#include "engine/pool.h"
#include "engine/projection.h"
#include "engine/volume.h"
#include "render/gl_window.h"
#include "render/matrices.h"
#include "tlg/tlg.h"

using namespace talvor::engine;

namespace {

constexpr int T = 3;

talvor_context* sample() {
  static talvor_context* ctx = []() -> talvor_context* {
    char path[] = "/tmp/bench_volume_XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) return nullptr;
    close(fd);
    const std::string file = path;
    if (!talvor::bench::run_program({talvor::bench::exe_dir() + "/../bin/make_sample", "-o", file})) return nullptr;
    std::fflush(stdout);
    const int saved = dup(1);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    talvor_context* c = new_context();
    char name[1000];
    std::snprintf(name, sizeof name, "%s", file.c_str());
    float frac = 0;
    const int64_t pool = int64_t{64} << 20;
    bool ok = c && init_memory(c, pool) && open_gridfile(c, name) &&
              init_grid_cache(c, pool * 2 / 5, &frac) && setup_projection(c) &&
              setup_vertical_system(c);
    if (ok) {
      make_box(c, 0.0f, 0.0f, 0.0f);
      preload_cache(c);
      c->VolumeFlag = alloc_volume(c, c->Nr, c->Nc, c->MaxNl);
      ok = c->VolumeFlag != nullptr;
    }
    std::fflush(stdout);
    dup2(saved, 1);
    close(saved);
    close(null);
    unlink(file.c_str());
    if (!ok) return nullptr;
    for (int i = 0; i < 256; i++)
      c->VolumeColors[T][i] = (uint32_t(i / 4) << 24) | uint32_t(255 - i) << 16 | uint32_t(i);
    return c;
  }();
  return ctx;
}

constexpr int BR = talvor::bench::BIG_NR, BC = talvor::bench::BIG_NC, BL = talvor::bench::BIG_NL;

// One variable on the largest grid a data set can have, in the cache, with
// its volume buffers.
talvor_context* big() {
  static talvor_context* ctx = []() -> talvor_context* {
    talvor_context* c = talvor::bench::open_largest_grid("bench_volume", int64_t(256) << 20);
    if (!c) return nullptr;
    c->VolumeFlag = alloc_volume(c, BR, BC, BL);
    return c->VolumeFlag ? c : nullptr;
  }();
  return ctx;
}

// The buffers for direction dir, just after the view turned from another
// direction (or, with `same`, for another time step in the same direction,
// which keeps the positions).
void compute_volume_bench(benchmark::State& st, bool same) {
  talvor_context* c = big();
  if (!c) {
    st.SkipWithError("the 200 x 200 x 100 data set could not be made");
    return;
  }
  const int dir = int(st.range(0));
  float* g = get_grid(c, 0, 0);  // held in the cache: only the buffers are timed
  if (!g) {
    st.SkipWithError("no grid");
    return;
  }
  volume_graphic* v = c->VolumeFlag;
  compute_volume(c, g, 0, 0, BR, BC, BL, 0, c->MinVal[0], c->MaxVal[0], dir, v);
  for (auto _ : st) {
    if (!same) {
      st.PauseTiming();
      compute_volume(c, g, 0, 0, BR, BC, BL, 0, c->MinVal[0], c->MaxVal[0], (dir + 1) % 6, v);
      st.ResumeTiming();
    }
    compute_volume(c, g, 0, 0, BR, BC, BL, 0, c->MinVal[0], c->MaxVal[0], dir, v);
    benchmark::DoNotOptimize(v->index[0]);
    benchmark::ClobberMemory();
  }
  release_grid(c, 0, 0, g);
  st.SetItemsProcessed(st.iterations() * int64_t(BR) * BC * BL);
}

void BM_ComputeVolumeNewDirection(benchmark::State& st) { compute_volume_bench(st, false); }
BENCHMARK(BM_ComputeVolumeNewDirection)->DenseRange(0, 5)->Unit(benchmark::kMillisecond);

void BM_ComputeVolumeNextStep(benchmark::State& st) { compute_volume_bench(st, true); }
BENCHMARK(BM_ComputeVolumeNextStep)->DenseRange(0, 5)->Unit(benchmark::kMillisecond);

void BM_DrawVolume800x600(benchmark::State& st) {
  talvor_context* c = sample();
  if (!c) {
    st.SkipWithError("the sample data set could not be made");
    return;
  }
  static bool window = [c] {
    Display* probe = XOpenDisplay(nullptr);
    if (!probe) return false;
    XCloseDisplay(probe);
    init_graphics();
    if (!make_3d_window(c, "bench", 0, 0, 800, 600)) return false;
    set_current_window(c);
    return true;
  }();
  if (!window) {
    st.SkipWithError("no X display with GLX");
    return;
  }
  const float ctm[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  set_3d(0, 0.0f, 1.0f, ctm);
  talvor::render::draw_volume(c, 0, T, c->VolumeColors[T]);  // builds the buffers
  for (auto _ : st) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    talvor::render::draw_volume(c, 0, T, c->VolumeColors[T]);
    glFinish();
  }
  st.SetItemsProcessed(st.iterations() * int64_t(c->Nr) * c->Nc * c->Nl[T]);
}
BENCHMARK(BM_DrawVolume800x600)->Unit(benchmark::kMillisecond);

}  // namespace
