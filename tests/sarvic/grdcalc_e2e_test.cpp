// grdcalc run in an empty folder on KBDF files built here byte by byte:
// every command's standard output compared whole, the grids it writes read
// back here (entry words and values) and compared with values worked out
// independently (tables of inputs and expected results; the humidity,
// potential temperature and vertical velocity figures come from the
// formulas evaluated in double precision elsewhere), and every failure a
// message and status 1 with the files as they were.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cmath>
#include <csignal>
#include <limits>
#include <string>
#include <vector>

#include "kbdf_fixture.h"
#include "run.h"

namespace {

namespace fx = talvor::test::kbdf;
using talvor::test::program;
using talvor::test::read_file;
using talvor::test::RunResult;
using talvor::test::TempDir;
using talvor::test::write_file;

constexpr float MISS = 1.0e35f;
const float NaN = std::numeric_limits<float>::quiet_NaN();
const char kDescription[] = "GRIDS FOR THE CALCULATOR TESTS  ";

std::string done() { return fx::done_line("grdcalc"); }

std::string banner(int n) {
  char b[64];
  std::snprintf(b, sizeof b, "3-D GRID FILE: %5d **", n);
  return b + std::string(kDescription) + "**\n";
}

// A grid of one column and one level holding the values of a table column.
fx::Grid column(size_t n, const char* name = "U   ", int date = 96123, int time = 120000) {
  fx::Grid g;
  g.rows = static_cast<int>(n);
  g.columns = 1;
  g.levels = 1;
  g.name = name;
  g.date = date;
  g.time = time;
  return g;
}

// Values compared with expected ones: missing exactly 1.0e35, others within
// a relative tolerance (absolute below 1).
::testing::AssertionResult close_to(const std::vector<float>& got, const std::vector<double>& want,
                                    double tolerance) {
  if (got.size() != want.size())
    return ::testing::AssertionFailure() << got.size() << " values, " << want.size() << " expected";
  for (size_t i = 0; i < got.size(); i++) {
    const bool ok = want[i] == MISS ? got[i] == MISS
                                    : std::fabs(got[i] - want[i]) <= tolerance * std::max(1.0, std::fabs(want[i]));
    if (!ok) return ::testing::AssertionFailure() << "value " << i << ": " << got[i] << ", expected " << want[i];
  }
  return ::testing::AssertionSuccess();
}

class Grdcalc : public ::testing::Test {
 protected:
  RunResult run(const std::vector<std::string>& args) { return fx::run_tool("grdcalc", args, dir_.path()); }
  std::string file(int n) const { return dir_.file(fx::file_name(n)); }
  void save(int n, const fx::Image& im) { write_file(file(n), im.bytes()); }
  fx::Image image(int n) const { return fx::image_of(read_file(file(n))); }
  fx::Slot slot(int n, int s) const { return fx::slot_of(image(n), s); }
  // A file of MaxSize 9000 (2000 slots) with the test description.
  static fx::Image empty(int maxsize = 9000) { return fx::made_file(maxsize, 95200, kDescription); }
  // Runs a command that must succeed with exactly the given output.
  void expect_run(const std::vector<std::string>& args, const std::string& out) {
    const RunResult r = run(args);
    EXPECT_EQ(r.status, 0) << args[0];
    EXPECT_EQ(r.out, out + done()) << args[0];
    EXPECT_EQ(r.err, "");
  }
  // Runs a command that must fail with exactly the given output and leave
  // file 1 as it was.
  void expect_failure(const std::vector<std::string>& args, const std::string& out, bool done_line = true) {
    const std::string before = read_file(file(1));
    const RunResult r = run(args);
    EXPECT_EQ(r.status, 1) << args[0];
    EXPECT_EQ(r.out, out + (done_line ? done() : "")) << args[0];
    EXPECT_TRUE(fx::same_bytes(read_file(file(1)), before)) << args[0];
  }
  TempDir dir_;
};

// ---- Listings and slots ----

TEST_F(Grdcalc, ListShowsTheUsedSlotsUnderOneHeading) {
  fx::Image im = empty();
  fx::Grid u, t;
  t.name = "T   ";
  t.date = 95001;
  t.time = 0;
  t.rows = 90;
  t.columns = 100;
  t.levels = 1;
  t.lat = -335000;
  t.lon = -1234567;
  t.rowinc = 25000;
  t.colinc = 13000;
  t.top = 9000;
  t.levinc = 300;
  fx::put_grid(im, 3, u, 3);
  fx::put_entry(im, 1999, t);  // only the directory is listed
  im.put(64 * 5, 0xFFFFFFFFu);  // deleted
  save(1, im);

  const std::string heading =
      "  #  YYDDD HHMMSS NAME  NR  NC  NL   LLNW     TOP        INC\n"
      " --- ----- ------ ----  --  --  -- --------  -----  -------------\n";
  const std::string line3 = "   3 96123 120000 U      3   4   2  50/ 100   15    1.0/ 2.0/  .5\n";
  const std::string line1999 = "1999 95001      0 T     90 100   1 -33/-123    9    2.5/ 1.3/  .3\n";
  const std::string end = "  ---END OF LISTING\n";
  expect_run({"LIS"}, banner(1) + heading + line3 + line1999 + end);
  expect_run({"lis", "3"}, banner(1) + heading + line3 + end);
  expect_run({"LIS", "4", "6"}, banner(1) + heading + end);
  expect_run({"LIS", "0", "3"}, banner(1) + heading + line3 + end);  // slots count from 1
  expect_run({"LIS", "1998", "99999"}, banner(1) + heading + line1999 + end);
  expect_run({"LIS", "5000"}, banner(1) + heading + end);  // lowered to the last slot, 2000
  expect_run({"LIS", "7", "3"}, banner(1) + end);
  expect_run({"LIS", "-DEBUG"}, banner(1) + "MAXGRD    2000\nLO/HI            1        2000\n" + heading + line3 +
                                    line1999 + end);
  save(2, fx::made_file(9000, 95200));  // a description of zero bytes ends the banner
  expect_run({"LIS", "-KBDFF", "2"}, "3-D GRID FILE:     2 **\n" + heading + end);
}

TEST_F(Grdcalc, DeleteFreesSlotsAndLeavesTheValuesAndTheHeader) {
  fx::Image im = empty();
  fx::Grid g;
  for (int s : {3, 4, 6}) fx::put_grid(im, s, g, s);
  save(1, im);
  expect_run({"DEL", "3"}, banner(1) + "  ---DELETE DONE\n");
  im.words[64 * 3] = 0xFFFFFFFFu;
  EXPECT_TRUE(fx::same_bytes(read_file(file(1)), im.bytes()));
  expect_run({"DEL", "5"}, banner(1) + "  ---DELETE DONE\n");  // never written: stays
  expect_run({"DEL", "0"}, banner(1) + "  ---DELETE DONE\n");  // slot 1, never written; never the header
  EXPECT_TRUE(fx::same_bytes(read_file(file(1)), im.bytes()));
  expect_run({"DEL", "3", "4"}, banner(1) + "  ---DELETE DONE\n");  // deleted again, and the next
  im.words[64 * 4] = 0xFFFFFFFFu;
  EXPECT_TRUE(fx::same_bytes(read_file(file(1)), im.bytes()));
  expect_run({"LIS", "3", "6"},
             banner(1) +
                 "  #  YYDDD HHMMSS NAME  NR  NC  NL   LLNW     TOP        INC\n"
                 " --- ----- ------ ----  --  --  -- --------  -----  -------------\n"
                 "   6 96123 120000 U      3   4   2  50/ 100   15    1.0/ 2.0/  .5\n"
                 "  ---END OF LISTING\n");
}

TEST_F(Grdcalc, StatisticsFollowTheFormat) {
  fx::Image im = empty();
  fx::Grid g = column(5);
  fx::put_values(im, 3, g, {1, 2, 1.0e30f, 3, 4});  // exactly 1.0e30 counts as missing here
  g.name = "T   ";
  g.date = 95001;
  g.time = 60000;
  fx::put_values(im, 4, g, {MISS, 2.0e30f, MISS, NaN, MISS});
  fx::put_values(im, 5, g, {7, MISS, MISS, MISS, MISS});
  fx::put_values(im, 6, g, {5.0e8f, 6.0e8f, MISS, MISS, MISS});  // all above the listing's first minimum
  fx::Grid cube;
  cube.rows = cube.columns = cube.levels = 10;
  cube.date = 95001;
  cube.time = 60000;
  cube.name = "Q   ";
  fx::put_values(im, 7, cube, std::vector<float>(1000, 0.3f));  // its sums leave a variance of -2e-15
  save(1, im);
  const std::string heading =
      "  #  YYDDD HHMMSS NAME        MEAN +/- SD                 RANGE         MDATA\n"
      " --- ----- ------ ---- -------------------------  --------------------- -----\n";
  // A blank, slot, date, time, a blank, name, a blank, mean " +/- " deviation,
  // two blanks, minimum, a blank, maximum (each G10.4), a blank, missing.
  auto line = [](const char* head, const char* mean, const char* sd, const char* lo, const char* hi,
                 const char* missing) {
    return std::string(head) + " " + mean + " +/- " + sd + "  " + lo + " " + hi + " " + missing + "\n";
  };
  const std::string line3 = line("   3 96123 120000 U   ", " 2.500    ", " 1.291    ", " 1.000    ", " 4.000    ", "    1");
  const std::string line4 = line("   4 95001  60000 T   ", "100.00    ", "100.00    ", " .1000E+09", "-.1000E+09", "    5");
  const std::string line5 = line("   5 95001  60000 T   ", " 7.000    ", "  .000    ", " 7.000    ", " 7.000    ", "    4");
  const std::string line6 = line("   6 95001  60000 T   ", " .5500E+09", " .7071E+08", " .5000E+09", " .6000E+09", "    3");
  const std::string line7 = line("   7 95001  60000 Q   ", " .3000    ", "  .000    ", " .3000    ", " .3000    ", "    0");
  const std::string end = "  ---END OF LISTING\n";
  expect_run({"INF"}, banner(1) + heading + line3 + line4 + line5 + line6 + line7 + end);
  expect_run({"INF", "4"}, banner(1) + heading + line4 + end);
  expect_run({"INF", "5", "9"}, banner(1) + heading + line5 + line6 + line7 + end);
  expect_run({"INF", "7", "3"}, banner(1) + heading + end);
}

TEST_F(Grdcalc, FilesThatDoNotOpenOrAreDamaged) {
  for (const char* c : {"LIS", "DEL", "INF", "GET"})
    expect_failure({c, "-KBDFF", "8"}, " GRIDFILE DOES NOT EXIST        8\n");
  expect_failure({"LIS", "-KBDFF", "0"}, " GRIDFILE DOES NOT EXIST \n");
  expect_failure({"MAK", "3", "SPD"}, "GRID NOT FOUND        3\n");
  fx::Image lying = empty();
  fx::put_grid(lying, 3, fx::Grid(), 3);
  lying.words[12] = 0;  // a data start over the directory
  save(1, lying);
  const std::string damaged = " DAMAGED 3-D GRID FILE        1\n  the data start is not 128064\n";
  for (const char* c : {"LIS", "DEL", "INF", "MAK", "COP", "ADD", "LAG"}) expect_failure({c, "3"}, damaged);
  EXPECT_TRUE(fx::same_bytes(read_file(file(1)), lying.bytes()));
}

TEST_F(Grdcalc, BadCommandLines) {
  save(1, empty());
  expect_failure({"XYZ", "1"}, "INVALID FUNCTION XYZ\n");
  expect_failure({}, "INVALID FUNCTION    \n");
  for (const std::vector<std::string>& args : {std::vector<std::string>{"MAK", "abc"}, {"LIS", "-KBDFF", "x"},
                                                {"LAG", "1", "2", "3", "fast"}, {"INT", "1", "0", "0", "-SETDEL", "1", "y"}}) {
    const RunResult r = run(args);
    EXPECT_EQ(r.status, 1) << args[1];
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("cannot read a number"), std::string::npos) << r.err;
  }
}

