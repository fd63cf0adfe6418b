// The grid database: sorting into variables and time steps, cells and their
// chains, the variable limit, selections, the default output parameters and
// the grid list's lines.
#include <gtest/gtest.h>

#include "import/database.h"
#include "import/projlist.h"
#include "import_fixture.h"

using namespace talvor::importer;
using talvor::test::StdoutCapture;

namespace {

// A grid record as a reader makes one.
grid_info* grid(grid_db* db, const std::string& var, int date, int time, proj_info* p = nullptr,
                vcs_info* v = nullptr, const std::string& file = "f.tlg") {
  grid_info* g = alloc_grid_info();
  g->FileName = file;
  g->Format = FORMAT_TLG;
  g->VarName = var;
  g->DateStamp = date;
  g->TimeStamp = time;
  g->Nr = p ? p->Nr : 4;
  g->Nc = p ? p->Nc : 5;
  g->Nl = v ? v->Nl : 1;
  g->Proj = p;
  g->Vcs = v;
  append_grid(g, db);
  return g;
}

// The output parameters the database gives once sorted and all selected.
tlgstruct defaults(grid_db* db) {
  analyze_grids(db);
  select_all(db, SELECT_ALL, 1);
  tlgstruct out;
  tlgInitStruct(&out);
  setup_defaults(db, &out, 1, 1, 1);
  return out;
}

std::string grid_list(const grid_db& db) {
  StdoutCapture c;
  print_grid_list(&db);
  return c.finish();
}

const char* const kHeading = "  Grid  Date  Time    Variable    Nr  Nc  Nl  Proj#  Vcs#  Filename\n";
const char* const kFooter = "*=include grid in output file\n";

TEST(Database, EmptyListIsHeadingAndFooter) {
  grid_db db;
  analyze_grids(&db);
  EXPECT_EQ(grid_list(db), std::string(kHeading) + kFooter);
  EXPECT_TRUE(sprint_grid_list(&db).empty());
}

TEST(Database, SortsByDateTimeThenFirstAppearanceOfTheVariable) {
  grid_db db;
  const float args[4] = {50, 100, 1, 1};
  const float vargs[2] = {0, 1};
  proj_info* p = new_projection(&db, 1, 4, 5, args);
  vcs_info* v = new_vcs(&db, 1, 1, 0, vargs);
  // Read in the order c, a, b at a later time, then the same at an earlier one.
  for (const char* name : {"c", "a", "b"}) grid(&db, name, 95002, 0, p, v);
  for (const char* name : {"b", "a", "c"}) grid(&db, name, 95001, 120000, p, v);
  grid(&db, "a", 95001, 60000, p, v);
  analyze_grids(&db);
  select_all(&db, SELECT_ALL, 1);

  ASSERT_EQ(db.NumVars, 3);
  EXPECT_EQ(db.VarName[0], "c");
  EXPECT_EQ(db.VarName[1], "a");
  EXPECT_EQ(db.VarName[2], "b");
  ASSERT_EQ(db.NumTimes, 3);
  EXPECT_EQ(db.DateStamp[0], 95001);
  EXPECT_EQ(db.TimeStamp[0], 60000);
  EXPECT_EQ(db.TimeStamp[1], 120000);
  EXPECT_EQ(db.DateStamp[2], 95002);
  std::string order;
  for (grid_info* g = db.FirstGrid; g; g = g->Next) order += g->VarName + std::to_string(g->TimeStamp / 10000);
  EXPECT_EQ(order, "a6c12a12b12c0a0b0");
  EXPECT_EQ(db.Grid[0][0], nullptr);  // no c at 06:00
  EXPECT_EQ(db.Grid[0][1]->VarName, "a");
  EXPECT_EQ(db.Grid[2][2]->DateStamp, 95002);
  EXPECT_EQ(grid_list(db),
            std::string(kHeading) +
                "*    1  95001 060000  a            4   5   1     1     1   f.tlg\n"
                "*    2  95001 120000  c            4   5   1     1     1   f.tlg\n"
                "*    3  95001 120000  a            4   5   1     1     1   f.tlg\n"
                "*    4  95001 120000  b            4   5   1     1     1   f.tlg\n"
                "*    5  95002 000000  c            4   5   1     1     1   f.tlg\n"
                "*    6  95002 000000  a            4   5   1     1     1   f.tlg\n"
                "*    7  95002 000000  b            4   5   1     1     1   f.tlg\n" +
                kFooter);
}

TEST(Database, OneCellChainsTheGridsOfTwoFiles) {
  grid_db db;
  grid_info* first = grid(&db, "T", 95001, 0, nullptr, nullptr, "one.tlg");
  grid_info* second = grid(&db, "T", 95001, 0, nullptr, nullptr, "two.tlg");
  analyze_grids(&db);
  ASSERT_EQ(db.Grid[0][0], first);
  EXPECT_EQ(first->Sibling, second);
  EXPECT_EQ(second->Sibling, nullptr);
  const std::vector<std::string> lines = sprint_grid_list(&db);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "   1  95001 000000  T           4   5   1    0     0   one.tlg,");
  EXPECT_EQ(lines[1], "   2  95001 000000  T           4   5   1    0     0   two.tlg ");

