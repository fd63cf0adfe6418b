// tlginfo: the whole printed report, the messages before it, the usage text
// and the exit status.
#include <gtest/gtest.h>

#include <vector>

#include "../tlg/fixtures.h"
#include "run.h"

using namespace talvor::test;

namespace {

RunResult tlginfo(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {program("tlginfo")};
  argv.insert(argv.end(), args.begin(), args.end());
  return run(argv);
}

TEST(Tlginfo, WholeReport) {
  TempDir dir;
  const std::string name = dir.file("lambert.tlg");
  tlgstruct s;
  fill_record(&s, 2, 2, 30, 40, 3, 2);
  std::strcpy(s.VarName[0], "QV");
  std::strcpy(s.Units[0], "g/kg");
  std::strcpy(s.VarName[1], "W");
  std::strcpy(s.Units[1], "m/s");
  s.Nl[1] = 2;
  s.LowLev[1] = 1;
  s.DateStamp[1] = 96060;
  s.TimeStamp[1] = 183000;
  s.VerticalSystem = 2;
  s.VertArgs[0] = 0.25f;
  s.VertArgs[1] = 1.5f;
  s.VertArgs[2] = 4.125f;
  s.Projection = 2;
  const float lambert[6] = {30.0f, 60.0f, -20.5f, 15.0f, 95.0f, 40.0f};
  std::memcpy(s.ProjArgs, lambert, sizeof lambert);
  ASSERT_EQ(tlgCreateFile(name.c_str(), &s), 1);
  std::vector<float> g(30 * 40 * 3);
  for (size_t i = 0; i < g.size(); i++) g[i] = 0.5f + static_cast<float>(i % 11);
  ASSERT_EQ(tlgWriteGrid(&s, 0, 0, g.data()), 1);
  ASSERT_EQ(tlgCloseFile(&s), 1);

  RunResult r = tlginfo({name});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            "File format: tlg  version: 4.2a\n"
            "Compression:  2 bytes per gridpoint.\n"
            "header size=11246\n"
            "sizeof(tlgstruct)=53568\n"
            "\n"
            "NumVars = 2\n"
            "Var  Name       Units      Rows  Cols  Levels LowLev  MinVal       MaxVal\n"
            "  1  QV         g/kg        30    40     3      0     0.5          10.5        \n"
            "  2  W          m/s         30    40     2      1     MISSING      MISSING\n"
            "\n"
            "NumTimes = 2\n"
            "Step    Date(YYDDD)    Time(HH:MM:SS)   Day\n"
            "  1        95001           0:00:00     Sunday\n"
            "  2        96060          18:30:00     Thursday\n"
            "\n"
            "Unequally spaced levels in km:\n"
            "Level\tHeight(km)\n"
            "  1          0.250\n"
            "  2          1.500\n"
            "  3          4.125\n"
            "\n"
            "Lambert Conformal projection:\n"
            "\tStandard Latitude 1: 30.000000\n"
            "\tStandard Latitude 2: 60.000000\n"
            "\tNorth/South Pole Row: -20.500000\n"
            "\tNorth/South Pole Column: 15.000000\n"
            "\tCentral Longitude: 95.000000\n"
            "\tColumn Increment: 40.000000 km\n");
}

TEST(Tlginfo, ReaderMessagesComeFirst) {
  // A header another writer made: newer version, an unknown item, steps
  // out of order and a vertical system the reader does not know.
  ItemWriter w;
  w.magic();
  w.i32(1000);
  w.i32(10);
  w.text("4.3", 10);
  w.item_int(1001, 2);
  w.item_int(1002, 1);
  w.item_name(1003, 0, "T", 10);
  w.item_name(1015, 0, "K", 20);
  w.item_pair(1010, 0, 120000);
  w.item_pair(1011, 0, 95010);
  w.item_pair(1010, 1, 120000);
  w.item_pair(1011, 1, 95010);
  w.i32(7777);
  w.i32(4);
  w.i32(0);
  w.item_int(1004, 2);
  w.item_int(1005, 2);
  w.item_pair(1007, 0, 1);
  w.item_pair(1008, 0, 0);
  w.item_pairf(1012, 0, -3.5f);
  w.item_pairf(1013, 0, 1.0e6f);
  w.item_int(2000, 5);
  w.item_int(3000, 0);
  w.i32(3100);
  w.i32(20);
  w.i32(4);
  w.f32(10.0f);
  w.f32(-20.0f);
  w.f32(0.5f);
  w.f32(0.25f);
  w.end(0);
  TempDir dir;
  const std::string name = dir.file("odd.tlg");
  write_file(name, w.bytes);

  RunResult r = tlginfo({name});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            "Warning: Trying to read a version 4.3 file, you should upgrade Talvor.\n"
            "Unknown tag: 7777  length=4\n"
            "Error: bad vertical coordinate system: 5\n"
            "Timestamp for step 1 must be later than step 0\n"
            "VerticalSystem = 5, must be in 0..3\n"
            "File format: tlg  version: 4.3\n"
            "Compression:  1 byte per gridpoint.\n"
            "header size=" + std::to_string(w.bytes.size()) + "\n"
            "sizeof(tlgstruct)=53568\n"
            "\n"
            "NumVars = 1\n"
            "Var  Name       Units      Rows  Cols  Levels LowLev  MinVal       MaxVal\n"
            "  1  T          K            2     2     1      0     -3.5         1e+06       \n"
            "\n"
            "NumTimes = 2\n"
            "Step    Date(YYDDD)    Time(HH:MM:SS)   Day\n"
            "  1        95010          12:00:00     Tuesday\n"
            "  2        95010          12:00:00     Tuesday\n"
            "\n"
            "Bad VerticalSystem value: 5\n"
            "\n"
            "Generic linear projection:\n"
            "\tNorth Boundary: 10.000000\n"
            "\tWest Boundary: -20.000000\n"
            "\tRow Increment: 0.500000\n"
            "\tColumn Increment: 0.250000\n");
}

TEST(Tlginfo, UsageAndFailures) {
  TempDir dir;
  for (const auto& args : std::vector<std::vector<std::string>>{{}, {"a.tlg", "b.tlg"}}) {
    RunResult r = tlginfo(args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "Usage:\n   tlginfo file\n");
  }
  const std::string text = dir.file("notes.txt");
  write_file(text, "just some text\n");
  RunResult r = tlginfo({text});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "Error: not a tlg file\nError: couldn't open " + text + "\n");

  const std::string missing = dir.file("missing.tlg");
  r = tlginfo({missing});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "Error: couldn't open " + missing + "\n");
}

}  // namespace
