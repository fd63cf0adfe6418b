// The GrADS reader: descriptors over big-endian flat data files, every
// keyword and form it reads, the values at every point with the rows put
// north-first and UNDEF as missing; the times and increments; descriptors
// it refuses; data files shorter than their descriptor; and a data set
// GrADS itself wrote (tests/import/grads, made by make_fixtures.sh there).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstring>
#include <sstream>

#include "common/rules.h"
#include "import/projlist.h"
#include "import/readers.h"
#include "reader_fixture.h"

using namespace talvor::importer;
using namespace talvor::test;

namespace {

// GrADS order: step, variable, level, row from the south, column from the west.
using grads_fn = std::function<float(int t, int v, int level, int south_row, int col)>;

// Describes the contents of one test data file. levels holds one count per variable, and a
// variable with a single layer must be given as 1 here, although its VARS line says 0; a 0 would
// write no bytes for it. The members are filled by position in the tests, so their order matters.
struct DataSet {
  int nt = 1, nx = 5, ny = 4;
  std::vector<int> levels;  // per variable
  // Bytes in front of the first grid, the number a FILEHEADER line gives.
  int64_t header = 0;
  grads_fn value;
};

// Builds the file in memory: header bytes, then 4 bytes per value. The length is header + 4 x nt x
// nx x ny x the sum of levels; for everything_data() that is 100 + 4 x 3 x 5 x 4 x 4 = 1060, the
// size ShortOrMissingDataFile expects in its warning.
std::string big_endian(const DataSet& d) {
  // The filler is not zero on purpose: four 0x55 bytes read as a float give about 1.5e13, so a
  // reader that starts inside the header shows up as wrong values.
  std::string b(static_cast<size_t>(d.header), '\x55');
  // The nesting of the loops is the file layout, with the column changing fastest and the step
  // slowest. Swapping two loops would break the positions and values expected below.
  for (int t = 0; t < d.nt; t++)
    for (size_t v = 0; v < d.levels.size(); v++)
      for (int l = 0; l < d.levels[v]; l++)
        for (int j = 0; j < d.ny; j++)
          for (int i = 0; i < d.nx; i++) {
            const float f = d.value(t, static_cast<int>(v), l, j, i);
            // The bits are copied to an integer and shifted out from the top, so the bytes come
            // out big-endian on a host of either byte order: 1.0f is 0x3f800000 and is written 3f
            // 80 00 00.
            uint32_t u;
            std::memcpy(&u, &f, 4);
            for (int s = 24; s >= 0; s -= 8) b += static_cast<char>((u >> s) & 0xff);
          }
  return b;
}

// Must stay the number on the UNDEF line of kEverything, since missing values are found by
// equality. 999000000 is 64 x 15609375 and so fits a float without rounding; the text and this
// constant give the same value.
constexpr float kUndef = -9.99e8f;

// Every keyword and option the reader takes, with a few lines it passes over.
const char* const kEverything =
    "DSET ^everything.dat\n"
    "* comment lines start with a star\n"
    "TITLE every keyword the reader knows\n"
    "UNDEF -9.99e8\n"
    "OPTIONS sequential\n"
    "FORMAT SEQUENTIAL\n"
    "BYTESWAPPED\n"
    "FILEHEADER 100\n"
    "XDEF 5 LINEAR -100 2.5\n"
    "YDEF 4 LINEAR 30 2\n"
    "ZDEF 3 LEVELS 1000 850\n"
    "   500\n"
    "TDEF 3 LINEAR 18Z31dec1999 12hr\n"
    "VARS 2\n"
    "t 3 99 temperature\n"
    "sfc 0 99 surface temperature\n"
    "ENDVARS\n"
    "NOSUCH 1\n";

// Puts the indices in separate decimal places, so a mismatch hints at which index went wrong: step
// 1, variable 1, level 0, row 2, column 3 gives 1102.75. The remainder test scatters kUndef over
// the grids, for example at row 1, column 2 of the first layer, where the indices add up to 3.
// Quarters are exact in a float, so no rounding gets in the way.
float everything_value(int t, int v, int l, int j, int i) {
  if ((t + v + l + i + j) % 7 == 3) return kUndef;
  return 1000.0f * t + 100.0f * v + 10.0f * l + j + 0.25f * i;
}

// Has to agree with kEverything: 3 steps, 5 columns, 4 rows, levels 3 and 1 (the VARS lines say 3
// and 0) and a header of 100 bytes.
DataSet everything_data() { return {3, 5, 4, {3, 1}, 100, everything_value}; }

// The height expected for a pressure level, computed in double and narrowed once at the end
// because the tests compare it exactly. 1000 mb gives about 0.087 and 500 mb about 5.08. The
// logarithm has no finite value at 0 mb or below, pressures which RefusedDescriptors expects to be
// turned away.
float height_of(double mb) { return static_cast<float>(7.2 * std::log(1012.15 / mb)); }

}  // namespace

