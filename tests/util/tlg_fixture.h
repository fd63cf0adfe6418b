// Small grid files for the utilities' tests, written through the library.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "tlg/tlg.h"

namespace talvor::test {

struct TlgSpec {
  std::vector<std::string> names = {"U", "T"};
  std::vector<std::string> units;  // empty: none
  std::vector<int> levels;         // per variable; empty: 3 each
  int steps = 2;
  int nr = 3, nc = 4;
  int compress = 1;
  int first_day = 95001;  // dates of the steps: first_day, first_day + 1, ...
  int time = 120000;
};

// The value of point i of (step, variable) in a fixture file.
inline float fixture_value(int step, int var, size_t i) {
  return static_cast<float>(i % 17) * 0.5f + 10.0f * static_cast<float>(var) + static_cast<float>(step);
}

inline std::unique_ptr<tlgstruct> fixture_record(const TlgSpec& spec) {
  auto s = std::make_unique<tlgstruct>();
  tlgInitStruct(s.get());
  s->NumTimes = spec.steps;
  s->NumVars = static_cast<int>(spec.names.size());
  s->Nr = spec.nr;
  s->Nc = spec.nc;
  for (int v = 0; v < s->NumVars; v++) {
    strncpy(s->VarName[v], spec.names[static_cast<size_t>(v)].c_str(), 9);
    if (static_cast<size_t>(v) < spec.units.size())
      strncpy(s->Units[v], spec.units[static_cast<size_t>(v)].c_str(), 19);
    s->Nl[v] = static_cast<size_t>(v) < spec.levels.size() ? spec.levels[static_cast<size_t>(v)] : 3;
  }
  for (int t = 0; t < spec.steps; t++) {
    s->DateStamp[t] = spec.first_day + t;
    s->TimeStamp[t] = spec.time;
  }
  s->CompressMode = spec.compress;
  s->VerticalSystem = 1;
  s->VertArgs[0] = 0.0f;
  s->VertArgs[1] = 0.5f;
  s->Projection = 1;
  s->ProjArgs[0] = 50.0f;
  s->ProjArgs[1] = 100.0f;
  s->ProjArgs[2] = 1.0f;
  s->ProjArgs[3] = 1.0f;
  return s;
}

// Creates the file and writes every grid with the fixture values.
inline void write_tlg(const std::string& path, const TlgSpec& spec) {
  auto s = fixture_record(spec);
  ASSERT_EQ(tlgCreateFile(path.c_str(), s.get()), 1);
  for (int t = 0; t < s->NumTimes; t++) {
    for (int v = 0; v < s->NumVars; v++) {
      std::vector<float> g(static_cast<size_t>(s->Nr) * s->Nc * s->Nl[v]);
      for (size_t i = 0; i < g.size(); i++) g[i] = fixture_value(t, v, i);
      ASSERT_EQ(tlgWriteGrid(s.get(), t, v, g.data()), 1);
    }
  }
  ASSERT_EQ(tlgCloseFile(s.get()), 1);
}

inline std::unique_ptr<tlgstruct> open_tlg(const std::string& path) {
  auto s = std::make_unique<tlgstruct>();
  if (!tlgOpenFile(path.c_str(), s.get())) return nullptr;
  return s;
}

inline std::vector<float> read_tlg_grid(tlgstruct* s, int t, int v) {
  std::vector<float> g(static_cast<size_t>(s->Nr) * s->Nc * s->Nl[v]);
  EXPECT_EQ(tlgReadGrid(s, t, v, g.data()), 1);
  return g;
}

}  // namespace talvor::test
