// The per-frame work of the 2-D overlay that does not touch GL: the probe
// readout of every variable at the cursor (grid position, interpolated value,
// text) and the clock texts, on a 100 x 100 x 40 grid of 30 variables held
// in the grid cache.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/box.h"
#include "engine/context.h"
#include "engine/grid_cache.h"
#include "engine/pool.h"
#include "engine/projection.h"
#include "engine/transforms.h"
#include "render/overlay.h"
#include "tlg/tlg.h"

namespace {

// The probe benchmark runs on one shared context, which a function-local static builds on first
// use and destroys at exit. Building it means writing a grid file, opening that file through the
// engine, filling the cache and placing the cursor. The clock and legend benchmarks format
// constants or a counter and never touch the context.
constexpr int NR = 100, NC = 100, NL = 40, NV = 30;

struct Fixture {
  talvor_context* ctx = nullptr;
  std::string path;
  Fixture() {
    char dir[] = "/tmp/bench_overlay_XXXXXX";
    if (!mkdtemp(dir)) std::abort();
    path = std::string(dir) + "/grid.tlg";
    char names[NV][10];
    int nl[NV], times[1] = {120000}, dates[1] = {95180};
    for (int v = 0; v < NV; v++) {
      std::snprintf(names[v], sizeof names[v], "V%d", v);
      nl[v] = NL;
    }
    float proj[MAXPROJARGS] = {55.0f, 115.0f, 0.25f, 0.4f};
    float vert[MAXVERTARGS] = {0.0f, 0.4f};
    if (!tlgCreate(path.c_str(), 1, NV, NR, NC, nl, names, times, dates, 1, 1, proj, 1, vert))
      std::abort();
    std::vector<float> g(static_cast<size_t>(NR) * NC * NL);
    for (int v = 0; v < NV; v++) {
      // Gives whole numbers from 0 to 999 that differ between neighbours and variables: point 200
      // of variable 3 holds 1403 % 1000 = 403.
      for (size_t i = 0; i < g.size(); i++) g[i] = static_cast<float>((i * 7 + v) % 1000);
      // The file library counts times and variables from 1, while the probe calls below count
      // variables from 0.
      tlgWrite(1, v + 1, g.data());
    }
    tlgClose();
    ctx = talvor::engine::new_context();
    std::snprintf(ctx->DataFile, sizeof ctx->DataFile, "%s", path.c_str());
    float fraction = 0;
    // The chain runs left to right and stops at the first failure. The 12,000,000 values would
    // take 48 MB even as 4-byte floats, so they fit in the 104857600 bytes given to the cache.
    if (!talvor::engine::open_gridfile(ctx, ctx->DataFile) || !talvor::engine::init_memory(ctx, 0) ||
        !talvor::engine::init_grid_cache(ctx, 104857600, &fraction) ||
        !talvor::engine::setup_projection(ctx) || !talvor::engine::setup_vertical_system(ctx))
      std::abort();
    talvor::engine::make_box(ctx, 0, 0, 0);
    talvor::engine::preload_cache(ctx);
    // Fractional on all three axes, so the cursor lies between grid points and the interpolated
    // readout has real work to do.
    float r = 49.3f, c = 61.7f, l = 17.5f;
    talvor::engine::grid_to_xyz(ctx, 0, -1, 1, &r, &c, &l, &ctx->CursorX, &ctx->CursorY,
                                &ctx->CursorZ);
  }
  ~Fixture() {
    talvor::engine::destroy_context(ctx, 0);
    std::remove(path.c_str());
    // rmdir removes only an empty folder, so the file has to go first.
    rmdir(path.substr(0, path.rfind('/')).c_str());
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void BM_ProbeReadout(benchmark::State& state) {
  talvor_context* ctx = fixture().ctx;
  // The flag stays set in the shared context, so each run sets its own value before timing.
  ctx->CoordFlag = static_cast<int>(state.range(0));
  for (auto _ : state) {
    for (int v = NV - 1; v >= 0; v--) {
      std::string s = talvor::render::probe_value_text(talvor::render::probe_value(ctx, v), "K");
      benchmark::DoNotOptimize(s);
    }
  }
  // One iteration reads all 30 variables, so the reported rate is per readout.
  state.SetItemsProcessed(state.iterations() * NV);
  state.SetLabel(ctx->CoordFlag ? "grid point" : "interpolated");
}
BENCHMARK(BM_ProbeReadout)->Arg(0)->Arg(1);

void BM_ClockTexts(benchmark::State& state) {
  int day = 36525;
  for (auto _ : state) {
    std::string a = talvor::render::clock_time_text(3725);
    // Advancing the day gives each iteration a different date to format.
    std::string b = talvor::render::clock_date_text(day++, 0);
    benchmark::DoNotOptimize(a);
    benchmark::DoNotOptimize(b);
    benchmark::DoNotOptimize(talvor::render::weekday_name(day));
  }
}
BENCHMARK(BM_ClockTexts);

void BM_LegendNumbers(benchmark::State& state) {
  for (auto _ : state) {
    const int w = talvor::render::legend_number_width(-1234.5f, 980.0f);
    for (int i = 0; i < 5; i++) {
      // The step is a quarter of the range, (980 + 1234.5) / 4 = 553.625, so the five labels run
      // from -1234.5 to exactly 980, all at the width computed from the two ends.
      std::string s = talvor::render::legend_value_text(-1234.5f + 553.625f * i, w);
      benchmark::DoNotOptimize(s);
    }
  }
}
BENCHMARK(BM_LegendNumbers);

}  // namespace
