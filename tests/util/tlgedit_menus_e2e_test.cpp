// tlgedit driven through its menus on standard input: every kind of field is
// edited and the saved header read back; declining to save, the end of the
// input and a header that fails its check all leave the file as it was.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "run.h"
#include "tlg_fixture.h"

namespace {

using namespace talvor::test;

const std::string kMain =
    "\nMain Menu\n  1. Variable names\n  2. Variable's units\n  3. Times and dates\n"
    "  4. Projection\n  5. Vertical coordinate system\n  6. Low levels\n"
    "Enter number to change or <q> to quit: ";
const std::string kPrompt = "Enter number to change or <q> to quit: ";

RunResult edit(const std::string& file, const std::string& input) {
  RunOptions o;
  o.input = input;
  return run({program("tlgedit"), file}, o);
}

TEST(Tlgedit, EditsEveryKindOfFieldAndSaves) {
  TempDir dir;
  const std::string f = dir.file("e.tlg");
  TlgSpec spec;
  spec.units = {"m/s", "K"};
  spec.levels = {4, 4};
  spec.steps = 3;
  write_tlg(f, spec);
  const std::string input =
      "1\n2\nTEMPERATURE\nq\n"          // rename T: 9 characters kept
      "2\n1\nknots\n2\n\nq\n"           // new units for U, clear those of T
      "3\n3\n130000\n95007\nq\n"        // time and date of step 3
      "4\n3\n-105.5\n1\n5\n6\n45\nq\n"  // west bound, rotated projection, centre latitude
      "5\n0\n4\n4\n700\nq\n"            // pressure levels, level 4 at 700 mb
      "6\n1\n2\n2\n97\nq\n"             // low level of U to 2; 97 is beyond 100 - 4
      "q\ny\n";
  RunResult r = edit(f, input);
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("Must edit vertical coordinate system\n  - number of vertical levels increased.\n"),
            std::string::npos)
      << r.out;

  auto s = open_tlg(f);
  ASSERT_TRUE(s);
  EXPECT_STREQ(s->VarName[0], "U");
  EXPECT_STREQ(s->VarName[1], "TEMPERATU");
  EXPECT_STREQ(s->Units[0], "knots");
  EXPECT_STREQ(s->Units[1], "");
  EXPECT_EQ(s->TimeStamp[2], 130000);
  EXPECT_EQ(s->DateStamp[2], 95007);
  EXPECT_EQ(s->Projection, 4);
  EXPECT_EQ(s->ProjArgs[1], -105.5f);
  EXPECT_EQ(s->ProjArgs[4], 45.0f);
  EXPECT_EQ(s->VerticalSystem, 3);
  EXPECT_EQ(s->VertArgs[0], 0.0f);
  EXPECT_EQ(s->VertArgs[1], 0.5f);
  EXPECT_EQ(s->VertArgs[2], 1.0f);
  const float h3 = pressure_to_height(700.0f);
  EXPECT_EQ(s->VertArgs[3], h3);
  // Levels 4 and 5, added by the low level, continue the last spacing.
  EXPECT_FLOAT_EQ(s->VertArgs[4], h3 + (h3 - 1.0f));
  EXPECT_FLOAT_EQ(s->VertArgs[5], h3 + 2 * (h3 - 1.0f));
  EXPECT_EQ(s->LowLev[0], 2);
  EXPECT_EQ(s->LowLev[1], 0);
  // The grids are untouched.
  for (int t = 0; t < 3; t++)
    for (int v = 0; v < 2; v++) {
      auto g = read_tlg_grid(s.get(), t, v);
      for (size_t i = 0; i < g.size(); i++) ASSERT_NEAR(g[i], fixture_value(t, v, i), 0.05) << i;
    }
  tlgCloseFile(s.get());
}

TEST(Tlgedit, VariableNamesTranscript) {
  TempDir dir;
  const std::string f = dir.file("n.tlg");
  write_tlg(f, TlgSpec{});
  RunResult r = edit(f, "1\n0\n1\n\n2\nTEMPERATURE\nq\nq\nn\n");
  EXPECT_EQ(r.status, 0);
  const std::string list1 = "\nVariable names\n   1:  'U'\n   2:  'T'\n" + kPrompt;
  const std::string list2 = "\nVariable names\n   1:  'U'\n   2:  'TEMPERATU'\n" + kPrompt;
  EXPECT_EQ(r.out, kMain + list1 + list1 + "Enter new name for U: " + list1 +
                       "Enter new name for T: " + list2 + kMain + "Save changes made (y/n)?");
}