TEST(GradsReader, ReadsEveryKeywordAndEveryPoint) {
  TempDir dir;
  write_file(dir.file("everything.ctl"), kEverything);
  write_file(dir.file("everything.dat"), big_endian(everything_data()));
  Session s({dir.file("everything.ctl")});
  // Comparing the whole output also proves that the comment, TITLE and ENDVARS lines pass without
  // a word; an unknown keyword costs a warning, not the file.
  EXPECT_EQ(s.printed, "Warning: unknown token: NOSUCH\n");

  std::vector<grid_info*> g = grids_of(s.db.get());
  // 3 steps x 2 variables. The checks below index by this count, so a wrong one must end the test
  // here.
  ASSERT_EQ(g.size(), 6u);
  // Dates are two-digit year and day of year, times hhmmss. From 18Z on 31 December 1999, 12 hours
  // lead to 06Z on day 1 of year 00, which as a number is just 1.
  const int dates[] = {99365, 1, 1}, times[] = {180000, 60000, 180000};
  // Byte offsets: a layer is 5 x 4 x 4 = 80 bytes, so t takes 240 and sfc 80. The first t starts
  // after the header at 100, sfc at 340, and the next step at 420.
  const int64_t positions[] = {100, 340, 420, 660, 740, 980};
  for (size_t k = 0; k < g.size(); k++) {
    const grid_info& x = *g[k];
    // Grids are listed step by step with the variables in VARS order inside a step, so k = 3 is
    // step 1, sfc.
    const int t = static_cast<int>(k / 2), v = static_cast<int>(k % 2);
    EXPECT_EQ(x.FileName, dir.file("everything.dat"));
    EXPECT_EQ(x.Format, FORMAT_GRADS);
    EXPECT_EQ(x.TimeStep, t);
    EXPECT_EQ(x.VarNum, v);
    EXPECT_EQ(x.VarName, v == 0 ? "t" : "sfc");
    EXPECT_EQ(x.Nr, 4);
    EXPECT_EQ(x.Nc, 5);
    EXPECT_EQ(x.Nl, v == 0 ? 3 : 1);
    EXPECT_EQ(x.DateStamp, dates[t]);
    EXPECT_EQ(x.TimeStamp, times[t]);
    EXPECT_EQ(x.Position, positions[k]);
    EXPECT_EQ(x.Missing, kUndef);
    ASSERT_TRUE(x.Proj && x.Vcs);
    // Pointers are compared, not contents: grids with the same projection must share one entry.
    EXPECT_EQ(x.Proj, g[0]->Proj);
    // Rows are asked for from the north, while the file counts them from the south, hence 3 - r:
    // row 0 here is GrADS row 3. Points holding the UNDEF value must come back as MISSING.
    expect_values(&x, [t, v](int r, int c, int l) {
      const float f = everything_value(t, v, l, 3 - r, c);
      return f == kUndef ? talvor::MISSING : f;
    });
  }
  const proj_info& p = *g[0]->Proj;
  EXPECT_EQ(p.Kind, 1);
  EXPECT_EQ(p.Nr, 4);
  EXPECT_EQ(p.Nc, 5);
  EXPECT_EQ(p.Args, (std::vector<float>{36, 100, 2, 2.5f}));  // north 30 + 3 x 2; longitudes positive west
  const vcs_info& z = *g[0]->Vcs;
  EXPECT_EQ(z.Kind, 2);
  EXPECT_EQ(z.Args, (std::vector<float>{height_of(1000), height_of(850), height_of(500)}));
  // A variable with 0 levels on its VARS line is still one layer of data, and gets a one-level
  // system at the first ZDEF level.
  EXPECT_EQ(g[1]->Vcs->Nl, 1);
  EXPECT_EQ(g[1]->Vcs->Args, (std::vector<float>{height_of(1000)}));
}

