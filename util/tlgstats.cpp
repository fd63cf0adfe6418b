// tlgstats: smallest, largest and mean value, standard deviation and number
// of missing values of every grid of a grid file.
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "common/rules.h"
#include "tlg/tlg.h"

namespace {

// Reads a grid file one grid at a time, by time step and then by variable, reduces each grid to
// counts, extremes and sums in a single pass, and prints one line from them. Mean and deviation
// are derived from the sums in main, after the grid is freed. A failed allocation or read ends the
// run with status 1, behind the lines already printed.
struct GridStats {
  int valid = 0, missing = 0;
  // Inverted start values, so the first valid value of ordinary size replaces both.
  float min = 1.0e35f, max = -1.0e35f;
  float sum = 0.0f, sum_sq = 0.0f;  // single precision, as the report has always used
};

GridStats grid_stats(const float* v, int64_t n) {
  GridStats g;
  for (int64_t i = 0; i < n; i++) {
    float x = v[i];
    if (talvor::is_missing(x)) {
      g.missing++;
      continue;
    }
    g.valid++;
    if (x < g.min) g.min = x;
    if (x > g.max) g.max = x;
    g.sum += x;
    g.sum_sq += x * x;
  }
  return g;
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  if (argc != 2) {
    std::printf("Usage:\n");
    std::printf("   tlgstats file\n");
    return 0;
  }
  static tlgstruct header;
  tlgstruct* s = &header;
  if (!tlgOpenFile(argv[1], s)) {
    std::printf("Error: couldn't open %s for reading\n", argv[1]);
    return 1;
  }
  std::printf("Time  Variable Units      MinValue     MaxValue    MeanValue      Std Dev #Miss\n");
  std::printf("-------------------------------------------------------------------------------\n");
  for (int t = 0; t < s->NumTimes; t++) {
    for (int v = 0; v < s->NumVars; v++) {
      const int64_t n = static_cast<int64_t>(s->Nr) * s->Nc * s->Nl[v];
      // An empty grid still asks for 1 byte, since malloc(0) may return null and would pass for
      // lack of memory.
      float* grid = static_cast<float*>(std::malloc(n > 0 ? n * sizeof(float) : 1));
      if (!grid) {
        std::printf("Error: out of memory reading grid (time=%d,var=%s)\n", t + 1, s->VarName[v]);
        tlgCloseFile(s);
        return 1;
      }
      if (!tlgReadGrid(s, t, v, grid)) {
        std::printf("Error while reading grid (time=%d,var=%s)\n", t + 1, s->VarName[v]);
        std::free(grid);
        tlgCloseFile(s);
        return 1;
      }
      GridStats g = grid_stats(grid, n);
      std::free(grid);
      // Without valid values the mean would divide by zero and min and max would still hold their
      // start values.
      if (g.valid == 0) {
        std::printf("%4d  %-8s %-5s  all missing values\n", t + 1, s->VarName[v], s->Units[v]);
        continue;
      }
      const float count = static_cast<float>(g.valid);
      const float mean = g.sum / count;
      // One value has no spread.
      float sd = 0.0f;
      if (g.valid > 1) {
        // Sample variance from the sums: 1, 2, 3 give (14 - 36 / 3) / 2 = 1. Rounding can push
        // nearly equal values below zero, hence the clamp before the root.
        float variance = (g.sum_sq - g.sum * g.sum / count) / (count - 1.0f);
        sd = variance < 0.0f ? 0.0f : std::sqrt(variance);
      }
      std::printf("%4d  %-8s %-5s %13g%13g%13g%13g  %4d\n", t + 1, s->VarName[v], s->Units[v],
                  static_cast<double>(g.min), static_cast<double>(g.max), static_cast<double>(mean),
                  static_cast<double>(sd), g.missing);
    }
    std::printf("\n");
  }
  tlgCloseFile(s);
  return 0;
}
