// tlgappend over a table of scenarios: creating a target, appending onto one,
// inputs that do not match, omitted variables, the limits on steps and header
// space. Whenever the append cannot complete the target stays byte for byte
// what it was (a target the run created is removed) and the status is 1.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "grpak_fixture.h"
#include "run.h"
#include "tlg_fixture.h"

namespace {

using namespace talvor::test;

bool exists(const std::string& p) {
  struct stat st {};
  return stat(p.c_str(), &st) == 0;
}

RunResult append(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {program("tlgappend")};
  argv.insert(argv.end(), args.begin(), args.end());
  return run(argv);
}

TlgSpec spec_of(std::vector<std::string> names, int steps, int first_day) {
  TlgSpec s;
  s.names = std::move(names);
  s.steps = steps;
  s.first_day = first_day;
  return s;
}

TEST(Tlgappend, CreatesATargetLessTheOmittedVariables) {
  TempDir dir;
  const std::string a = dir.file("a.tlg"), b = dir.file("b.tlg"), t = dir.file("t.tlg");
  write_tlg(a, spec_of({"U", "V", "T"}, 2, 95001));
  write_tlg(b, spec_of({"T", "V", "U"}, 2, 95003));
  RunResult r = append({"-V", a, b, t});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "Creating " + t + "\nAppending " + a + " onto " + t + "\nAppending " + b +
                       " onto " + t + "\nDone.\n");
  auto s = open_tlg(t);
  ASSERT_TRUE(s);
  ASSERT_EQ(s->NumVars, 2);
  EXPECT_STREQ(s->VarName[0], "U");
  EXPECT_STREQ(s->VarName[1], "T");
  ASSERT_EQ(s->NumTimes, 4);
  for (int i = 0; i < 4; i++) EXPECT_EQ(s->DateStamp[i], 95001 + i);
  // Matched by name: U is variable 0 of a and 2 of b.
  auto in_a = open_tlg(a);
  auto in_b = open_tlg(b);
  for (int step = 0; step < 4; step++) {
    tlgstruct* src = step < 2 ? in_a.get() : in_b.get();
    const int u = step < 2 ? 0 : 2, tt = step < 2 ? 2 : 0;
    EXPECT_EQ(read_tlg_grid(s.get(), step, 0), read_tlg_grid(src, step % 2, u)) << step;
    EXPECT_EQ(read_tlg_grid(s.get(), step, 1), read_tlg_grid(src, step % 2, tt)) << step;
  }
  EXPECT_EQ(s->MinVal[0], in_a->MinVal[0]);
  EXPECT_EQ(s->MaxVal[1], std::max(in_a->MaxVal[2], in_b->MaxVal[0]));
  tlgCloseFile(s.get());
  tlgCloseFile(in_a.get());
  tlgCloseFile(in_b.get());
}

TEST(Tlgappend, AppendsOntoATargetWithMissingGridsForWhatTheInputLacks) {
  TempDir dir;
  const std::string in = dir.file("in.tlg"), t = dir.file("t.tlg");
  write_tlg(t, spec_of({"U", "T", "W"}, 2, 95001));
  write_tlg(in, spec_of({"U", "V", "T"}, 3, 95010));
  RunResult r = append({"-Q", in, t});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "Appending onto " + t + "\nNote: no need to specify variables to omit when appending!\n" +
                       "Appending " + in + " onto " + t + "\nDone.\n");
  auto s = open_tlg(t);
  auto src = open_tlg(in);
  ASSERT_TRUE(s);
  ASSERT_EQ(s->NumVars, 3);
  ASSERT_EQ(s->NumTimes, 5);
  EXPECT_EQ(s->DateStamp[4], 95012);
  for (int step = 2; step < 5; step++) {
    EXPECT_EQ(read_tlg_grid(s.get(), step, 0), read_tlg_grid(src.get(), step - 2, 0));
    EXPECT_EQ(read_tlg_grid(s.get(), step, 1), read_tlg_grid(src.get(), step - 2, 2));
    for (float v : read_tlg_grid(s.get(), step, 2)) ASSERT_EQ(v, 1.0e35f);
  }
  // The steps that were there are untouched.
  EXPECT_NEAR(read_tlg_grid(s.get(), 1, 2)[5], fixture_value(1, 2, 5), 0.1);
  tlgCloseFile(s.get());
  tlgCloseFile(src.get());
}

// A new target's header ends where the first input's did, so it has the
// room for stamps that input had: here for 400 steps.
TEST(Tlgappend, NewTargetHasTheHeaderRoomOfItsFirstInput) {
  TempDir dir;
  const std::string a = dir.file("a.tlg"), b = dir.file("b.tlg"), t = dir.file("t.tlg");
  write_tlg(a, spec_of({"U", "V"}, 300, 1));
  write_tlg(b, spec_of({"U"}, 100, 301));
  RunResult r = append({"-V", a, b, t});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(r.out.ends_with("Done.\n")) << r.out;
  auto in = open_tlg(a);
  auto s = open_tlg(t);
  ASSERT_TRUE(in);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->FirstGridPos, in->FirstGridPos);
  EXPECT_EQ(s->NumVars, 1);
  ASSERT_EQ(s->NumTimes, 400);
  EXPECT_EQ(s->DateStamp[399], 400);
  EXPECT_EQ(read_tlg_grid(s.get(), 299, 0), read_tlg_grid(in.get(), 299, 0));
  tlgCloseFile(s.get());
  tlgCloseFile(in.get());
}

