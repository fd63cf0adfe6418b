// The simple create-and-write interface and its by-reference forms.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <vector>

#include <unistd.h>

#include "fixtures.h"
#include "run.h"

using namespace talvor::test;

namespace {

// Drives the simple interface, in which the library keeps one file record between calls: a create,
// then units, low levels and grids, then a close. Step and variable numbers count from 1 here,
// while tlgReadGrid, used to check the files, counts from 0. The first tests pass C arrays through
// the Simple fixture. The later ones use RefArgs for the functions with a trailing underscore,
// which take their arguments by pointer and names as blank-padded fields. Tests must leave the
// library without a kept record, since the messages about a missing file depend on it.
class Simple : public ::testing::Test {
 protected:
  TempDir dir;
  // The name is built from dir, so dir has to be declared first.
  std::string name = dir.file("s.tlg");
  char names[2][10] = {"U", "TEMP"};
  int times[2] = {0, 60000};
  int dates[2] = {95001, 95001};
  // Three levels of 3 by 4 points make 36 values for the first variable, two make 24 for the
  // second.
  int nl[2] = {3, 2};
  float proj[MAXPROJARGS] = {40.0f, 90.0f, 0.5f, 0.5f};
  float vert[MAXVERTARGS] = {0.0f, 1.0f};