// ---- Copies ----

TEST_F(Grdcalc, GetCopiesARangeIntoConsecutiveSlots) {
  fx::Image one = fx::made_file(50, 95200, kDescription);  // 2000 slots of 50 values
  fx::Grid g;
  for (int s : {3, 4, 5}) {
    g.extra = s;  // a word only carried along
    fx::put_grid(one, s, g, s);
  }
  fx::put_grid(one, 150, g, 15);
  save(1, one);
  fx::Image two = fx::made_file(100, 95200, kDescription, 100);  // 100 slots of 100 values
  fx::Grid big;
  big.levels = 7;
  fx::put_grid(two, 1, big, 9);
  save(2, two);

  expect_run({"GET", "1", "3", "5", "2"}, banner(1) + banner(2) + " ---DONE\n");
  fx::Image want = two;
  for (int s : {3, 4, 5}) {
    g.extra = s;
    fx::put_grid(want, s - 2, g, s);
  }
  EXPECT_TRUE(fx::same_bytes(read_file(file(2)), want.bytes()));
  EXPECT_TRUE(fx::same_bytes(read_file(file(1)), one.bytes()));

  // First slot 0: the first free slot, then the slots after it. Grid 150
  // is within the source's 2000 slots, though beyond the destination's 100.
  save(2, two);
  expect_run({"GET", "1", "150", "150", "2", "0"}, banner(1) + banner(2) + " ---DONE\n");
  want = two;
  fx::put_grid(want, 2, g, 15);
  EXPECT_TRUE(fx::same_bytes(read_file(file(2)), want.bytes()));
  expect_run({"GET", "1", "3", "4", "2", "0"}, banner(1) + banner(2) + " ---DONE\n");
  g.extra = 3;
  fx::put_grid(want, 3, g, 3);
  g.extra = 4;
  fx::put_grid(want, 4, g, 4);
  EXPECT_TRUE(fx::same_bytes(read_file(file(2)), want.bytes()));

  // Within one file (the destination defaults to the source); free slots
  // are passed over.
  expect_run({"GET", "1", "2", "4", "1", "10"}, banner(1) + banner(1) + " ---DONE\n");
  EXPECT_EQ(slot(1, 10).values, slot(1, 3).values);
  EXPECT_EQ(slot(1, 11).values, slot(1, 4).values);
  EXPECT_EQ(slot(1, 12).entry[0], fx::FILL);

  // No room: the slot after the last, a grid larger than the destination's slots.
  RunResult r = run({"GET", "1", "3", "4", "2", "100"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, banner(1) + banner(2) + " ---NO MORE ROOM IN GRID FILE.\n" + done());
  EXPECT_EQ(slot(2, 100).values, slot(1, 3).values);
  r = run({"GET", "2", "1", "1", "1"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, banner(2) + banner(1) + " ---NO MORE ROOM IN GRID FILE.\n" + done()) << "84 values, MaxSize 50";
  r = run({"GET", "1", "3", "3", "8"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, banner(1) + " GRIDFILE DOES NOT EXIST        8\n" + done());
}

TEST_F(Grdcalc, CopyIntoASlotWithANewName) {
  fx::Image im = empty();
  fx::Grid g;
  fx::put_grid(im, 3, g, 3);
  fx::put_grid(im, 7, g, 7);
  save(1, im);
  expect_run({"COP", "3", "9", "-NAME", "temp"}, " COPIED INTO GRID#        9\n");
  fx::Image want = im;
  g.name = "TEMP";
  fx::put_grid(want, 9, g, 3);
  EXPECT_TRUE(fx::same_bytes(read_file(file(1)), want.bytes()));
  expect_run({"COP", "7"}, " COPIED INTO GRID#        1\n");  // into slot 1
  g.name = "U   ";
  fx::put_grid(want, 1, g, 7);
  EXPECT_TRUE(fx::same_bytes(read_file(file(1)), want.bytes()));
  expect_run({"COP", "3", "0", "-NA", "x"}, " COPIED INTO GRID#        2\n");  // the first free slot
  EXPECT_EQ(slot(1, 2).name(), "X   ");
  expect_failure({"COP", "5", "2"}, "GRID NOT FOUND        5\n");
  expect_failure({"COP", "3", "2001"}, " ---NO MORE ROOM IN GRID FILE.\n");
}

// A result written over a grid near the end of a file that cannot grow
// (a full disk; here a limit on the file's size): the run fails and the
// grid it was to replace keeps its values.
TEST_F(Grdcalc, AResultWithoutRoomLeavesTheGridItWasToReplace) {
  fx::Image im = fx::made_file(5000, 95200, kDescription);
  fx::put_values(im, 1, column(2500), std::vector<float>(2500, 1.0f));
  fx::put_values(im, 2, column(100, "OLD "), std::vector<float>(100, 7.0f));  // the last grid of the file
  save(1, im);
  const std::string before = im.bytes();

  struct rlimit old {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  struct rlimit tight = old;
  tight.rlim_cur = before.size() + 4000;  // room for 1000 more values, not 2500
  void (*old_handler)(int) = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tight), 0);
  const RunResult r = run({"MAK", "1", "FIL", "5", "-GRID", "2"});
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, old_handler);

  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, " ---NO MORE ROOM IN GRID FILE.\n" + done());
  const std::string after = read_file(file(1));
  EXPECT_TRUE(fx::same_bytes(after.substr(0, before.size()), before));
  EXPECT_EQ(after.find_first_not_of('\x80', before.size()), std::string::npos) << "only fill words beyond";
}