  // A file name of any length gives a line of at most 999 characters that
  // keeps its chain mark.
  first->FileName = std::string(5000, 'x');
  const std::string longest = sprint_grid_list(&db)[0];
  EXPECT_EQ(longest.size(), MAX_LINE);
  EXPECT_EQ(longest.back(), ',');
}

TEST(Database, The71stVariableIsIgnoredOncePerGrid) {
  grid_db db;
  for (int v = 0; v < 70; v++) grid(&db, "V" + std::to_string(v), 95001, 0);
  grid(&db, "extra", 95001, 0);
  grid(&db, "extra", 95001, 10000);
  StdoutCapture c;
  analyze_grids(&db);
  select_all(&db, SELECT_ALL, 1);
  const std::string printed = c.finish();
  const std::string message = "Error: too many variables, 70 is limit, ignoring extra\n";
  EXPECT_EQ(printed, message + message);
  EXPECT_EQ(db.NumVars, 70);
  // The ignored variable's grids stay in the list but are never included.
  const std::string list = grid_list(db);
  EXPECT_NE(list.find("    71  95001 000000  extra"), std::string::npos) << list;
  EXPECT_NE(list.find("    72  95001 010000  extra"), std::string::npos) << list;
}

TEST(Database, SelectionBitsFollowTheSelections) {
  grid_db db;
  const float args[4] = {50, 100, 1, 1};
  const float v1[2] = {0, 1}, v2[2] = {5, 1};
  proj_info* p = new_projection(&db, 1, 4, 5, args);
  vcs_info* a = new_vcs(&db, 1, 1, 0, v1);
  vcs_info* b = new_vcs(&db, 1, 1, 0, v2);
  grid(&db, "T", 95001, 0, p, a);
  grid(&db, "U", 95001, 0, p, b);
  grid(&db, "T", 95002, 0, p, b);
  analyze_grids(&db);
  select_all(&db, SELECT_ALL, 1);
  auto bits = [&] {
    std::string s;
    for (grid_info* g = db.FirstGrid; g; g = g->Next) s += std::to_string(g->SelectBits) + " ";
    return s;
  };
  EXPECT_EQ(bits(), "15 15 15 ");
  select_variable(&db, 0, 0);
  EXPECT_EQ(bits(), "13 15 13 ");
  EXPECT_EQ(db.VarSelected[0], 0);
  EXPECT_EQ(grid_list(db).find("*    1"), std::string::npos);
  select_vcs(&db, 1, 0);
  EXPECT_EQ(bits(), "13 7 5 ");
  select_time(&db, 1, 0);
  EXPECT_EQ(bits(), "13 7 4 ");
  select_projection(&db, 0, 0);
  EXPECT_EQ(bits(), "9 3 0 ");
  select_all(&db, SELECT_ALL, 1);
  EXPECT_EQ(bits(), "15 15 15 ");
  EXPECT_EQ(db.TimeSelected[1], 1);
  EXPECT_EQ(db.VcsSelected[1], 1);
  select_all(&db, SELECT_ALL, 0);
  EXPECT_EQ(bits(), "0 0 0 ");
  EXPECT_EQ(db.ProjSelected[0], 0);
}

// Five single-level systems at 1, 2, 3, 5 and 7 km and six output levels
// give an unequally spaced system continuing with the last spacing.
TEST(Database, SingleLevelSystemsMakeTheDefaultVerticalSystem) {
  grid_db db;
  const float args[4] = {50, 100, 1, 1};
  proj_info* p = new_projection(&db, 1, 4, 5, args);
  for (float h : {3.0f, 1.0f, 7.0f, 2.0f, 5.0f}) {
    const float a[2] = {h, 1.0f};
    grid(&db, "T", 95001, 0, p, new_vcs(&db, 1, 1, 0, a));
  }
  tlgstruct out = defaults(&db);
  EXPECT_EQ(out.Nr, 4);
  EXPECT_EQ(out.Nc, 5);
  EXPECT_EQ(out.Nl[0], 5);  // five distinct single levels
  EXPECT_EQ(out.Projection, 1);
  EXPECT_EQ(out.ProjArgs[1], 100.0f);
  EXPECT_EQ(out.VerticalSystem, 2);

  out.Nl[0] = 6;
  setup_defaults(&db, &out, 0, 0, 1);
  const float want[] = {1, 2, 3, 5, 7, 9, 0};
  for (int k = 0; k < 7; k++) EXPECT_EQ(out.VertArgs[k], want[k]) << k;
}