  int create(int vertical = 1) {
    return tlgCreate(name.c_str(), 2, 2, 3, 4, nl, names, times, dates, 2, 1, proj, vertical, vert);
  }
};

TEST_F(Simple, CreateWriteCloseReadBack) {
  ASSERT_EQ(create(), 1);
  int low[2] = {0, 1};
  EXPECT_EQ(tlgSetLowLev(low), 1);
  EXPECT_EQ(tlgSetUnits(2, "degrees Kelvin, long text"), 1);  // 25 characters
  std::vector<float> g(36);
  for (size_t i = 0; i < g.size(); i++) g[i] = static_cast<float>(i);
  // Both variables are written from the same array. The second takes just its first 24 values,
  // hence the maximum of 23 below against 35 for the first.
  for (int t = 1; t <= 2; t++)
    for (int v = 1; v <= 2; v++) ASSERT_EQ(tlgWrite(t, v, g.data()), 1);
  ASSERT_EQ(tlgClose(), 1);

  tlgstruct r;
  ASSERT_NE(tlgOpenFile(name.c_str(), &r), nullptr);
  EXPECT_EQ(r.CompressMode, 2);
  EXPECT_EQ(r.Nl[0], 3);
  EXPECT_EQ(r.Nl[1], 2);
  EXPECT_EQ(r.LowLev[1], 1);
  EXPECT_STREQ(r.VarName[1], "TEMP");
  EXPECT_STREQ(r.Units[1], "degrees Kelvin, lon");
  EXPECT_STREQ(r.Units[0], "");
  EXPECT_EQ(r.TimeStamp[1], 60000);
  EXPECT_EQ(r.ProjArgs[0], 40.0f);
  EXPECT_EQ(r.MinVal[1], 0.0f);
  EXPECT_EQ(r.MaxVal[1], 23.0f);
  EXPECT_EQ(r.MaxVal[0], 35.0f);
  std::vector<float> out(36);
  // Step 1 and variable 0 here are step 2 and variable 1 of tlgWrite.
  ASSERT_EQ(tlgReadGrid(&r, 1, 0, out.data()), 1);
  // Two-byte codes spread the range 0 to 35 over 65534 steps, so a value may come back off by up
  // to one step, about 0.00053.
  for (size_t i = 0; i < out.size(); i++) EXPECT_NEAR(out[i], g[i], 35.0f / 65534.0f);
  tlgCloseFile(&r);
}

TEST_F(Simple, MessagesWithoutAndWithAFile) {
  std::vector<float> g(36, 1.0f);
  int low[2] = {0, 0};
  StdoutCapture out;
  EXPECT_EQ(tlgWrite(1, 1, g.data()), 0);
  EXPECT_EQ(tlgSetLowLev(low), 0);
  EXPECT_EQ(tlgSetUnits(1, "K"), 0);
  EXPECT_EQ(tlgClose(), 0);
  ASSERT_EQ(create(), 1);
  // Two steps and two variables exist, so 0 and 3 lie just outside the valid numbers on either
  // side. Refused calls leave the file usable, and the close still succeeds.
  EXPECT_EQ(tlgWrite(0, 1, g.data()), 0);
  EXPECT_EQ(tlgWrite(3, 1, g.data()), 0);
  EXPECT_EQ(tlgWrite(1, 3, g.data()), 0);
  EXPECT_EQ(tlgSetUnits(0, "K"), 0);
  EXPECT_EQ(tlgSetUnits(3, "K"), 0);
  EXPECT_EQ(tlgClose(), 1);
  // After the close the library is back in its first state, with the same messages as before the
  // create.
  EXPECT_EQ(tlgWrite(1, 1, g.data()), 0);
  EXPECT_EQ(tlgClose(), 0);
  EXPECT_EQ(out.finish(),
            "Error: must call tlgCreate before tlgWrite\n"
            "Error: must call tlgCreate before tlgSetLowLev\n"
            "Error: must call tlgCreate before tlgSetUnits\n"
            "Error: tlgClose: no file to close\n"
            "Error in tlgWrite: bad timestep number: 0\n"
            "Error in tlgWrite: bad timestep number: 3\n"
            "Error in tlgWrite: bad variable number: 3\n"
            "Error: bad variable number in tlgSetUnits\n"
            "Error: bad variable number in tlgSetUnits\n"
            "Error: must call tlgCreate before tlgWrite\n"
            "Error: tlgClose: no file to close\n");
}

TEST_F(Simple, PressureLevelsStoredAsHeights) {
  vert[0] = 1000.0f;
  vert[1] = 850.0f;
  vert[2] = 500.0f;
  vert[3] = 0.0f;
  ASSERT_EQ(create(3), 1);
  ASSERT_EQ(tlgClose(), 1);
  tlgstruct r;
  ASSERT_NE(tlgOpenFile(name.c_str(), &r), nullptr);
  EXPECT_EQ(r.VerticalSystem, 3);
  // The create turns each level's pressure into a height before storing it. The fourth entry,
  // beyond the three levels, reads back as 0.
  EXPECT_EQ(r.VertArgs[0], pressure_to_height(1000.0f));
  EXPECT_EQ(r.VertArgs[1], pressure_to_height(850.0f));
  EXPECT_EQ(r.VertArgs[2], pressure_to_height(500.0f));
  EXPECT_EQ(r.VertArgs[3], 0.0f);
  tlgCloseFile(&r);
}

TEST_F(Simple, CreateSimpleArgumentOrder) {
  // The latitude increment comes before the west boundary in this call, but ProjArgs stores north,
  // west, latitude increment, longitude increment. So 0.25 lands in ProjArgs[2] and 100 in
  // ProjArgs[1]. The single level count of 5 applies to both variables.
  ASSERT_EQ(tlgCreateSimple(name.c_str(), 2, 2, 3, 4, 5, names, times, dates, 45.0f, 0.25f, 100.0f,
                            0.5f, 0.1f, 0.2f),
            1);
  ASSERT_EQ(tlgClose(), 1);
  tlgstruct r;
  ASSERT_NE(tlgOpenFile(name.c_str(), &r), nullptr);
  EXPECT_EQ(r.Projection, 1);
  EXPECT_EQ(r.ProjArgs[0], 45.0f);
  EXPECT_EQ(r.ProjArgs[1], 100.0f);
  EXPECT_EQ(r.ProjArgs[2], 0.25f);
  EXPECT_EQ(r.ProjArgs[3], 0.5f);
  EXPECT_EQ(r.VerticalSystem, 1);
  EXPECT_EQ(r.VertArgs[0], 0.1f);
  EXPECT_EQ(r.VertArgs[1], 0.2f);
  EXPECT_EQ(r.Nl[1], 5);
  EXPECT_EQ(r.CompressMode, 1);
  tlgCloseFile(&r);
}

TEST_F(Simple, CountsBeyondTheLimitsFailTheCreate) {
  // Arrays as long as the counts claim: the check names the counts only.
  std::vector<int> levels(40, 2), steps(600), days(600);
  std::vector<std::array<char, 10>> many(40);
  for (size_t i = 0; i < 600; i++) {
    // Hourly steps: i = 25 gives 10000 on day 95002. The stamps stay in order through all 600, so
    // the check has only the counts to complain about.
    steps[i] = static_cast<int>(10000 * (i % 24));
    days[i] = 95001 + static_cast<int>(i / 24);
  }
  for (size_t v = 0; v < many.size(); v++) std::snprintf(many[v].data(), 10, "V%d", static_cast<int>(v % 100));
  const auto* vnames = reinterpret_cast<const char (*)[10]>(many.data());
  StdoutCapture out;
  EXPECT_EQ(tlgCreate(name.c_str(), 2, 31, 3, 4, levels.data(), vnames, steps.data(), days.data(), 1, 1,
                      proj, 1, vert),
            0);
  // A refused create still leaves a record, so this close prints "bad tlgstruct argument" rather
  // than "no file to close".
  EXPECT_EQ(tlgClose(), 0);  // the kept record is freed
  EXPECT_EQ(tlgCreate(name.c_str(), 401, 2, 3, 4, levels.data(), vnames, steps.data(), days.data(), 1, 1,
                      proj, 1, vert),
            0);
  EXPECT_EQ(tlgClose(), 0);
  // The kept record still holds the refused counts: numbers beyond its
  // arrays are refused, not stored.
  EXPECT_EQ(tlgCreate(name.c_str(), 600, 40, 3, 4, levels.data(), vnames, steps.data(), days.data(), 1, 1,
                      proj, 1, vert),
            0);
  // Both numbers equal the refused counts and so would pass a comparison with those alone. They
  // have to be held against the array limits, 400 and 30, too.
  int step = 600, var = 40, first = 1;
  int16_t f = 1, g = 2;
  EXPECT_EQ(tlgsarvicfile_(&step, &first, &f, &g), 0);
  EXPECT_EQ(tlgsarvicfile_(&first, &var, &f, &g), 0);
  EXPECT_EQ(tlgClose(), 0);
  const std::string failed = "Error in tlgCreateSimpleFile: unable to create " + name + "\n";
  const std::string bad_close = "Error in tlgCloseFile: bad tlgstruct argument\n";
  EXPECT_EQ(out.finish(), "Too many variables: 31  (Maximum is 30)\n" + failed + bad_close +
                              "Too many timesteps: 401  (Maximum is 400)\n" + failed + bad_close +
                              "Too many variables: 40  (Maximum is 30)\n"
                              "Too many timesteps: 600  (Maximum is 400)\n" + failed +
                              "Bad time argument to tlgSetSarvicgrid: 600\n"
                              "Bad var argument to tlgSetSarvicgrid: 40\n" + bad_close);
  // Nothing was created.
  EXPECT_EQ(access(name.c_str(), F_OK), -1);
}

TEST(CopyString, Fields) {
  char d[11];
  // copy_string stops at the first blank, so just seven characters and a terminator reach d
  // although the limit is 100.
  EXPECT_EQ(talvor::tlg::copy_string(d, "out.tlg   xyz", 100), 7);
  EXPECT_STREQ(d, "out.tlg");
  EXPECT_EQ(talvor::tlg::copy_string(d, "abcdefghijklmnop", 5), 4);
  EXPECT_STREQ(d, "abcd");
  // copy_string2 drops trailing blanks only, so "A B" keeps its inner one. A full field of ten
  // loses its last character to the terminator.
  EXPECT_EQ(talvor::tlg::copy_string2(d, "TEMP      ", 10), 4);
  EXPECT_STREQ(d, "TEMP");
  EXPECT_EQ(talvor::tlg::copy_string2(d, "ABCDEFGHIJ", 10), 9);
  EXPECT_STREQ(d, "ABCDEFGHI");
  EXPECT_EQ(talvor::tlg::copy_string2(d, "          ", 10), 0);
  EXPECT_EQ(talvor::tlg::copy_string2(d, "A B       ", 10), 3);
  EXPECT_STREQ(d, "A B");
}

// The by-reference forms: blank-padded fields, every argument checked.
struct RefArgs {
  std::string field;
  int numtimes = 2, numvars = 2, nr = 3, nc = 4, compress = 1, projection = 1, vertical = 1;
  int nl[2] = {3, 2};
  char names[21] = "U         TEMP      ";
  int times[2] = {0, 60000};
  int dates[2] = {95001, 95001};
  float proj[MAXPROJARGS] = {40.0f, 90.0f, 0.5f, 0.5f, 1.0f, 1.0f, 1.0f};
  float vert[MAXVERTARGS] = {0.0f, 1.0f, 2.0f};

