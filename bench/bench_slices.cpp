// Slice speed on one level of a 200 x 200 x 100 grid (rows x columns x
// levels, 1-byte codes, held in the grid cache): the colored slices and the
// contour slices as their tasks run, from the cached grid to the stored
// record, and the contour lines alone of one 200 x 200 level. The
// interactive target is well under a few milliseconds a slice.
//
// With TALVOR_PEER_DATA naming a folder, the contour benchmark writes there
// what bench/compare_peers.py contours with VTK: "contour_field.bin" holds
// rows and columns (int32), the interval, the low and high limits and the
// base (float), then the level's values (float, rows fastest).
//
//   build/bench/bench_slices --benchmark_min_time=1
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <unistd.h>
#include <vector>

#include "engine/constants.h"
#include "engine/contour.h"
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

// The contour lines of level 47 at interval 5 (about 20 levels over the
// level's range), with the list sizes of the contour slice task.
void BM_contour(benchmark::State& st) {
  talvor_context* c = slice_context();
  if (!c) return st.SkipWithError("no context");
  float* g = get_grid(c, 0, 0);
  if (!g) return st.SkipWithError("no grid");
  const std::vector<float> field(g + size_t(NR) * NC * 47, g + size_t(NR) * NC * 48);
  release_grid(c, 0, 0, g);
  const float interval = 5.0f, low = c->MinVal[0], high = c->MaxVal[0], base = 0.0f;
  if (talvor::bench::exporting_for_peers()) {
    std::vector<char> out;
    const int32_t dims[2] = {NR, NC};
    const float args[4] = {interval, low, high, base};
    talvor::bench::append(out, dims, sizeof dims);
    talvor::bench::append(out, args, sizeof args);
    talvor::bench::append(out, field.data(), field.size() * sizeof(float));
    talvor::bench::export_for_peers("contour_field.bin", out.data(), out.size());
  }
  std::vector<float> f1(40000), s1(40000), f2(20000), s2(20000), f3(20000), s3(20000);
  int n1 = 0, n2 = 0, n3 = 0;
  for (auto _ : st) {
    contour(c, field.data(), NR, NC, interval, low, high, base, f1.data(), s1.data(), 40000, &n1,
            f2.data(), s2.data(), 20000, &n2, f3.data(), s3.data(), 20000, &n3);
    benchmark::DoNotOptimize(f1.data());
  }
  st.counters["segments"] = (n1 + n2) / 2;
}
BENCHMARK(BM_contour)->Unit(benchmark::kMicrosecond);

}  // namespace
