// Hot paths of the engine core: the grid cache hit path, trilinear
// interpolation on cached grids, and pool allocation against the system
// allocator.

#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "engine/context.h"
#include "engine/grid_cache.h"
#include "engine/pool.h"
#include "tlg/tlg.h"

using namespace talvor::engine;

namespace {

// A 100 x 100 x 40 data set of 2 steps and 2 variables, opened into a
// context with a 64 MiB pool and every grid in the cache.
struct data_set {
  std::string dir, path;
  talvor_context* ctx = nullptr;

  // Writes the file through tlg, closes it, and only then opens it again through the engine, so
  // the benchmarks read grids that went through the file's own compression. mode goes into
  // CompressMode unchanged. mkdtemp fills in the X's in place, so the template must be a writable
  // array.
  explicit data_set(int mode) {
    char templ[] = "/tmp/bench_engine_core_XXXXXX";
    dir.assign(mkdtemp(templ));
    path.assign(dir).append("/bench.tlg");
    tlgstruct* s = tlgNewStruct();
    s->NumTimes = 2;
    s->NumVars = 2;
    s->Nr = 100;
    s->Nc = 100;
    for (int v = 0; v < 2; v++) {
      s->Nl[v] = 40;
      std::snprintf(s->VarName[v], 10, "V%d", v);
    }
    for (int t = 0; t < 2; t++) {
      s->TimeStamp[t] = t * 100;
      s->DateStamp[t] = 99001;
    }
    s->CompressMode = mode;
    s->Projection = 1;
    s->ProjArgs[0] = 50, s->ProjArgs[1] = 100, s->ProjArgs[2] = 1, s->ProjArgs[3] = 1;
    s->VerticalSystem = 1;
    s->VertArgs[1] = 1;
    tlgCreateFile(path.c_str(), s);
    std::vector<float> g(100 * 100 * 40);
    // Spreads the values over 0.0 to 99.9 so that neighbours differ widely: i = 1 gives 76.1 and i
    // = 2 gives 52.2.
    for (size_t i = 0; i < g.size(); i++) g[i] = static_cast<float>((i * 2654435761u) % 1000) / 10.0f;
    for (int t = 0; t < 2; t++)
      for (int v = 0; v < 2; v++) tlgWriteGrid(s, t, v, g.data());
    tlgCloseFile(s);
    tlgFreeStruct(s);

    ctx = new_context();
    init_memory(ctx, 64 * 1048576);
    std::snprintf(ctx->DataFile, sizeof ctx->DataFile, "%s", path.c_str());
    // The cache reports its size on standard output: keep it out of the table.
    std::fflush(stdout);
    // The duplicate keeps the real standard output reachable while descriptor 1 points at
    // /dev/null.
    const int saved = dup(1);
    std::FILE* null = std::fopen("/dev/null", "w");
    dup2(fileno(null), 1);
    float fraction;
    open_gridfile(ctx, ctx->DataFile);
    // The four grids hold 400,000 values each, 6.4 MB in all even at four bytes a value, so the 25
    // MiB limit leaves room for every one.
    init_grid_cache(ctx, 25 * 1048576, &fraction);
    preload_cache(ctx);
    // Text still buffered must go out before descriptor 1 is restored, or it would appear in the
    // table after all.
    std::fflush(stdout);
    dup2(saved, 1);
    close(saved);
    std::fclose(null);
  }
  // The file handle lives inside the context, so it is closed before the context goes. rmdir takes
  // only an empty folder, so the file is removed first.
  ~data_set() {
    tlgCloseFile(&ctx->G);
    destroy_context(ctx, 0);
    std::remove(path.c_str());
    rmdir(dir.c_str());
  }
};

void BM_CacheHit(benchmark::State& state) {
  data_set d(1);
  float *ga, *gb;
  int i = 0;
  for (auto _ : state) {
    // The low two bits of i pick the grid: 0, 1, 2, 3 give (t, v) = (0,0), (1,0), (0,1), (1,1),
    // then it repeats.
    const int t = i & 1, v = (i >> 1) & 1;
    benchmark::DoNotOptimize(get_compressed_grid(d.ctx, t, v, &ga, &gb));
    // Each get is paired with a release, so no grid stays held from one pass to the next.
    release_compressed_grid(d.ctx, t, v);
    i++;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CacheHit);

void BM_InterpolateGridValue(benchmark::State& state) {
  data_set d(static_cast<int>(state.range(0)));
  std::mt19937 rng(7);
  // The bounds are the last row and level index of the 100 x 100 x 40 grid. Columns draw from row
  // too, as Nr and Nc are equal.
  std::uniform_real_distribution<float> row(0, 99), lev(0, 39);
  std::vector<float> pos(3 * 4096);
  for (size_t i = 0; i < pos.size(); i += 3) {
    pos[i] = row(rng);
    pos[i + 1] = row(rng);
    pos[i + 2] = lev(rng);
  }
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(interpolate_grid_value(d.ctx, 0, 1, pos[i], pos[i + 1], pos[i + 2]));
    // Steps by whole positions and wraps after 4096 of them, so random number generation stays out
    // of the timed loop.
    i = (i + 3) % pos.size();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_InterpolateGridValue)->Arg(1)->Arg(2)->Arg(4);

// One million allocate/release pairs over a working set of 256 live blocks
// of mixed sizes, as graphics come and go.
template <bool Pool>
void allocation_pairs(benchmark::State& state) {
  talvor_context* ctx = new_context();
  init_memory(ctx, 64 * 1048576);
  std::mt19937 rng(11);
  std::vector<int> sizes(1 << 12);
  // About one block in eight is large, 1000 to 60999 bytes; the others take 16 to 2015. The fixed
  // seed gives the pool and malloc the same sequence.
  for (int& s : sizes) s = (rng() % 8 == 0) ? 1000 + rng() % 60000 : 16 + rng() % 2000;
  std::vector<void*> live(256);
  std::vector<int> live_size(256);
  for (size_t k = 0; k < live.size(); k++) {
    live_size[k] = sizes[k];
    live[k] = Pool ? allocate(ctx, live_size[k]) : std::malloc(live_size[k]);
  }
  size_t n = 0;
  for (auto _ : state) {
    for (int pair = 0; pair < 1000000; pair++, n++) {
      // The slots are used as a ring, so the block freed is the oldest one and each lives for 256
      // pairs.
      const size_t k = n & 255;
      if (Pool) deallocate(ctx, live[k], live_size[k]);
      else std::free(live[k]);
      // Changed only after the release, because deallocate needs the size the old block was
      // allocated with.
      live_size[k] = sizes[n & 4095];
      live[k] = Pool ? allocate(ctx, live_size[k]) : std::malloc(live_size[k]);
      benchmark::DoNotOptimize(live[k]);
    }
  }
  // The blocks still live go back before the context that owns the pool is destroyed.
  for (size_t k = 0; k < live.size(); k++) {
    if (Pool) deallocate(ctx, live[k], live_size[k]);
    else std::free(live[k]);
  }
  destroy_context(ctx, 0);
  state.SetItemsProcessed(state.iterations() * 1000000);
}

void BM_MillionPairs_Pool(benchmark::State& state) { allocation_pairs<true>(state); }
void BM_MillionPairs_Malloc(benchmark::State& state) { allocation_pairs<false>(state); }
BENCHMARK(BM_MillionPairs_Pool)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MillionPairs_Malloc)->Unit(benchmark::kMillisecond);

}  // namespace