  // "ok\n" on success, then whatever was printed.
  std::string create() {
    StdoutCapture out;
    int r = tlgcreate_(field.c_str(), &numtimes, &numvars, &nr, &nc, nl, names, times, dates, &compress,
                       &projection, proj, &vertical, vert);
    // The close runs inside the capture, so a complaint from it would spoil the "ok\n" result.
    // After a failed create it is left out, as it would print a message of its own.
    if (r) tlgclose_();
    std::string text = out.finish();
    return (r ? "ok\n" : "") + text;
  }
};

class ByReference : public ::testing::Test {
 protected:
  TempDir dir;
  RefArgs args;
  // The name is followed by 120 blanks. The tests open the file by its plain name, which works
  // only if the blanks were dropped.
  void SetUp() override { args.field = dir.file("out.tlg") + std::string(120, ' '); }
};

TEST_F(ByReference, CreatesFromPaddedFields) {
  EXPECT_EQ(args.create(), "ok\n");
  tlgstruct r;
  ASSERT_NE(tlgOpenFile(dir.file("out.tlg").c_str(), &r), nullptr);
  EXPECT_STREQ(r.VarName[0], "U");
  EXPECT_STREQ(r.VarName[1], "TEMP");
  tlgCloseFile(&r);
}

TEST_F(ByReference, FirstBadArgumentNamed) {
  const float big = 1.0e35f;
  using Change = std::function<void(RefArgs&)>;
  struct Case {
    Change change;
    // Only the first bad argument is named, in the order of checking: a bad numvars hides a bad
    // nr. Indices in the text count from 1, so nl[1] is reported as nl(2).
    const char* message;
  } cases[] = {
      {[](RefArgs& b) { b.numtimes = 0; }, "Error: numtimes invalid\n"},
      {[](RefArgs& b) { b.numvars = 0; b.nr = 1; }, "Error: numvars invalid\n"},
      {[](RefArgs& b) { b.nr = 1; }, "Error: nr invalid\n"},
      {[](RefArgs& b) { b.nc = -4; }, "Error: nc invalid\n"},
      {[](RefArgs& b) { b.nl[1] = 0; }, "Error: nl(2) invalid\n"},
      {[](RefArgs& b) { std::memset(b.names + 10, ' ', 10); }, "Error: unitialized varname(2)\n"},
      {[](RefArgs& b) { b.dates[0] = -1; b.times[1] = -1; }, "Error: dates(1) invalid\n"},
      {[](RefArgs& b) { b.times[1] = -1; }, "Error: times(2) invalid\n"},
      {[](RefArgs& b) { b.compress = 3; }, "Error: compressmode invalid\n"},
      {[](RefArgs& b) { b.projection = 5; }, "Error: projection invalid\n"},
      {[big](RefArgs& b) { b.proj[0] = big; }, "Error: northlat (proj_args(1)) invalid\n"},
      {[big](RefArgs& b) { b.proj[1] = big; }, "Error: westlon (proj_args(2)) invalid\n"},
      {[big](RefArgs& b) { b.proj[2] = big; }, "Error: latinc (proj_args(3)) invalid\n"},
      {[big](RefArgs& b) { b.proj[3] = big; }, "Error: loninc (proj_args(4)) invalid\n"},
      {[big](RefArgs& b) { b.projection = 2; b.proj[5] = big; }, "Error: proj_args(6) invalid\n"},
      {[big](RefArgs& b) {
         b.projection = 2;
         b.proj[0] = 30.0f;
         b.proj[1] = 60.0f;
         b.proj[6] = big;  // beyond the Lambert arguments: not looked at
       },
       "ok\n"},
      {[big](RefArgs& b) { b.projection = 0; b.proj[4] = big; }, "ok\n"},
      {[big](RefArgs& b) { b.projection = 4; b.proj[6] = big; }, "Error: proj_args(7) invalid\n"},
      {[](RefArgs& b) { b.vertical = 4; }, "Error: vertical invalid\n"},
      {[big](RefArgs& b) { b.vert[0] = big; }, "Error: bottomhgt (vert_args(1)) invalid\n"},
      {[big](RefArgs& b) { b.vert[1] = big; }, "Error: hgtinc (vert_args(2)) invalid\n"},
      {[big](RefArgs& b) { b.vertical = 2; b.vert[2] = big; }, "Error: vert_args(3) invalid\n"},
      {[big](RefArgs& b) { b.vertical = 2; b.vert[3] = big; }, "ok\n"},
      {[](RefArgs& b) { b.vert[1] = std::nanf(""); }, ""},  // not a number passes
  };
  int i = 0;
  for (const Case& c : cases) {
    RefArgs b;
    b.field = dir.file("out.tlg") + "   ";
    c.change(b);
    std::string got = b.create();
    // An empty message marks the case whose outcome is left open: a NaN must not be called
    // invalid, but whether the create then succeeds is not checked.
    if (c.message[0] == 0)
      EXPECT_EQ(got.find("invalid"), std::string::npos) << "case " << i << ": " << got;
    else
      EXPECT_EQ(got, c.message) << "case " << i;
    i++;
  }
}

TEST_F(ByReference, SimpleFormAndSarvicNumbers) {
  StdoutCapture out;
  int one = 5;
  float north = 45, latinc = 1, west = 100, loninc = 1, bottom = 0, inc = 0.5f;
  ASSERT_EQ(tlgcreatesimple_(args.field.c_str(), &args.numtimes, &args.numvars, &args.nr, &args.nc, &one,
                             args.names, args.times, args.dates, &north,
                             &latinc, &west, &loninc, &bottom, &inc),
            1);
  int t = 2, v = 1, bad = 3;
  int16_t f = 12, g = 34;
  EXPECT_EQ(tlgsarvicfile_(&t, &v, &f, &g), 1);
  EXPECT_EQ(tlgsarvicfile_(&bad, &v, &f, &g), 0);
  EXPECT_EQ(tlgsarvicfile_(&t, &bad, &f, &g), 0);
  int units_var = 1;
  EXPECT_EQ(tlgsetunits_(&units_var, "m/s"), 1);
  // One level count of 5 serves both variables, so a grid has 3 * 4 * 5 = 60 values.
  std::vector<float> grid(60, 2.0f);
  EXPECT_EQ(tlgwrite_(&t, &v, grid.data()), 1);
  EXPECT_EQ(tlgclose_(), 1);
  EXPECT_EQ(out.finish(),
            "Bad time argument to tlgSetSarvicgrid: 3\n"
            "Bad var argument to tlgSetSarvicgrid: 3\n");
  tlgstruct r;
  ASSERT_NE(tlgOpenFile(dir.file("out.tlg").c_str(), &r), nullptr);
  EXPECT_EQ(r.Nl[1], 5);
  EXPECT_STREQ(r.Units[0], "m/s");
  EXPECT_EQ(r.MaxVal[0], 2.0f);
  tlgCloseFile(&r);
}

}  // namespace
