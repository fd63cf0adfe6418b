// The importer's foreign-format readers on the largest grid a file holds
// (200 x 200 x 100 values), the file in the page cache: a GrADS grid read,
// byte-swapped and turned north-first with its missing values marked; a VIS
// value block of two-character numbers unpacked; a KBDF slot read with its
// directory checked. Beside them, reading the same GrADS bytes with pread
// alone, the floor any reader stands on.
//
//   build/bench/bench_import_readers --benchmark_min_time=1
//   bench/compare_numpy_grads.py build/bench/bench_import_readers
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "import/database.h"
#include "import/formats.h"
#include "import/importer.h"
#include "import/readers.h"
#include "sarvic/kbdf.h"
#include "sarvic/sarvic.h"

#include "bench_support.h"

using namespace talvor::importer;

namespace {

constexpr int NR = 200, NC = 200, NL = 100;
// 64-bit, so that products such as iterations times N times 4 do not overflow an int.
constexpr int64_t N = int64_t{NR} * NC * NL;

// Runs from -100 to 399.5 in steps of 0.5, all exact as floats, and repeats every 1000 values.
float value(int64_t i) { return static_cast<float>(i % 1000) * 0.5f - 100.0f; }

// A folder of the three files, removed at exit.
struct files {
  std::string dir;
  grid_db db;
  // These point into db's list and stay null when no grid of that format was found, which
  // read_grid checks.
  grid_info *grads = nullptr, *vis = nullptr, *kbdf = nullptr;

  // All three files must be complete before the scan, which fills db; the loop after it then picks
  // the grids out by format.
  files() {
    char tmpl[] = "/tmp/bench_readers_XXXXXX";
    dir = mkdtemp(tmpl);
    write_grads();
    write_vis();
    write_kbdf();
    {
      talvor::bench::quiet q;
      for (const char* f : {"grid.ctl", "grid.vis", "KBDF0001"})
        get_file_info((dir + "/" + f).c_str(), &db);
    }
    for (grid_info* g = db.FirstGrid; g; g = g->Next) {
      if (g->Format == FORMAT_GRADS) grads = g;
      if (g->Format == FORMAT_QMVIS) vis = g;
      if (g->Format == FORMAT_KBDF) kbdf = g;
    }
  }
  ~files() { std::filesystem::remove_all(dir); }

  void write_grads() {
    std::FILE* f = std::fopen((dir + "/grid.ctl").c_str(), "w");
    // The caret makes the data file's path relative to the folder of the control file. x counts
    // the columns and y the rows.
    std::fprintf(f, "dset ^grid.dat\nundef -9.99e8\nxdef %d linear 0 1\nydef %d linear 0 1\n"
                    "zdef %d linear 0 1\ntdef 1 linear 00z01jan2000 1hr\nvars 1\nt %d 99\nendvars\n", NC, NR, NL, NL);
    std::fclose(f);
    std::vector<uint32_t> be(static_cast<size_t>(N));
    for (int64_t i = 0; i < N; i++) {
      // Every 97th value, starting with the first, is the undef value named in the control file,
      // so the marking of missing values has work to do.
      const float v = i % 97 == 0 ? -9.99e8f : value(i);
      uint32_t u;
      std::memcpy(&u, &v, 4);
      // Swapping the bytes on a little-endian machine stores the floats big-endian, so the reader
      // has to swap them back.
      be[static_cast<size_t>(i)] = __builtin_bswap32(u);
    }
    f = std::fopen((dir + "/grid.dat").c_str(), "wb");
    std::fwrite(be.data(), 4, be.size(), f);
    std::fclose(f);
  }

  void write_vis() {
    static const char digits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz{|";
    std::string b = "   1 " + std::to_string(NC) + " " + std::to_string(NR) + " " + std::to_string(NL) + "\n";
    b += "TEMP\n33 6 0 1\n" + std::string(33, '0') + "\n";
    b += std::to_string(N) + " 12 5.0 10.0\n";
    for (int64_t i = 0; i < N; i++) {
      // Each number from 0 to 4095 becomes two base-64 digits, the high one first: 4000 is 62 * 64
      // + 32 and is written "{W".
      const int v = static_cast<int>(i % 4096);
      b += digits[v / 64];
      b += digits[v % 64];
      // A line holds 39 numbers, 78 characters. The second test ends the last line, which has only
      // 4 numbers.
      if ((i + 1) % 39 == 0 || i + 1 == N) b += '\n';
    }
    std::FILE* f = std::fopen((dir + "/grid.vis").c_str(), "wb");
    std::fwrite(b.data(), 1, b.size(), f);
    std::fclose(f);
  }

  void write_kbdf() {
    // The KBDF calls take a file number instead of a path and work in the current folder, so the
    // process moves into dir and returns afterwards.
    const std::filesystem::path back = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    const int n = 1, maxsize = static_cast<int>(N), g = 0;
    int32_t description[8] = {}, entry[64] = {};
    igmk3d_(&n, description, &maxsize);
    std::vector<float> v(static_cast<size_t>(N));
    for (int64_t i = 0; i < N; i++) v[static_cast<size_t>(i)] = value(i);
    entry[21] = 4;
    entry[24] = entry[25] = 10000;
    entry[30] = 1;
    entry[31] = 99000;
    entry[32] = 1000;
    int slot = 0;
    igpt3d_(&n, &g, v.data(), &NR, &NC, &NL, entry, &slot);
    // Closes the file before the constructor goes on to scan it.
    talvor::sarvic::lw_close_all();
    std::filesystem::current_path(back);
  }
};

// Built on first use and shared by all the reader benchmarks, so the files are written once,
// outside the timed loops.
files& the_files() {
  static files f;
  return f;
}

void read_grid(benchmark::State& state, grid_info* grid) {
  if (!grid) {
    state.SkipWithError("the file was not read");
    return;
  }
  for (auto _ : state) {
    // v is released at the end of each pass, so the time covers allocating and freeing the result
    // as well as reading it.
    values v = get_file_data(grid);
    benchmark::DoNotOptimize(v.get());
  }
  state.SetItemsProcessed(state.iterations() * N);
  // Counts four bytes for each decoded value, not the bytes in the file: VIS stores two characters
  // a value.
  state.SetBytesProcessed(state.iterations() * N * 4);
}

void BM_GradsGrid(benchmark::State& state) { read_grid(state, the_files().grads); }
void BM_VisGrid(benchmark::State& state) { read_grid(state, the_files().vis); }
void BM_KbdfGrid(benchmark::State& state) { read_grid(state, the_files().kbdf); }

void BM_GradsBytesOnly(benchmark::State& state) {
  const grid_info* g = the_files().grads;
  // Allocated once outside the loop, so the passes time only opening, reading and closing.
  std::vector<float> buffer(static_cast<size_t>(N));
  for (auto _ : state) {
    const int fd = open(g->FileName.c_str(), O_RDONLY);
    benchmark::DoNotOptimize(read_exactly(fd, g->Position, buffer.data(), N * 4));
    close(fd);
  }
  // The same counts as in read_grid, so the rates compare directly.
  state.SetItemsProcessed(state.iterations() * N);
  state.SetBytesProcessed(state.iterations() * N * 4);
}

BENCHMARK(BM_GradsGrid)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GradsBytesOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VisGrid)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KbdfGrid)->Unit(benchmark::kMillisecond);

}  // namespace
