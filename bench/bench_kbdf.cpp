// KBDF grid files: reading and writing one 200 x 200 x 100 grid through the
// library's routines (the work of every grdcalc command, of speedfn's input
// and of kbdf_to_tlg's copy), against a plain pread of the same bytes, the
// floor any reader has to beat. The file lives in a fresh temporary folder
// (the page cache holds it, so the figures are the routines' own cost).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "sarvic/kbdf.h"

namespace {

constexpr int NR = 200, NC = 200, NL = 100;
constexpr int N = NR * NC * NL;

// Makes KBDF0001 with one grid in slot 1 in a temporary folder, once.
struct Fixture {
  Fixture() {
    char tmpl[] = "/tmp/bench_kbdf.XXXXXX";
    dir = ::mkdtemp(tmpl);
    if (dir.empty() || ::chdir(dir.c_str()) != 0) std::abort();
    values.resize(N);
    for (int i = 0; i < N; i++) values[static_cast<size_t>(i)] = 280.0f - 0.01f * static_cast<float>(i % 7919);
    const int n = 1, maxsize = N, g = -1;
    int32_t description[8] = {};
    if (igmk3d_(&n, description, &maxsize) != 0) std::abort();
    talvor::sarvic::KbdfWords entry{};
    entry[talvor::sarvic::E_PROJECTION] = 4;
    int slot = 0;
    if (igpt3d_(&n, &g, values.data(), &NR, &NC, &NL, entry.data(), &slot) != 0) std::abort();
  }
  ~Fixture() {
    ::unlink((dir + "/KBDF0001").c_str());
    ::rmdir(dir.c_str());
  }
  std::string dir;
  std::vector<float> values;
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void BM_ReadGrid(benchmark::State& state) {
  fixture();
  std::vector<float> out(N);
  const int n = 1, g = 1, room = N;
  int nr, nc, nl;
  talvor::sarvic::KbdfWords entry{};
  for (auto _ : state) {
    if (iggt3d_(&n, &g, &room, out.data(), &nr, &nc, &nl, entry.data()) != 0) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * N * 4);
}
BENCHMARK(BM_ReadGrid)->Unit(benchmark::kMillisecond);

void BM_WriteGrid(benchmark::State& state) {
  Fixture& f = fixture();
  const int n = 1, g = -1;
  int slot;
  talvor::sarvic::KbdfWords entry{};
  for (auto _ : state) {
    if (igpt3d_(&n, &g, f.values.data(), &NR, &NC, &NL, entry.data(), &slot) != 0) state.SkipWithError("write failed");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * N * 4);
}
BENCHMARK(BM_WriteGrid)->Unit(benchmark::kMillisecond);

void BM_PlainPread(benchmark::State& state) {
  fixture();
  const int fd = ::open("KBDF0001", O_RDONLY);
  std::vector<float> out(N);
  for (auto _ : state) {
    if (::pread(fd, out.data(), size_t{N} * 4, off_t{128064} * 4) != ssize_t{N} * 4) state.SkipWithError("short");
    benchmark::DoNotOptimize(out.data());
  }
  ::close(fd);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * N * 4);
}
BENCHMARK(BM_PlainPread)->Unit(benchmark::kMillisecond);

}  // namespace