TEST(Tlgedit, VerticalSystemTranscript) {
  TempDir dir;
  const std::string f = dir.file("v.tlg");
  TlgSpec spec;
  spec.names = {"U"};
  spec.levels = {4};
  write_tlg(f, spec);
  RunResult r = edit(f, "5\n0\n7\n0\n4\nq\nq\ny\n");
  EXPECT_EQ(r.status, 0) << r.out;
  const std::string current =
      "\nCurrent vertical coordinate system:\n  0. Linear, equally spaced km\n"
      "  1. Bottom Bound = 0 km\n  2. Level Increment = 0.5 km\n"
      "Enter number of item to change or <q> to quit: ";
  const std::string systems =
      "\nVertical coordinate systems:\n  1. Generic linear, equally spaced\n"
      "  2. Linear, equally spaced km\n  3. Linear, unequally spaced km\n"
      "  4. Pressure, unequally spaced mb\nEnter new vertical coord. system: ";
  char pressures[400];
  snprintf(pressures, sizeof pressures, "%3d. %.4f\n%3d. %.4f\n%3d. %.4f\n%3d. %.4f\n", 1,
           height_to_pressure(0.0f), 2, height_to_pressure(0.5f), 3, height_to_pressure(1.0f), 4,
           height_to_pressure(1.5f));
  const std::string mb = "\nCurrent vertical coordinate system:\n  0. Pressure, unequally spaced mb\n" +
                         std::string(pressures) + "Enter number of item to change or <q> to quit: ";
  EXPECT_EQ(r.out, kMain + current + systems + "Only 1, 2, 3, or 4 accepted.\n" + current + systems +
                       mb + kMain + "Save changes made (y/n)?");
  auto s = open_tlg(f);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->VerticalSystem, 3);
  for (int k = 0; k < 4; k++) EXPECT_EQ(s->VertArgs[k], 0.5f * static_cast<float>(k));
  tlgCloseFile(s.get());
}

TEST(Tlgedit, ProjectionSelectionQuitLeavesTheProjectionMenu) {
  TempDir dir;
  const std::string f = dir.file("p.tlg");
  write_tlg(f, TlgSpec{});
  const std::string before = read_file(f);
  RunResult r = edit(f, "4\n1\nq\nq\nn\n");
  EXPECT_EQ(r.status, 0);
  const std::string proj =
      "\nCurrent projection:\n  1. Cylindrical Equidistant projection:\n"
      "  2. NorthBound = 50 degrees\n  3. WestBound = 100 degrees\n  4. RowInc = 1 degrees\n"
      "  5. ColInc = 1 degrees\n" + kPrompt;
  const std::string list =
      "\nProjections\n  1. Generic linear\n  2. Cylindrical equidistant\n  3. Lambert Conformal\n"
      "  4. Polar Sterographic\n  5. Rotated\nEnter selection or <q> to quit: ";
  EXPECT_EQ(r.out, kMain + proj + list + kMain + "Save changes made (y/n)?");
  EXPECT_EQ(read_file(f), before);
}

TEST(Tlgedit, UnitsTimesAndLowLevelsTranscript) {
  TempDir dir;
  const std::string f = dir.file("u.tlg");
  TlgSpec spec;
  spec.units = {"m/s", "K"};
  write_tlg(f, spec);
  RunResult r = edit(f, "2\n2\n\nq\n3\n1\n\n\nq\n6\n1\n98\nq\nx\nq\nn\n");
  EXPECT_EQ(r.status, 0);
  const std::string units1 = "\n       Variable    Units\n   1:  U           m/s\n   2:  T           K\n" + kPrompt;
  const std::string units2 = "\n       Variable    Units\n   1:  U           m/s\n   2:  T           \n" + kPrompt;
  const std::string times = "\nTimes and dates\n    1:  120000  95001\n    2:  120000  95002\n" + kPrompt;
  const std::string lows = "\nLow levels\n   1 (U):    0\n   2 (T):    0\n" + kPrompt;
  EXPECT_EQ(r.out, kMain + units1 + "Enter new units for T: " + units2 + kMain + times +
                       "Enter new time: Enter new date: " + times + kMain + lows +
                       "Enter new low level for U: " + lows + kMain + "Try again.\n\n" + kMain +
                       "Save changes made (y/n)?");
}