// A multi-level system wins over fewer single levels; its level count is
// counted from the bottom of the whole system, so a variable that starts
// above the bottom keeps its levels.
TEST(Database, MultiLevelSystemsMakeTheDefaultVerticalSystem) {
  grid_db db;
  const float args[4] = {50, 100, 1, 1};
  const float equal[2] = {0.5f, 0.25f};
  proj_info* p = new_projection(&db, 1, 4, 5, args);
  grid(&db, "T", 95001, 0, p, new_vcs(&db, 1, 5, 3, equal));
  grid(&db, "U", 95001, 0, p, new_vcs(&db, 1, 6, 0, equal));
  const float single[2] = {0.0f, 1.0f};
  grid(&db, "S", 95001, 0, p, new_vcs(&db, 1, 1, 0, single));
  tlgstruct out = defaults(&db);
  EXPECT_EQ(out.Nl[0], 8);
  EXPECT_EQ(out.Nl[1], 6);
  EXPECT_EQ(out.Nl[2], 1);
  EXPECT_EQ(out.VerticalSystem, 1);
  EXPECT_EQ(out.VertArgs[0], 0.5f);
  EXPECT_EQ(out.VertArgs[1], 0.25f);
}

// One single-level system of a variable that starts above the bottom gives
// a system whose level 0 is that level.
TEST(Database, OneSingleLevelAboveTheBottomIsRebased) {
  grid_db db;
  const float args[4] = {50, 100, 1, 1};
  const float heights[4] = {0.0f, 0.5f, 1.5f, 3.0f};
  proj_info* p = new_projection(&db, 1, 4, 5, args);
  grid(&db, "S", 95001, 0, p, new_vcs(&db, 2, 1, 3, heights));
  tlgstruct out = defaults(&db);
  EXPECT_EQ(out.VerticalSystem, 2);
  EXPECT_EQ(out.VertArgs[0], 3.0f);
  EXPECT_EQ(out.VertArgs[1], 0.0f);
}

// With no projection or vertical system selected, asking for the defaults
// leaves the output's own as they were, arguments included.
TEST(Database, NothingSelectedLeavesTheOutputSystems) {
  grid_db db;
  const float args[4] = {50, 100, 1, 1}, equal[2] = {0.5f, 0.25f};
  grid(&db, "T", 95001, 0, new_projection(&db, 1, 4, 5, args), new_vcs(&db, 1, 5, 0, equal));
  tlgstruct out = defaults(&db);
  select_projection(&db, 0, 0);
  select_vcs(&db, 0, 0);
  out.Projection = 3;
  out.ProjArgs[0] = 60.0f;
  out.VerticalSystem = 2;
  const float heights[3] = {1.0f, 2.0f, 4.0f};
  std::copy(heights, heights + 3, out.VertArgs);
  setup_defaults(&db, &out, 0, 1, 1);
  EXPECT_EQ(out.Projection, 3);
  EXPECT_EQ(out.ProjArgs[0], 60.0f);
  EXPECT_EQ(out.VerticalSystem, 2);
  for (int i = 0; i < 3; i++) EXPECT_EQ(out.VertArgs[i], heights[i]);
}

TEST(Database, PrintMinMax) {
  const float v[] = {3.0f, -2.5f, 1.0e35f, 7.0f, 2.0e30f};
  StdoutCapture c;
  print_min_max(v, 5);
  print_min_max(v + 2, 1);
  EXPECT_EQ(c.finish(), "min=-2.5  max=7  missing=2\nmin=1e+30  max=-1e+30  missing=1\n");
}

TEST(Database, FreeAllGridsEmptiesEverything) {
  grid_db db;
  const float args[4] = {50, 100, 1, 1};
  const float vargs[2] = {0, 1};
  grid(&db, "T", 95001, 0, new_projection(&db, 1, 4, 5, args), new_vcs(&db, 1, 1, 0, vargs));
  analyze_grids(&db);
  free_all_grids(&db);
  EXPECT_EQ(db.NumGrids, 0);
  EXPECT_EQ(db.NumVars, 0);
  EXPECT_EQ(db.NumTimes, 0);
  EXPECT_EQ(db.NumProj, 0);
  EXPECT_EQ(db.NumVcs, 0);
  EXPECT_EQ(db.Grid[0][0], nullptr);
  EXPECT_EQ(db.FirstGrid, nullptr);
}

}  // namespace