// ---- Derived grids ----

struct Pair {
  float a, b;
  double want;
};

TEST_F(Grdcalc, MakeSpeedDifferenceAndRatio) {
  // Exactly 1.0e30 takes part as a value in these three; above it is missing.
  const float above = std::nextafter(1.0e30f, 2.0e30f);
  const std::vector<Pair> speed = {{3, 4, 5}, {-6, 8, 10}, {0, 0, 0}, {MISS, 1, MISS}, {1, above, MISS},
                                   {NaN, 1, MISS}, {1.0e30f, 0, MISS}};  // the last one's square overflows
  const std::vector<Pair> difference = {{5, 3, 2},          {-2, 0.5f, -2.5},  {1.0e30f, 0, 1.0e30},
                                        {above, 0, MISS}, {0, MISS, MISS}, {1.0e30f, -1.0e30f, 2.0e30}};
  const std::vector<Pair> ratio = {{2.7182817f, 1, 1}, {1, 1, 0},   {10, 100, -2.302585093},
                                   {-1, 1, MISS},      {0, 1, MISS}, {1, 0, MISS}, {1.0e30f, 1, 69.07755279}};
  fx::Image im = empty();
  int s = 3;
  for (const std::vector<Pair>* table : {&speed, &difference, &ratio}) {
    std::vector<float> a, b;
    for (const Pair& p : *table) a.push_back(p.a), b.push_back(p.b);
    fx::put_values(im, s, column(a.size(), "A   ", 96001), a);
    fx::put_values(im, s + 1, column(b.size(), "B   ", 96002), b);
    s += 2;
  }
  save(1, im);
  auto wanted = [](const std::vector<Pair>& t) {
    std::vector<double> w;
    for (const Pair& p : t) w.push_back(p.want);
    return w;
  };
  expect_run({"MAK", "3", "SPD"}, " RESULTS INTO GRID#        1\n");
  expect_run({"MAK", "5", "SUB", "6", "-GRID", "20"}, " RESULTS INTO GRID#       20\n");
  expect_run({"MAK", "7", "SUBL", "8", "-NAME", "lnratio"}, " RESULTS INTO GRID#        2\n");
  const fx::Slot spd = slot(1, 1), sub = slot(1, 20), subl = slot(1, 2);
  EXPECT_TRUE(close_to(spd.values, wanted(speed), 1e-6));
  EXPECT_TRUE(close_to(sub.values, wanted(difference), 1e-6));
  EXPECT_TRUE(close_to(subl.values, wanted(ratio), 1e-6));
  // Each result carries the entry of the grid read last, here the second.
  EXPECT_EQ(spd.name(), "SPD ");
  EXPECT_EQ(sub.name(), "B   ");
  EXPECT_EQ(subl.name(), "LNRA");
  for (const fx::Slot* r : {&spd, &sub, &subl}) {
    EXPECT_EQ(r->entry[5], 96002u);
    EXPECT_EQ(r->units(), "MPS ");
  }
  EXPECT_EQ(spd.entry[1], speed.size());
  EXPECT_EQ(sub.entry[1], difference.size());
  EXPECT_EQ(spd.entry[4], 128064u);
  EXPECT_EQ(sub.entry[4], 128064u + 19 * 9000);

  // -V names the second grid of SPD, whose entry the result takes.
  expect_run({"MAK", "4", "SPD", "-V", "3"}, " RESULTS INTO GRID#        9\n");
  EXPECT_EQ(slot(1, 9).values, spd.values);
  EXPECT_EQ(slot(1, 9).entry[5], 96001u);
}