TEST(Tlgedit, NothingIsWrittenUnlessSaved) {
  TempDir dir;
  const std::string f = dir.file("k.tlg");
  write_tlg(f, TlgSpec{});
  const std::string before = read_file(f);
  for (const std::string input : {"1\n1\nNEW\nq\nq\nn\n", "1\n1\nNEW\nq\nq\n", "1\n1\nNEW\n", "",
                                  "1\n1\nNEW\nq\nq\nY\n"}) {
    RunResult r = edit(f, input);
    EXPECT_EQ(r.status, 0) << input;
    EXPECT_TRUE(r.out.ends_with("Save changes made (y/n)?")) << input << r.out;
    EXPECT_EQ(read_file(f), before) << input;
  }
}

TEST(Tlgedit, AHeaderThatFailsItsCheckIsReportedAndNotWritten) {
  TempDir dir;
  const std::string f = dir.file("bad.tlg");
  write_tlg(f, TlgSpec{});
  const std::string before = read_file(f);
  // Step 2 moved before step 1.
  RunResult r = edit(f, "3\n2\n\n94001\nq\nq\ny\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(r.out.ends_with("Save changes made (y/n)?Timestamp for step 1 must be later than step 0\n"
                              "Error: changes not saved, " + f + " keeps its previous header\n"))
      << r.out;
  EXPECT_EQ(read_file(f), before);
}

TEST(Tlgedit, CommandLineAndBadFiles) {
  TempDir dir;
  RunResult usage = run({program("tlgedit")});
  EXPECT_EQ(usage.status, 1);
  EXPECT_EQ(usage.out, "Usage\n   tlgedit filename.tlg\n");
  RunResult missing = edit(dir.file("none.tlg"), "q\n");
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.out, "Error:  couldn't open " + dir.file("none.tlg") + " for editing\n");
  write_file(dir.file("junk.tlg"), "not a grid file at all");
  RunResult junk = edit(dir.file("junk.tlg"), "q\n");
  EXPECT_EQ(junk.status, 1);
  EXPECT_EQ(junk.out, "Error: not a tlg file\nError:  couldn't open " + dir.file("junk.tlg") + " for editing\n");
  EXPECT_EQ(read_file(dir.file("junk.tlg")), "not a grid file at all");
  // A header cut short.
  write_tlg(dir.file("cut.tlg"), TlgSpec{});
  write_file(dir.file("cut.tlg"), read_file(dir.file("cut.tlg")).substr(0, 100));
  RunResult cut = edit(dir.file("cut.tlg"), "q\n");
  EXPECT_EQ(cut.status, 1);
  EXPECT_EQ(cut.err, "");
  EXPECT_TRUE(cut.out.ends_with("Error:  couldn't open " + dir.file("cut.tlg") + " for editing\n")) << cut.out;
}

TEST(Tlgedit, LongAndHostileAnswers) {
  TempDir dir;
  const std::string f = dir.file("l.tlg");
  write_tlg(f, TlgSpec{});
  // A 5000-character name, huge and non-numeric numbers, items beyond the
  // argument arrays: nothing crashes and only the first 9 characters are kept.
  const std::string input = "1\n1\n" + std::string(5000, 'A') + "\n99999999999999999999\n-5\nq\n"
                            "4\n102\n999999\n2\nnan\n3\n1e999\nq\n"
                            "5\n102\n-3\nq\n6\n1\n-1\nq\nq\ny\n";
  RunResult r = edit(f, input);
  EXPECT_EQ(r.status, 0) << r.out;
  auto s = open_tlg(f);
  ASSERT_TRUE(s);
  EXPECT_STREQ(s->VarName[0], "AAAAAAAAA");
  EXPECT_EQ(s->ProjArgs[0], 0.0f);
  EXPECT_EQ(s->ProjArgs[1], 0.0f);
  EXPECT_EQ(s->LowLev[0], 0);
  tlgCloseFile(s.get());
}

}  // namespace