// The other forms of the grid, level and time lines, and keywords in lower
// and mixed case as GrADS itself writes and reads them.
TEST(GradsReader, OtherFormsAndAnyCase) {
  TempDir dir;
  struct Case {
    const char* what;
    std::string descriptor;
    std::string printed;
    std::vector<float> proj, vcs;
    int vcs_kind;
    // One date and time for each expected grid. As each descriptor has a single variable, the
    // length is also the number of grids.
    std::vector<std::pair<int, int>> times;
    bool caret;  // the data file named with '^': beside the descriptor
  };
  const std::string data = dir.file("d.dat");
  // Values worth tracing: YDEF LEVELS -10 -8 becomes north edge -8 and spacing 2, and XDEF LEVELS
  // from 10 east becomes west longitude -10. 2mo is a fixed 60 days 10 hours, so day 1 of 1990 is
  // followed by day 61 at 10:00 and day 121 at 20:00. 6:30 plus 90mn is 8:00.
  const Case cases[] = {
      {"lower case, LEVELS lists over several lines",
       "dset ^d.dat\nundef 1e20\nxdef 3 levels 10 12\n 14\nydef 2 levels -10\n -8\nzdef 2 linear 1 0.5\n"
       "tdef 3 linear 1jan1990 2mo\nvars 1\nu 2 99 wind\nendvars\n",
       "Warning: XDEF LEVELS not fully supported\nWarning: YDEF LEVELS not fully supported\n",
       {-8, -10, 2, 2}, {1, 0.5f}, 1, {{90001, 0}, {90061, 100000}, {90121, 200000}}, true},
      {"mixed case, a month without a day, no UNDEF",
       "DSet ^d.dat\nXDef 3 Linear 0 5\nYDef 2 Linear -90 180\nZDef 2 Linear 0 1\nTDef 2 Linear 6:30z01Mar1996 90mn\n"
       "Vars 1\nu 2 99\nEndVars\n",
       "", {90, 0, 180, 5}, {0, 1}, 1, {{96061, 63000}, {96061, 80000}}, true},
      {"a line longer than the reader keeps, then lines it takes",
       "dset ^d.dat\ntitle " + std::string(5000, 'x') + "\nxdef 3 linear 0 5\nydef 2 linear -90 180\n"
       "zdef 2 linear 0 1\ntdef 1 linear 1jan96 1dy\nvars 1\nu 2\nendvars\n",
       "Warning: line 2 of " + dir.file("d.ctl") + " is longer than 4095 characters, the rest is ignored\n",
       {90, 0, 180, 5}, {0, 1}, 1, {{96001, 0}}, true},
      {"the option and format words it only warns about; a data file in the working folder",
       "dset d.dat\noptions big_endian\nformat direct\nxdef 3 linear 0 1\nydef 2 linear 0 1\n"
       "zdef 1 levels 500\ntdef 1 linear jan2000 1yr\nvars 1\nu 0\nendvars\n",
       "Warning: OPTIONS not fully supported\n         only SEQUENTIAL option is allowed.\n"
       "Warning: FORMAT not fully supported\n         only SEQUENTIAL format is allowed.\n"
       "Warning: the data file d.dat of " + dir.file("d.ctl") + " can't be opened\n",
       {1, 0, 1, 1}, {height_of(500)}, 2, {{1, 0}}, false},
  };
  for (const Case& c : cases) {
    write_file(dir.file("d.ctl"), c.descriptor);
    // 4096 bytes are more than these descriptors need, the largest being 3 steps x 48 bytes = 144,
    // so no warning about a short file mixes with the expected text.
    write_file(data, std::string(4096, '\0'));
    Session s({dir.file("d.ctl")});
    EXPECT_EQ(s.printed, c.printed) << c.what;
    std::vector<grid_info*> g = grids_of(s.db.get());
    ASSERT_EQ(g.size(), c.times.size()) << c.what;
    for (size_t k = 0; k < g.size(); k++) {
      ASSERT_TRUE(g[k]->Proj && g[k]->Vcs) << c.what;
      // Without '^' the name is kept as written and looked up from the working folder, not beside
      // the descriptor. There it can't be opened, yet the grid is still listed.
      EXPECT_EQ(g[k]->FileName, c.caret ? data : "d.dat") << c.what;
      EXPECT_EQ(g[k]->Proj->Args, c.proj) << c.what;
      EXPECT_EQ(g[k]->Vcs->Kind, c.vcs_kind) << c.what;
      EXPECT_EQ(g[k]->Vcs->Args, c.vcs) << c.what;
      EXPECT_EQ(g[k]->DateStamp, c.times[k].first) << c.what << " step " << k;
      EXPECT_EQ(g[k]->TimeStamp, c.times[k].second) << c.what << " step " << k;
    }
  }
}