TEST(Tlgappend, CopiesStoredCodesOrRecompresses) {
  TempDir dir;
  const std::string one = dir.file("one.tlg"), t1 = dir.file("t1.tlg"), t2 = dir.file("t2.tlg");
  write_tlg(one, spec_of({"U"}, 1, 95005));
  write_tlg(t1, spec_of({"U"}, 1, 95001));
  TlgSpec two = spec_of({"U"}, 1, 95001);
  two.compress = 2;
  write_tlg(t2, two);
  ASSERT_EQ(append({one, t1}).status, 0);
  ASSERT_EQ(append({one, t2}).status, 0);
  auto src = open_tlg(one);
  auto same = open_tlg(t1);
  auto other = open_tlg(t2);
  float ga[3], gb[3], ga2[3], gb2[3];
  uint8_t c1[36], c2[36];
  ASSERT_EQ(tlgReadCompressedGrid(src.get(), 0, 0, ga, gb, c1), 1);
  ASSERT_EQ(tlgReadCompressedGrid(same.get(), 1, 0, ga2, gb2, c2), 1);
  EXPECT_EQ(std::vector<uint8_t>(c1, c1 + 36), std::vector<uint8_t>(c2, c2 + 36));
  for (int k = 0; k < 3; k++) {
    EXPECT_EQ(ga[k], ga2[k]);
    EXPECT_EQ(gb[k], gb2[k]);
  }
  EXPECT_EQ(other->CompressMode, 2);
  auto want = read_tlg_grid(src.get(), 0, 0);
  auto got = read_tlg_grid(other.get(), 1, 0);
  for (size_t i = 0; i < want.size(); i++) EXPECT_NEAR(got[i], want[i], 1e-3) << i;
  tlgCloseFile(src.get());
  tlgCloseFile(same.get());
  tlgCloseFile(other.get());
}

