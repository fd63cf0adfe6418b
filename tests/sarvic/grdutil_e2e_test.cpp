// grdutil run in an empty folder: every command's standard output compared
// whole, the files it makes and changes checked byte for byte, and every
// failure a message and status 1 with the files as they were.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "kbdf_fixture.h"
#include "run.h"
#include "sarvic/sarvic.h"

namespace {

namespace fx = talvor::test::kbdf;
using talvor::test::program;
using talvor::test::read_file;
using talvor::test::RunResult;
using talvor::test::TempDir;
using talvor::test::write_file;

// Exactly 32 characters, the two closing spaces included: fx::made_file reads it as eight groups
// of four, and the LIS test expects all 32 at the end of the line.
const char kDescription[] = "SOUNDINGS OF THE 96123 12Z RUN  ";

// The program path comes out in capitals but the word "done" after it stays small, so it never
// matches the "DONE" line that some commands print before it.
std::string done() { return fx::done_line("grdutil"); }

// The date comes from the library's own getday_, so it has the same form as the one MAK and DIR
// store in header word 9.
int today() {
  int d = 0;
  getday_(&d);
  return d;
}

class Grdutil : public ::testing::Test {
 protected:
  // Calls within one test share dir_, so each command finds the files that earlier calls or
  // write_file left there.
  RunResult run(const std::vector<std::string>& args) { return fx::run_tool("grdutil", args, dir_.path()); }
  std::string file(int n) const { return dir_.file(fx::file_name(n)); }
  bool exists(int n) const {
    struct stat st {};
    return ::stat(file(n).c_str(), &st) == 0;
  }
  // MaxSize 9000, project 4321, made 95200, a grid of U (seed 3) and one of
  // T (seed 7) in the given slots.
  static fx::Image source(int u_slot = 3, int t_slot = 7) {
    // MaxSize 9000 gives 2000 slots, the format's limit. With the default slots, U's values start
    // at word 2 x 9000 + 128064 = 146064 and T's at 6 x 9000 + 128064 = 182064. T has 3 x 4 x 5 =
    // 60 values, so the file ends at word 182124, and the gaps between hold the fill word.
    fx::Image im = fx::made_file(9000, 95200, kDescription);
    im.words[8] = 4321;
    fx::Grid u, t;
    t.name = "T   ";
    t.units = "K   ";
    t.levels = 5;
    // Goes into entry word 40, which a copy has to carry along unchanged.
    t.extra = 99;
    fx::put_grid(im, u_slot, u, 3);
    fx::put_grid(im, t_slot, t, 7);
    return im;
  }
  // GoogleTest builds a new fixture object for each test, so no test sees another's files.
  TempDir dir_;
};

TEST_F(Grdutil, MakeListAndRewriteTheHeader) {
  // Small letters name a command as well as capitals, and without a size MAK uses MaxSize 9000.
  RunResult r = run({"mak", "5"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "DONE\n" + done());
  const int date = today();
  EXPECT_TRUE(fx::same_bytes(read_file(file(5)), fx::made_file(9000, date, std::string(32, ' ').c_str()).bytes()));
  r = run({"MAK", "5", "100"});  // already there: nothing changes
  EXPECT_EQ(r.out, "DONE\n" + done());
  EXPECT_TRUE(fx::same_bytes(read_file(file(5)), fx::made_file(9000, date, std::string(32, ' ').c_str()).bytes()));
  // 100000000 / 100000 = 1000 slots, fewer than the limit of 2000, which is the MAXNUM expected in
  // line12.
  ASSERT_EQ(run({"MAK", "12", "100000"}).status, 0);
  // Written directly rather than made by MAK, so that its project and date differ from those of
  // files 5 and 12 and the LIS filters have something to tell apart.
  write_file(file(1), source().bytes());

  const std::string heading =
      " 3-D GRIDFILE PROJ CREATED MAXSIZ MAXNUM IDENT\n"
      " ------------ ---- ------- ------ ------ -----------------------\n";
  const std::string d = std::to_string(date);
  const std::string blanks(32, ' ');
  const std::string line1 = "         1    4321   95200   9000   2000 " + std::string(kDescription) + "\n";
  // The date is padded to a column of 8, so the line is right however many digits getday_ gives.
  const std::string line5 = "         5    9999" + std::string(8 - d.size(), ' ') + d + "   9000   2000 " + blanks + "\n";
  const std::string line12 = "        12    9999" + std::string(8 - d.size(), ' ') + d + " 100000   1000 " + blanks + "\n";
  const std::string end = "  ---END OF LISTING\n";
  // Numbers in the range that have no file are passed over without a message.
  EXPECT_EQ(run({"LIS", "1", "20"}).out, heading + line1 + line5 + line12 + end + done());
  EXPECT_EQ(run({"LIS"}).out, heading + line1 + end + done());
  EXPECT_EQ(run({"LIS", "-3", "7"}).out, heading + line1 + line5 + end + done());  // file numbers start at 1
  // One number after -PRO selects that project alone; two, as in the next check, give a range.
  EXPECT_EQ(run({"LIS", "1", "9999", "-PRO", "9999"}).out, heading + line5 + line12 + end + done());
  EXPECT_EQ(run({"LIS", "1", "9999", "-P", "4000", "5000"}).out, heading + line1 + end + done());
  EXPECT_EQ(run({"LIS", "1", "99999", "-DAY", "95000", "95365"}).out, heading + line1 + end + done());
  EXPECT_EQ(run({"LIS", "13", "2"}).out, heading + end + done());
  EXPECT_EQ(run({"LIS", "0"}).out, heading + end + done());  // file 0 is none, file 1 is not asked for

  // DIR rewrites only the description, the project and the date.
  fx::Image want = source();
  for (int i = 0; i < 8; i++) want.words[size_t(i)] = 0x20202020;
  want.words[8] = 5;
  want.words[9] = 96123;
  // The date comes before the project: 96123 goes to word 9 and 5 to word 8.
  r = run({"DIR", "1", "96123", "5"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "DONE\n" + done());
  EXPECT_TRUE(fx::same_bytes(read_file(file(1)), want.bytes()));
  // Left out, the project becomes 0, not the 9999 that MAK writes, and the date becomes today's.
  ASSERT_EQ(run({"DIR", "1"}).status, 0);
  want.words[8] = 0;
  want.words[9] = static_cast<uint32_t>(date);
  EXPECT_TRUE(fx::same_bytes(read_file(file(1)), want.bytes()));
}

TEST_F(Grdutil, CopyKeepsOrPacksTheSlots) {
  const fx::Image src = source();
  write_file(file(1), src.bytes());
  RunResult r = run({"COP", "1", "2"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, " DONE COPYING TO 3-D GRIDFILE #        2\n" + done());
  EXPECT_TRUE(fx::same_bytes(read_file(file(2)), src.bytes()));  // the same slots, header words 0 to 12 too
  EXPECT_TRUE(fx::same_bytes(read_file(file(1)), src.bytes()));

  r = run({"MOV", "1", "3", "rename"});
  EXPECT_EQ(r.out, " DONE COPYING TO 3-D GRIDFILE #        3\n" + done());
  // The grids of slots 3 and 7 move to slots 1 and 2 in the same order. Their data offsets must
  // change too, to 128064 and 137064, or the bytes would differ.
  EXPECT_TRUE(fx::same_bytes(read_file(file(3)), source(1, 2).bytes()));
}

TEST_F(Grdutil, CopyFailuresLeaveEveryFileAsItWas) {
  const fx::Image src = source();
  write_file(file(1), src.bytes());
  // Not a grid file at all: the destination is refused because it exists, whatever it holds.
  write_file(file(2), "exists");
  struct Case {
    std::vector<std::string> args;
    std::string out;
  };
  // Only the refusal of equal numbers ends without the closing line. COP without numbers gets that
  // same refusal, and no command at all shows as blanks where the option would stand.
  const std::vector<Case> cases = {
      {{"COP", "1", "1"}, "SOURCE AND DESTINATION MUST BE DIFFERENT\n"},
      {{"COP"}, "SOURCE AND DESTINATION MUST BE DIFFERENT\n"},
      {{"COP", "1", "2"}, " MUST FIRST QUIT DESTINATION 3-D GRID FILE         2\n" + done()},
      {{"COP", "8", "9"}, " CANT OPEN 3-D GRID FILE        8\n" + done()},
      {{"COP", "1", "10000"}, " CANT CREATE 3-D GRID FILE    10000\n" + done()},
      {{"DIR", "8"}, " CANT OPEN 3-D GRID FILE        8\n" + done()},
      {{"MAK", "0"}, " CANT CREATE 3-D GRID FILE \n" + done()},
      {{"XYZ", "1"}, " INVALID OPTION XYZ\n" + done()},
      {{}, " INVALID OPTION    \n" + done()},
  };
  for (const Case& c : cases) {
    RunResult r = run(c.args);
    EXPECT_EQ(r.status, 1) << c.out;
    EXPECT_EQ(r.out, c.out);
  }
  EXPECT_TRUE(fx::same_bytes(read_file(file(1)), src.bytes()));
  EXPECT_TRUE(fx::same_bytes(read_file(file(2)), "exists"));
  EXPECT_FALSE(exists(9));

  // Too large to copy, damaged headers and damaged grids.
  fx::Image big = fx::made_file(200000, 95200);
  write_file(file(4), big.bytes());
  RunResult r = run({"COP", "4", "5"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "FILE EXCEEDS THE MAXIMUM ALLOWABLE SIZE\n" + done());
  fx::Image lying = src;
  // Word 12 is the data start, which must be 128064. DIR has to check it as well, before it writes
  // anything to the header.
  lying.words[12] = 0;
  write_file(file(6), lying.bytes());
  for (const std::vector<std::string>& args : {std::vector<std::string>{"COP", "6", "7"}, {"DIR", "6", "1", "1"}}) {
    r = run(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, " DAMAGED 3-D GRID FILE        6\n  the data start is not 128064\n" + done());
  }
  EXPECT_TRUE(fx::same_bytes(read_file(file(6)), lying.bytes()));
  fx::Image cut = src;
  // T's values end the file, so this leaves 57 of its 60 while U in slot 3 stays whole; the
  // message must name slot 7.
  cut.words.resize(cut.words.size() - 3);  // slot 7's values stop short
  write_file(file(8), cut.bytes());
  r = run({"COP", "8", "9"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, " DAMAGED GRID #        7\n" + done());
  EXPECT_TRUE(fx::same_bytes(read_file(file(8)), cut.bytes()));
  EXPECT_FALSE(exists(5));
  EXPECT_FALSE(exists(7));
}

TEST_F(Grdutil, BadNumbersAndBadMaxSizesMakeNothing) {
  RunResult r = run({"MAK", "3x"});
  EXPECT_EQ(r.status, 0) << "a number followed by other characters reads as the number";
  EXPECT_TRUE(exists(3));
  // These stop with nothing on standard output, not even the closing line; the message goes to
  // standard error.
  for (const std::vector<std::string>& args : {std::vector<std::string>{"MAK", "abc"}, {"MAK", "4", "1.5"},
                                                {"LIS", "1", "-PRO", "x"}, {"DIR", "3", "date"}}) {
    r = run(args);
    EXPECT_EQ(r.status, 1) << args[1];
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("cannot read a number"), std::string::npos) << r.err;
  }
  EXPECT_FALSE(exists(4));
  // A MaxSize of 0 is reported without its number, while -5 is printed in a column of 9.
  r = run({"MAK", "6", "0"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "IGMK3D ERROR----INVALID MAXSIZ \n");
  r = run({"MAK", "6", "-5"});
  EXPECT_EQ(r.out, "IGMK3D ERROR----INVALID MAXSIZ       -5\n");
  EXPECT_FALSE(exists(6));
  // The count in the message includes the program name: 100 arguments make 101 words.
  std::vector<std::string> many(100, "1");
  many[0] = "LIS";
  r = run(many);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "TOO MANY COMMAND-LINE WORDS      101\n");
}

TEST_F(Grdutil, DeleteWarnsOnLongRangesAndKeepsTheFiles) {
  const fx::Image src = source();
  write_file(file(1), src.bytes());
  write_file(file(3), src.bytes());
  // A range of 20 numbers brings the warning and one of 16, checked below, does not.
  RunResult r = run({"DEL", "1", "20"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            "GRDUTIL ==============> GRID WARNING <============\n"
            "GRDUTIL \n"
            " GRDUTIL DONE #       1\n"
            " GRDUTIL DONE #       3\n"
            "DONE\n" +
                done());
  EXPECT_EQ(run({"DEL", "1", "16"}).out, " GRDUTIL DONE #       1\n GRDUTIL DONE #       3\nDONE\n" + done());
  // The warning goes by the numbers given; only the files among them are named.
  const std::string warning = "GRDUTIL ==============> GRID WARNING <============\nGRDUTIL \n";
  // The range is huge but only file 1 lies in it, so the warning comes with a single name.
  EXPECT_EQ(run({"DEL", "-2000000000", "1"}).out, warning + " GRDUTIL DONE #       1\nDONE\n" + done());
  EXPECT_EQ(run({"DEL", "9990", "2000000000"}).out, warning + "DONE\n" + done());
  EXPECT_EQ(run({"DEL", "0"}).out, "DONE\n" + done());
  // A range that runs backwards is empty: no warning, no names, status line as usual.
  EXPECT_EQ(run({"DEL", "3", "1"}).out, "DONE\n" + done());
  EXPECT_TRUE(fx::same_bytes(read_file(file(1)), src.bytes()));
  EXPECT_TRUE(fx::same_bytes(read_file(file(3)), src.bytes()));
  // The 7 asked for does not appear: file 1 is reported both as the current file and as the one
  // before.
  EXPECT_EQ(run({"SET", "7"}).out, " CURRENT 3-D GRID FILE IS        1\n                     ,WAS        1\n" + done());
}

}  // namespace
