// kbdf_to_tlg run in an empty folder on KBDF files built by the fixture: the
// grid file it writes read back with the grid file library (values within
// one quantum of the compression), its standard output compared whole, and
// every refused run a message, status 1 and no output file (an existing one
// left as it was).
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <cmath>
#include <functional>
#include <algorithm>
#include <string>
#include <vector>

#include "../util/tlg_fixture.h"
#include "kbdf_fixture.h"
#include "run.h"

namespace {

namespace fx = talvor::test::kbdf;
using talvor::test::open_tlg;
using talvor::test::program;
using talvor::test::read_file;
using talvor::test::read_tlg_grid;
using talvor::test::RunResult;
using talvor::test::TempDir;
using talvor::test::write_file;

// The tool's closing line on standard output. Both the plain runs and the debug run compare
// against it, so a successful run prints this and nothing after it.
std::string done() { return fx::done_line("kbdf_to_tlg"); }

// Each grid holds 5 x 6 x 4 = 120 values, exactly the size that file_of() gives its slots, so
// changing a dimension here means changing the 120 there and in the tests. Names are passed padded
// with blanks to four characters.
fx::Grid grid(const char* name, int date, int time) {
  fx::Grid g;
  g.name = name;
  g.date = date;
  g.time = time;
  g.rows = 5;
  g.columns = 6;
  g.levels = 4;
  g.top = 15000;
  g.levinc = 500;
  return g;
}

// A file of MaxSize 120 holding the grids in the given slots.
fx::Image file_of(const std::vector<std::pair<int, fx::Grid>>& grids, int first_seed = 1) {
  fx::Image im = fx::made_file(120, 96001);
  // Seeds follow the order of the list, not the slot numbers: with first_seed 1, grids in slots 1,
  // 4 and 9 get seeds 1, 2 and 3. The tests rebuild the expected values from these seeds.
  int seed = first_seed;
  for (const auto& [slot, g] : grids) fx::put_grid(im, slot, g, seed++);
  return im;
}

// The largest value range of any level / 254: one step of 1-byte codes.
float quantum(const std::vector<float>& v, int levels, int codes) {
  // The values are taken as whole levels one after another, so 120 values in 4 levels give 30 per
  // level. The range is taken level by level, and the widest one sets the tolerance for the whole
  // grid.
  const size_t per = v.size() / static_cast<size_t>(levels);
  float widest = 0;
  for (int l = 0; l < levels; l++) {
    // Start values outside the range of the data, so the first value of a level replaces both.
    float lo = 1e30f, hi = -1e30f;
    for (size_t i = 0; i < per; i++) {
      lo = std::min(lo, v[l * per + i]);
      hi = std::max(hi, v[l * per + i]);
    }
    widest = std::max(widest, hi - lo);
  }
  // Zero codes stands for uncompressed floats and gives a tolerance of 0, which makes the caller
  // demand exact equality.
  return codes ? widest / static_cast<float>(codes) : 0.0f;
}

// The test framework builds a new object for each test, so each starts with its own folder and no
// KBDF files or outputs from another test.
class KbdfToTlg : public ::testing::Test {
 protected:
  RunResult run(const std::vector<std::string>& args) { return fx::run_tool("kbdf_to_tlg", args, dir_.path()); }
  // Writing the same number again replaces the file, which lets a test loop over several inputs
  // without clearing the folder between them.
  void write(int n, const fx::Image& im) { write_file(dir_.file(fx::file_name(n)), im.bytes()); }
  bool exists(const std::string& name) const {
    struct stat st {};
    return ::stat(dir_.file(name).c_str(), &st) == 0;
  }
  // What the folder holds, by name.
  std::vector<std::string> listing() const {
    std::vector<std::string> names;
    // A folder that cannot be opened gives an empty list, which fails any comparison with expected
    // names. Entries starting with a dot are skipped, which drops "." and ".." but also hides any
    // dot file a run might leave.
    if (DIR* d = ::opendir(dir_.path().c_str())) {
      while (dirent* e = ::readdir(d))
        if (e->d_name[0] != '.') names.push_back(e->d_name);
      ::closedir(d);
    }
    // readdir gives no fixed order, so the names are sorted before they are compared with a
    // literal list.
    std::sort(names.begin(), names.end());
    return names;
  }
  TempDir dir_;
};

TEST_F(KbdfToTlg, TwoStepsOfThreeVariablesReadBackWithinOneQuantum) {
  // The list order gives seeds 1 to 6, so variable v of step t has seed 1 + 3t + v. T at the
  // second step (t = 1, v = 2) has seed 6.
  const std::vector<std::pair<int, fx::Grid>> grids = {
      {1, grid("U   ", 96123, 120000)}, {2, grid("V   ", 96123, 120000)}, {3, grid("T   ", 96123, 120000)},
      {4, grid("U   ", 96123, 180000)}, {5, grid("V   ", 96123, 180000)}, {6, grid("T   ", 96123, 180000)}};
  write(1, file_of(grids));
  for (int bytes : {1, 2, 4}) {
    SCOPED_TRACE(bytes);
    const std::string out = "out" + std::to_string(bytes) + ".tlg";
    // The arguments are the first file number, the number of files, the output name and the bytes
    // per value. Each pass reads the same input and writes its own output file.
    RunResult r = run({"1", "1", out, std::to_string(bytes)});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out, done());
    auto s = open_tlg(dir_.file(out));
    // Stops the test here when the file does not open, since the lines below dereference the
    // result.
    ASSERT_TRUE(s);
    EXPECT_EQ(s->NumTimes, 2);
    EXPECT_EQ(s->NumVars, 3);
    EXPECT_EQ(s->Nr, 5);
    EXPECT_EQ(s->Nc, 6);
    EXPECT_EQ(s->CompressMode, bytes);
    // The names went in as four characters with trailing blanks and must come out trimmed.
    EXPECT_STREQ(s->VarName[0], "U");
    EXPECT_STREQ(s->VarName[2], "T");
    EXPECT_EQ(s->TimeStamp[0], 120000);
    EXPECT_EQ(s->TimeStamp[1], 180000);
    EXPECT_EQ(s->DateStamp[1], 96123);
    EXPECT_EQ(s->Projection, 1);
    EXPECT_FLOAT_EQ(s->ProjArgs[0], 50.0f);   // north
    EXPECT_FLOAT_EQ(s->ProjArgs[1], 100.0f);  // west
    EXPECT_FLOAT_EQ(s->ProjArgs[2], 1.0f);    // row spacing
    EXPECT_FLOAT_EQ(s->ProjArgs[3], 2.0f);    // column spacing (kind 4)
    EXPECT_EQ(s->VerticalSystem, 1);
    EXPECT_FLOAT_EQ(s->VertArgs[0], 13.5f);  // 15 km - 3 x 0.5 km
    EXPECT_FLOAT_EQ(s->VertArgs[1], 0.5f);
    for (int t = 0; t < 2; t++) {
      for (int v = 0; v < 3; v++) {
        std::vector<float> want(120);
        for (size_t i = 0; i < want.size(); i++) want[i] = fx::value(1 + 3 * t + v, i);
        const std::vector<float> got = read_tlg_grid(s.get(), t, v);
        // One-byte codes divide a level's range into 254 steps and two-byte codes into 65534. Four
        // bytes store the float itself, so the values must match exactly.
        const float q = quantum(want, 4, bytes == 1 ? 254 : bytes == 2 ? 65534 : 0);
        // The factor 1.0001 leaves room for float rounding when an error is almost a full quantum.
        // It has no effect in the four-byte case, where q is 0.
        for (size_t i = 0; i < want.size(); i++) ASSERT_LE(std::fabs(got[i] - want[i]), q * 1.0001f) << t << v << i;
      }
    }
    tlgCloseFile(s.get());
  }
}