TEST_F(Grdcalc, MakeFillsLevels) {
  fx::Image im = empty();
  fx::Grid g;  // 3 x 4 x 2
  g.levels = 3;
  fx::put_grid(im, 3, g, 3);
  save(1, im);
  std::vector<double> a;
  for (size_t i = 0; i < 36; i++) a.push_back(fx::value(3, i));
  struct Case {
    std::vector<std::string> args;
    int from, to;  // levels filled
    double value;
  };
  const std::vector<Case> cases = {
      {{"MAK", "3", "FIL", "MISS", "2", "2"}, 2, 2, MISS},
      {{"MAK", "3", "FIL", "273.15"}, 1, 3, 273.15f},
      {{"MAK", "3", "FIL"}, 1, 3, 0},
      {{"MAK", "3", "FIL", "-5", "2"}, 2, 3, -5},
      {{"MAK", "3", "FIL", "1", "0", "99"}, 1, 3, 1},  // levels outside the grid are not there to fill
      {{"MAK", "3", "FIL", "1", "3", "1"}, 0, -1, 1},
  };
  int slot_used = 0;
  for (const Case& c : cases) {
    slot_used += slot_used == 2 ? 2 : 1;  // slot 3 holds the input
    char done_text[64];
    std::snprintf(done_text, sizeof done_text, " RESULTS INTO GRID# %8d\n", slot_used);
    expect_run(c.args, done_text);
    std::vector<double> want = a;
    for (int l = c.from; l >= 1 && l <= c.to; l++)
      for (size_t i = 0; i < 12; i++) want[size_t(l - 1) * 12 + i] = c.value;
    const fx::Slot r = slot(1, slot_used);
    EXPECT_TRUE(close_to(r.values, want, 0)) << c.args[3 < c.args.size() ? 3 : 2];
    EXPECT_EQ(r.name(), "U   ");
  }
}

TEST_F(Grdcalc, MakeFailures) {
  fx::Image im = empty();
  fx::Grid g, small = column(4);
  fx::put_grid(im, 3, g, 3);
  fx::put_grid(im, 4, g, 4);
  fx::put_grid(im, 5, small, 5);
  fx::put_grid(im, 20, g, 20);
  save(1, im);
  expect_failure({"MAK", "3", "XYZ"}, "INVALID OPTION XYZ         \n");
  expect_failure({"MAK", "20", "XYZ"}, "GRID NOT FOUND       21\n");
  expect_failure({"MAK", "20", "EXT"}, "INVALID OPTION EXT         \n");  // reads only grid 20
  expect_failure({"MAK", "3", "SUB"}, "GRID NOT FOUND \n");            // grid 0
  expect_failure({"MAK", "9", "SPD"}, "GRID NOT FOUND        9\n");
  expect_failure({"MAK", "4", "SPD"}, " ---GRIDS DONT MATCH.\n");
  expect_failure({"MAK", "3", "SPD", "-GRID", "2001"}, " ---NO MORE ROOM IN GRID FILE.\n");
  expect_failure({"MAK", "3", "FIL", "warm"}, "", false);
}

