// make_sample: the sample data set it writes, read back through the library,
// and its options.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "fixtures.h"
#include "run.h"

using namespace talvor::test;

namespace {

// Runs the make_sample program as a separate process and judges it by its exit status, its error
// text and the file it leaves behind. The first two tests open that file with tlgOpenFile and
// check header fields, with and without size options; the first also reads grids. The last test
// feeds wrong command lines and expects a usage text and no file.
TEST(MakeSample, DefaultDataSet) {
  TempDir dir;
  const std::string name = dir.file("sample.tlg");
  RunResult r = run({program("make_sample"), "-o", name});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  tlgstruct s;
  ASSERT_NE(tlgOpenFile(name.c_str(), &s), nullptr);
  EXPECT_EQ(s.Nr, 60);
  EXPECT_EQ(s.Nc, 80);
  EXPECT_EQ(s.NumTimes, 12);
  ASSERT_EQ(s.NumVars, 6);
  const char* names[6] = {"U", "V", "W", "T", "P", "RH"};
  for (int v = 0; v < 6; v++) EXPECT_STREQ(s.VarName[v], names[v]);
  EXPECT_EQ(s.Nl[0], 20);
  EXPECT_LT(s.Nl[5], s.Nl[0]);
  EXPECT_EQ(s.Projection, 1);
  EXPECT_EQ(s.VerticalSystem, 1);
  EXPECT_GT(s.VertArgs[1], 0.0f);
  // Six hours apart.
  for (int t = 1; t < s.NumTimes; t++) {
    // Days are turned into seconds before the times of day are added, so a step across midnight
    // still counts: 18:00 to 0:00 the next day gives 86400 + 0 - 64800 = 21600.
    int dt = (tlgYYDDDtoDays(s.DateStamp[t]) - tlgYYDDDtoDays(s.DateStamp[t - 1])) * 86400 +
             tlgHHMMSStoSeconds(s.TimeStamp[t]) - tlgHHMMSStoSeconds(s.TimeStamp[t - 1]);
    EXPECT_EQ(dt, 6 * 3600) << t;
  }
  // Physically plausible ranges, with the temperature falling with height.
  EXPECT_GT(s.MinVal[3], 150.0f);
  EXPECT_LT(s.MaxVal[3], 320.0f);
  EXPECT_LE(s.MaxVal[4], 1013.25f + 0.01f);
  EXPECT_GT(s.MaxVal[0], 20.0f);
  std::vector<float> t(60 * 80 * 20);
  ASSERT_EQ(tlgReadGrid(&s, 0, 3, t.data()), 1);
  const size_t level = 60 * 80;
  // Rows run fastest, then columns, then levels: 30 + 60 * 40 is row 30, column 40 of the lowest
  // level, and 19 * 4800 more reaches the same point at the top.
  EXPECT_GT(t[30 + 60 * 40], t[30 + 60 * 40 + 19 * level]);
  int missing = 0;
  for (float x : t) missing += x >= 1.0e30f;
  EXPECT_GT(missing, 0);
  EXPECT_LT(missing, 20);
  // The vortex moves: the wind field differs from the first step to the last.
  std::vector<float> u0(t.size()), u1(t.size());
  ASSERT_EQ(tlgReadGrid(&s, 0, 1, u0.data()), 1);
  ASSERT_EQ(tlgReadGrid(&s, 11, 1, u1.data()), 1);
  EXPECT_NE(u0, u1);
  tlgCloseFile(&s);
}

TEST(MakeSample, SizeOptions) {
  TempDir dir;
  const std::string name = dir.file("small.tlg");
  RunResult r = run({program("make_sample"), "-rows", "5", "-cols", "7", "-levels", "3", "-times", "2",
                     "-compress", "4", "-o", name});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  tlgstruct s;
  ASSERT_NE(tlgOpenFile(name.c_str(), &s), nullptr);
  EXPECT_EQ(s.Nr, 5);
  EXPECT_EQ(s.Nc, 7);
  EXPECT_EQ(s.Nl[0], 3);
  EXPECT_EQ(s.Nl[5], 1);
  EXPECT_EQ(s.NumTimes, 2);
  EXPECT_EQ(s.CompressMode, 4);
  tlgCloseFile(&s);
}

TEST(MakeSample, BadOptionsPrintUsage) {
  TempDir dir;
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"-rows", "1"}, {"-cols", "201"}, {"-levels", "x"}, {"-times", "0"}, {"-compress", "3"},
           {"-o"}, {"-what"}, {"extra"}}) {
    std::vector<std::string> argv = {program("make_sample")};
    argv.insert(argv.end(), args.begin(), args.end());
    RunOptions opts;
    // Working in the temporary directory makes a file written under a relative name turn up in the
    // listing below.
    opts.cwd = dir.path();
    RunResult r = run(argv, opts);
    EXPECT_EQ(r.status, 1) << args[0];
    EXPECT_NE(r.err.find("Usage:"), std::string::npos) << args[0];
  }
  // Nothing was written.
  RunResult ls = run({"ls", "-A", dir.path()});
  EXPECT_EQ(ls.out, "");
}

}  // namespace
