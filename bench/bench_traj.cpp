// Trajectory speed. On a 200 x 200 x 100 grid (1-byte codes, a solid-body
// rotation of U and V, a small W, two steps 7200 s apart, generic
// projection: one-second trajectory steps): one trajectory of the full 5000
// points, as a line and as a ribbon (the interactive target: at most 5 ms).
// On the sample data set (60 x 80 x 20, 12 time steps six hours apart, U V
// W): one trajectory traced over all 12 steps and stored (as a line; as a
// ribbon colored by T), and a set of 100 started on a 10 x 10 pattern of
// points. Each iteration makes the trajectories through the task and deletes
// them again. The grids are read into the cache first.
//
//   build/bench/bench_traj --benchmark_min_time=1
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/box.h"
#include "engine/constants.h"
#include "engine/context.h"
#include "engine/discard.h"
#include "engine/grid_cache.h"
#include "engine/pool.h"
#include "engine/projection.h"
#include "engine/tasks.h"
#include "engine/trajectory.h"
#include "tlg/tlg.h"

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

constexpr int BR = 200, BC = 200, BL = 100;

// The largest grid a data set can have, with a wind that keeps a parcel
// inside it for the whole 5000 points.
talvor_context* big() {
  static talvor_context* ctx = []() -> talvor_context* {
    static char name[1000];
    std::snprintf(name, sizeof name, "/tmp/bench_traj_%d.tlg", int(getpid()));
    const int nl[3] = {BL, BL, BL};
    const char names[3][10] = {"U", "V", "W"};
    const int times[2] = {0, 20000}, dates[2] = {99001, 99001};  // 0 and 7200 s
    float proj[MAXPROJARGS] = {0.0f, 0.0f, 1000.0f, 1000.0f};  // metres per row and column
    float vert[MAXVERTARGS] = {0.0f, 100.0f};
    if (!tlgCreate(name, 2, 3, BR, BC, nl, names, times, dates, 1, PROJ_GENERIC, proj,
                   VERT_GENERIC, vert))
      return nullptr;
    // One turn in 5000 s about the grid's centre; W lifts 0.1 m/s.
    const float omega = 2.0f * 3.14159265f / 5000.0f;
    std::vector<float> g(size_t(BR) * BC * BL);
    for (int t = 1; t <= 2; ++t)
      for (int v = 0; v < 3; ++v) {
        for (int k = 0; k < BL; ++k)
          for (int j = 0; j < BC; ++j)
            for (int i = 0; i < BR; ++i)
              g[i + size_t(BR) * (j + size_t(BC) * k)] =
                  v == 0 ? omega * 1000.0f * float(i - BR / 2)
                         : v == 1 ? omega * 1000.0f * float(j - BC / 2) : 0.1f;
        tlgWrite(t, v + 1, g.data());
      }
    tlgClose();
    talvor_context* c = talvor::bench::open_written_grid(name, int64_t(256) << 20);
    if (!c || !init_traj(c)) return nullptr;
    preload_cache(c);
    c->TrajU = U, c->TrajV = V, c->TrajW = W;
    return c;
  }();
  return ctx;
}

// 5000 points from 40 columns east of the centre at step 0.
void BM_Trajectory5000Points200x200x100(benchmark::State& st) {
  talvor_context* c = big();
  if (!c) {
    st.SkipWithError("the 200 x 200 x 100 data set could not be made");
    return;
  }
  const int ribbon = static_cast<int>(st.range(0));
  int64_t points = 0;
  for (auto _ : st) {
    calc_traj(c, 100.0f, 140.0f, 50.0f, 0, 0, ribbon, 1.0f, 1.0f, -1);
    points = c->NumTraj ? c->TrajTable[0]->length / (ribbon ? 2 : 1) : 0;
    del_last_traj(c);
  }
  st.counters["points"] = static_cast<double>(points);
  if (points != TRAJ_MAX_POINTS) st.SkipWithError("not a full-length trajectory");
}
BENCHMARK(BM_Trajectory5000Points200x200x100)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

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