struct Sum {
  std::vector<float> in;
  double want;
};

TEST_F(Grdcalc, AddSumsTheValidValues) {
  // Exactly 1.0e30 is missing here.
  const std::vector<Sum> table = {{{1, 2, 3}, 6},          {{1.0e30f, 2, 3}, 5},     {{MISS, MISS, MISS}, MISS},
                                  {{NaN, 1, 1}, 2},        {{-1, 1.0e30f, 2.0e30f}, -1}, {{0.5f, 0.25f, -0.75f}, 0}};
  fx::Image im = empty();
  for (int k = 0; k < 3; k++) {
    std::vector<float> v;
    for (const Sum& s : table) v.push_back(s.in[size_t(k)]);
    fx::put_values(im, 3 + k, column(v.size(), "Q   ", 96100 + k), v);
  }
  fx::put_values(im, 7, column(2), {1, 2});
  save(1, im);
  expect_run({"ADD", "3", "4", "5", "-NAME", "total"}, "RESULTS INTO GRID#        1\n");
  std::vector<double> want;
  for (const Sum& s : table) want.push_back(s.want);
  fx::Slot r = slot(1, 1);
  EXPECT_TRUE(close_to(r.values, want, 1e-6));
  EXPECT_EQ(r.name(), "TOTA");
  EXPECT_EQ(r.entry[5], 96102u);  // the last grid's entry
  expect_run({"ADD", "4"}, "RESULTS INTO GRID#        2\n");
  EXPECT_EQ(slot(1, 2).name(), "    ");
  std::vector<float> alone = slot(1, 4).values;
  alone[4] = MISS;  // 1.0e30 alone is missing
  EXPECT_EQ(slot(1, 2).values, alone);
  expect_failure({"ADD", "3", "3", "3", "3", "3", "3", "3"}, "ADD OPTION - INVALID NUMBER OF GRIDS =        7\n");
  expect_failure({"ADD"}, "ADD OPTION - INVALID NUMBER OF GRIDS = \n");
  expect_failure({"ADD", "3", "6"}, "GRID NOT FOUND        6\n");
  expect_failure({"ADD", "3", "7"}, " ---GRIDS DONT MATCH.\n");
}

struct Three {
  float a, b, c;
  double want;
};

TEST_F(Grdcalc, HumidityPotentialTemperatureAndVerticalVelocity) {
  // Exactly 1.0e30 takes part as a value in all three; above it is missing.
  // q g/kg, T K, P mb -> RH %.
  const std::vector<Three> rh = {{10, 293.15f, 1000, 66.96934740712751}, {5, 273.16f, 850, 111.03124181712154},
                                 {1, 250, 500, 84.85964507657815},       {15, 300, 1013.25f, 66.48782855397606},
                                 {2, 230, 300, 719.2555967466932},       {10, 273.16f, 1.0e30f, 2.6314150379106648e+29},
                                 {10, MISS, 1000, MISS},                 {MISS, 280, 900, MISS},
                                 {10, 280, 2.0e30f, MISS},               {10, 0, 1000, MISS}};
  // T K, P mb -> theta K and 300 - theta.
  const std::vector<Three> theta = {{293.15f, 1000, 0, 293.15},          {273.16f, 850, 0, 286.1562865196197},
                                    {250, 500, 0, 304.81377351907577},    {300, 700, 0, 332.2180427514849},
                                    {220, 250, 0, 327.0482565748233},     {MISS, 500, 0, MISS},
                                    {250, 0, 0, MISS},                    {1.0e30f, 1000, 0, 1.0e30}};
  const std::vector<double> theta_300 = {6.850000000000023, 13.843713480380302, -4.813773519075767,
                                         -32.218042751484916, -27.048256574823313, MISS, MISS, -1.0e30};
  // omega, T, P -> w.
  const std::vector<Three> w = {{-0.5f, 280, 800, 5.137125}, {0.25f, 300, 1000, -2.201625}, {-2, 250, 500, 29.355},
                                {0, 280, 900, 0},            {1, MISS, 500, MISS},         {1, 280, 0, MISS},
                                {1.0e30f, 280, 800, -1.027425e31}, {1, 1.0e30f, 1000, -2.9355e28}};
  fx::Image im = empty();
  auto put = [&](int first, const std::vector<Three>& t, std::vector<const char*> names) {
    std::vector<float> a, b, c;
    for (const Three& x : t) a.push_back(x.a), b.push_back(x.b), c.push_back(x.c);
    fx::put_values(im, first, column(t.size(), names[0], 96201), a);
    fx::put_values(im, first + 1, column(t.size(), names[1], 96202), b);
    if (names.size() > 2) fx::put_values(im, first + 2, column(t.size(), names[2], 96203), c);
  };
  put(3, rh, {"Q   ", "T   ", "P   "});
  put(6, theta, {"T   ", "P   "});
  put(8, w, {"OMEG", "T   ", "P   "});
  fx::put_values(im, 11, column(2), {1, 2});
  save(1, im);
  auto wanted = [](const std::vector<Three>& t) {
    std::vector<double> v;
    for (const Three& x : t) v.push_back(x.want);
    return v;
  };

  expect_run({"RH", "3", "4", "5"}, " RH INTO GRID#        1\n");
  fx::Slot r = slot(1, 1);
  EXPECT_TRUE(close_to(r.values, wanted(rh), 2e-6));
  EXPECT_EQ(r.name(), "RH  ");
  EXPECT_EQ(r.units(), "PCT ");
  EXPECT_EQ(r.entry[5], 96201u);  // q's entry

  expect_run({"THE", "6", "7"}, " THETA INTO GRID#        2\n");
  expect_run({"THE", "6", "7", "300"}, " THETA INTO GRID#       12\n");
  r = slot(1, 2);
  EXPECT_TRUE(close_to(r.values, wanted(theta), 2e-6));
  EXPECT_EQ(r.name(), "THET");
  EXPECT_EQ(r.units(), "K   ");
  EXPECT_EQ(r.entry[5], 96201u);  // T's entry
  EXPECT_TRUE(close_to(slot(1, 12).values, theta_300, 2e-6));

  expect_run({"W", "8", "9", "10", "-GRID", "30"}, " W INTO GRID#       30\n");
  r = slot(1, 30);
  EXPECT_TRUE(close_to(r.values, wanted(w), 2e-6));
  EXPECT_EQ(r.name(), "W   ");
  EXPECT_EQ(r.units(), "MPS ");

  for (const std::vector<std::string>& args : {std::vector<std::string>{"RH", "3", "11", "5"}, {"RH", "3", "4", "11"},
                                                {"THE", "6", "11"}, {"W", "11", "9", "10"}})
    expect_failure(args, " ---GRIDS DONT MATCH.\n");
  expect_failure({"RH", "3", "4", "40"}, "GRID NOT FOUND       40\n");
  expect_failure({"W", "8", "9", "10", "-GRID", "5000"}, " ---NO MORE ROOM IN GRID FILE.\n");
}