// Without UNDEF nothing is missing: a 0 in the data stays 0.
TEST(GradsReader, WithoutUndefNoValueIsMissing) {
  TempDir dir;
  write_file(dir.file("z.ctl"),
             "DSET ^z.dat\nXDEF 2 LINEAR 0 1\nYDEF 2 LINEAR 0 1\nZDEF 1 LINEAR 0 1\nTDEF 1 LINEAR 1jan90 1dy\n"
             "VARS 1\nz 0\nENDVARS\n");
  // The value is the column number, so column 0 is 0 in both rows. A reader that took 0 for its
  // default UNDEF would return that column as missing.
  write_file(dir.file("z.dat"), big_endian({1, 2, 2, {1}, 0, [](int, int, int, int j, int i) { return 0.0f * j + i; }}));
  Session s({dir.file("z.ctl")});
  ASSERT_EQ(s.db->NumGrids, 1);
  expect_values(s.db->FirstGrid, [](int, int c, int) { return static_cast<float>(c); });
}

// Refused whole, with one line saying why (after the message of a line it
// could not take); nothing enters the database or the lists.
TEST(GradsReader, RefusedDescriptors) {
  TempDir dir;
  const std::string name = dir.file("r.ctl");
  // A sound descriptor; each case spoils one thing in it, so the message can have one cause. r.dat
  // is never written and no expected text mentions it: the refusal comes without a complaint about
  // the data file.
  const std::string base =
      "DSET ^r.dat\nXDEF 5 LINEAR 0 1\nYDEF 4 LINEAR 0 1\nZDEF 3 LEVELS 1000 850 500\nTDEF 2 LINEAR 0Z1jan2000 6hr\n"
      "VARS 2\nt 3\nps 0\nENDVARS\n";
  // Starts from the untouched base at each call, so edits don't add up between cases.
  auto with = [&](const std::string& from, const std::string& to) { return replaced(base, from, to); };
  const std::string ignored = ", file ignored\n";
  // A line that can't be taken prints its own message and then counts as absent, which gives the
  // second message. When VARS itself is bad, the variable lines after it are read as keywords,
  // hence the unknown tokens t and ps. The range cases sit just outside a limit: 201 points, 1
  // point, 101 levels, 31 variables, -1 levels.
  const struct {
    std::string descriptor, printed;
  } cases[] = {
      {with("DSET ^r.dat\n", ""), "Error: " + name + " has no usable DSET line" + ignored},
      {with("DSET ^r.dat", "DSET"), "Error: missing filename argument on DSET line\nError: " + name +
                                        " has no usable DSET line" + ignored},
      {with("ZDEF 3 LEVELS 1000 850 500", "ZDEF 3 LEVELS 1000 0 500"),
       "Error: " + name + " has the pressure 0 mb on its ZDEF line" + ignored},
      {with("ZDEF 3 LEVELS 1000 850 500", "ZDEF 3 LEVELS 1000 -5 500"),
       "Error: " + name + " has the pressure -5 mb on its ZDEF line" + ignored},
      {with("ZDEF 3 LEVELS 1000 850 500", "ZDEF 3 LEVELS 1000 850"),
       "Error: missing arguments to ZDEF line\nError: " + name + " has no usable ZDEF line" + ignored},
      {with("XDEF 5", "XDEF 201"), "Error: " + name + " gives 201 points on its XDEF line, the range is [2,200]" + ignored},
      {with("YDEF 4", "YDEF 1"), "Error: " + name + " gives 1 points on its YDEF line, the range is [2,200]" + ignored},
      {with("ZDEF 3 LEVELS 1000 850 500", "ZDEF 101 LINEAR 0 1"),
       "Error: " + name + " gives 101 levels on its ZDEF line, the range is [1,100]" + ignored},
      {with("VARS 2", "VARS 31"), "Error: " + name + " gives 31 variables on its VARS line, the range is [1,30]" + ignored},
      {with("t 3", "t 4"), "Error: " + name + " gives the variable t 4 levels, its ZDEF line 3" + ignored},
      {with("t 3", "t -1"), "Error: " + name + " gives the variable t -1 levels, the range is [0,100]" + ignored},
      {with("ps 0\n", ""), "Error: " + name + " lists 1 of the 2 variables its VARS line gives" + ignored},
      {with("VARS 2\nt 3\nps 0\nENDVARS\n", "VARS 2\nt 3\n"),
       "Error: " + name + " lists 1 of the 2 variables its VARS line gives" + ignored},
      {with("0Z1jan2000", "12:30"), "Error reading grads header, bad time: 12:30\nError: " + name +
                                       " has no usable TDEF line" + ignored},
      {with("6hr", "1wk"), "Error reading grads header, bad time increment: 1wk\nError: " + name +
                               " has no usable TDEF line" + ignored},
      {with("6hr", "0hr"), "Error reading grads header, bad time increment: 0hr\nError: " + name +
                               " has no usable TDEF line" + ignored},
      {with("TDEF 2 LINEAR 0Z1jan2000 6hr", "TDEF 2 LINEAR 0Z1jan2000"),
       "Error: missing arguments to TDEF line\nError: " + name + " has no usable TDEF line" + ignored},
      {with("YDEF 4 LINEAR 0 1", "YDEF 4 GAUSR40 1"),
       "Warning: YDEF GAUSRnn not supported\nError: " + name + " has no usable YDEF line" + ignored},
      {with("VARS 2", "VARS 2 x"), "Error: wrong number of arguments to VARS line\nWarning: unknown token: t\n"
                                   "Warning: unknown token: ps\nError: " + name + " has no usable VARS line" + ignored},
      {"", "Error: " + name + " has no usable DSET, XDEF, YDEF, ZDEF, TDEF or VARS line" + ignored},
  };
  // The reader itself is asked: a file not beginning with DSET is not
  // taken for a descriptor at all.
  auto read = [&](const std::string& descriptor, const std::string& printed) {
    write_file(name, descriptor);
    // A new database for each descriptor, so entries left by one case can't hide in the counts of
    // the next.
    grid_db db;
    StdoutCapture out;
    EXPECT_EQ(get_grads_info(name.c_str(), &db), 0) << descriptor;
    EXPECT_EQ(out.finish(), printed) << descriptor;
    EXPECT_EQ(db.NumGrids, 0) << descriptor;
    // Catches a reader that enters the projection or levels before it has checked the rest of the
    // descriptor.
    EXPECT_EQ(db.NumProj + db.NumVcs, 0) << descriptor;
  };
  for (const auto& c : cases) read(c.descriptor, c.printed);
  // Two lines missing: both named in the one message.
  read(replaced(with("XDEF 5 LINEAR 0 1\n", ""), "TDEF 2 LINEAR 0Z1jan2000 6hr\n", ""),
       "Error: " + name + " has no usable XDEF or TDEF line" + ignored);
}

