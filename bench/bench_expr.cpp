// Evaluating a computed variable over one time step of a 200 x 200 x 100
// grid: "SPD = SQRT(U*U + V*V)" (parse, decode U and V from the cache, the
// element-wise steps, compress and install the result), and the same with a
// single operation for comparison.
//
// With TALVOR_PEER_DATA naming a folder, the decoded U and V are written
// there ("wind_u.bin", "wind_v.bin": floats, rows fastest) for
// bench/compare_peers.py to time numpy on the same values.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "engine/context.h"
#include "engine/expression.h"
#include "engine/grid_cache.h"
#include "engine/pool.h"
#include "tlg/tlg.h"

#include "bench_support.h"

namespace {

constexpr int NR = 200, NC = 200, NL = 100;

struct data_set {
  std::string dir, path;
  talvor_context* ctx = nullptr;

  data_set() {
    char tmpl[] = "/tmp/bench_expr_XXXXXX";
    dir = mkdtemp(tmpl) ? tmpl : "/tmp";
    path = dir + "/wind.tlg";
    tlgstruct* s = tlgNewStruct();
    s->NumTimes = 1;
    s->NumVars = 2;
    s->Nr = NR;
    s->Nc = NC;
    const char* names[2] = {"U", "V"};
    for (int v = 0; v < 2; v++) {
      s->Nl[v] = NL;
      s->LowLev[v] = 0;
      std::snprintf(s->VarName[v], sizeof s->VarName[v], "%s", names[v]);
    }
    s->TimeStamp[0] = 0;
    s->DateStamp[0] = 99001;
    s->CompressMode = 1;
    s->Projection = 1;
    s->ProjArgs[0] = 50.0f;
    s->ProjArgs[1] = 100.0f;
    s->ProjArgs[2] = 1.0f;
    s->ProjArgs[3] = 1.0f;
    s->VerticalSystem = 1;
    s->VertArgs[0] = 0.0f;
    s->VertArgs[1] = 1.0f;
    tlgCreateFile(path.c_str(), s);
    std::vector<float> g(size_t(NR) * NC * NL);
    for (int v = 0; v < 2; v++) {
      for (size_t i = 0; i < g.size(); i++)
        g[i] = 20.0f * std::sin(0.001f * static_cast<float>(i) + static_cast<float>(v));
      tlgWriteGrid(s, 0, v, g.data());
    }
    tlgCloseFile(s);
    tlgFreeStruct(s);

    ctx = talvor::engine::new_context();
    talvor::engine::init_memory(ctx, int64_t{160} << 20);
    std::snprintf(ctx->DataFile, sizeof ctx->DataFile, "%s", path.c_str());
    talvor::engine::open_gridfile(ctx, ctx->DataFile);
    float fraction = 0;
    talvor::engine::init_grid_cache(ctx, int64_t{3} * NR * NC * NL, &fraction);
    if (talvor::bench::exporting_for_peers())
      for (int v = 0; v < 2; v++)
        if (float* d = talvor::engine::get_grid(ctx, 0, v)) {
          talvor::bench::export_for_peers(v == 0 ? "wind_u.bin" : "wind_v.bin", d,
                                          sizeof(float) * size_t(NR) * NC * NL);
          talvor::engine::release_grid(ctx, 0, v, d);
        }
  }
  ~data_set() {
    talvor::engine::destroy_context(ctx, 0);
    std::remove(path.c_str());
    rmdir(dir.c_str());
  }
};

data_set& data() {
  static data_set d;
  return d;
}

void run(benchmark::State& state, const char* text) {
  talvor_context* ctx = data().ctx;
  char name[talvor::engine::EXPR_MAX_NAME], message[talvor::engine::EXPR_MESSAGE_SIZE];
  int recompute = 0;
  for (auto _ : state) {
    const int v = talvor::engine::compute_var(ctx, text, name, message, &recompute);
    if (v < 0) {
      state.SkipWithError(message);
      break;
    }
    benchmark::DoNotOptimize(v);
  }
  state.SetItemsProcessed(state.iterations() * int64_t{NR} * NC * NL);
}

void BM_ExprWindSpeed(benchmark::State& state) { run(state, "SPD = SQRT(U*U + V*V)"); }
void BM_ExprSum(benchmark::State& state) { run(state, "SUM = U + V"); }

BENCHMARK(BM_ExprWindSpeed)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExprSum)->Unit(benchmark::kMillisecond);

}  // namespace