// ---- Time ----

// A grid on a latitude-longitude grid along the equator, 1 degree apart
// (kind 1), holding f(row, column, level) = 100 level + 10 row + column.
fx::Grid lat_lon(int rows, int columns, int levels, int date, int time, const char* name = "T   ") {
  fx::Grid g;
  g.rows = rows;
  g.columns = columns;
  g.levels = levels;
  g.date = date;
  g.time = time;
  g.name = name;
  g.projection = 1;
  g.lat = 0;
  g.rowinc = 10000;
  return g;
}

double f(int r, int c, int l) { return 100.0 * l + 10.0 * r + c; }

std::vector<double> plus(std::vector<double> v, double add) {
  for (double& x : v) x = x == MISS ? MISS : x + add;
  return v;
}

std::vector<float> field(const fx::Grid& g, double add = 0) {
  std::vector<float> v;
  for (int l = 1; l <= g.levels; l++)
    for (int c = 1; c <= g.columns; c++)
      for (int r = 1; r <= g.rows; r++) v.push_back(static_cast<float>(f(r, c, l) + add));
  return v;
}

// The field shifted by (rows, columns), missing where the shift leaves the
// grid (beyond 0.01 of a step), less an offset.
std::vector<double> shifted(const fx::Grid& g, double rs, double cs, double offset = 0) {
  std::vector<double> v;
  for (int l = 1; l <= g.levels; l++)
    for (int c = 1; c <= g.columns; c++)
      for (int r = 1; r <= g.rows; r++) {
        const double rr = r + rs, cc = c + cs;
        v.push_back(rr < 0.99 || rr > g.rows + 0.01 || cc < 0.99 || cc > g.columns + 0.01
                        ? MISS
                        : f(1, 1, l) + 10.0 * (rr - 1) + (cc - 1) - offset);
      }
  return v;
}

// Motions (m/s) that move a grid an hour after the target by a quarter of a
// column east and half a row (rows run north to south).
const std::string kQuarterColumn = "7.7178472", kHalfRow = "-15.435694";

TEST_F(Grdcalc, LagShiftsAGridToAnotherTime) {
  fx::Image im = empty();
  const fx::Grid g = lat_lon(4, 5, 2, 96123, 10000);
  fx::put_values(im, 3, g, field(g));
  const fx::Grid u = lat_lon(4, 5, 2, 96123, 10000, "U   ");
  fx::put_values(im, 4, u, field(u));
  std::vector<float> holes = field(g);
  holes[1 + 4 * 2] = MISS;          // row 2, column 3, level 1
  holes[1 + 4 * 2 + 20] = 1.0e30f;  // and level 2: exactly 1.0e30 is missing here too
  fx::put_values(im, 5, g, holes);
  fx::Grid kind2 = g;
  kind2.projection = 2;
  fx::put_values(im, 6, kind2, field(g));
  save(1, im);

  // No motion: a copy, with the grid's own entry.
  expect_run({"LAG", "3"}, " LAGRANGE TRANSFORM INTO GRID#        1\n");
  fx::Slot r = slot(1, 1), in = slot(1, 3);
  EXPECT_EQ(r.values, in.values);
  in.entry[4] = r.entry[4];
  EXPECT_EQ(r.entry, in.entry);

  expect_run({"LAG", "3", "96123", "0", kQuarterColumn}, " LAGRANGE TRANSFORM INTO GRID#        2\n");
  EXPECT_TRUE(close_to(slot(1, 2).values, shifted(g, 0, 0.25), 1e-6));
  expect_run({"LAG", "3", "96123", "0", "0", kHalfRow}, " LAGRANGE TRANSFORM INTO GRID#        7\n");
  EXPECT_TRUE(close_to(slot(1, 7).values, shifted(g, 0.5, 0), 1e-6));
  expect_run({"LAG", "3", "96123", "0", "-" + kQuarterColumn, kHalfRow}, " LAGRANGE TRANSFORM INTO GRID#        8\n");
  EXPECT_TRUE(close_to(slot(1, 8).values, shifted(g, 0.5, -0.25), 1e-6));
  // A wind component has the motion's own component taken off.
  expect_run({"LAG", "4", "96123", "0", kQuarterColumn}, " LAGRANGE TRANSFORM INTO GRID#        9\n");
  EXPECT_TRUE(close_to(slot(1, 9).values, shifted(u, 0, 0.25, 7.7178472), 1e-6));
  // Beyond the grid: all missing.
  expect_run({"LAG", "3", "96123", "0", "1000"}, " LAGRANGE TRANSFORM INTO GRID#       10\n");
  EXPECT_EQ(slot(1, 10).values, std::vector<float>(40, MISS));

  // A missing corner drops out and the others are renormalised, so no part
  // of the missing value leaks into the result; with less than 0.6 of the
  // weight left the point is missing.
  expect_run({"LAG", "5", "96123", "0", kQuarterColumn}, " LAGRANGE TRANSFORM INTO GRID#       11\n");
  std::vector<double> want = shifted(g, 0, 0.25);
  for (int l : {0, 20}) {
    want[1 + 4 * 1 + l] = f(2, 2, 1 + l / 20);  // 0.75 of the weight on (2, 2)
    want[1 + 4 * 2 + l] = MISS;                 // 0.25 left on (2, 4)
  }
  EXPECT_TRUE(close_to(slot(1, 11).values, want, 1e-6));

  // The default target, day 0: more seconds than 32 bits hold. A motion of
  // half a column over that time.
  expect_run({"LAG", "3", "0", "0", "1.8278667E-5"}, " LAGRANGE TRANSFORM INTO GRID#       12\n");
  EXPECT_TRUE(close_to(slot(1, 12).values, shifted(g, 0, 0.5), 1e-5));

  expect_failure({"LAG", "6", "96123", "0", "1"}, "MUST BE PSUEDO-MERCATOR GRID \n", false);
  expect_failure({"LAG", "13"}, "GRID NOT FOUND       13\n");
}