// A data file shorter than the descriptor says: a warning when the
// descriptor is read, and a message for each grid past its end; the grids
// before it read as they are.
TEST(GradsReader, ShortOrMissingDataFile) {
  TempDir dir;
  write_file(dir.file("everything.ctl"), kEverything);
  const std::string data = big_endian(everything_data());
  // 700 bytes cut the file inside the fourth grid: the third runs from 420 to 660 and is whole,
  // the fourth needs 660 to 740, and the later ones start at 740 and 980.
  write_file(dir.file("everything.dat"), data.substr(0, 700));
  Session s({dir.file("everything.ctl")});
  EXPECT_EQ(s.printed, "Warning: unknown token: NOSUCH\nWarning: the data file " + dir.file("everything.dat") +
                           " holds 700 bytes, " + dir.file("everything.ctl") +
                           " describes 1060; grids past its end can't be read\n");
  std::vector<grid_info*> g = grids_of(s.db.get());
  ASSERT_EQ(g.size(), 6u);
  // Step 1 of t, the last grid that is whole, must not suffer from the cut after it.
  expect_values(g[2], [](int r, int c, int l) {
    const float f = everything_value(1, 0, l, 3 - r, c);
    return f == kUndef ? talvor::MISSING : f;
  });
  {
    StdoutCapture out;
    EXPECT_FALSE(get_file_data(g[3]));  // 660 + 80 bytes
    EXPECT_FALSE(get_file_data(g[5]));  // starts past the end
    // The two failures have different texts: the first grid starts inside the file and runs out,
    // the second starts beyond its end. The double space after "get" belongs to the message.
    EXPECT_EQ(out.finish(), "Error: couldn't read GrADS data for time 1, var sfc\n"
                            "Error: couldn't get  GrADS data for time 2, var sfc\n");
  }
  // The grids stay listed after the file is gone; the failure must come when values are asked for.
  ASSERT_EQ(std::remove(dir.file("everything.dat").c_str()), 0);
  {
    StdoutCapture out;
    EXPECT_FALSE(get_file_data(g[0]));
    EXPECT_EQ(out.finish(), "Error: couldn't open " + dir.file("everything.dat") + "\n");
  }
  // A pipe or a device where the data file belongs is never read (a pipe
  // would keep the reader waiting).
  ASSERT_EQ(mkfifo(dir.file("pipe").c_str(), 0600), 0);
  // Both names are absolute and replace the '^' form. /dev/zero would deliver bytes without end,
  // so the size check alone could not turn it away.
  for (const std::string& data : {dir.file("pipe"), std::string("/dev/zero")}) {
    write_file(dir.file("everything.ctl"), replaced(kEverything, "^everything.dat", data));
    Session p({dir.file("everything.ctl")});
    EXPECT_EQ(p.printed, "Warning: unknown token: NOSUCH\nWarning: the data file " + data + " of " +
                             dir.file("everything.ctl") + " can't be opened\n");
    ASSERT_EQ(p.db->NumGrids, 6);
    // The listing already warned, but the grids are kept, so reading values has to refuse the pipe
    // or device again by itself.
    StdoutCapture out;
    EXPECT_FALSE(get_file_data(p.db->FirstGrid));
    EXPECT_EQ(out.finish(), "Error: couldn't open " + data + "\n");
  }
}

