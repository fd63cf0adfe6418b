// Wind and stream slice speed on one level of a 200 x 200 x 20 grid (U, V,
// W, 1-byte codes, held in the grid cache): the horizontal wind slice as
// arrows and as barbs, and the horizontal stream slice, as their tasks run,
// from the cached grids to the stored record.
//
//   build/bench/bench_wind --benchmark_min_time=1
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <unistd.h>
#include <vector>

#include "engine/constants.h"
#include "engine/context.h"
#include "engine/graphics.h"
#include "engine/grid_cache.h"
#include "engine/pool.h"
#include "engine/projection.h"
#include "engine/tasks.h"
#include "tlg/tlg.h"

#include "bench_support.h"

using namespace talvor::engine;

namespace {

constexpr int NR = 200, NC = 200, NL = 20;

// Eddies of up to about 25 m/s over a mean westerly.
float wind(int var, int r, int c, int k) {
  const float x = 0.06f * float(c), y = 0.05f * float(r);
  switch (var) {
    case 0: return 8.0f + 15.0f * std::sin(y) * std::cos(x) + 0.2f * float(k);
    case 1: return -15.0f * std::cos(y) * std::sin(x);
    default: return 0.05f * std::sin(x + y);
  }
}

talvor_context* wind_context() {
  static talvor_context* ctx = [] {
    static char name[1000];
    std::snprintf(name, sizeof name, "/tmp/bench_wind_%d.tlg", int(getpid()));
    const int nl[3] = {NL, NL, NL};
    const char names[3][10] = {"U", "V", "W"};
    const int times[1] = {0}, dates[1] = {99001};
    float proj[MAXPROJARGS] = {50.0f, 100.0f, 0.5f, 0.5f};
    float vert[MAXVERTARGS] = {0.0f, 0.5f};
    if (!tlgCreate(name, 1, 3, NR, NC, nl, names, times, dates, 1, PROJ_LINEAR, proj,
                   VERT_EQUAL_KM, vert))
      return static_cast<talvor_context*>(nullptr);
    std::vector<float> g(size_t(NR) * NC * NL);
    for (int v = 0; v < 3; ++v) {
      for (int k = 0; k < NL; ++k)
        for (int j = 0; j < NC; ++j)
          for (int i = 0; i < NR; ++i) g[i + size_t(NR) * (j + size_t(NC) * k)] = wind(v, i, j, k);
      tlgWrite(1, v + 1, g.data());
    }
    tlgClose();
    talvor_context* c = talvor::bench::open_written_grid(name, int64_t(64) << 20);
    if (!c) return static_cast<talvor_context*>(nullptr);
    // About 50 km a grid step, a 400 s trajectory step.
    for (int r = 0; r < NR; ++r)
      for (int k = 0; k < NC; ++k) c->Uscale[r][k] = 2.0e-5f, c->Vscale[r][k] = -2.0e-5f;
    for (int l = 0; l < NL; ++l) c->Wscale[l] = 1.0e-3f;
    c->TrajStep = 400.0f;
    for (int s = 0; s < 2; ++s) c->Uvar[s] = 0, c->Vvar[s] = 1, c->Wvar[s] = 2;
    return c;
  }();
  return ctx;
}

// Density 1 (40000 samples, the vertex list fills near the end) and 0.5.
void BM_hwind_arrows(benchmark::State& st) {
  talvor_context* c = wind_context();
  if (!c) return st.SkipWithError("no context");
  c->WindBarbs = 0;
  const float density = 1.0f / float(st.range(0));
  for (auto _ : st) calc_hwindslice(c, 0, 0, 7.5f, 1.0f, density, 0);
  const hwind_graphic& g = c->HWindTable[0][0];
  if (!g.valid) return st.SkipWithError("not stored");
  st.counters["verts"] = g.numverts;
}
BENCHMARK(BM_hwind_arrows)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

void BM_hwind_barbs(benchmark::State& st) {
  talvor_context* c = wind_context();
  if (!c) return st.SkipWithError("no context");
  c->WindBarbs = 1;
  const float density = 1.0f / float(st.range(0));
  for (auto _ : st) calc_hwindslice(c, 0, 1, 7.5f, 1.0f, density, 0);
  c->WindBarbs = 0;
  const hwind_graphic& g = c->HWindTable[1][0];
  if (!g.valid) return st.SkipWithError("not stored");
  st.counters["verts"] = g.numverts;
}
BENCHMARK(BM_hwind_barbs)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

// Stream density 0.5, 1 and 2 (7, 15 and 30 start cells a side).
void BM_hstream(benchmark::State& st) {
  talvor_context* c = wind_context();
  if (!c) return st.SkipWithError("no context");
  const float density = float(st.range(0)) / 2.0f;
  for (auto _ : st) calc_hstreamslice(c, 0, 0, 7.5f, density, 0);
  const hstream_graphic& g = c->HStreamTable[0][0];
  if (!g.valid) return st.SkipWithError("not stored");
  st.counters["verts"] = g.numverts;
}
BENCHMARK(BM_hstream)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMicrosecond);

}  // namespace
