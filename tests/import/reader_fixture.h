// Shared by the tests of the foreign-format readers: the grids a database
// holds, their values read back, and one file made from them.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "import/database.h"
#include "import/formats.h"
#include "import/writer.h"
#include "common/rules.h"
#include "import_fixture.h"

namespace talvor::test {

// The grids of a database in list order.
inline std::vector<importer::grid_info*> grids_of(const grid_db* db) {
  std::vector<importer::grid_info*> all;
  for (importer::grid_info* g = db->FirstGrid; g; g = g->Next) all.push_back(g);
  return all;
}

// Expected value at (row from the north, column from the west, level).
using point_fn = std::function<float(int row, int col, int level)>;

// The grid's values, read through its format's reader, equal the expected
// ones at every point (missing compared as missing).
inline void expect_values(const importer::grid_info* g, const point_fn& want) {
  StdoutCapture quiet;
  importer::values v = importer::get_file_data(g);
  const std::string printed = quiet.finish();
  ASSERT_TRUE(v) << g->VarName << ": " << printed;
  int wrong = 0;
  for (int l = 0; l < g->Nl; l++)
    for (int c = 0; c < g->Nc; c++)
      for (int r = 0; r < g->Nr; r++) {
        const float got = v[static_cast<size_t>(r + g->Nr * (c + g->Nc * l))];
        const float expected = want(r, c, l);
        const bool same = is_missing(expected) ? is_missing(got) : got == expected;
        if (!same && wrong++ < 5)
          ADD_FAILURE() << g->VarName << " step " << g->TimeStep << " at row " << r << " col " << c << " level " << l
                        << ": " << got << ", expected " << expected;
      }
  EXPECT_EQ(wrong, 0) << g->VarName;
}

// The text with the first occurrence of from replaced by to.
inline std::string replaced(std::string text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

// Makes a grid file of 4-byte values from a session's database with its
// default output parameters; true when it was made.
inline bool make_file(Session& s, const std::string& path) {
  StdoutCapture quiet;
  const int r = importer::make_output_file(s.db.get(), s.out.get(), path.c_str(), importer::compute_maxnl(s.out.get()),
                                           0, 4);
  const std::string printed = quiet.finish();
  EXPECT_EQ(r, 1) << printed;
  return r == 1;
}

}  // namespace talvor::test