TEST_F(Grdcalc, LagOnGridsOfOneRowOrColumn) {
  fx::Image im = empty();
  const fx::Grid row = lat_lon(1, 5, 1, 96123, 10000), col = lat_lon(5, 1, 1, 96123, 10000),
                 point = lat_lon(1, 1, 2, 96123, 10000);
  fx::put_values(im, 3, row, field(row));
  fx::put_values(im, 4, col, field(col));
  fx::put_values(im, 5, point, field(point));
  save(1, im);
  expect_run({"LAG", "3", "96123", "0", kQuarterColumn, kHalfRow}, " LAGRANGE TRANSFORM INTO GRID#        1\n");
  EXPECT_EQ(slot(1, 1).values, std::vector<float>(5, MISS)) << "the one row moves half a row away";
  expect_run({"LAG", "3", "96123", "0", kQuarterColumn}, " LAGRANGE TRANSFORM INTO GRID#        2\n");
  EXPECT_TRUE(close_to(slot(1, 2).values, shifted(row, 0, 0.25), 1e-6));
  expect_run({"LAG", "4", "96123", "0", "0", "-0.1"}, " LAGRANGE TRANSFORM INTO GRID#        6\n");
  // A small fraction of a row: the last row still reads from within 0.01
  // beyond it.
  EXPECT_TRUE(close_to(slot(1, 6).values, shifted(col, 0.1 * 3600 / 111137, 0), 1e-6));
  for (int g : {3, 4, 5}) {
    const RunResult r = run({"LAG", std::to_string(g)});
    EXPECT_EQ(r.status, 0);
  }
  EXPECT_EQ(slot(1, 9).values, slot(1, 5).values);
}

TEST_F(Grdcalc, IntInterpolatesThePairThatBracketsTheTime) {
  fx::Image im = empty();
  const fx::Grid g5 = lat_lon(4, 5, 2, 96123, 60000), g6 = lat_lon(4, 5, 2, 96123, 180000),
                 g7 = lat_lon(4, 5, 2, 96124, 0), g8 = lat_lon(3, 5, 2, 96124, 120000);
  fx::put_values(im, 5, g5, field(g5));
  std::vector<float> later = field(g6, 20);
  later[3] = MISS;
  later[4] = 1.0e30f;  // missing here too
  fx::put_values(im, 6, g6, later);
  fx::put_values(im, 7, g7, field(g7, 50));
  fx::put_values(im, 8, g8, field(g8));
  save(1, im);
  const std::vector<double> base = shifted(g5, 0, 0);

  expect_run({"INT", "5", "96123", "120000"}, " INTERP INTO GRID#        1\n");
  fx::Slot r = slot(1, 1), current = slot(1, 6);
  std::vector<double> want = plus(base, 10);
  want[3] = want[4] = MISS;
  EXPECT_TRUE(close_to(r.values, want, 1e-6));
  EXPECT_EQ(r.entry[5], 96123u);
  EXPECT_EQ(r.entry[6], 120000u);
  current.entry[4] = r.entry[4];
  current.entry[6] = 120000;
  EXPECT_EQ(r.entry, current.entry) << "the later grid's entry, at the target time";

  // All the weight on the earlier grid (the later one still has to be valid).
  expect_run({"INT", "5", "96123", "60000"}, " INTERP INTO GRID#        2\n");
  want = base;
  want[3] = want[4] = MISS;
  EXPECT_TRUE(close_to(slot(1, 2).values, want, 0));
  expect_failure({"INT", "5", "96123", "190000"}, "TIME NOT IN RANGE \n");
  // 1/6 of the way from 6 (18:00) to 7 (00:00).
  expect_run({"INT", "5", "96123", "190000", "-SETDEL", "1", "3"}, " INTERP INTO GRID#        3\n");
  want = plus(base, 20 + 30.0 / 6);
  want[3] = want[4] = MISS;
  EXPECT_TRUE(close_to(slot(1, 3).values, want, 1e-6));
  expect_run({"INT", "5", "96124", "0", "-SETDEL", "2", "2"}, " INTERP INTO GRID#        4\n");
  EXPECT_EQ(slot(1, 4).values, slot(1, 7).values);
  // Both grids shifted to 07:00 with the motion: 5, an hour earlier, by a
  // quarter column west; 6, eleven hours later, by 2.75 columns east.
  expect_run({"INT", "5", "96123", "70000", "-LAG", kQuarterColumn, "0"}, " INTERP INTO GRID#        9\n");
  const std::vector<double> a = shifted(g5, 0, -0.25), b = plus(shifted(g6, 0, 2.75), 20);
  want.clear();
  for (size_t i = 0; i < a.size(); i++)
    want.push_back(a[i] == MISS || b[i] == MISS ? MISS : (11 * a[i] + b[i]) / 12);
  EXPECT_TRUE(close_to(slot(1, 9).values, want, 1e-6));

  expect_failure({"INT", "5", "96123", "190000", "-SETDEL", "0", "1000000"}, "TIME NOT IN RANGE \n");
  expect_failure({"INT", "7", "96124", "60000", "-SETDEL", "1"}, "GRID SIZES DO NOT MATCH \n");
  // Slot 9 holds the last result, slot 10 nothing.
  expect_failure({"INT", "7", "96125", "0", "-SETDEL", "1", "5"}, "GRID NOT FOUND       10\n");
  expect_failure({"INT", "20", "96123", "0"}, "GRID NOT FOUND       20\n");
}

