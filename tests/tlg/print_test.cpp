// The header dump and the validity check, compared line for line with the
// texts users see.
#include <gtest/gtest.h>

#include <functional>

#include "fixtures.h"

using namespace talvor::test;

namespace {

// Compares the text that tlgPrintStruct and tlgVerifyStruct write to standard output with exact
// expected strings. Both helpers start a StdoutCapture, make one library call and return the
// captured text. The tests start from a record that fill_record has filled and then change single
// fields, so a difference in the output can be traced to them. No grid file is involved: the
// functions work on the record in memory. A change to a printed text, even to its spacing, has to
// be made here too.
std::string dump(const tlgstruct& s) {
  StdoutCapture out;
  tlgPrintStruct(&s);
  return out.finish();
}

// The return value of tlgVerifyStruct goes out through result because the function itself returns
// the text. A case can then check that the verdict and the printed lines agree.
std::string verify(const tlgstruct& s, int* result) {
  StdoutCapture out;
  *result = tlgVerifyStruct(&s);
  return out.finish();
}

TEST(Print, WholeDump) {
  tlgstruct s;
  fill_record(&s, 2, 3, 40, 50, 10, 2);
  std::strcpy(s.VarName[0], "TEMP");
  std::strcpy(s.Units[0], "K");
  std::strcpy(s.VarName[1], "WINDSPEED");
  std::strcpy(s.Units[1], "m/s");
  s.Nl[1] = 5;
  s.LowLev[1] = 2;
  // Only variable 0 gets a range. Variable 1 keeps the one from fill_record, which the dump shows
  // as MISSING in both columns.
  s.MinVal[0] = 210.5f;
  s.MaxVal[0] = 301.25f;
  s.FirstGridPos = 12345;
  // Day 365 of 1995 is 364 days, or exactly 52 weeks, after day 1, so it falls on a Sunday again.
  // The time 233059 splits into 23:30:59.
  s.DateStamp[2] = 95365;
  s.TimeStamp[2] = 233059;
  // The expected text includes the size of tlgstruct, 53568 bytes, so a change of the struct's
  // size breaks this comparison.
  EXPECT_EQ(dump(s),
            "File format: tlg  version: 4.2a\n"
            "Compression:  2 bytes per gridpoint.\n"
            "header size=12345\n"
            "sizeof(tlgstruct)=53568\n"
            "\n"
            "NumVars = 2\n"
            "Var  Name       Units      Rows  Cols  Levels LowLev  MinVal       MaxVal\n"
            "  1  TEMP       K           40    50    10      0     210.5        301.25      \n"
            "  2  WINDSPEED  m/s         40    50     5      2     MISSING      MISSING\n"
            "\n"
            "NumTimes = 3\n"
            "Step    Date(YYDDD)    Time(HH:MM:SS)   Day\n"
            "  1        95001           0:00:00     Sunday\n"
            "  2        95001           1:00:00     Sunday\n"
            "  3        95365          23:30:59     Sunday\n"
            "\n"
            "Equally spaced levels in km:\n"
            "\tBottom Bound: 0.000000\n"
            "\tIncrement: 1.000000\n"
            "\n"
            "Cylindrical Equidistant projection:\n"
            "\tNorth Boundary: 50.000000 degrees\n"
            "\tWest Boundary: 100.000000 degrees\n"
            "\tRow Increment: 1.000000 degrees\n"
            "\tColumn Increment: 1.000000 degrees\n");
}

// The first lines (format and compression) and the last blocks (vertical
// system and projection) for the other settings.
TEST(Print, FormatsSystemsAndProjections) {
  tlgstruct s;
  fill_record(&s, 1, 0, 2, 2, 3);
  s.CompressMode = 1;
  s.FileVersion[0] = 0;
  // The record has no time steps, so the blank line follows the heading of the step table at once
  // and "Day\n\n" marks where the vertical system begins. With a step in the table the marker
  // would not be found, and npos + 5 would wrap around to 4.
  auto tail = [](const std::string& d) { return d.substr(d.find("Day\n\n") + 5); };
  std::string d = dump(s);
  EXPECT_EQ(d.substr(0, d.find("header")),
            "File format: tlg  version: (4.0 or 4.1)\nCompression:  1 byte per gridpoint.\n");
  s.FileFormat = static_cast<int32_t>(0x80808081u);
  d = dump(s);
  EXPECT_EQ(d.substr(0, d.find('\n') + 1), "File format: grpak  (TALVOR 3.3 or older)\n");
  s.FileFormat = 0;

  // The arguments become 0.5, 1.5, 2.5 and, below, 10 to 16. As the values within each array
  // differ, an argument printed on the wrong line shows up.
  for (int k = 0; k < 3; k++) s.VertArgs[k] = 0.5f + static_cast<float>(k);
  s.VerticalSystem = 0;
  s.Projection = 0;
  for (int i = 0; i < 7; i++) s.ProjArgs[i] = 10.0f + static_cast<float>(i);
  EXPECT_EQ(tail(dump(s)),
            "Generic linear vertical coordinate system:\n"
            "\tBottom Bound: 0.500000\n"
            "\tIncrement between levels:  1.500000\n"
            "\n"
            "Generic linear projection:\n"
            "\tNorth Boundary: 10.000000\n"
            "\tWest Boundary: 11.000000\n"
            "\tRow Increment: 12.000000\n"
            "\tColumn Increment: 13.000000\n");
  s.VerticalSystem = 2;
  s.Projection = 2;
  EXPECT_EQ(tail(dump(s)),
            "Unequally spaced levels in km:\n"
            "Level\tHeight(km)\n"
            "  1          0.500\n"
            "  2          1.500\n"
            "  3          2.500\n"
            "\n"
            "Lambert Conformal projection:\n"
            "\tStandard Latitude 1: 10.000000\n"
            "\tStandard Latitude 2: 11.000000\n"
            "\tNorth/South Pole Row: 12.000000\n"
            "\tNorth/South Pole Column: 13.000000\n"
            "\tCentral Longitude: 14.000000\n"
            "\tColumn Increment: 15.000000 km\n");
  s.VerticalSystem = 3;
  // Pressure levels are held in the record as heights. The dump converts them back, so 850 mb has
  // to survive the round trip to three decimals.
  s.VertArgs[0] = pressure_to_height(1000.0f);
  s.VertArgs[1] = pressure_to_height(850.0f);
  s.VertArgs[2] = pressure_to_height(500.0f);
  s.Projection = 3;
  EXPECT_EQ(tail(dump(s)),
            "Unequally spaced levels in mb:\n"
            "Level\tPressure(mb)\n"
            "  1       1000.000\n"
            "  2        850.000\n"
            "  3        500.000\n"
            "\n"
            "Stereographic:\n"
            "\tCenter Latitude: 10.000000\n"
            "\tCenter Longitude: 11.000000\n"
            "\tCenter Row: 12.000000\n"
            "\tCenter Column: 13.000000\n"
            "\tColumn Spacing: 14.000000\n");
  s.VerticalSystem = 7;
  s.Projection = 4;
  EXPECT_EQ(tail(dump(s)),
            "Bad VerticalSystem value: 7\n"
            "\n"
            "Rotated equidistant projection:\n"
            "\tLatitude of grid(0,0): 10.000000\n"
            "\tLongitude of grid(0,0): 11.000000\n"
            "\tRow Increment: 12.000000 degress\n"
            "\tColumn Increment: 13.000000 degrees\n"
            "\tCenter Latitude: 14.000000\n"
            "\tCenter Longitude: 15.000000\n"
            "\tRotation: 16.000000 degrees\n");
  s.VerticalSystem = 1;
  s.VertArgs[0] = 1000.0f;
  s.VertArgs[1] = 1000.0f;
  s.Projection = -1;
  EXPECT_EQ(tail(dump(s)),
            "Equally spaced levels in km:\n"
            "\tBottom Bound: 1000.000000\n"
            "\tIncrement: 1000.000000\n"
            "\n"
            "Bad projection number: -1\n");
}

TEST(Verify, ValidRecordPrintsNothing) {
  tlgstruct s;
  // The record sits exactly on the limits: 30 variables, 400 steps, 200 rows and columns, 100
  // levels. This pins them as inclusive.
  fill_record(&s, 30, 400, 200, 200, 100, 4);
  int ok = 0;
  EXPECT_EQ(verify(s, &ok), "");
  EXPECT_EQ(ok, 1);
  EXPECT_EQ(tlgVerifyStruct(nullptr), 0);
}

TEST(Verify, EveryProblemHasItsLine) {
  using Change = std::function<void(tlgstruct&)>;
  struct Case {
    Change change;
    // The expected lines in the order printed, or an empty string when the changed record is still
    // valid. The upper level limit applies to a sum: LowLev 100 plus the 5 levels from fill_record
    // gives the 105 reported for V2.
    const char* lines;
  } cases[] = {
      {[](tlgstruct& s) { s.NumVars = -1; }, "Invalid number of variables: -1\n"},
      {[](tlgstruct& s) {
         // Names and level counts are set for the whole arrays, so that the count of 31 is the
         // only thing to report.
         for (int v = 0; v < MAXVARS; v++) {
           std::snprintf(s.VarName[v], 10, "X%d", v);
           s.Nl[v] = 1;
         }
         s.NumVars = 31;
       },
       "Too many variables: 31  (Maximum is 30)\n"},
      {[](tlgstruct& s) { s.VarName[1][0] = 0; }, "Missing variable name: VarName[1]=\"\"\n"},
      {[](tlgstruct& s) { s.NumTimes = -2; }, "Invalid number of timesteps: -2\n"},
      {[](tlgstruct& s) { s.NumTimes = 401; }, "Too many timesteps: 401  (Maximum is 400)\n"},
      {[](tlgstruct& s) { s.TimeStamp[2] = s.TimeStamp[1]; },
       "Timestamp for step 2 must be later than step 1\n"},
      {[](tlgstruct& s) {
         // Date and time count together: midnight on 96001 is later than 1:00 on 95365, though its
         // time of day is smaller.
         s.DateStamp[1] = 95365;
         s.DateStamp[2] = 96001;
         s.TimeStamp[2] = 0;
       },
       ""},
      {[](tlgstruct& s) {
         // The reverse case, with a later time of day on an earlier date.
         s.DateStamp[2] = 94365;
         s.TimeStamp[2] = 235959;
       },
       "Timestamp for step 2 must be later than step 1\n"},
      {[](tlgstruct& s) { s.Nr = 1; s.Nc = 201; },
       "Too few rows: 1 (2 is minimum)\nToo many columns: 201 (200 is maximum)\n"},
      {[](tlgstruct& s) { s.Nr = 201; s.Nc = 0; },
       "Too many rows: 201 (200 is maximum)\nToo few columns: 0 (2 is minimum)\n"},
      {[](tlgstruct& s) { s.LowLev[0] = -1; s.Nl[1] = 0; s.LowLev[2] = 100; },
       "Low level cannot be negative for var V0: -1\n"
       "Too few levels for var V1: 0 (1 is minimum)\n"
       "Too many levels for var V2: 105 (100 is maximum)\n"},
      {[](tlgstruct& s) { s.CompressMode = 3; }, "Bad CompressMode: 3 (must be 1, 2 or 4)\n"},
      {[](tlgstruct& s) { s.VertArgs[1] = 0.0f; },
       "Vertical level increment is zero, must be non-zero\n"},
      {[](tlgstruct& s) {
         s.VerticalSystem = 2;
         for (int k = 0; k < 10; k++) s.VertArgs[k] = static_cast<float>(k);
         // Height 3 only equals height 2, which already counts as not increasing. Height 4 breaks
         // the order as well, yet one line is expected: the check reports the first break.
         s.VertArgs[3] = 2.0f;
         s.VertArgs[4] = 1.0f;
         s.VertArgs[6] = 1.0f;  // beyond the top level: not looked at
       },
       "Height[3]=2.000000 <= Height[2]=2.000000, level heights must increase\n"},
      {[](tlgstruct& s) {
         s.VerticalSystem = 3;
         for (int k = 0; k < 10; k++) s.VertArgs[k] = static_cast<float>(k);
         // VertArgs holds heights here too. Level 3 at 1 km has a higher pressure than level 2 at
         // 2 km, 881.2 against 766.9 mb, so the pressures do not decrease.
         s.VertArgs[3] = 1.0f;
       },
       "Pressure[3]=881.203796 >= Pressure[2]=766.933472, level pressures must decrease\n"},
      {[](tlgstruct& s) { s.VerticalSystem = 4; }, "VerticalSystem = 4, must be in 0..3\n"},
      {[](tlgstruct& s) { s.Projection = 5; }, "Projection = 5, must be in 0..4\n"},
      {[](tlgstruct& s) { s.Projection = 0; s.ProjArgs[2] = 0; s.ProjArgs[3] = 0; },
       "Row Increment (ProjArgs[2]) can't be zero\nColumn increment (ProjArgs[3]) can't be zero\n"},
      {[](tlgstruct& s) { s.ProjArgs[2] = 0; }, ""},
      {[](tlgstruct& s) { s.ProjArgs[2] = -1; s.ProjArgs[3] = 0; },
       "Row Increment (ProjArgs[2]) = -1  (must be >=0.0)\n"
       "Column Increment (ProjArgs[3]) = 0  (must be >=0.0)\n"},
      {[](tlgstruct& s) {
         s.Projection = 2;
         s.ProjArgs[0] = 90.5f;
         s.ProjArgs[1] = -91;
         s.ProjArgs[5] = 0;
       },
       "Lat1 (ProjArgs[0]) out of range: 90.5\nLat2 (ProjArgs[1] out of range: -91\n"
       "ColInc (ProjArgs[5]) = 0  (must be >=0.0)\n"},
      {[](tlgstruct& s) {
         s.Projection = 2;
         // Latitudes of exactly 90 and -90 are accepted, while 90.5 and -91 in the case before are
         // not.
         s.ProjArgs[0] = 90;
         s.ProjArgs[1] = -90;
         s.ProjArgs[5] = 1;
       },
       ""},
      {[](tlgstruct& s) {
         s.Projection = 3;
         s.ProjArgs[0] = -100;
         s.ProjArgs[1] = 181;
         s.ProjArgs[4] = -1;
       },
       "Central Latitude (ProjArgs[0]) out of range: -100  (must be in +/-90)\n"
       "Central Longitude (ProjArgs[1]) out of range: 181  (must be in +/-180)\n"
       "Column spacing (ProjArgs[4]) = -1  (must be positive)\n"},
      {[](tlgstruct& s) {
         s.Projection = 4;
         s.ProjArgs[2] = 0;
         s.ProjArgs[3] = -2;
         s.ProjArgs[4] = 95;
         s.ProjArgs[5] = -185;
         s.ProjArgs[6] = 200;
       },
       "Row Increment (ProjArgs[2]) = 0  (must be >=0.0)\n"
       "Column Increment = (ProjArgs[3]) -2  (must be >=0.0)\n"
       "Central Latitude (ProjArgs[4]) out of range: 95  (must be in +/-90)\n"
       "Central Longitude (ProjArgs[5]) out of range: -185  (must be in +/-180)\n"
       "Rotation (ProjArgs[6]) out of range: 200  (must be in +/-180)\n"},
  };
  int i = 0;
  for (const Case& c : cases) {
    tlgstruct s;
    fill_record(&s, 3, MAXTIMES, 10, 10, 5);  // every stamp in order
    // The stamps were filled for all 400 steps and the count is cut to 3 afterwards. The case that
    // sets 401 steps thus finds no disorder in the stamps.
    s.NumTimes = 3;
    c.change(s);
    int ok = -1;
    EXPECT_EQ(verify(s, &ok), c.lines) << "case " << i;
    EXPECT_EQ(ok, c.lines[0] ? 0 : 1) << "case " << i;
    i++;
  }
}

}  // namespace