TEST_F(KbdfToTlg, ARunOfFilesWithGapsAndAShortStep) {
  // Step 1 in file 3 (slots 1, 4, 9), step 2 short (U, V) in file 4 after a
  // free slot, step 3 in file 4 too. Kind 1 grids use the row spacing for columns.
  auto g = [](const char* n, int time) {
    // The odd column increment is there to be ignored: for kind 1 the column spacing must come out
    // equal to the row spacing, 1.0, as checked below.
    fx::Grid x = grid(n, 96200, time);
    x.projection = 1;
    x.colinc = 7777;
    return x;
  };
  write(3, file_of({{1, g("U   ", 0)}, {4, g("V   ", 0)}, {9, g("T   ", 0)}}, 1));
  // Starting at seed 4 carries on from the three grids of file 3, so the eight grids of the run
  // have seeds 1 to 8 with no repeats.
  write(4, file_of({{2, g("U   ", 60000)}, {3, g("V   ", 60000)}, {4, g("U   ", 120000)}, {5, g("V   ", 120000)},
                    {6, g("T   ", 120000)}},
                   4));
  // Starts at file 3 and takes 2 files, so files 3 and 4 are read although 1 and 2 do not exist.
  // No compression is given, hence the fixed tolerance of 0.2 below instead of a computed quantum.
  RunResult r = run({"3", "2", "run.tlg"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out, done());
  auto s = open_tlg(dir_.file("run.tlg"));
  ASSERT_TRUE(s);
  EXPECT_EQ(s->NumTimes, 3);
  EXPECT_EQ(s->NumVars, 3);
  EXPECT_FLOAT_EQ(s->ProjArgs[3], 1.0f);
  // The seed of each grid by step and variable, with 0 for the T that step 2 lacks. The third step
  // must start again at U with seed 6: a short step may not shift the grids that follow it.
  const int seeds[3][3] = {{1, 2, 3}, {4, 5, 0}, {6, 7, 8}};
  for (int t = 0; t < 3; t++) {
    for (int v = 0; v < 3; v++) {
      const std::vector<float> got = read_tlg_grid(s.get(), t, v);
      for (size_t i = 0; i < got.size(); i++) {
        // The grid file has a place for every variable at every step, so the missing grid reads
        // back as values of 1.0e30 or more, the library's mark for missing data.
        if (seeds[t][v] == 0)
          ASSERT_GE(got[i], 1.0e30f);  // the variable the short step lacks
        else
          ASSERT_NEAR(got[i], fx::value(seeds[t][v], i), 0.2f) << t << v << i;
      }
    }
  }
  tlgCloseFile(s.get());
}

// 400 steps of one variable; 401 is one too many.
fx::Image steps(int n) {
  // Steps are one hour apart and fill the slots from 1 without gaps. Step index 399 falls on day
  // 96001 + 399 / 24 = 96017 at hour 399 % 24 = 15, which is the stamp the limit test expects.
  fx::Image im = fx::made_file(24, 96001);
  for (int t = 0; t < n; t++) {
    fx::Grid g;
    g.date = 96001 + t / 24;
    g.time = (t % 24) * 10000;
    fx::put_grid(im, t + 1, g, t);
  }
  return im;
}

TEST_F(KbdfToTlg, FourHundredStepsAreTheLimit) {
  write(1, steps(400));
  RunResult r = run({"1", "1", "a.tlg"});
  EXPECT_EQ(r.status, 0) << r.out;
  auto s = open_tlg(dir_.file("a.tlg"));
  ASSERT_TRUE(s);
  EXPECT_EQ(s->NumTimes, 400);
  EXPECT_EQ(s->DateStamp[399], 96017);
  EXPECT_EQ(s->TimeStamp[399], 150000);
  tlgCloseFile(s.get());
  // The same input file is replaced by one with a step more. The output gets a new name, because
  // a.tlg from the first run would make the check for a missing file meaningless.
  write(1, steps(401));
  r = run({"1", "1", "b.tlg"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "TOO MANY TIME STEPS \n");
  EXPECT_FALSE(exists("b.tlg"));
}

TEST_F(KbdfToTlg, TheDebugTraceOfARun) {
  write(1, file_of({{1, grid("U   ", 96123, 120000)}, {2, grid("V   ", 96123, 120000)},
                    {3, grid("U   ", 96123, 180000)}, {4, grid("V   ", 96123, 180000)}}));
  // The debug switch follows the output name directly, with no compression between them. The trace
  // then goes to standard output ahead of the closing line.
  RunResult r = run({"1", "1", "d.tlg", "-debug"});
  EXPECT_EQ(r.status, 0);
  // Column widths and blanks are part of the comparison. Times appear as seconds of the day, so
  // 120000 becomes 12 x 3600 = 43200 and 180000 becomes 64800. The GETGRD lines show the reading
  // order, with the variables of one step before the next step: their fourth number runs through
  // slots 1 to 4 and their fifth is the 120 values of a grid.
  EXPECT_EQ(r.out,
            "IDAYL       35186    43200    35186    64800        0        0\n"
            "NPARMS =        2\n"
            "U          1\n"
            "V          2\n"
            "JDAY       2\n"
            "      35186     35186\n"
            "JTIME       2\n"
            "      43200     64800\n"
            "NGRID      20\n"
            "       2000         0         0         0         0         0         0         0\n"
            "          0         0         0         0         0         0         0         0\n"
            "          0         0         0         0\n"
            "GETGRD          1        1        1        1      120        1\n"
            "GETGRD          1        2        1        2      120        1\n"
            "GETGRD          2        1        1        3      120        1\n"
            "GETGRD          2        2        1        4      120        1\n" +
                done());
}

TEST_F(KbdfToTlg, RefusedRunsLeaveNoOutputAndTheFilesAsTheyWere) {
  // Most cases name this existing file as their output, so a tool that opened or emptied it before
  // finishing its checks would be caught.
  write_file(dir_.file("keep.tlg"), "an older grid file");
  auto ok = grid("U   ", 96123, 120000);
  auto kind2 = ok;
  kind2.projection = 2;
  auto vert2 = ok;
  vert2.vertical = 2;
  auto other = ok;
  other.columns = 7;
  other.levels = 3;  // 105 values: fits the slot, but not the first grid
  // Each case holds a label for the failure trace, the grids of file 1 by slot, the command line,
  // and the whole standard output expected.
  struct Case {
    const char* what;
    std::vector<std::pair<int, fx::Grid>> grids;
    std::vector<std::string> args;
    std::string out;
  };
  // Names are compared position by position: a step that has T where the first step has V is
  // refused, while a step that merely ends early, as in the run with gaps, is accepted. The case
  // of twenty-one files has only file 1 on disk, so its message also shows that the count is
  // checked before a missing file is reported.
  const std::vector<Case> cases = {
      {"names differ",
       {{1, ok}, {2, grid("V   ", 96123, 120000)}, {3, grid("T   ", 96123, 120000)}, {4, grid("U   ", 96123, 180000)},
        {5, grid("T   ", 96123, 180000)}},
       {"1", "1", "keep.tlg"},
       "PARAMETERS DO NOT MATCH \nV    T          2\nITIME       2\n"},
      {"step 2 before step 1", {{1, ok}, {2, grid("U   ", 96122, 120000)}}, {"1", "1", "keep.tlg"},
       "GRID TIMES OUT OF ORDER \n"},
      {"step 3 repeats step 1's time", {{1, ok}, {2, grid("U   ", 96123, 180000)}, {3, ok}}, {"1", "1", "keep.tlg"},
       "GRID TIMES OUT OF ORDER \n"},
      {"projection kind 2", {{1, kind2}}, {"1", "1", "keep.tlg"}, "BAD GRID SIZE OR TYPE \n"},
      {"vertical kind 2", {{1, vert2}}, {"1", "1", "keep.tlg"}, "BAD GRID SIZE OR TYPE \n"},
      {"slot 1 free", {{2, ok}}, {"1", "1", "keep.tlg"}, "BAD GRID SIZE OR TYPE \n"},
      {"geometry differs", {{1, ok}, {2, other}}, {"1", "1", "keep.tlg"}, "GRIDS DO NOT MATCH \n"},
      {"twenty-one files", {{1, ok}}, {"1", "21", "keep.tlg"}, "TOO MANY GRID FILES \n"},
      {"no files", {{1, ok}}, {"1", "0", "keep.tlg"}, "BAD NUMBER OF GRID FILES \n"},
      {"a file of the run missing", {{1, ok}}, {"1", "2", "keep.tlg"},
       "BAD GRID FILE READ \nKBDF0002: the file does not open\n"},
      {"no output named", {{1, ok}}, {"1", "1"}, "MISSING OUTPUT FILE NAME \n"},
      {"output with a blank", {{1, ok}}, {"1", "1", "two words.tlg"}, "BAD OUTPUT FILE NAME \n"},
      {"output is an input", {{1, ok}}, {"1", "1", "KBDF0001"}, "OUTPUT FILE IS AN INPUT FILE \n"},
      {"bad compression", {{1, ok}}, {"1", "1", "keep.tlg", "3"},
       "Error: compressmode invalid\nCANNOT CREATE OUTPUT FILE \n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Kept after writing, so that the input can be compared byte for byte once the run has ended.
    const fx::Image im = file_of(c.grids);
    write(1, im);
    RunResult r = run(c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, c.out);
    EXPECT_TRUE(fx::same_bytes(read_file(dir_.file("keep.tlg")), "an older grid file"));
    EXPECT_TRUE(fx::same_bytes(read_file(dir_.file("KBDF0001")), im.bytes()));
    // Catches outputs under other names too, such as "two words.tlg" or a leftover work file with
    // a visible name.
    EXPECT_EQ(listing(), (std::vector<std::string>{"KBDF0001", "keep.tlg"}));
  }
}

TEST_F(KbdfToTlg, HostileFilesAreNamedAndRefused) {
  const auto ok = grid("U   ", 96123, 120000);
  // The two ways of damaging a file: spoil changes words of the image before it is turned into
  // bytes, and cut is the length in bytes to keep afterwards.
  struct Case {
    const char* what;
    std::function<void(fx::Image&)> spoil;
    size_t cut;
    std::string out;
  };
  // Positions are in 4-byte words. Slot 1's values start at word 128064 and take 120 words, so
  // slot 2's start at 128184.
  const size_t whole = std::string::npos, data2 = 128064 + 120;
  // The directory entry of slot n starts at word 64 x n, with the grid size first and the data
  // offset at word 4. So word 128 is slot 2's size, where 119 contradicts 5 x 6 x 4 = 120, and
  // word 64 + 4 is slot 1's offset. The cut inside a grid keeps 50 of slot 2's 120 values, and the
  // cut at 4 x 64 x 3 = 768 bytes keeps the header and two directory entries.
  const std::vector<Case> cases = {
      {"cut in the header", [](fx::Image&) {}, 100, "BAD GRID FILE READ \nKBDF0001: the file is shorter than its header\n"},
      {"cut in the directory", [](fx::Image&) {}, 4 * 64 * 3, "BAD GRID FILE READ \nKBDF0001: the file ends inside its directory\n"},
      {"cut in a grid", [](fx::Image&) {}, 4 * (data2 + 50),
       "BAD GRID SIZE OR TYPE \nKBDF0001 SLOT 2: the grid's values run past the end of the file\n"},
      {"data start lies", [](fx::Image& im) { im.words[12] = 64; }, whole,
       "BAD GRID FILE READ \nKBDF0001: the data start is not 128064\n"},
      {"slot count lies", [](fx::Image& im) { im.words[11] = 5000; }, whole,
       "BAD GRID FILE READ \nKBDF0001: the slot count is beyond the format's limit\n"},
      {"size lies", [](fx::Image& im) { im.words[128] = 119; }, whole,
       "BAD GRID SIZE OR TYPE \nKBDF0001 SLOT 2: rows x columns x levels is not the grid size\n"},
      {"offset lies", [](fx::Image& im) { im.words[64 + 4] = 0; }, whole,
       "BAD GRID SIZE OR TYPE \nKBDF0001 SLOT 1: the grid is not at its slot's data offset\n"},
      {"huge first grid", [](fx::Image& im) { im.words[64] = 25000000; }, whole, "BAD GRID SIZE OR TYPE \n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Built again for each case because spoil changes the image in place.
    fx::Image im = file_of({{1, ok}, {2, grid("V   ", 96123, 120000)}});
    c.spoil(im);
    std::string bytes = im.bytes();
    if (c.cut != whole) bytes.resize(c.cut);
    write_file(dir_.file("KBDF0001"), bytes);
    RunResult r = run({"1", "1", "x.tlg"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, c.out);
    EXPECT_FALSE(exists("x.tlg"));
    EXPECT_TRUE(fx::same_bytes(read_file(dir_.file("KBDF0001")), bytes));
  }
  // A good file is put back so that the argument is the only thing wrong. The message goes to the
  // error stream and quotes the argument in capitals.
  write(1, file_of({{1, ok}}));
  RunResult r = run({"one", "1", "x.tlg"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("cannot read a number from \"ONE\""), std::string::npos);
}

}  // namespace