// A header longer than any file can hold before its grids is passed over
// with its message (the grids start at 0); the longest header taken keeps
// every grid's position within 64 bits, and those grids lie past the end.
TEST(GradsReader, HeadersBeyondAnyFile) {
  TempDir dir;
  const std::string name = dir.file("h.ctl");
  const std::string data = dir.file("h.dat");
  // There is no ENDVARS line: once the announced number of variables has been listed, the end of
  // the descriptor may take its place.
  auto descriptor = [](const std::string& header) {
    return "dset ^h.dat\nfileheader " + header +
           "\nxdef 2 linear 0 1\nydef 2 linear 0 1\nzdef 1 linear 0 1\ntdef 2 linear 00z1jan2000 1dy\nvars 1\nx 0\n";
  };
  // Two grids of 16 bytes with no header, so the positions 0 and 16 are right only if the
  // FILEHEADER line is ignored.
  write_file(data, big_endian({2, 2, 2, {1}, 0, [](int t, int, int, int j, int i) { return 10.0f * t + 2 * j + i; }}));
  const std::string longest = "9223371844854775807";  // 2^63 - 1 - 4 x 200 x 200 x 100 x 30 x 400
  // One more than the longest header taken, a number just under the 64-bit limit, and one of 20
  // digits that does not fit 64 bits at all.
  for (const std::string& header : {std::string("9223371844854775808"), std::string("9223372036854775806"),
                                    std::string("99999999999999999999")}) {
    write_file(name, descriptor(header));
    Session s({name});
    EXPECT_EQ(s.printed, "Error: bad position argument on FILEHEADER line: " + header + "\n");
    std::vector<grid_info*> g = grids_of(s.db.get());
    ASSERT_EQ(g.size(), 2u) << header;
    EXPECT_EQ(g[1]->Position, 16) << header;
    // The second step, with the rows turned: the north row reads 12, 13 and the south row 10, 11.
    expect_values(g[1], [](int r, int c, int) { return 10.0f + 2 * (1 - r) + c; });
  }
  write_file(name, descriptor(longest));
  Session s({name});
  // The size described is the header plus 32 bytes of grids, ...807 + 32 = ...839, and it must be
  // printed without wrapping to a negative number.
  EXPECT_EQ(s.printed, "Warning: the data file " + data + " holds 32 bytes, " + name +
                           " describes 9223371844854775839; grids past its end can't be read\n");
  std::vector<grid_info*> g = grids_of(s.db.get());
  ASSERT_EQ(g.size(), 2u);
  // Header plus one grid of 16 bytes.
  EXPECT_EQ(g[1]->Position, 9223371844854775823);
  StdoutCapture out;
  EXPECT_FALSE(get_file_data(g[1]));
  EXPECT_EQ(out.finish(), "Error: couldn't get  GrADS data for time 1, var x\n");
}

// More time steps than a grid file holds: the first 400 are read.
TEST(GradsReader, TimeStepsBeyondTheLimit) {
  TempDir dir;
  write_file(dir.file("long.ctl"), "dset ^long.dat\nxdef 2 linear 0 1\nydef 2 linear 0 1\nzdef 1 linear 0 1\n"
                                   "tdef 1460 linear 00z01jan1999 6hr\nvars 1\nx 0\nendvars\n");
  // Long enough for the 1460 steps at 16 bytes each, so the time limit is the sole cause of a
  // message.
  write_file(dir.file("long.dat"), std::string(16 * 1460, '\0'));
  Session s({dir.file("long.ctl")});
  EXPECT_EQ(s.printed, "Warning: TDEF gives 1460 time steps, only the first 400 are read\n");
  EXPECT_EQ(s.db->NumGrids, 400);
  EXPECT_EQ(s.db->NumTimes, 400);
  EXPECT_EQ(s.db->DateStamp[399], 99100);  // 399 x 6 h = 99 days 18 h
  EXPECT_EQ(s.db->TimeStamp[399], 180000);
}

