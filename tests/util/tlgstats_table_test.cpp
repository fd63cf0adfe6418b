// tlgstats: the whole printed table, grids that are all missing, constant or
// hold a single value, and the exit status.
#include <gtest/gtest.h>

#include <vector>

#include "../tlg/fixtures.h"
#include "run.h"

using namespace talvor::test;

namespace {

RunResult tlgstats(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {program("tlgstats")};
  argv.insert(argv.end(), args.begin(), args.end());
  return run(argv);
}

const char* const HEADING =
    "Time  Variable Units      MinValue     MaxValue    MeanValue      Std Dev #Miss\n"
    "-------------------------------------------------------------------------------\n";

TEST(Tlgstats, WholeTable) {
  TempDir dir;
  const std::string name = dir.file("stats.tlg");
  tlgstruct s;
  fill_record(&s, 3, 2, 2, 2, 1, 4);
  std::strcpy(s.VarName[0], "A");
  std::strcpy(s.Units[0], "m");
  std::strcpy(s.VarName[1], "TEMPERATU");  // wider than its column
  std::strcpy(s.Units[1], "kelvin");
  std::strcpy(s.VarName[2], "C");
  ASSERT_EQ(tlgCreateFile(name.c_str(), &s), 1);
  const float M = MISSING;
  const std::vector<float> grids[2][3] = {
      {{1, 2, 3, M}, {M, M, M, M}, {M, 7.5f, M, M}},
      // 1.1 three times: rounding makes the variance slightly negative.
      {{1.1f, 1.1f, 1.1f, M}, {250, 260, 270, 280}, {-1, -2, -3, -4}},
  };
  for (int t = 0; t < 2; t++)
    for (int v = 0; v < 3; v++) ASSERT_EQ(tlgWriteGrid(&s, t, v, grids[t][v].data()), 1);
  ASSERT_EQ(tlgCloseFile(&s), 1);

  RunResult r = tlgstats({name});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, std::string(HEADING) +
                       "   1  A        m                 1            3            2            1     1\n"
                       "   1  TEMPERATU kelvin  all missing values\n"
                       "   1  C                        7.5          7.5          7.5            0     3\n"
                       "\n"
                       "   2  A        m               1.1          1.1          1.1            0     1\n"
                       "   2  TEMPERATU kelvin           250          280          265      12.9099     0\n"
                       "   2  C                         -4           -1         -2.5      1.29099     0\n"
                       "\n");
}

TEST(Tlgstats, UsageAndFailures) {
  TempDir dir;
  for (const auto& args : std::vector<std::vector<std::string>>{{}, {"a.tlg", "b.tlg"}}) {
    RunResult r = tlgstats(args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "Usage:\n   tlgstats file\n");
  }
  const std::string missing = dir.file("missing.tlg");
  RunResult r = tlgstats({missing});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "Error: couldn't open " + missing + " for reading\n");

  // A file whose grids stop short: the table up to the grid that cannot be read.
  const std::string cut = dir.file("cut.tlg");
  tlgstruct s;
  fill_record(&s, 1, 2, 2, 2, 1, 4);
  std::strcpy(s.VarName[0], "Q");
  ASSERT_EQ(tlgCreateFile(cut.c_str(), &s), 1);
  const std::vector<float> g = {0, 1, 2, 3};
  ASSERT_EQ(tlgWriteGrid(&s, 0, 0, g.data()), 1);
  ASSERT_EQ(tlgCloseFile(&s), 1);
  r = tlgstats({cut});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, std::string(HEADING) +
                       "   1  Q                          0            3          1.5      1.29099     0\n"
                       "\n"
                       "Error in tlgReadCompressedGrid: read failed, bad file?\n"
                       "Error while reading grid (time=2,var=Q)\n");
}

}  // namespace
