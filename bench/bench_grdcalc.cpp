// grdcalc on 200 x 200 x 100 grids: each computation on grids in memory
// (relative humidity, with its power and exponential at every point, is the
// heaviest; INT's two shifts and interpolation next), and whole runs of the
// program on a KBDF file (reading the inputs, computing, writing the
// result), RH and INT. The file lives in a fresh temporary folder, so the
// page cache holds it. `bench/compare_numpy.py` times numpy on the same
// humidity formula for comparison.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "sarvic/calc.h"
#include "sarvic/kbdf.h"

#include "bench_support.h"

namespace {

using namespace talvor::sarvic;

constexpr int NR = 200, NC = 200, NL = 100;
constexpr size_t N = size_t{NR} * NC * NL;

// Specific humidity (g/kg), temperature (K) and pressure (mb) over the grid.
struct Fields {
  std::vector<float> q, t, p, out;
  Fields() : q(N), t(N), p(N), out(N) {
    for (size_t i = 0; i < N; i++) {
      const size_t level = i / (size_t{NR} * NC);
      q[i] = 12.0f - 0.1f * static_cast<float>(level) + 0.001f * static_cast<float>(i % 1013);
      t[i] = 295.0f - 0.6f * static_cast<float>(level) + 0.002f * static_cast<float>(i % 997);
      p[i] = 1000.0f - 9.0f * static_cast<float>(level) + 0.01f * static_cast<float>(i % 389);
    }
  }
};

Fields& fields() {
  static Fields f;
  return f;
}

KbdfWords lat_lon_entry(int date, int time) {
  KbdfWords e{};
  e[E_DATE] = date;
  e[E_TIME] = time;
  e[E_PROJECTION] = 1;
  e[E_LAT] = 400000;
  e[E_ROWINC] = 1000;
  return e;
}

void BM_RelativeHumidity(benchmark::State& state) {
  Fields& f = fields();
  for (auto _ : state) {
    calc_relative_humidity(f.q, f.t, f.p, f.out);
    benchmark::DoNotOptimize(f.out.data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(N));
}
BENCHMARK(BM_RelativeHumidity)->Unit(benchmark::kMillisecond);

void BM_PotentialTemperature(benchmark::State& state) {
  Fields& f = fields();
  for (auto _ : state) {
    calc_potential_temperature(f.t, f.p, 0, f.out);
    benchmark::DoNotOptimize(f.out.data());
  }
}
BENCHMARK(BM_PotentialTemperature)->Unit(benchmark::kMillisecond);

void BM_VerticalVelocity(benchmark::State& state) {
  Fields& f = fields();
  for (auto _ : state) {
    calc_vertical_velocity(f.q, f.t, f.p, f.out);
    benchmark::DoNotOptimize(f.out.data());
  }
}
BENCHMARK(BM_VerticalVelocity)->Unit(benchmark::kMillisecond);

void BM_SumOfSix(benchmark::State& state) {
  Fields& f = fields();
  const std::vector<std::span<const float>> grids = {f.q, f.t, f.p, f.q, f.t, f.p};
  for (auto _ : state) {
    calc_sum(grids, f.out);
    benchmark::DoNotOptimize(f.out.data());
  }
}
BENCHMARK(BM_SumOfSix)->Unit(benchmark::kMillisecond);

void BM_Statistics(benchmark::State& state) {
  Fields& f = fields();
  for (auto _ : state) benchmark::DoNotOptimize(calc_statistics(f.t));
}
BENCHMARK(BM_Statistics)->Unit(benchmark::kMillisecond);

// INT's work on a bracketing pair: both grids shifted to the target time
// by a motion of a fraction of a step, then interpolated in time.
void BM_ShiftPairAndInterpolate(benchmark::State& state) {
  Fields& f = fields();
  std::vector<float> a(N), b(N);
  const KbdfWords earlier = lat_lon_entry(96123, 60000), later = lat_lon_entry(96123, 180000);
  for (auto _ : state) {
    calc_shift(NR, NC, NL, f.t.data(), a.data(), earlier, 96123, 90000, 0.3f, -0.2f);
    calc_shift(NR, NC, NL, f.p.data(), b.data(), later, 96123, 90000, 0.3f, -0.2f);
    calc_time_interpolation(a, b, time_weights(3 * 3600, 9 * 3600), f.out);
    benchmark::DoNotOptimize(f.out.data());
  }
}
BENCHMARK(BM_ShiftPairAndInterpolate)->Unit(benchmark::kMillisecond);

// ---- Whole runs of grdcalc ----

// KBDF0001 in a temporary folder: q, T, P (RH's inputs) in slots 1 to 3,
// and T at 06:00 and 18:00 in slots 4 and 5 (INT's pair).
struct Folder {
  Folder() {
    char tmpl[] = "/tmp/bench_grdcalc.XXXXXX";
    dir = ::mkdtemp(tmpl);
    if (dir.empty() || ::chdir(dir.c_str()) != 0) std::abort();
    Fields& f = fields();
    const int n = 1, maxsize = static_cast<int>(N);
    int32_t description[8] = {};
    if (igmk3d_(&n, description, &maxsize) != 0) std::abort();
    auto put = [&](int slot, const std::vector<float>& v, int time) {
      KbdfWords e = lat_lon_entry(96123, time);
      const int g = -slot;
      int used = 0;
      if (igpt3d_(&n, &g, v.data(), &NR, &NC, &NL, e.data(), &used) != 0) std::abort();
    };
    put(1, f.q, 120000);
    put(2, f.t, 120000);
    put(3, f.p, 120000);
    put(4, f.t, 60000);
    put(5, f.t, 180000);
    lw_close_all();
  }
  ~Folder() {
    ::unlink((dir + "/KBDF0001").c_str());
    ::rmdir(dir.c_str());
  }
  std::string dir;
};

Folder& folder() {
  static Folder f;
  return f;
}

// Runs grdcalc (in bin/ beside this program's bench/) with the words, its
// output thrown away, and frees the slot its result went to (the first free
// one, 6).
void run_grdcalc(benchmark::State& state, std::vector<std::string> words) {
  folder();
  words.insert(words.begin(), talvor::bench::exe_dir() + "/../bin/grdcalc");
  for (auto _ : state) {
    if (!talvor::bench::run_program(words)) {
      state.SkipWithError("grdcalc failed");
      break;
    }
    state.PauseTiming();
    if (kbdf_free_slot(1, 6) != 0) state.SkipWithError("no result");
    state.ResumeTiming();
  }
}

void BM_RunRH(benchmark::State& state) { run_grdcalc(state, {"RH", "1", "2", "3"}); }
BENCHMARK(BM_RunRH)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RunINT(benchmark::State& state) {
  run_grdcalc(state, {"INT", "4", "96123", "090000", "-LAG", "0.3", "-0.2"});
}
BENCHMARK(BM_RunINT)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