// Dates come out as year and day of year: 2feb00 is day 31 + 2 = 33 of year 00, thus 33. 1 March
// is day 61 in the leap year 1996 and day 60 in 1995. Refused are a time without a date, a single
// minute digit, a letter other than Z after the time, hour 25, days the month doesn't have, and a
// three-digit year.
TEST(GradsReader, AbsoluteTimes) {
  const struct {
    const char* text;
    int ok, date, time;
  } cases[] = {
      {"18Z31dec1999", 1, 99365, 180000},
      {"00Z01aug1995", 1, 95213, 0},
      {"01AUG1996", 1, 96214, 0},
      {"1jan1990", 1, 90001, 0},
      {"jan1990", 1, 90001, 0},  // no day: the first
      {"6:30Z2feb00", 1, 33, 63000},
      {"12:45z29feb1996", 1, 96060, 124500},
      {"1mar1996", 1, 96061, 0},
      {"1mar1995", 1, 95060, 0},
      {"12Z1Jan1990", 1, 90001, 120000},
      {"31dec99", 1, 99365, 0},
      {"12:30", 0, 0, 0},
      {"12:3Z1jan90", 0, 0, 0},
      {"12:30Y1jan90", 0, 0, 0},
      {"25Z1jan1990", 0, 0, 0},
      {"29feb1995", 0, 0, 0},
      {"32jan1990", 0, 0, 0},
      {"12Z1jan199", 0, 0, 0},
      {"1xyz1990", 0, 0, 0},
      {"1ja", 0, 0, 0},
      {"", 0, 0, 0},
  };
  for (const auto& c : cases) {
    // -7 is no possible result, so an output left unset can't pass for midnight, which is 0.
    int date = -7, time = -7;
    EXPECT_EQ(parse_time(c.text, &date, &time), c.ok) << c.text;
    // After a refusal the outputs are left unchecked, so callers must look at the return value
    // first.
    if (c.ok) {
      EXPECT_EQ(date, c.date) << c.text;
      EXPECT_EQ(time, c.time) << c.text;
    }
  }
}

// Whole days and the seconds left over are returned apart: 12hr is 0 days and 43200 seconds, 2mo
// is 60 days and 36000 seconds. Months and years have fixed lengths, whatever the start date. The
// unit must match as a whole in either case, so 1h and 1hrs are refused, and so is a number of six
// digits.
TEST(GradsReader, TimeIncrements) {
  const struct {
    const char* text;
    int ok, days, seconds;
  } cases[] = {
      {"12hr", 1, 0, 43200}, {"1dy", 1, 1, 0},       {"2mo", 1, 60, 36000}, {"1yr", 1, 365, 0},
      {"15mn", 1, 0, 900},   {"6HR", 1, 0, 21600},   {"360mn", 1, 0, 21600}, {"1Dy", 1, 1, 0},
      {"1wk", 0, 0, 0},      {"hr", 0, 0, 0},        {"1h", 0, 0, 0},       {"1hrs", 0, 0, 0},
      {"123456mn", 0, 0, 0}, {"", 0, 0, 0},
  };
  for (const auto& c : cases) {
    int days = -7, seconds = -7;
    EXPECT_EQ(parse_time_inc(c.text, &days, &seconds), c.ok) << c.text;
    // Unlike the absolute times, a refused increment must set both outputs to 0, overwriting the
    // -7.
    EXPECT_EQ(days, c.days) << c.text;
    EXPECT_EQ(seconds, c.seconds) << c.text;
  }
}

TEST(GradsReader, FlipLayer) {
  // Two rows of three: GrADS row 0 is the southern one.
  float layer[6] = {1, 2, 3, 4, 5, 6};
  // The layer is rearranged in place from rows going north to columns with the north row first, at
  // index row + 2 x column. Column 0 becomes 4, 1; column 1 becomes 5, 2, with the 5 equal to the
  // UNDEF argument and so missing; column 2 becomes 6, 3.
  flip_layer(layer, 2, 3, 5.0f);
  EXPECT_EQ(std::vector<float>(layer, layer + 6), (std::vector<float>{4, 1, talvor::MISSING, 2, 6, 3}));
}

