// The script drivers: a script file run to its end or to its first failing
// line, and the interactive interpreter with its start-up file, prompt and
// the two ways it ends.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <string>

#include "cmd_fixture.h"
#include "script/drivers.h"

namespace talvor::test {
namespace {

struct ScriptRun {
  int ret = -1;
  std::string printed;
};

ScriptRun run_script(int ctx, const std::string& file) {
  ScriptRun r;
  r.printed = capture_stdout([&] { r.ret = execute_script(ctx, file.c_str()); });
  return r;
}

TEST(ExecuteScript, RunsToTheEndAndShowsTheLastAnswer) {
  TempDir dir;
  std::string f = dir.file("a.tcl");
  write_file(f, "# set up\nset a 1\n\nset b $a\nset last $ctx");  // no newline at the end
  ScriptRun r = run_script(3, f);
  EXPECT_EQ(r.ret, 1);
  EXPECT_EQ(r.printed, "Tcl_EvalFile result: 3\n");
}

TEST(ExecuteScript, StopsAtTheFirstFailingLine) {
  TempDir dir;
  std::string f = dir.file("b.tcl");
  // Line 4 would print "bad context in talvor_get_numtimes" if it ran.
  write_file(f, "set a 1\nset b 2\nnot_a_command x\ntalvor_get_numtimes 5\n");
  ScriptRun r = run_script(0, f);
  EXPECT_EQ(r.ret, 0);
  EXPECT_EQ(r.printed, "Tcl_EvalFile result: invalid command name \"not_a_command\"\n");

  // A command's own error stops the file the same way.
  write_file(f, "talvor_get_hslice 6 0\nset never 1\n");
  r = run_script(0, f);
  EXPECT_EQ(r.ret, 0);
  EXPECT_EQ(r.printed, "bad context in talvor_get_hslice\nTcl_EvalFile result: Error in talvor_get_hslice: bad context\n");
}

TEST(ExecuteScript, MissingOrEmptyFiles) {
  TempDir dir;
  ScriptRun r = run_script(0, dir.file("missing.tcl"));
  EXPECT_EQ(r.ret, 0);
  EXPECT_EQ(r.printed, "");
  // Nothing evaluated: the result of "set ctx 2" is still there.
  std::string empty = dir.file("empty.tcl");
  write_file(empty, "");
  r = run_script(2, empty);
  EXPECT_EQ(r.ret, 1);
  EXPECT_EQ(r.printed, "Tcl_EvalFile result: 2\n");
}

// Runs the interactive interpreter on the given input in `cwd` and answers
// what it wrote.
std::string interact(const std::string& input, const std::string& cwd) {
  char old[4096];
  EXPECT_NE(getcwd(old, sizeof old), nullptr);
  EXPECT_EQ(chdir(cwd.c_str()), 0);
  FILE* in = fmemopen(const_cast<char*>(input.data()), input.size(), "r");
  FILE* out = tmpfile();
  std::string printed = capture_stdout([&] { talvor::script::interpret_on(0, in, out); });
  std::fclose(in);
  std::rewind(out);
  std::string text;
  char buf[512];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, out)) > 0) text.append(buf, n);
  std::fclose(out);
  EXPECT_EQ(chdir(old), 0);
  return printed + text;
}

const char* const kBanner = "Talvor interpreter: type exit when finished.\n";

TEST(Interpret, PromptsAnswersAndEndsOnExactlyExit) {
  TempDir dir;
  std::string out = interact("set v 5\n\nnot_a_command\nexit \nset v\nexit\nset v 6\n", dir.path());
  EXPECT_EQ(out, std::string(kBanner) +
                     "talvor> 5\n"
                     "talvor> "
                     "talvor> invalid command name \"not_a_command\"\n"
                     "talvor> invalid command name \"exit\"\n"
                     "talvor> 5\n"
                     "talvor> Interpreter closed.\n");
}

TEST(Interpret, EndOfInputEndsTheRun) {
  TempDir dir;
  EXPECT_EQ(interact("set v 7", dir.path()), std::string(kBanner) + "talvor> 7\ntalvor> Interpreter closed.\n");
  EXPECT_EQ(interact("", dir.path()), std::string(kBanner) + "talvor> Interpreter closed.\n");
}

TEST(Interpret, StartUpFile) {
  {
    TempDir dir;
    write_file(dir.file("talvor.tcl"), "set start 9\n");
    EXPECT_EQ(interact("set start\n", dir.path()), std::string(kBanner) + "talvor> 9\ntalvor> Interpreter closed.\n");
  }
  {
    TempDir dir;
    write_file(dir.file("talvor.tcl"), "set a 1\nnot_a_command\n");
    EXPECT_EQ(interact("", dir.path()), "Error executing talvor.tcl: invalid command name \"not_a_command\"\n" +
                                            std::string(kBanner) + "talvor> Interpreter closed.\n");
  }
  {
    TempDir dir;
    write_file(dir.file("talvor.tcl"), "source no_such_file.tcl\n");
    EXPECT_EQ(interact("", dir.path()),
              "Couldn't execute talvor.tcl\n" + std::string(kBanner) + "talvor> Interpreter closed.\n");
  }
}

}  // namespace
}  // namespace talvor::test
