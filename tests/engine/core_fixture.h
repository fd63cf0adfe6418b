// Shared helpers of the engine core tests: contexts on the heap and small
// grid files written through the grid file library.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/context.h"
#include "engine/pool.h"
#include "tlg/tlg.h"

namespace talvor::test {

struct context_deleter {
  void operator()(talvor_context* c) const { talvor::engine::destroy_context(c, 0); }
};
using context_ptr = std::unique_ptr<talvor_context, context_deleter>;

// A new record on the heap (the record is several megabytes).
inline context_ptr make_context() {
  context_ptr c(talvor::engine::new_context());
  EXPECT_NE(c, nullptr);
  return c;
}

// Description of a small grid file. value(t, v, r, c, k) gives each value.
struct grid_file_spec {
  int numtimes = 2;
  int numvars = 2;
  int nr = 4, nc = 5;
  std::vector<int> nl = {3, 3};
  std::vector<int> lowlev = {0, 0};
  std::vector<std::string> names = {"U", "V"};
  int compress = 4;
  std::function<float(int, int, int, int, int)> value = [](int t, int v, int r, int c, int k) {
    return static_cast<float>(t * 1000 + v * 100 + k * 20 + c * 4 + r);
  };
};

// Writes the file; false when the library refused it.
inline bool write_grid_file(const std::string& path, const grid_file_spec& spec) {
  tlgstruct* s = tlgNewStruct();
  if (!s) return false;
  s->NumTimes = spec.numtimes;
  s->NumVars = spec.numvars;
  s->Nr = spec.nr;
  s->Nc = spec.nc;
  for (int v = 0; v < spec.numvars; v++) {
    s->Nl[v] = spec.nl[v];
    s->LowLev[v] = spec.lowlev[v];
    std::snprintf(s->VarName[v], sizeof s->VarName[v], "%s", spec.names[v].c_str());
  }
  for (int t = 0; t < spec.numtimes; t++) {
    s->TimeStamp[t] = tlgSecondsToHHMMSS(t * 60);  // t minutes
    s->DateStamp[t] = 99001;
  }
  s->CompressMode = spec.compress;
  s->Projection = 1;
  s->ProjArgs[0] = 50.0f;
  s->ProjArgs[1] = 100.0f;
  s->ProjArgs[2] = 1.0f;
  s->ProjArgs[3] = 1.0f;
  s->VerticalSystem = 1;
  s->VertArgs[0] = 0.0f;
  s->VertArgs[1] = 1.0f;
  bool ok = tlgCreateFile(path.c_str(), s) == 1;
  for (int t = 0; ok && t < spec.numtimes; t++) {
    for (int v = 0; ok && v < spec.numvars; v++) {
      std::vector<float> g(size_t(spec.nr) * spec.nc * spec.nl[v]);
      for (int k = 0; k < spec.nl[v]; k++)
        for (int c = 0; c < spec.nc; c++)
          for (int r = 0; r < spec.nr; r++)
            g[r + spec.nr * (c + spec.nc * k)] = spec.value(t, v, r, c, k + spec.lowlev[v]);
      ok = tlgWriteGrid(s, t, v, g.data()) == 1;
    }
  }
  if (tlgCloseFile(s) != 1) ok = false;
  tlgFreeStruct(s);
  return ok;
}

}  // namespace talvor::test
