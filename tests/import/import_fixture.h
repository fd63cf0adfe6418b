// Shared by the importer's tests: grid files of any projection and vertical
// system written through the grid file library with values from a formula,
// a database read from files as the program reads them, and reading the
// grids of a written file back.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "../tlg/fixtures.h"
#include "../util/tlg_fixture.h"
#include "import/database.h"
#include "import/formats.h"
#include "import/importer.h"
#include "run.h"

namespace talvor::test {

using importer::grid_db;

// Value of (step, variable, row, column, level of the values) in a fixture file.
using value_fn = std::function<float(int t, int v, int row, int col, int level)>;

struct GridFile {
  int projection = 1;
  std::vector<float> proj_args = {50.0f, 100.0f, 1.0f, 1.0f};
  int vertical = 1;
  std::vector<float> vert_args = {0.0f, 1.0f};
  int nr = 5, nc = 6;
  std::vector<std::string> names = {"T"};
  std::vector<std::string> units;  // per variable; empty: none
  std::vector<int> levels;         // per variable; empty: 3 each
  std::vector<int> lowlev;         // per variable; empty: 0 each
  // Step t is at first_date, first_time + t * step_seconds.
  int steps = 1;
  int first_date = 95001;
  int first_time = 0;
  int step_seconds = 3600;
  int compress = 4;
  value_fn value = [](int t, int v, int r, int c, int l) {
    return static_cast<float>(100 * t + 10 * v + r + 0.5 * c + 2 * l);
  };
};

inline std::vector<float> fixture_values(const GridFile& f, int t, int v, int nl) {
  std::vector<float> g(static_cast<size_t>(f.nr) * f.nc * nl);
  for (int l = 0; l < nl; l++)
    for (int c = 0; c < f.nc; c++)
      for (int r = 0; r < f.nr; r++) g[static_cast<size_t>(r + f.nr * (c + f.nc * l))] = f.value(t, v, r, c, l);
  return g;
}

inline void write_grid_file(const std::string& path, const GridFile& f) {
  tlgstruct s;
  tlgInitStruct(&s);
  s.NumVars = static_cast<int>(f.names.size());
  s.NumTimes = f.steps;
  s.Nr = f.nr;
  s.Nc = f.nc;
  for (int v = 0; v < s.NumVars; v++) {
    const size_t i = static_cast<size_t>(v);
    std::snprintf(s.VarName[v], 10, "%s", f.names[i].c_str());
    if (i < f.units.size()) std::snprintf(s.Units[v], 20, "%s", f.units[i].c_str());
    s.Nl[v] = i < f.levels.size() ? f.levels[i] : 3;
    s.LowLev[v] = i < f.lowlev.size() ? f.lowlev[i] : 0;
  }
  for (int t = 0; t < f.steps; t++) {
    const int seconds = tlgHHMMSStoSeconds(f.first_time) + t * f.step_seconds;
    s.DateStamp[t] = tlgDaysToYYDDD(tlgYYDDDtoDays(f.first_date) + seconds / 86400);
    s.TimeStamp[t] = tlgSecondsToHHMMSS(seconds % 86400);
  }
  s.CompressMode = f.compress;
  s.Projection = f.projection;
  for (size_t i = 0; i < f.proj_args.size(); i++) s.ProjArgs[i] = f.proj_args[i];
  s.VerticalSystem = f.vertical;
  for (size_t i = 0; i < f.vert_args.size(); i++) s.VertArgs[i] = f.vert_args[i];
  ASSERT_EQ(tlgCreateFile(path.c_str(), &s), 1) << path;
  for (int t = 0; t < f.steps; t++)
    for (int v = 0; v < s.NumVars; v++) {
      std::vector<float> g = fixture_values(f, t, v, s.Nl[v]);
      ASSERT_EQ(tlgWriteGrid(&s, t, v, g.data()), 1);
    }
  ASSERT_EQ(tlgCloseFile(&s), 1);
}

// A copy of a grid file's bytes with one 4-byte field of the first header
// item of a tag replaced (offset counted from the item's start: 0 the tag, 8
// the first payload word).
inline std::string patched(std::string b, int32_t tag, size_t offset, int32_t value, bool float_value = false) {
  for (const Item& it : header_items(b)) {
    if (it.tag != tag) continue;
    ItemWriter w;
    if (float_value)
      w.f32(static_cast<float>(value));
    else
      w.i32(value);
    b.replace(it.at + offset, 4, w.bytes);
    return b;
  }
  ADD_FAILURE() << "no tag " << tag;
  return b;
}

// A database and output record read from files as the program starts on
// them: every file read, then sorted, everything selected and the defaults
// set. What the reading printed is kept.
struct Session {
  std::unique_ptr<grid_db> db = std::make_unique<grid_db>();
  std::unique_ptr<tlgstruct> out = std::make_unique<tlgstruct>();
  std::string printed;

