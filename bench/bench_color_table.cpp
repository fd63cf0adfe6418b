// The color-table curve: rebuilt on every drag of the color-table editor,
// so one rebuild of a 256-entry table must stay far below a frame.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "api/colors.h"

static void BM_ColorTableRecompute(benchmark::State& state) {
  uint32_t table[256];
  float params[7] = {};
  talvor_color_table_init_params(params, 1, 1);
  talvor_color_table_set_alpha(params, static_cast<float>(state.range(0)));
  for (auto _ : state) {
    talvor_color_table_recompute(table, 256, params, 1, 1);
    benchmark::DoNotOptimize(table);
  }
  state.SetItemsProcessed(state.iterations() * 256);
}
// -1: the alpha ramp; 128: a constant alpha.
BENCHMARK(BM_ColorTableRecompute)->Arg(-1)->Arg(128);