TEST_F(Grdcalc, AveInterpolatesTwoGridsWithoutShifting) {
  fx::Image im = empty();
  const fx::Grid g3 = lat_lon(4, 5, 2, 96123, 0), g4 = lat_lon(4, 5, 2, 96124, 0),
                 g5 = lat_lon(4, 5, 2, 96366, 120000), g6 = lat_lon(4, 5, 2, 97001, 120000),
                 g7 = lat_lon(4, 4, 2, 96124, 120000);
  fx::put_values(im, 3, g3, field(g3));
  fx::put_values(im, 4, g4, field(g4, 40));
  fx::put_values(im, 5, g5, field(g5));
  fx::put_values(im, 6, g6, field(g6, 8));
  fx::Grid kind2 = g7;
  kind2.projection = 2;  // not shifted, so any projection
  fx::put_values(im, 7, kind2, field(g7));
  save(1, im);
  const std::vector<double> base = shifted(g3, 0, 0);

  expect_run({"AVE", "0", "3", "4"}, " INTERP INTO GRID#        1\n");
  fx::Slot r = slot(1, 1), later = slot(1, 4);
  EXPECT_TRUE(close_to(r.values, plus(base, 20), 1e-6));
  later.entry[4] = r.entry[4];
  later.entry[5] = 96123;
  later.entry[6] = 120000;
  EXPECT_EQ(r.entry, later.entry) << "g2's entry at the midpoint";
  expect_run({"AVE", "10", "3", "4", "96123", "60000"}, " INTERP INTO GRID#       10\n");
  EXPECT_TRUE(close_to(slot(1, 10).values, plus(base, 10), 1e-6));
  expect_run({"AVE", "0", "5", "6"}, " INTERP INTO GRID#        2\n");
  EXPECT_EQ(slot(1, 2).entry[5], 97001u) << "the midpoint of the last day of a leap year and the next noon";
  EXPECT_EQ(slot(1, 2).entry[6], 0u);
  EXPECT_TRUE(close_to(slot(1, 2).values, plus(base, 4), 1e-6));
  expect_run({"AVE", "0", "3", "4", "96124", "0"}, " INTERP INTO GRID#        8\n");
  EXPECT_EQ(slot(1, 8).values, slot(1, 4).values);

  for (const std::vector<std::string>& args : {std::vector<std::string>{"AVE", "0", "4", "3"}, {"AVE", "0", "3", "3"},
                                                {"AVE", "0", "3", "4", "96124", "1"}, {"AVE", "0", "3", "4", "96122"}})
    expect_failure(args, "TIME NOT IN RANGE \n");
  expect_failure({"AVE", "0", "3", "7"}, "GRID SIZES DO NOT MATCH \n");
  expect_failure({"AVE", "0", "3", "9"}, "GRID NOT FOUND        9\n");
  expect_failure({"AVE", "3000", "3", "4"}, " ---NO MORE ROOM IN GRID FILE.\n");
}

TEST_F(Grdcalc, TraceLinesOfTheTimeCommands) {
  fx::Image im = empty();
  const fx::Grid g3 = lat_lon(4, 5, 2, 96123, 0), g4 = lat_lon(4, 5, 2, 96124, 0);
  fx::put_values(im, 3, g3, field(g3));
  fx::put_values(im, 4, g4, field(g4));
  save(1, im);
  expect_run({"AVE", "0", "3", "4", "-DEBUG"},
             "IGRID           0        3        4        0        0        0\n"
             "JI             40    35187        0       40    35186        0\n"
             "LDAY        96123   120000    35186    43200        0        0\n"
             "DIFA     43200.00 43200.00     0.50     0.50     0.00     0.00\n"
             " INTERP INTO GRID#        1\n");
  expect_run({"LAG", "3", "96122", "230000", kQuarterColumn, "-DEBUG"},
             "LAG          1.00     1.00     0.00     0.25     0.00     0.00\n"
             "IDIF         3600    96123        0    96122   230000        0\n"
             " LAGRANGE TRANSFORM INTO GRID#        2\n");
  expect_run({"INT", "3", "96123", "60000", "-SETDEL", "1", "2", "-DEBUG"},
             "IGRID           3    96123    60000        1        2        0\n"
             "KDAY        35186    21600        1       40    35186        0\n"
             "ILOOP           1        4    35186        0    35187        0\n"
             "LAG          1.00     1.00     0.00     0.00     0.00     0.00\n"
             "IDIF        64800    96124        0    96123    60000        0\n"
             "LAG          1.00     1.00     0.00     0.00     0.00     0.00\n"
             "IDIF       -21600    96123        0    96123    60000        0\n"
             "DIFA     21600.00 64800.00     0.75     0.25     0.00     0.00\n"
             " INTERP INTO GRID#        5\n");
}

}  // namespace
