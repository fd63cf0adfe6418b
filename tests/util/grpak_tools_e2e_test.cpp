// Files of the older compressed format through the programs: tlginfo and
// tlgstats read them like grid files, grpak_to_tlg converts them into grid
// files that hold the same values (within one step of the new coding) at the
// same level heights, and every program fails cleanly on hostile input.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "grpak_fixture.h"
#include "run.h"
#include "tlg/tlg.h"

namespace {

using namespace talvor::test;
namespace gp = talvor::test::grpak;

// Formats printf-style into a fixed buffer: snprintf cuts anything beyond 511 characters, so this
// suits single output lines. The arguments go through C varargs, so pass plain numbers and char
// pointers, not std::string.
std::string fmt(const char* f, auto... args) {
  char buf[512];
  snprintf(buf, sizeof buf, f, args...);
  return buf;
}

// A small variant B file: unequally spaced levels 1, 2 and 4 km.
gp::File small_b() {
  // Two steps, two variables, 3 rows, 4 columns and 3 levels. The name and height lists replaced
  // below must keep matching the counts given here. The gaps of 1 and 2 km make the library pick
  // the unequally spaced vertical system.
  gp::File f = gp::make_file(gp::kB, 2, 2, 3, 4, 3);
  f.names = {"U", "TEMP"};
  f.heights = {1, 2, 4};
  return f;
}

TEST(GrpakTools, TlginfoPrintsTheOlderFormatHeader) {
  TempDir dir;
  write_file(dir.file("b.grp"), gp::encode(small_b()));
  RunResult r = run({program("tlginfo"), dir.file("b.grp")});
  ASSERT_EQ(r.status, 0) << r.out;
  std::string want;
  want += "File format: grpak  (TALVOR 3.3 or older)\n";
  want += "Compression:  1 byte per gridpoint.\n";
  want += "header size=112\n";  // 4 * 3 + 16 * 2 + 16 * 2 + 36
  want += fmt("sizeof(tlgstruct)=%d\n", static_cast<int>(sizeof(tlgstruct)));
  want += "\n";
  want += "NumVars = 2\n";
  want += "Var  Name       Units      Rows  Cols  Levels LowLev  MinVal       MaxVal\n";
  // Variant B carries its value ranges in the header, so these numbers are the stored ones and no
  // grid is decoded to get them. The padding after the last column is part of the comparison.
  want += "  1  U                       3     4     3      0     -10          10          \n";
  want += "  2  TEMP                    3     4     3      0     -20          20          \n";
  want += "\n";
  want += "NumTimes = 2\n";
  want += "Step    Date(YYDDD)    Time(HH:MM:SS)   Day\n";
  // Stamps are YYDDD and HHMMSS integers: 95001 is 1 January 1995, a Sunday, and 60000 prints as
  // 6:00:00. The second step is one day and one minute later, 95002 and 60100.
  want += "  1        95001           6:00:00     Sunday\n";
  want += "  2        95002           6:01:00     Monday\n";
  want += "\n";
  want += "Unequally spaced levels in km:\n";
  want += "Level\tHeight(km)\n";
  want += "  1          1.000\n";
  want += "  2          2.000\n";
  want += "  3          4.000\n";
  want += "\n";
  want += "Cylindrical Equidistant projection:\n";
  want += "\tNorth Boundary: 50.000000 degrees\n";
  want += "\tWest Boundary: 110.000000 degrees\n";
  want += "\tRow Increment: 0.500000 degrees\n";
  want += "\tColumn Increment: 0.250000 degrees\n";
  // Compares a prefix, so output after the projection block is left open, while everything before
  // it must match to the character.
  EXPECT_EQ(r.out.substr(0, want.size()), want);
}

TEST(GrpakTools, TlginfoShowsTheSizesOfVariantA) {
  TempDir dir;
  // The range of variant A is gathered over the steps, so three steps with different offsets
  // matter. The offset -10 of the first step gives the high end, (125 + 10) / 2 = 67.5, and -8 of
  // the last gives the low end, (-125 + 8) / 2 = -58.5.
  write_file(dir.file("a.grp"), gp::encode(gp::make_file(gp::kSmallA, 3, 2, 10, 12, 5)));
  RunResult r = run({program("tlginfo"), dir.file("a.grp")});
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(r.out.find("File format: grpak  (TALVOR 3.3 or older)\n"), 0u) << r.out;
  EXPECT_NE(r.out.find("header size=2528\n"), std::string::npos) << r.out;
  // V0 is stored with A = 2 and B = -10, -9, -8: its range is -58.5 .. 67.5.
  EXPECT_NE(r.out.find("  1  V0                     10    12     5      0     -58.5        67.5        \n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("Equally spaced levels in km:\n\tBottom Bound: 1.000000\n\tIncrement: 0.500000\n"),
            std::string::npos)
      << r.out;
}

// A code decodes as (code - B) / A, with 127 kept for missing. The inputs are small enough to work
// the statistics out by hand, and the whole output is compared for the first file.
TEST(GrpakTools, TlgstatsDecodesTheOlderGrids) {
  TempDir dir;
  gp::File f = gp::make_file(gp::kSmallA, 1, 2, 2, 2, 1);
  f.names = {"T", "W"};
  f.grids[0].a = {1.0f};
  f.grids[0].b = {0.0f};
  f.grids[0].codes = {1, 2, 3, 127};  // 1, 2, 3 and a missing value
  f.grids[1].codes = {127, 127, 127, 127};
  write_file(dir.file("s.grp"), gp::encode(f));
  RunResult r = run({program("tlgstats"), dir.file("s.grp")});
  ASSERT_EQ(r.status, 0);
  std::string want = "Time  Variable Units      MinValue     MaxValue    MeanValue      Std Dev #Miss\n";
  want += std::string(79, '-') + "\n";
  // The deviation divides by the number of present values less one: 1, 2, 3 have mean 2 and
  // squared differences adding up to 2, and 2 / (3 - 1) = 1. The missing point enters neither the
  // mean nor that count.
  want += fmt("%4d  %-8s %-5s %13g%13g%13g%13g  %4d\n", 1, "T", "", 1.0, 3.0, 2.0, 1.0, 1);
  want += fmt("%4d  %-8s %-5s  all missing values\n", 1, "W", "");
  want += "\n";
  EXPECT_EQ(r.out, want);

  // Variant B with grid origins: one scale and offset per level.
  gp::File b = gp::make_file(gp::kBOrigins, 1, 1, 2, 2, 2);
  b.names = {"Q"};
  // The first four codes belong to the lower level and the next four to the upper one, so the
  // offset of 1 applies to the second half alone. Using one offset for the whole grid would give a
  // mean of 3.5 instead of 3.
  b.grids[0].a = {1.0f, 1.0f};
  b.grids[0].b = {0.0f, 1.0f};
  b.grids[0].codes = {1, 2, 3, 127, 4, 5, 6, 127};  // 1 2 3 - and 3 4 5 -
  write_file(dir.file("b.grp"), gp::encode(b));
  RunResult rb = run({program("tlgstats"), dir.file("b.grp")});
  ASSERT_EQ(rb.status, 0);
  // Skips the two heading lines. The column titles take 79 characters, so their newline is at
  // index 79 and a search from 80 finds the one ending the dashes, at 159. The six values 1 2 3 3
  // 4 5 have squared differences adding up to 10, and 10 / 5 = 2 gives the root below.
  EXPECT_EQ(rb.out.substr(rb.out.find('\n', 80) + 1),
            fmt("%4d  %-8s %-5s %13g%13g%13g%13g  %4d\n", 1, "Q", "", 1.0, 5.0, 3.0,
                static_cast<double>(std::sqrt(2.0f)), 2) +
                "\n");
}

// Reads every grid of a file as floats.
std::vector<std::vector<float>> all_grids(tlgstruct* s) {
  // The order is step first, then variable, so grid g is step g / NumVars and variable g %
  // NumVars; callers rely on this. A failed read is recorded by EXPECT and its buffer is still
  // appended, which keeps later indices in place. ASSERT cannot be used here because the function
  // returns a value.
  std::vector<std::vector<float>> out;
  for (int t = 0; t < s->NumTimes; t++) {
    for (int v = 0; v < s->NumVars; v++) {
      std::vector<float> g(static_cast<size_t>(s->Nr) * s->Nc * s->Nl[v]);
      EXPECT_EQ(tlgReadGrid(s, t, v, g.data()), 1);
      out.push_back(g);
    }
  }
  return out;
}

// One run of the converter: the variant of the input and the bytes per point asked for. A compress
// of 0 leaves the option off, which must give the same mode as asking for 1.
struct Conversion {
  uint32_t magic;
  int compress;
};

class GrpakConversion : public testing::TestWithParam<Conversion> {};

// Converts a file, then opens input and output with the same library and compares the two records
// and their grids. The reference is what the library reads from the input, not the tables of the
// fixture.
TEST_P(GrpakConversion, ValuesStampsAndLevelsSurvive) {
  const Conversion c = GetParam();
  TempDir dir;
  gp::File f = gp::make_file(c.magic, 3, 2, 6, 5, 4);
  // The gaps 0.5, 1 and 2 km force a height per level. Variant A keeps its default equal spacing,
  // so the parameter list covers both vertical systems.
  if (!gp::is_variant_a(c.magic)) f.heights = {0.5f, 1.0f, 2.0f, 4.0f};
  write_file(dir.file("in.grp"), gp::encode(f));
  std::vector<std::string> argv = {program("grpak_to_tlg"), dir.file("in.grp"), dir.file("out.tlg")};
  if (c.compress) argv.insert(argv.end(), {"-compress", std::to_string(c.compress)});
  RunResult r = run(argv);
  ASSERT_EQ(r.status, 0) << r.out;

  auto in = std::make_unique<tlgstruct>();
  auto out = std::make_unique<tlgstruct>();
  ASSERT_TRUE(tlgOpenFile(dir.file("in.grp").c_str(), in.get()));
  ASSERT_TRUE(tlgOpenFile(dir.file("out.tlg").c_str(), out.get())) << r.out;
  // Format 0 is the tagged grid file; a file of the older format keeps its magic number in this
  // field.
  EXPECT_EQ(out->FileFormat, 0);
  EXPECT_EQ(out->CompressMode, c.compress ? c.compress : 1);
  EXPECT_EQ(out->NumTimes, 3);
  EXPECT_EQ(out->NumVars, 2);
  EXPECT_EQ(out->Nr, 6);
  EXPECT_EQ(out->Nc, 5);
  for (int t = 0; t < 3; t++) {
    EXPECT_EQ(out->TimeStamp[t], in->TimeStamp[t]);
    EXPECT_EQ(out->DateStamp[t], in->DateStamp[t]);
  }
  for (int v = 0; v < 2; v++) {
    EXPECT_STREQ(out->VarName[v], in->VarName[v]);
    EXPECT_EQ(out->Nl[v], 4);
  }
  EXPECT_EQ(out->Projection, 1);
  for (int i = 0; i < 4; i++) EXPECT_EQ(out->ProjArgs[i], in->ProjArgs[i]) << i;
  // Every level where the original put it.
  EXPECT_EQ(out->VerticalSystem, in->VerticalSystem);
  // System 1 holds a bottom height and an increment, so two arguments describe all levels.
  // Otherwise there is one height per level, and all four are compared.
  if (in->VerticalSystem == 1) {
    EXPECT_EQ(out->VertArgs[0], in->VertArgs[0]);
    EXPECT_EQ(out->VertArgs[1], in->VertArgs[1]);
  } else {
    for (int k = 0; k < 4; k++) EXPECT_EQ(out->VertArgs[k], in->VertArgs[k]) << k;
  }

  auto a = all_grids(in.get());
  auto b = all_grids(out.get());
  ASSERT_EQ(a.size(), b.size());
  const size_t plane = 6 * 5;
  for (size_t g = 0; g < a.size(); g++) {
    float ga[MAXLEVELS], gb[MAXLEVELS];
    // Room for 30 points on 4 levels at up to 4 bytes each, 480 bytes, which is enough for any of
    // the modes.
    std::vector<uint8_t> codes(plane * 4 * 4);
    // Turns the running index back into step and variable for the two variables of this file: g =
    // 5 is step 2, variable 1. The call is made for the scales in ga; the codes themselves are not
    // looked at.
    ASSERT_EQ(tlgReadCompressedGrid(out.get(), static_cast<int>(g / 2), static_cast<int>(g % 2), ga,
                                    gb, codes.data()),
              1);
    for (size_t i = 0; i < a[g].size(); i++) {
      // Missing values are recognised by size, but must come out as exactly 1.0e35. They are
      // skipped afterwards because the tolerance below means nothing for them.
      if (a[g][i] >= 1e30f) {
        ASSERT_EQ(b[g][i], 1.0e35f) << g << " " << i;
        continue;
      }
      // Within one quantum of the new file's coding (mode 4 stores floats).
      const float quantum = out->CompressMode == 4 ? 1e-4f : ga[i / plane] * 1.0001f + 1e-5f;
      ASSERT_NEAR(b[g][i], a[g][i], quantum) << "grid " << g << " point " << i;
    }
  }
  tlgCloseFile(in.get());
  tlgCloseFile(out.get());
}

// All four variants appear at least once, and so do the default and the modes 1, 2 and 4.
INSTANTIATE_TEST_SUITE_P(
    VariantsAndModes, GrpakConversion,
    testing::Values(Conversion{gp::kSmallA, 0}, Conversion{gp::kLargeA, 2}, Conversion{gp::kB, 0},
                    Conversion{gp::kB, 2}, Conversion{gp::kBOrigins, 4}, Conversion{gp::kBOrigins, 1}));

TEST(GrpakConversion, UnequalHeightsStayWhereTheyWere) {
  TempDir dir;
  gp::File f = gp::make_file(gp::kB, 1, 1, 2, 2, 3);
  f.heights = {1, 2, 4};
  write_file(dir.file("in.grp"), gp::encode(f));
  ASSERT_EQ(run({program("grpak_to_tlg"), dir.file("in.grp"), dir.file("out.tlg")}).status, 0);
  RunResult info = run({program("tlginfo"), dir.file("out.tlg")});
  EXPECT_NE(info.out.find("Unequally spaced levels in km:\nLevel\tHeight(km)\n"
                          "  1          1.000\n  2          2.000\n  3          4.000\n"),
            std::string::npos)
      << info.out;
}

// With one level there is no second height to take a spacing from. The heights feed variant B and
// the zero increment feeds variant A; both must end up with 1 km. The bottom height is checked
// just for being finite because the two variants get it from different fields.
TEST(GrpakConversion, SingleLevelGetsAFiniteSpacing) {
  for (uint32_t magic : {gp::kB, gp::kSmallA}) {
    TempDir dir;
    gp::File f = gp::make_file(magic, 1, 1, 2, 2, 1);
    f.heights = {2.5f};
    f.hgt_inc = 0.0f;
    write_file(dir.file("in.grp"), gp::encode(f));
    RunResult r = run({program("grpak_to_tlg"), dir.file("in.grp"), dir.file("out.tlg")});
    ASSERT_EQ(r.status, 0) << r.out;
    auto out = std::make_unique<tlgstruct>();
    ASSERT_TRUE(tlgOpenFile(dir.file("out.tlg").c_str(), out.get()));
    EXPECT_EQ(out->VerticalSystem, 1);
    EXPECT_TRUE(std::isfinite(out->VertArgs[0]));
    EXPECT_EQ(out->VertArgs[1], 1.0f);
    tlgCloseFile(out.get());
  }
}

TEST(GrpakConversion, PrintsTheRangeOfEveryGrid) {
  TempDir dir;
  gp::File f = gp::make_file(gp::kSmallA, 1, 2, 2, 2, 1);
  f.grids[0].a = {2.0f};
  f.grids[0].b = {-3.0f};
  f.grids[0].codes = {-127, 1, 127, 5};  // -62, 2, missing, 4
  f.grids[1].codes = {127, 127, 127, 127};
  write_file(dir.file("in.grp"), gp::encode(f));
  RunResult r = run({program("grpak_to_tlg"), dir.file("in.grp"), dir.file("out.tlg")});
  ASSERT_EQ(r.status, 0);
  // The printed range covers decoded points that are not missing. A grid without any keeps the
  // starting values 10000 and -10000, so its minimum stays above its maximum.
  EXPECT_EQ(r.out, "min=-62 max=4 missing=1\nmin=10000 max=-10000 missing=4\n");
  auto out = std::make_unique<tlgstruct>();
  ASSERT_TRUE(tlgOpenFile(dir.file("out.tlg").c_str(), out.get()));
  // The ranges come from the decoded grids.
  EXPECT_EQ(out->MinVal[0], -62.0f);
  // The input record would say -61 .. 64 here, because variant A assumes codes -125..125: (-125 +
  // 3) / 2 and (125 + 3) / 2. Getting -62 and 4 shows that those numbers were not copied over.
  EXPECT_EQ(out->MaxVal[0], 4.0f);
  EXPECT_GT(out->MinVal[1], out->MaxVal[1]);
  tlgCloseFile(out.get());
}

TEST(GrpakConversion, ExtremeStampsDoNotBreakTheConversion) {
  TempDir dir;
  gp::File f = gp::make_file(gp::kB, 2, 1, 2, 2, 1);
  f.days = {INT32_MIN, INT32_MAX};
  f.seconds = {INT32_MAX, INT32_MIN};
  write_file(dir.file("in.grp"), gp::encode(f));
  RunResult r = run({program("grpak_to_tlg"), dir.file("in.grp"), dir.file("out.tlg")});
  // Sanitizer reports go to the error stream, so an empty one also means that no overflow was
  // reported in such a build.
  EXPECT_EQ(r.err, "");
  // Whatever the stamps become, the header check decides, with a message.
  if (r.status != 0) {
    EXPECT_NE(r.out.find("Error"), std::string::npos) << r.out;
  }
  // The dump has no such choice: it must accept the same stamps and succeed.
  RunResult info = run({program("tlginfo"), dir.file("in.grp")});
  EXPECT_EQ(info.err, "");
  EXPECT_EQ(info.status, 0);
}

TEST(GrpakConversion, CommandLine) {
  TempDir dir;
  write_file(dir.file("in.grp"), gp::encode(gp::make_file(gp::kB, 1, 1, 2, 2, 1)));
  const std::string usage =
      "Usage:\n   grpak_to_tlg compfile outfile.tlg\nOptions:\n   -compress N\n"
      "      Specifies compress to N bytes per grid point where\n      N = 1, 2 or 4.\n";
  // Without arguments the usage text counts as help and the status is 0; with an incomplete
  // command line the same text comes with status 1.
  RunResult none = run({program("grpak_to_tlg")});
  EXPECT_EQ(none.status, 0);
  EXPECT_EQ(none.out, usage);
  RunResult one = run({program("grpak_to_tlg"), dir.file("in.grp")});
  EXPECT_EQ(one.status, 1);
  EXPECT_EQ(one.out, usage);
  RunResult missing = run({program("grpak_to_tlg"), dir.file("nothing.grp"), dir.file("o.tlg")});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.out, "Error:  couldn't open " + dir.file("nothing.grp") + " for reading\n");
  // The input named as the output too: refused before the input is touched.
  const std::string in_bytes = read_file(dir.file("in.grp"));
  RunResult same = run({program("grpak_to_tlg"), dir.file("in.grp"), dir.file("in.grp")});
  EXPECT_EQ(same.status, 1);
  EXPECT_EQ(same.out, "Error:  " + dir.file("in.grp") + " and " + dir.file("in.grp") + " are the same file\n");
  // Comparing the contents catches an output opened for writing too early, which would have
  // emptied the input even though the message and status were right.
  EXPECT_EQ(read_file(dir.file("in.grp")), in_bytes);
  // An unsupported size is turned down when the output is created, so the message names the output
  // file and not the option. Other text may come before it, hence the search.
  RunResult three = run({program("grpak_to_tlg"), dir.file("in.grp"), dir.file("o.tlg"), "-compress", "3"});
  EXPECT_EQ(three.status, 1);
  EXPECT_NE(three.out.find("Error:  couldn't create output file: " + dir.file("o.tlg") + "\n"),
            std::string::npos)
      << three.out;
}

// Hostile and truncated files: a message and status 1, never a crash.
TEST(GrpakConversion, HostileInputFails) {
  TempDir dir;
  struct Case {
    std::string name;
    std::string bytes;
    std::string message;
  };
  std::vector<Case> cases;
  // The explicit length keeps the four zero bytes; built from the pointer alone, the string would
  // end after the first four characters.
  cases.push_back({"not grpak", std::string("TLG\n\0\0\0\0", 8), "Error: not a file of the older compressed format"});
  cases.push_back({"empty", "", "Error:  Unexpected end of file in the header."});
  gp::File names = gp::make_file(gp::kSmallA, 1, 1, 2, 2, 1);
  // Header words and 300 time entries take 48 + 2400 = 2448 bytes, and the 20 names of 4 bytes
  // follow. The cut at 2458 falls inside the third name, so everything before the names still
  // reads well.
  std::string cut_names = gp::encode(names).substr(0, 48 + 8 * 300 + 10);
  cases.push_back({"short names", cut_names, "Error:  Unable to read parameter names."});
  // Byte offsets of the variant B counts: 4 time entries, 8 variables, 12 steps, 16 rows, 24
  // levels. The values are too large, negative or, for the last pair, zero.
  for (auto [off, value] : std::vector<std::pair<int, int32_t>>{
           {8, 31}, {12, 401}, {24, 101}, {16, 100000}, {4, -1}, {24, 0}}) {
    std::string b = gp::encode(gp::make_file(gp::kB, 1, 1, 2, 2, 1));
    // Counts are stored with the high byte first: 401 becomes 00 00 01 91. Going through uint32_t
    // turns -1 into four ff bytes.
    for (int i = 0; i < 4; i++) b[static_cast<size_t>(off + i)] = static_cast<char>(static_cast<uint32_t>(value) >> (24 - 8 * i));
    cases.push_back({"count at " + std::to_string(off), b, "Error: bad "});
  }
  for (const Case& c : cases) {
    write_file(dir.file("h.grp"), c.bytes);
    RunResult r = run({program("grpak_to_tlg"), dir.file("h.grp"), dir.file("h.tlg")});
    EXPECT_EQ(r.status, 1) << c.name << ": " << r.out;
    EXPECT_EQ(r.err, "") << c.name;
    EXPECT_NE(r.out.find(c.message), std::string::npos) << c.name << ": " << r.out;
  }

  // Grids cut short: the conversion says so and fails; what did not arrive
  // is missing in the output.
  gp::File f = gp::make_file(gp::kBOrigins, 2, 1, 3, 3, 2);
  std::string whole = gp::encode(f);
  // The end of the file belongs to the grid of the second step, so the first step stays whole and
  // the last of the 18 codes is among the bytes lost.
  write_file(dir.file("cut.grp"), whole.substr(0, whole.size() - 5));
  RunResult r = run({program("grpak_to_tlg"), dir.file("cut.grp"), dir.file("cut.tlg")});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "");
  EXPECT_NE(r.out.find("read_bytes failed\n"), std::string::npos) << r.out;
  // Steps are counted from 1 in messages, so this is index 1, the same grid that is read back
  // below.
  EXPECT_NE(r.out.find("Error: grid of step 2, variable V0 is incomplete in "), std::string::npos) << r.out;
  auto out = std::make_unique<tlgstruct>();
  // The output is finished and readable although the program reported failure.
  ASSERT_TRUE(tlgOpenFile(dir.file("cut.tlg").c_str(), out.get()));
  std::vector<float> g(18);
  ASSERT_EQ(tlgReadGrid(out.get(), 1, 0, g.data()), 1);
  EXPECT_EQ(g[17], 1.0e35f);  // the point whose code did not arrive
  tlgCloseFile(out.get());
}

}  // namespace