// A data set GrADS itself wrote (fwrite, big-endian), its values as GrADS
// printed them: each imported value is the printed one, and also the
// formula GrADS computed, at the latitude and longitude of its row and
// column.
TEST(GradsReader, DataGradsWrote) {
  const std::string folder = std::string(TALVOR_SOURCE_DIR) + "/tests/import/grads/";
  std::vector<double> printed;
  std::istringstream text(read_file(folder + "model.txt"));
  std::string line;
  while (std::getline(text, line)) {
    // Heading lines are skipped before parsing, so that they add no numbers to the list.
    if (line.rfind("Printing Grid", 0) == 0) continue;
    std::istringstream numbers(line);
    double x;
    while (numbers >> x) printed.push_back(x);
  }
  // Two steps, each with t on 6 columns x 4 rows x 3 levels and one surface layer of 6 x 4: 192
  // numbers. The indexing below relies on this.
  ASSERT_EQ(printed.size(), 2u * (6 * 4 * 3 + 6 * 4));

  Session s({folder + "model.ctl"});
  EXPECT_EQ(s.printed, "");
  std::vector<grid_info*> g = grids_of(s.db.get());
  ASSERT_EQ(g.size(), 4u);
  const proj_info& p = *g[0]->Proj;
  // North edge 37.5, west edge 100 west, rows 2.5 apart and columns 2 apart, so the grid covers
  // latitudes 30 to 37.5 and longitudes -100 to -90.
  EXPECT_EQ(p.Args, (std::vector<float>{37.5f, 100, 2.5f, 2}));
  EXPECT_EQ(g[0]->DateStamp, 98196);  // 15 July 1998
  EXPECT_EQ(g[2]->TimeStamp, 120000);
  const double pressures[] = {1000, 850, 500};
  for (size_t k = 0; k < g.size(); k++) {
    const grid_info* x = g[k];
    const int t = static_cast<int>(k / 2);
    // The data file has no header and 4 bytes per value, so the byte position divided by 4 is the
    // index of the grid's first printed number: sfc of step 0 starts at 288 / 4 = 72.
    const size_t first = static_cast<size_t>(x->Position / 4);
    int masked = 0;
    expect_values(x, [&](int r, int c, int l) {
      // 24 values to a level and 6 to a row, with the row counted from the south as GrADS printed
      // it.
      const double v = printed[first + static_cast<size_t>(l * 24 + (3 - r) * 6 + c)];
      // The projection keeps longitudes positive west; the sign is turned back for the formula, so
      // column 0 is -100 and column 5 is -90.
      const double lat = p.Args[0] - r * p.Args[2], lon = -(p.Args[1] - c * p.Args[3]);
      const double formula = x->VarName == "t" ? lat * 10 + lon + pressures[l] / 100 + t * 0.5
                                               : 1000 + std::sin(lat * 3.14159265 / 180) * lon - t * 0.25;
      if (v == -9.99e8) {
        masked++;
        // East longitudes below -98 occur in column 0 alone, at -100.
        EXPECT_LT(lon, -98) << r << " " << c;
        return talvor::MISSING;
      }
      // The tolerance allows for the limited digits of the printed text.
      EXPECT_NEAR(static_cast<float>(v), formula, 1e-3) << x->VarName << " " << r << " " << c << " " << l;
      return static_cast<float>(v);
    });
    // One column of 4 rows on 3 levels is missing in t, and nothing in the surface variable. The
    // count guards against a mask that is lost or spreads.
    EXPECT_EQ(masked, x->VarName == "t" ? 3 * 4 : 0);
  }
  // And through make: the grid file holds them too.
  TempDir dir;
  ASSERT_TRUE(make_file(s, dir.file("model.tlg")));
  auto grids = read_all_grids(dir.file("model.tlg"));
  ASSERT_EQ(grids.size(), 2u);
  // 4 rows x 6 columns x 3 levels.
  ASSERT_EQ(grids[1][0].size(), 72u);
  // Row 0, column 1, level 2 of the second step. In the printed list that is 96 numbers for the
  // first step, 48 for two levels, 18 for three rows from the south, and 1 column: index 163.
  EXPECT_EQ(grids[1][0][0 + 4 * (1 + 6 * 2)], static_cast<float>(printed[96 + 2 * 24 + 3 * 6 + 1]));
  // Index 3 is the southern row of column 0, one of the masked points; it must still be missing
  // after the trip through the grid file.
  EXPECT_TRUE(talvor::is_missing(grids[1][0][3]));
}