// Every refused append: its messages, status 1 and the target unchanged.
TEST(Tlgappend, RefusedAppendsLeaveTheTargetAsItWas) {
  TempDir dir;
  const std::string t = dir.file("t.tlg");
  write_tlg(t, spec_of({"U", "T"}, 2, 95001));
  const std::string before = read_file(t);
  write_file(t + ".junk", std::string("TLG\n\0\0\0\0\0\0\x03\xe9\0\0\0\x04", 16));

  const std::string good = dir.file("good.tlg");
  write_tlg(good, spec_of({"U", "T"}, 1, 95020));
  TlgSpec rows = spec_of({"U", "T"}, 1, 95030);
  rows.nr = 5;
  rows.nc = 6;
  write_tlg(dir.file("rows.tlg"), rows);
  TlgSpec levels = spec_of({"U", "T"}, 1, 95030);
  levels.levels = {3, 5};
  write_tlg(dir.file("levels.tlg"), levels);
  write_tlg(dir.file("early.tlg"), spec_of({"U", "T"}, 1, 94001));
  write_tlg(dir.file("many.tlg"), spec_of({"U"}, 399, 1));
  write_tlg(dir.file("space.tlg"), spec_of({"U"}, 320, 1));
  // Header whole, grids cut short: found only when its grids are copied.
  write_tlg(dir.file("cut.tlg"), spec_of({"U", "T"}, 2, 95040));
  const std::string cut = read_file(dir.file("cut.tlg"));
  write_file(dir.file("cut.tlg"), cut.substr(0, cut.size() - 40));

  struct Case {
    std::string what;
    std::vector<std::string> inputs;
    std::string tail;  // the end of what is printed
  };
  const std::vector<Case> cases = {
      {"rows and columns", {good, dir.file("rows.tlg")},
       "Appending " + dir.file("rows.tlg") + " onto " + t + "\nError: number of rows in " +
           dir.file("rows.tlg") + " (5) doesn't match " + t + " (3)\nError: number of column in " +
           dir.file("rows.tlg") + " (6) doesn't match " + t + " (4)\nStopping.\n"},
      {"level counts", {dir.file("levels.tlg")},
       "Appending " + dir.file("levels.tlg") + " onto " + t + "\nError: variable T has 5 levels in " +
           dir.file("levels.tlg") + " but 3 in " + t + "\nStopping.\n"},
      {"missing input", {good, dir.file("none.tlg")}, "Error: couldn't open " + dir.file("none.tlg") + "\n"},
      {"steps not later", {dir.file("early.tlg")},
       "Timestamp for step 2 must be later than step 1\nError: the header of " + t +
           " would not be valid after appending\nStopping.\n"},
      {"more than 400 steps", {dir.file("many.tlg"), good},
       "Error: " + t + " would get 402 time steps, the limit is 400\nStopping.\n"},
      {"header space", {dir.file("space.tlg")}, "time steps (11486 bytes needed, 11246 there)\nStopping.\n"},
      {"grids cut short", {good, dir.file("cut.tlg")},
       "Error: couldn't append T of step 2 of " + dir.file("cut.tlg") + "\nStopping.\n"},
      {"not a grid file", {good, dir.file("cut.tlg").substr(0, 0) + t + ".junk"}, "Error: couldn't open " + t + ".junk\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.inputs;
    args.push_back(t);
    RunResult r = append(args);
    EXPECT_EQ(r.status, 1) << c.what << "\n" << r.out;
    EXPECT_EQ(r.err, "") << c.what;
    EXPECT_TRUE(r.out.ends_with(c.tail)) << c.what << "\n" << r.out;
    EXPECT_EQ(r.out.find("Done."), std::string::npos) << c.what;
    EXPECT_EQ(read_file(t), before) << c.what;
  }
}

TEST(Tlgappend, RefusedNewTargetIsNotLeftBehind) {
  TempDir dir;
  const std::string t = dir.file("new.tlg");
  write_tlg(dir.file("a.tlg"), spec_of({"U"}, 1, 95001));
  TlgSpec rows = spec_of({"U"}, 1, 95002);
  rows.nr = 7;
  write_tlg(dir.file("b.tlg"), rows);
  RunResult r = append({dir.file("a.tlg"), dir.file("b.tlg"), t});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(r.out.ends_with("Stopping.\n")) << r.out;
  EXPECT_FALSE(exists(t));

  // A first input of the older format: its header cannot be written.
  write_file(dir.file("old.grp"), grpak::encode(grpak::make_file(grpak::kB, 1, 1, 3, 4, 3)));
  RunResult g = append({dir.file("old.grp"), t});
  EXPECT_EQ(g.status, 1);
  EXPECT_NE(g.out.find("Error: tlg library can't write grpak format files.\n"), std::string::npos) << g.out;
  EXPECT_FALSE(exists(t));
}

TEST(Tlgappend, OlderFormatInputOntoATarget) {
  TempDir dir;
  const std::string t = dir.file("t.tlg");
  write_tlg(t, spec_of({"V0", "X"}, 1, 94001));
  grpak::File f = grpak::make_file(grpak::kSmallA, 2, 1, 3, 4, 3);
  write_file(dir.file("old.grp"), grpak::encode(f));
  RunResult r = append({dir.file("old.grp"), t});
  ASSERT_EQ(r.status, 0) << r.out;
  auto s = open_tlg(t);
  auto src = open_tlg(dir.file("old.grp"));
  ASSERT_TRUE(s);
  EXPECT_EQ(s->NumTimes, 3);
  EXPECT_EQ(read_tlg_grid(s.get(), 2, 0), read_tlg_grid(src.get(), 1, 0));
  tlgCloseFile(s.get());
  tlgCloseFile(src.get());
}

TEST(Tlgappend, CommandLine) {
  TempDir dir;
  RunResult usage = append({"only.tlg"});
  EXPECT_EQ(usage.status, 0);
  EXPECT_EQ(usage.out,
            "tlgappend:\n   Append a number of tlg files onto a target file.\nUsage:\n"
            "   tlgappend [-var] [...] file.tlg [...] target.tlg\nArguments:\n"
            "   [-var] [...] is an optional list of variables to omit whe creating target.\n"
            "   file.tlg [...] is the list of input files.\n"
            "   target.tlg is the name of the file to append onto\n");
  RunResult none = append({"-U", dir.file("t.tlg")});
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.out, "Error: no input files given\n");

  std::vector<std::string> args;
  for (int i = 0; i < 31; i++) args.push_back("-N" + std::to_string(i));
  args.insert(args.end(), {dir.file("a.tlg"), dir.file("t.tlg")});
  RunResult omit = append(args);
  EXPECT_EQ(omit.status, 1);
  EXPECT_EQ(omit.out, "Error: too many variables to omit, limit is 30\n");

  // A target that exists but is no grid file is not overwritten.
  write_file(dir.file("notes.txt"), "precious");
  write_tlg(dir.file("a.tlg"), spec_of({"U"}, 1, 95001));
  RunResult junk = append({dir.file("a.tlg"), dir.file("notes.txt")});
  EXPECT_EQ(junk.status, 1);
  EXPECT_EQ(read_file(dir.file("notes.txt")), "precious");
}

TEST(Tlgappend, AtMostAHundredInputs) {
  TempDir dir;
  std::vector<std::string> args;
  for (int i = 0; i < 101; i++) {
    const std::string f = dir.file("in" + std::to_string(i) + ".tlg");
    write_tlg(f, spec_of({"U"}, 1, 95001 + i));
    args.push_back(f);
  }
  args.push_back(dir.file("t.tlg"));
  RunResult r = append(args);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.find("Error: too many input files, limit is 100\n"), 0u) << r.out.substr(0, 200);
  auto s = open_tlg(dir.file("t.tlg"));
  ASSERT_TRUE(s);
  EXPECT_EQ(s->NumTimes, 100);
  EXPECT_EQ(s->DateStamp[99], 95100);
  tlgCloseFile(s.get());
}

}  // namespace
