// Volume rendering speed on the sample data set (60 x 80 x 20, variable T):
// computing one step's buffers from the cached grid (a view from above and a
// view along x), and drawing the buffers into an 800 x 600 window (Mesa's
// software renderer) with glFinish per frame. The drawing needs an X display
// with GLX:
//   Xvfb :9 -screen 0 1280x1024x24 &  DISPLAY=:9 build/bench/bench_volume
#include <benchmark/benchmark.h>

#include <GL/gl.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_support.h"
#include "engine/box.h"
#include "engine/context.h"
#include "engine/graphics.h"
#include "engine/grid_cache.h"
#include "engine/pool.h"
#include "engine/projection.h"
#include "engine/volume.h"
#include "render/gl_window.h"
#include "render/matrices.h"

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

void BM_ComputeVolume(benchmark::State& st) {
  talvor_context* c = sample();
  if (!c) {
    st.SkipWithError("the sample data set could not be made");
    return;
  }
  const int dir = int(st.range(0));
  for (auto _ : st) {
    float* g = get_grid(c, 0, T);
    compute_volume(c, g, 0, T, c->Nr, c->Nc, c->Nl[T], c->LowLev[T], c->MinVal[T], c->MaxVal[T],
                   dir, c->VolumeFlag);
    release_grid(c, 0, T, g);
    benchmark::DoNotOptimize(c->VolumeFlag->index[0]);
  }
  st.SetItemsProcessed(st.iterations() * int64_t(c->Nr) * c->Nc * c->Nl[T]);
}
BENCHMARK(BM_ComputeVolume)->Arg(0)->Arg(2)->Unit(benchmark::kMillisecond);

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