  explicit Session(const std::vector<std::string>& files = {}) {
    tlgInitStruct(out.get());
    StdoutCapture capture;
    for (const std::string& f : files) importer::get_file_info(f.c_str(), db.get());
    importer::analyze_grids(db.get());
    importer::select_all(db.get(), importer::SELECT_ALL, 1);
    importer::setup_defaults(db.get(), out.get(), 1, 1, 1);
    printed = capture.finish();
  }
};

// Every grid of a written file, by step and variable.
inline std::vector<std::vector<std::vector<float>>> read_all_grids(const std::string& path) {
  std::vector<std::vector<std::vector<float>>> grids;
  auto s = open_tlg(path);
  if (!s) return grids;
  grids.resize(static_cast<size_t>(s->NumTimes));
  for (int t = 0; t < s->NumTimes; t++)
    for (int v = 0; v < s->NumVars; v++) grids[static_cast<size_t>(t)].push_back(read_tlg_grid(s.get(), t, v));
  tlgCloseFile(s.get());
  return grids;
}

// Two files' headers hold the same variables, steps, projection and
// vertical system; with ranges, the same value ranges too.
inline void expect_same_header(const std::string& want, const std::string& got, bool ranges) {
  auto a = open_tlg(want), b = open_tlg(got);
  ASSERT_TRUE(a && b) << want << " " << got;
  EXPECT_EQ(b->NumVars, a->NumVars);
  EXPECT_EQ(b->NumTimes, a->NumTimes);
  EXPECT_EQ(b->Nr, a->Nr);
  EXPECT_EQ(b->Nc, a->Nc);
  for (int v = 0; v < a->NumVars; v++) {
    EXPECT_STREQ(b->VarName[v], a->VarName[v]);
    EXPECT_STREQ(b->Units[v], a->Units[v]);
    EXPECT_EQ(b->Nl[v], a->Nl[v]) << v;
    EXPECT_EQ(b->LowLev[v], a->LowLev[v]) << v;
    if (ranges) {
      EXPECT_EQ(b->MinVal[v], a->MinVal[v]) << v;
      EXPECT_EQ(b->MaxVal[v], a->MaxVal[v]) << v;
    }
  }
  for (int t = 0; t < a->NumTimes; t++) {
    EXPECT_EQ(b->DateStamp[t], a->DateStamp[t]);
    EXPECT_EQ(b->TimeStamp[t], a->TimeStamp[t]);
  }
  EXPECT_EQ(b->Projection, a->Projection);
  EXPECT_EQ(b->VerticalSystem, a->VerticalSystem);
  for (int i = 0; i < MAXPROJARGS; i++) EXPECT_EQ(b->ProjArgs[i], a->ProjArgs[i]) << i;
  for (int i = 0; i < MAXVERTARGS; i++) EXPECT_EQ(b->VertArgs[i], a->VertArgs[i]) << i;
  tlgCloseFile(a.get());
  tlgCloseFile(b.get());
}

// The first grid of a written file (step 0, variable 0); empty, with a
// failure, when there is none.
inline std::vector<float> first_grid(const std::string& path) {
  auto grids = read_all_grids(path);
  if (grids.empty() || grids[0].empty()) {
    ADD_FAILURE() << "no grid in " << path;
    return {};
  }
  return grids[0][0];
}

}  // namespace talvor::test
