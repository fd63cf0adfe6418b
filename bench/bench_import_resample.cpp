// The importer's hot paths on the largest grids a file holds (200 x 200 x
// 100): building the horizontal and vertical resampling tables, applying
// them to one grid, and writing a whole file of 10 variables in 2 or 24
// steps onto a 200 x 200 x 100 Lambert grid. The whole-file runs happen in a
// child process each, so their peak memory (the child's maximum resident
// size) is their own: it must not grow with the number of steps.
//
//   build/bench/bench_import_resample --benchmark_min_time=1
//   bench/compare_scipy_resample.py build/bench/bench_import_resample
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "import/database.h"
#include "import/formats.h"
#include "import/importer.h"
#include "import/projlist.h"
#include "import/resample.h"
#include "import/writer.h"

#include "bench_support.h"

using namespace talvor::importer;

namespace {

constexpr int NR = 200, NC = 200, NL = 100;

// The resampler and the writer report their progress on standard output:
// it goes to /dev/null while measuring.
using talvor::bench::quiet;

// Input: a 200 x 200 cylindrical grid over 70N..30.2N, 140W..60.4W with 100
// unequal heights; output: a 200 x 200 Lambert grid of 25 km cells inside
// it with 100 levels of 0.15 km.
struct systems {
  grid_db db;
  proj_info *cyl, *lambert;
  vcs_info *unequal, *equal;
  systems() {
    const float c[4] = {70, 140, 0.2f, 0.4f};
    const float l[6] = {60, 30, -100, 100, 100, 25};
    cyl = new_projection(&db, 1, NR, NC, c);
    lambert = new_projection(&db, 2, NR, NC, l);
    std::vector<float> h(NL);
    for (int k = 0; k < NL; k++) h[static_cast<size_t>(k)] = 0.01f * k * k + 0.05f * k;
    const float e[2] = {0.0f, 0.15f};
    unequal = new_vcs(&db, 2, NL, 0, h.data());
    equal = new_vcs(&db, 1, NL, 0, e);
  }
};

std::vector<float> field(size_t n) {
  std::vector<float> v(n);
  for (size_t i = 0; i < n; i++) v[i] = std::sin(0.001f * static_cast<float>(i)) * 50.0f + 250.0f;
  return v;
}

// Builds a resampler's tables each iteration.
void build(benchmark::State& state, proj_info* inproj, vcs_info* invcs, proj_info* outproj, vcs_info* outvcs) {
  for (auto _ : state) {
    quiet q;
    resampler* r = get_resampler(inproj, invcs, outproj, outvcs, NL);
    benchmark::DoNotOptimize(r);
    free_resamplers();
  }
}

void BM_HorizontalTable(benchmark::State& state) {
  systems s;
  build(state, s.cyl, s.equal, s.lambert, s.equal);
  state.counters["points"] = NR * NC;
}
BENCHMARK(BM_HorizontalTable)->Unit(benchmark::kMillisecond);

void BM_VerticalTable(benchmark::State& state) {
  systems s;
  build(state, s.cyl, s.unequal, s.cyl, s.equal);
}
BENCHMARK(BM_VerticalTable)->Unit(benchmark::kMicrosecond);

// Applies one pass of a resampler to a 200 x 200 x 100 grid each iteration.
template <typename Pass>
void apply(benchmark::State& state, proj_info* inproj, vcs_info* invcs, proj_info* outproj, vcs_info* outvcs,
           Pass pass) {
  resampler* r;
  {
    quiet q;
    r = get_resampler(inproj, invcs, outproj, outvcs, NL);
  }
  const std::vector<float> in = field(static_cast<size_t>(NR) * NC * NL);
  std::vector<float> out(in.size());
  for (auto _ : state) {
    pass(r, in.data(), out.data());
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(out.size()));
  free_resamplers();
}

void BM_ApplyVertical(benchmark::State& state) {
  systems s;
  apply(state, s.cyl, s.unequal, s.cyl, s.equal, resample_vertical);
}
BENCHMARK(BM_ApplyVertical)->Unit(benchmark::kMillisecond);

void BM_ApplyHorizontal(benchmark::State& state) {
  systems s;
  apply(state, s.cyl, s.equal, s.lambert, s.equal, resample_horizontal);
}
BENCHMARK(BM_ApplyHorizontal)->Unit(benchmark::kMillisecond);

// The mapping the comparison with scipy reproduces: output point (i, j) at
// input row 0.37 + 0.99 i and column 0.61 + 0.99 j (a cylindrical grid
// shifted and refined), every level.
void BM_ApplyHorizontalShifted(benchmark::State& state) {
  grid_db db;
  const float in_args[4] = {70, 140, 0.2f, 0.4f};
  const float out_args[4] = {70 - 0.37f * 0.2f, 140 - 0.61f * 0.4f, 0.99f * 0.2f, 0.99f * 0.4f};
  const float e[2] = {0.0f, 0.15f};
  vcs_info* v = new_vcs(&db, 1, NL, 0, e);
  apply(state, new_projection(&db, 1, NR, NC, in_args), v, new_projection(&db, 1, NR, NC, out_args), v,
        resample_horizontal);
}
BENCHMARK(BM_ApplyHorizontalShifted)->Unit(benchmark::kMillisecond);

// ---- A whole file ---------------------------------------------------------

constexpr int FILE_VARS = 10;
constexpr int IN_R = 100, IN_C = 100, IN_L = 50;

// A private folder for the files, removed with them at exit. Its name
// lives in a plain array, which outlasts every destructor run at exit.
char scratch[] = "/tmp/bench_import_XXXXXX";

std::string scratch_dir() {
  static const bool made = [] {
    if (!mkdtemp(scratch)) std::abort();
    std::atexit([] {
      unlink((std::string(scratch) + "/input.tlg").c_str());
      unlink((std::string(scratch) + "/output.tlg").c_str());
      rmdir(scratch);
    });
    return true;
  }();
  (void)made;
  return scratch;
}

// The input: 10 variables of 100 x 100 x 50 points in 24 hourly steps, on a
// coarser cylindrical grid with unequal heights, at 1 byte a value.
std::string input_file() {
  static std::string name = [] {
    const std::string path = scratch_dir() + "/input.tlg";
    tlgstruct s;
    tlgInitStruct(&s);
    s.NumVars = FILE_VARS;
    s.NumTimes = 24;
    s.Nr = IN_R;
    s.Nc = IN_C;
    for (int v = 0; v < FILE_VARS; v++) {
      std::snprintf(s.VarName[v], 10, "V%d", v);
      s.Nl[v] = IN_L;
    }
    for (int t = 0; t < 24; t++) {
      s.DateStamp[t] = 95001;
      s.TimeStamp[t] = 10000 * t;
    }
    s.CompressMode = 1;
    s.Projection = 1;
    const float pa[4] = {72, 145, 0.45f, 0.9f};
    std::copy(pa, pa + 4, s.ProjArgs);
    s.VerticalSystem = 2;
    for (int k = 0; k < IN_L; k++) s.VertArgs[k] = 0.31f * k + 0.002f * k * k;
    if (!tlgCreateFile(path.c_str(), &s)) std::abort();
    const std::vector<float> g = field(static_cast<size_t>(IN_R) * IN_C * IN_L);
    for (int t = 0; t < 24; t++)
      for (int v = 0; v < FILE_VARS; v++)
        if (!tlgWriteGrid(&s, t, v, g.data())) std::abort();
    tlgCloseFile(&s);
    return path;
  }();
  return name;
}

// In a child: reads the input, keeps the first `steps` steps, writes the
// 200 x 200 x 100 Lambert file; exits 0 when it was written.
[[noreturn]] void make_in_child(int steps, const std::string& out) {
  quiet q;
  grid_db* db = alloc_grid_db();
  tlgstruct* o = tlgNewStruct();
  get_file_info(input_file().c_str(), db);
  analyze_grids(db);
  select_all(db, SELECT_ALL, 1);
  setup_defaults(db, o, 1, 1, 1);
  for (int t = steps; t < db->NumTimes; t++) select_time(db, t, 0);
  o->Projection = 2;
  o->Nr = NR;
  o->Nc = NC;
  const float l[6] = {60, 30, -100, 100, 100, 25};
  std::fill(std::begin(o->ProjArgs), std::end(o->ProjArgs), 0.0f);
  std::copy(l, l + 6, o->ProjArgs);
  o->VerticalSystem = 1;
  o->VertArgs[0] = 0.0f;
  o->VertArgs[1] = 0.15f;
  const int ok = make_output_file(db, o, out.c_str(), NL, 0, 1);
  std::_Exit(ok ? 0 : 1);
}

void BM_MakeFile(benchmark::State& state) {
  const int steps = static_cast<int>(state.range(0));
  input_file();
  const std::string out = scratch_dir() + "/output.tlg";
  long peak_kb = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) make_in_child(steps, out);
    int status = 0;
    rusage use{};
    if (pid < 0 || wait4(pid, &status, 0, &use) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("the file was not written");
      break;
    }
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    peak_kb = std::max(peak_kb, use.ru_maxrss);
    unlink(out.c_str());
  }
  state.counters["peak_MB"] = static_cast<double>(peak_kb) / 1024.0;
  state.counters["cells"] = steps * FILE_VARS;
  state.counters["s_per_cell"] =
      benchmark::Counter(static_cast<double>(steps * FILE_VARS), benchmark::Counter::kIsIterationInvariantRate |
                                                                     benchmark::Counter::kInvert);
}
BENCHMARK(BM_MakeFile)->Arg(2)->Arg(24)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
