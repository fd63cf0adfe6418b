// Isosurface speed on a 200 x 200 x 100 grid (rows x columns x levels): a
// sphere distance field and a busy field (sums of sines), for the extractor
// alone (whole surface; and with the task's limits) and for the whole task
// through the context: grid from the cache, extraction, compressed vertices
// and normals, storing. Reported as grid cells per second.
//
// With TALVOR_PEER_DATA naming a folder, both fields are written there as
// "iso_field_0.bin" (sphere) and "iso_field_1.bin" (busy): the floats of the
// grid, rows fastest, for bench/compare_peers.py to give VTK.
//
//   build/bench/bench_isosurface --benchmark_min_time=1
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "engine/constants.h"
#include "engine/context.h"
#include "engine/discard.h"
#include "engine/grid_cache.h"
#include "engine/isosurface.h"
#include "engine/march.h"
#include "engine/pool.h"
#include "engine/projection.h"
#include "tlg/tlg.h"

#include "bench_support.h"

using namespace talvor::engine;

namespace {

constexpr int NR = 200, NC = 200, NL = 100;

enum Field { Sphere = 0, Busy = 1 };
constexpr float LEVEL[2] = {40.0f, 0.1f};

std::vector<float> make_field(Field f) {
  std::vector<float> g(size_t(NR) * NC * NL);
  for (int k = 0; k < NL; ++k)
    for (int j = 0; j < NC; ++j)
      for (int i = 0; i < NR; ++i) {
        float x = float(j), y = float(i), z = float(k), v;
        if (f == Sphere) {
          v = std::sqrt((x - 99.7f) * (x - 99.7f) + (y - 100.2f) * (y - 100.2f) +
                        (z - 49.6f) * (z - 49.6f));
        } else {
          v = std::sin(0.31f * x) + std::sin(0.27f * y + 0.5f) + std::sin(0.37f * z + 0.11f * x);
        }
        g[i + size_t(NR) * (j + size_t(NC) * k)] = v;
      }
  return g;
}

const std::vector<float>& field(Field f) {
  static std::vector<float> g[2] = {make_field(Sphere), make_field(Busy)};
  static const bool exported = [] {
    for (int i = 0; i < 2; i++) {
      const std::string name = "iso_field_" + std::to_string(i) + ".bin";
      talvor::bench::export_for_peers(name.c_str(), g[i].data(), g[i].size() * sizeof(float));
    }
    return true;
  }();
  (void)exported;
  return g[f];
}

const double CELLS = double(NR - 1) * (NC - 1) * (NL - 1);

void report(benchmark::State& st, const MarchCounts& c) {
  st.counters["cells/s"] = benchmark::Counter(CELLS, benchmark::Counter::kIsIterationInvariantRate);
  st.counters["verts"] = c.numverts;
  st.counters["strip"] = c.numindex;
  st.counters["polys"] = c.numpolys;
}

// The extractor alone, on the whole surface.
void BM_march(benchmark::State& st) {
  const Field f = Field(st.range(0));
  const auto& g = field(f);
  const int vlimit = 4000000, ilimit = 12000000;
  std::vector<float> x(vlimit), y(vlimit), z(vlimit), nx(vlimit), ny(vlimit), nz(vlimit);
  std::vector<int> index(ilimit);
  MarchScratch sc = march_plain_scratch();
  MarchCounts c{};
  for (auto _ : st) {
    march_grid(sc, g.data(), NC, NR, NL, 0, LEVEL[f], 1, 1, 1, vlimit, x.data(), y.data(),
               z.data(), nx.data(), ny.data(), nz.data(), ilimit, index.data(), &c);
    benchmark::DoNotOptimize(index.data());
  }
  report(st, c);
}
BENCHMARK(BM_march)->Arg(Sphere)->Arg(Busy)->Unit(benchmark::kMillisecond);

// The extractor with the task's limits (120000 vertices, 240000 entries).
void BM_march_task_limits(benchmark::State& st) {
  const Field f = Field(st.range(0));
  const auto& g = field(f);
  std::vector<float> x(ISO_MAX_VERTS), y(ISO_MAX_VERTS), z(ISO_MAX_VERTS), nx(ISO_MAX_VERTS),
      ny(ISO_MAX_VERTS), nz(ISO_MAX_VERTS);
  std::vector<int> index(ISO_INDEX_ARRAY);
  MarchScratch sc = march_plain_scratch();
  MarchCounts c{};
  for (auto _ : st) {
    march_grid(sc, g.data(), NC, NR, NL, 0, LEVEL[f], 1, 1, 1, ISO_MAX_VERTS, x.data(), y.data(),
               z.data(), nx.data(), ny.data(), nz.data(), ISO_INDEX_ARRAY, index.data(), &c);
    benchmark::DoNotOptimize(index.data());
  }
  report(st, c);
}
BENCHMARK(BM_march_task_limits)->Arg(Sphere)->Arg(Busy)->Unit(benchmark::kMillisecond);

// How often the busy field's strip passes the stored surface's cap of
// 120000 entries, over nine levels across its range (-3 to 3), at the task's
// limits. Reported: the levels capped, and the longest strip.
void BM_busy_index_cap(benchmark::State& st) {
  const auto& g = field(Busy);
  std::vector<float> x(ISO_MAX_VERTS), y(ISO_MAX_VERTS), z(ISO_MAX_VERTS), nx(ISO_MAX_VERTS),
      ny(ISO_MAX_VERTS), nz(ISO_MAX_VERTS);
  std::vector<int> index(ISO_INDEX_ARRAY);
  MarchScratch sc = march_plain_scratch();
  int capped = 0, longest = 0, vlimited = 0;
  for (auto _ : st) {
    capped = longest = vlimited = 0;
    for (int q = 0; q < 9; ++q) {
      MarchCounts c{};
      march_grid(sc, g.data(), NC, NR, NL, 0, -2.4f + 0.6f * q, 1, 1, 1, ISO_MAX_VERTS, x.data(),
                 y.data(), z.data(), nx.data(), ny.data(), nz.data(), ISO_INDEX_ARRAY,
                 index.data(), &c);
      capped += c.numindex > ISO_MAX_INDEX;
      vlimited += c.numverts + 12 > ISO_MAX_VERTS;
      longest = std::max(longest, c.numindex);
    }
  }
  st.counters["levels"] = 9;
  st.counters["capped"] = capped;
  st.counters["vertex_limited"] = vlimited;
  st.counters["longest"] = longest;
}
BENCHMARK(BM_busy_index_cap)->Unit(benchmark::kMillisecond)->Iterations(1);

// A context over a grid file holding both fields (4-byte values), with a
// pool of 256 MB as the visualizer would be given for such a grid.
talvor_context* task_context() {
  static talvor_context* ctx = [] {
    static char name[1000];
    std::snprintf(name, sizeof name, "/tmp/bench_isosurface_%d.tlg", int(getpid()));
    const int nl[2] = {NL, NL};
    const char names[2][10] = {"SPHERE", "BUSY"};
    const int times[1] = {0}, dates[1] = {99001};
    // The library reads every argument slot of both arrays.
    float proj[MAXPROJARGS] = {50.0f, 100.0f, 0.1f, 0.1f};
    float vert[MAXVERTARGS] = {0.0f, 0.2f};
    if (!tlgCreate(name, 1, 2, NR, NC, nl, names, times, dates, 4, PROJ_LINEAR, proj,
                   VERT_EQUAL_KM, vert))
      return static_cast<talvor_context*>(nullptr);
    tlgWrite(1, 1, field(Sphere).data());
    tlgWrite(1, 2, field(Busy).data());
    tlgClose();
    return talvor::bench::open_written_grid(name, int64_t(256) << 20);
  }();
  return ctx;
}

// main_march as the task runs it, scratch from the context's pool (memory
// that stays mapped between runs), whole surface.
void BM_main_march_pool(benchmark::State& st) {
  const Field f = Field(st.range(0));
  talvor_context* c = task_context();
  if (!c) {
    st.SkipWithError("no context");
    return;
  }
  const auto& g = field(f);
  const int vlimit = 4000000, ilimit = 12000000;
  std::vector<float> x(vlimit), y(vlimit), z(vlimit), nx(vlimit), ny(vlimit), nz(vlimit);
  std::vector<int> index(ilimit);
  MarchCounts m{};
  for (auto _ : st) {
    main_march(c, g.data(), NC, NR, NL, 0, LEVEL[f], 1, 1, 1, vlimit, x.data(), y.data(), z.data(),
               nx.data(), ny.data(), nz.data(), ilimit, index.data(), &m.numverts, &m.numindex,
               &m.numpolys, &m.fourth);
    benchmark::DoNotOptimize(index.data());
  }
  report(st, m);
}
BENCHMARK(BM_main_march_pool)->Arg(Sphere)->Arg(Busy)->Unit(benchmark::kMillisecond);

void BM_task(benchmark::State& st) {
  const Field f = Field(st.range(0));
  talvor_context* c = task_context();
  if (!c) {
    st.SkipWithError("no context");
    return;
  }
  for (auto _ : st) {
    free_isosurface(c, 0, f);
    isosurface_task(c, 0, f, LEVEL[f], -1, 0);
  }
  const iso_graphic& g = c->Surf[f][0];
  MarchCounts counts{g.numverts, g.numindex, 0, 0};
  report(st, counts);
}
BENCHMARK(BM_task)->Arg(Sphere)->Arg(Busy)->Unit(benchmark::kMillisecond);

}  // namespace
