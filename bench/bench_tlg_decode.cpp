// Decoding and encoding one 200 x 200 x 100 grid in each compression mode,
// against a plain memcpy of the decoded floats (the floor any decoder has to
// beat). Every derived grid and every file write pays the encoding.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "tlg/tlg.h"

namespace {

// The level is the slowest index and the row the fastest, so one level is a run of NR * NC = 40000
// values.
constexpr int NR = 200, NC = 200, NL = 100;
// The cast comes first so that the whole product, 4000000, is worked out in size_t.
constexpr size_t N = static_cast<size_t>(NR) * NC * NL;

// One encoded grid: mode bytes for each point in codes, and one ga and one gb value for each
// level, which decoding needs along with the codes.
struct Coded {
  std::vector<unsigned char> codes;
  std::vector<float> ga = std::vector<float>(NL), gb = std::vector<float>(NL);
};

// A temperature-like grid with a missing value every 997 points.
const std::vector<float>& values() {
  // Built on the first call and then shared, so encoding and decoding work on the same field.
  // Point i = 40201, for example, gives x = 1, y = 1 and z = 1.
  static const std::vector<float> v = [] {
    std::vector<float> g(N);
    for (size_t i = 0; i < N; i++) {
      const float x = static_cast<float>(i % NR), y = static_cast<float>((i / NR) % NC);
      const float z = static_cast<float>(i / (static_cast<size_t>(NR) * NC));
      g[i] = 280.0f - 0.65f * z + 5.0f * std::sin(0.05f * x) * std::cos(0.07f * y);
      // Index 0 is missing too. As 997 is no multiple of 200, the gaps fall on different rows
      // instead of lining up.
      if (i % 997 == 0) g[i] = MISSING;
    }
    return g;
  }();
  return v;
}

// The mode is used directly as the index, so it must lie within 0 to 4; the modes registered below
// are 1, 2 and 4. The reference stays good for the whole run because the cache is static.
const Coded& coded(int mode) {
  static Coded cache[5];
  Coded& c = cache[mode];
  // Empty codes mark a mode not yet encoded, so repeated calls of the benchmark encode it just
  // once.
  if (c.codes.empty()) {
    c.codes.resize(N * static_cast<size_t>(mode));
    float min, max;
    tlgCompressGrid(NR, NC, NL, mode, values().data(), c.codes.data(), c.ga.data(), c.gb.data(),
                    &min, &max);
  }
  return c;
}

void BM_Decode(benchmark::State& state) {
  const int mode = static_cast<int>(state.range(0));
  const Coded& c = coded(mode);
  std::vector<float> out(N);
  for (auto _ : state) {
    tlgDecompressGrid(NR, NC, NL, mode, c.codes.data(), c.ga.data(), c.gb.data(), out.data());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  // Counts the decoded floats, 16000000 bytes an iteration, whatever the mode, so the rates
  // compare directly with the memcpy.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(N * sizeof(float)));
}
BENCHMARK(BM_Decode)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond);

void BM_Encode(benchmark::State& state) {
  const int mode = static_cast<int>(state.range(0));
  const std::vector<float>& v = values();
  // A buffer of its own, sized before the loop: allocation is not timed and the cached codes stay
  // untouched.
  Coded c;
  c.codes.resize(N * static_cast<size_t>(mode));
  float min, max;
  for (auto _ : state) {
    tlgCompressGrid(NR, NC, NL, mode, v.data(), c.codes.data(), c.ga.data(), c.gb.data(), &min,
                    &max);
    benchmark::DoNotOptimize(c.codes.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(N * sizeof(float)));
}
BENCHMARK(BM_Encode)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond);

void BM_MemcpyFloats(benchmark::State& state) {
  // Filling both vectors here touches their memory before the timing starts.
  std::vector<float> in(N, 1.0f), out(N);
  for (auto _ : state) {
    std::memcpy(out.data(), in.data(), N * sizeof(float));
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(N * sizeof(float)));
}
BENCHMARK(BM_MemcpyFloats)->Unit(benchmark::kMillisecond);

}  // namespace
