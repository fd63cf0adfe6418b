// make_sample: writes a small analytic atmosphere through the simple
// create-and-write interface, for tests and demonstrations.
//
// The data set: a cylindrical equidistant grid over a mid-latitude box
// (55N to 31N, 115W to 75W whatever the grid size), equally spaced levels
// from 0 to 15 km, time steps 6 hours apart. A vortex drifts from the west
// to the east of the box over the time steps, embedded in a westerly wind
// that grows with height:
//   U, V  wind components (m/s): solid-body rotation inside the vortex
//         radius, falling off as 1/r outside, plus the westerly;
//   W     vertical wind (m/s): an updraft at the vortex centre;
//   T     temperature (K): 288.15 K at the ground falling 6.5 K per km,
//         warmer to the south, a cold core in the vortex;
//   P     pressure (mb): 1013.25 mb scale-height decay with a low in the
//         vortex;
//   RH    relative humidity (%) on the lower half of the levels only.
// T and RH have a few missing values in one corner of the lowest level.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tlg/tlg.h"

namespace {

void usage() {
  std::fprintf(stderr,
               "Usage:\n"
               "   make_sample [-o file] [-rows n] [-cols n] [-levels n] [-times n] [-compress n]\n"
               "      -o file      output grid file (default sample.tlg)\n"
               "      -rows n      rows, 2 to 200 (default 60)\n"
               "      -cols n      columns, 2 to 200 (default 80)\n"
               "      -levels n    levels, 1 to 100 (default 20)\n"
               "      -times n     time steps, 1 to 400 (default 12)\n"
               "      -compress n  bytes per stored value, 1, 2 or 4 (default 1)\n");
}

bool parse_int(const char* text, int lo, int hi, int* out) {
  char* end = nullptr;
  long v = std::strtol(text, &end, 10);
  if (end == text || *end != 0 || v < lo || v > hi) return false;
  *out = static_cast<int>(v);
  return true;
}

constexpr float PI = 3.14159265f;

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  std::string file = "sample.tlg";
  int nr = 60, nc = 80, nl = 20, nt = 12, compress = 1;
  for (int i = 1; i < argc; i++) {
    const char* opt = argv[i];
    const char* arg = i + 1 < argc ? argv[i + 1] : nullptr;
    bool ok = arg != nullptr;
    if (ok && std::strcmp(opt, "-o") == 0) file = arg;
    else if (ok && std::strcmp(opt, "-rows") == 0) ok = parse_int(arg, 2, MAXROWS, &nr);
    else if (ok && std::strcmp(opt, "-cols") == 0) ok = parse_int(arg, 2, MAXCOLUMNS, &nc);
    else if (ok && std::strcmp(opt, "-levels") == 0) ok = parse_int(arg, 1, MAXLEVELS, &nl);
    else if (ok && std::strcmp(opt, "-times") == 0) ok = parse_int(arg, 1, MAXTIMES, &nt);
    else if (ok && std::strcmp(opt, "-compress") == 0)
      ok = parse_int(arg, 1, 4, &compress) && compress != 3;
    else ok = false;
    if (!ok) {
      std::fprintf(stderr, "make_sample: bad option %s\n", opt);
      usage();
      return 1;
    }
    i++;
  }

  constexpr int NV = 6;
  const char names[NV][10] = {"U", "V", "W", "T", "P", "RH"};
  const char* units[NV] = {"m/s", "m/s", "m/s", "K", "mb", "%"};
  const int rh_levels = nl > 1 ? nl / 2 : 1;
  const int levels[NV] = {nl, nl, nl, nl, nl, rh_levels};

  // 00 UTC on 29 June 1995, then every 6 hours.
  std::vector<int> times(nt), dates(nt);
  const int day0 = tlgYYDDDtoDays(95180);
  for (int t = 0; t < nt; t++) {
    int hours = 6 * t;
    times[t] = tlgSecondsToHHMMSS((hours % 24) * 3600);
    dates[t] = tlgDaysToYYDDD(day0 + hours / 24);
  }

  const float north = 55.0f, west = 115.0f;
  const float latinc = 24.0f / static_cast<float>(nr - 1);
  const float loninc = 40.0f / static_cast<float>(nc - 1);
  const float hgtinc = 15.0f / static_cast<float>(nl > 1 ? nl - 1 : 1);
  float proj_args[MAXPROJARGS] = {north, west, latinc, loninc};
  float vert_args[MAXVERTARGS] = {0.0f, hgtinc};

  if (!tlgCreate(file.c_str(), nt, NV, nr, nc, levels, names, times.data(), dates.data(), compress,
                 1, proj_args, 1, vert_args)) {
    tlgClose();
    return 1;
  }
  for (int v = 0; v < NV; v++) tlgSetUnits(v + 1, units[v]);

  // Values in file order: level, then column, then row fastest.
  std::vector<float> grid(static_cast<size_t>(nr) * nc * nl);
  auto at = [&](int r, int c, int k) -> float& {
    return grid[(static_cast<size_t>(k) * nc + c) * nr + r];
  };
  const float radius = 0.15f * static_cast<float>(nc > nr ? nc : nr);  // in grid cells
  bool ok = true;
  for (int t = 0; t < nt && ok; t++) {
    const float drift = nt > 1 ? static_cast<float>(t) / static_cast<float>(nt - 1) : 0.0f;
    const float cr = 0.5f * static_cast<float>(nr - 1) + 0.1f * static_cast<float>(nr) * std::sin(PI * drift);
    const float cc = (0.25f + 0.5f * drift) * static_cast<float>(nc - 1);
    for (int v = 0; v < NV && ok; v++) {
      for (int k = 0; k < levels[v]; k++) {
        const float z = hgtinc * static_cast<float>(k);
        for (int c = 0; c < nc; c++) {
          for (int r = 0; r < nr; r++) {
            // Grid offsets from the vortex centre: x east, y north.
            const float x = static_cast<float>(c) - cc, y = cr - static_cast<float>(r);
            const float d = std::sqrt(x * x + y * y);
            const float q = d / radius;
            const float bell = std::exp(-q * q);
            const float speed = 30.0f * (q < 1.0f ? q : 1.0f / q) * std::exp(-z / 12.0f);
            const float ux = d > 0.0f ? -y / d : 0.0f, uy = d > 0.0f ? x / d : 0.0f;
            float value = 0.0f;
            switch (v) {
              case 0: value = 10.0f + 2.0f * z + speed * ux; break;
              case 1: value = speed * uy; break;
              case 2: value = 0.5f * bell * std::fmax(0.0f, std::sin(PI * z / 15.0f)); break;
              case 3:
                value = 288.15f - 6.5f * z + 10.0f * static_cast<float>(r) / static_cast<float>(nr) - 3.0f * bell;
                break;
              case 4: value = 1013.25f * std::exp(-z / 7.5f) - 10.0f * bell * std::exp(-z / 8.0f); break;
              case 5: value = 65.0f * bell + 30.0f * (1.0f - z / 15.0f); break;
            }
            at(r, c, k) = value;
          }
        }
      }
      if (v == 3 || v == 5) {
        for (int c = 0; c < 3 && c < nc; c++)
          for (int r = 0; r < 2; r++) at(r, c, 0) = MISSING;
      }
      ok = tlgWrite(t + 1, v + 1, grid.data()) == 1;
    }
  }
  if (!tlgClose() || !ok) return 1;
  return 0;
}
