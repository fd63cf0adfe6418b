// Slice speed on one level of a 200 x 200 x 100 grid (rows x columns x
// levels, 1-byte codes, held in the grid cache): the colored slices and the
// contour slices as their tasks run, from the cached grid to the stored
// record. The interactive target is well under a few milliseconds a slice.
//
//   build/bench/bench_slices --benchmark_min_time=1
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

constexpr int NR = talvor::bench::BIG_NR, NC = talvor::bench::BIG_NC;

talvor_context* slice_context() {
  static talvor_context* ctx = talvor::bench::open_largest_grid("bench_slices", int64_t(128) << 20);
  return ctx;
}

void BM_chslice(benchmark::State& st) {
  talvor_context* c = slice_context();
  if (!c) return st.SkipWithError("no context");
  for (auto _ : st) calc_chslice(c, 0, 0, 47.5f, 0);
  if (!c->CHSliceTable[0][0].valid) st.SkipWithError("not stored");
}
BENCHMARK(BM_chslice)->Unit(benchmark::kMicrosecond);

void BM_cvslice(benchmark::State& st) {
  talvor_context* c = slice_context();
  if (!c) return st.SkipWithError("no context");
  for (auto _ : st) calc_cvslice(c, 0, 0, 0.0f, 0.0f, NR - 1.0f, NC - 1.0f, 0);
  if (!c->CVSliceTable[0][0].valid) st.SkipWithError("not stored");
}
BENCHMARK(BM_cvslice)->Unit(benchmark::kMicrosecond);

// Contour interval 10, 5 or 2 over a range of about 100: 10 to 50 levels
// (at 2 the 40000 points of list 1 fill up).
void BM_hslice(benchmark::State& st) {
  talvor_context* c = slice_context();
  if (!c) return st.SkipWithError("no context");
  const float interval = float(st.range(0));
  for (auto _ : st) calc_hslice(c, 0, 0, interval, c->MinVal[0], c->MaxVal[0], 47.5f, 0);
  const hslice_graphic& h = c->HSliceTable[0][0];
  if (!h.valid) return st.SkipWithError("not stored");
  st.counters["points"] = h.num1 + h.num2 + h.num3;
}
BENCHMARK(BM_hslice)->Arg(10)->Arg(5)->Arg(2)->Unit(benchmark::kMicrosecond);

void BM_vslice(benchmark::State& st) {
  talvor_context* c = slice_context();
  if (!c) return st.SkipWithError("no context");
  for (auto _ : st) calc_vslice(c, 0, 0, 2.0f, c->MinVal[0], c->MaxVal[0], 0.0f, 0.0f, NR - 1.0f, NC - 1.0f, 0);
  if (!c->VSliceTable[0][0].valid) st.SkipWithError("not stored");
}
BENCHMARK(BM_vslice)->Unit(benchmark::kMicrosecond);

}  // namespace
