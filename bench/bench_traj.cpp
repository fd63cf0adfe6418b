// Trajectory speed on the sample data set (60 x 80 x 20, 12 time steps six
// hours apart, U V W): one trajectory traced over all 12 steps and stored
// (as a line; as a ribbon colored by T), and a set of 100 started on a
// 10 x 10 pattern of points. Each iteration makes the trajectories through
// the task and deletes them again. The grids are read into the cache first.
//
//   build/bench/bench_traj --benchmark_min_time=1
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/box.h"
#include "engine/context.h"
#include "engine/discard.h"
#include "engine/grid_cache.h"
#include "engine/pool.h"
#include "engine/projection.h"
#include "engine/tasks.h"
#include "engine/trajectory.h"

#include "bench_support.h"

using namespace talvor::engine;

namespace {

enum SampleVar { U = 0, V = 1, W = 2, T = 3 };

using talvor::bench::exe_dir;
using talvor::bench::run_program;

talvor_context* sample() {
  static talvor_context* ctx = [] () -> talvor_context* {
    char path[] = "/tmp/bench_traj_XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) return nullptr;
    close(fd);
    const std::string file = path;
    if (!run_program({exe_dir() + "/../bin/make_sample", "-o", file})) return nullptr;
    // Quiet: the library and the cache report on standard output.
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
      ok = init_traj(c);
    }
    std::fflush(stdout);
    dup2(saved, 1);
    close(saved);
    close(null);
    unlink(file.c_str());
    if (!ok) return nullptr;
    c->TrajU = U, c->TrajV = V, c->TrajW = W;
    return c;
  }();
  return ctx;
}

int64_t points_of_set(talvor_context* c) {
  int64_t n = 0;
  for (int i = 0; i < c->NumTraj; i++) n += c->TrajTable[i]->length;
  return n;
}

// One trajectory from the middle of the domain at the middle step: traced
// back to the first step and on to the last.
void BM_OneTrajectory(benchmark::State& st) {
  talvor_context* c = sample();
  if (!c) {
    st.SkipWithError("the sample data set could not be made");
    return;
  }
  const int ribbon = static_cast<int>(st.range(0));
  const int colorvar = ribbon ? T : -1;
  int64_t verts = 0;
  for (auto _ : st) {
    calc_traj(c, 30.0f, 10.0f, 5.0f, 6, 0, ribbon, 1.0f, 1.0f, colorvar);
    verts = c->NumTraj ? c->TrajTable[0]->length : 0;
    del_last_traj(c);
  }
  st.counters["verts"] = static_cast<double>(verts);
  st.counters["TrajStep_s"] = c->TrajStep;
}
BENCHMARK(BM_OneTrajectory)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// A set of 100: starts on a 10 x 10 pattern over the western half of the
// domain at level 5, time step 0 (so each runs to the last step).
void BM_SetOf100(benchmark::State& st) {
  talvor_context* c = sample();
  if (!c) {
    st.SkipWithError("the sample data set could not be made");
    return;
  }
  const int ribbon = static_cast<int>(st.range(0));
  int64_t verts = 0;
  for (auto _ : st) {
    for (int i = 0; i < 10; i++)
      for (int j = 0; j < 10; j++)
        calc_traj(c, 5.0f + 5.0f * static_cast<float>(i), 2.0f + 4.0f * static_cast<float>(j),
                  5.0f, 0, 1, ribbon, 1.0f, 1.0f, -1);
    verts = points_of_set(c);
    del_traj_group(c, 1);
  }
  st.counters["verts"] = static_cast<double>(verts);
}
BENCHMARK(BM_SetOf100)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The trace alone (no storing), from the middle step.
void BM_Trace(benchmark::State& st) {
  talvor_context* c = sample();
  if (!c) {
    st.SkipWithError("the sample data set could not be made");
    return;
  }
  std::vector<float> r(TRAJ_MAX_POINTS), col(TRAJ_MAX_POINTS), l(TRAJ_MAX_POINTS);
  std::vector<int> t(TRAJ_MAX_POINTS);
  int n = 0;
  const int step = static_cast<int>(c->TrajStep);
  for (auto _ : st) {
    n = trace(c, 30.0f, 10.0f, 5.0f, 6, step, TRAJ_MAX_POINTS, r.data(), col.data(), l.data(),
              t.data());
    benchmark::DoNotOptimize(r.data());
  }
  st.counters["points"] = n;
}
BENCHMARK(BM_Trace)->Unit(benchmark::kMicrosecond);

}  // namespace
