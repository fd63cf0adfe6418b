// talvor_compute_ext_func with a real function program (the recording
// function built beside the tests): the values it computes read back through
// talvor_get_grid_value, a second run recomputing the variable in place from
// exactly the variables before it, and a failed run on a new variable giving
// the variable back.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "api/settings.h"
#include "api/vars.h"
#include "interface_fixture.h"

using namespace apia;

namespace {

class ExtFuncInterface : public Interface {
 protected:
  // A function program name in the test folder, answering as plan says.
  static std::string function(const std::string& name, const std::string& plan) {
    const std::string path = dir_->file(name);
    unlink(path.c_str());
    EXPECT_EQ(symlink(talvor::test::program("recording_function").c_str(), path.c_str()), 0);
    talvor::test::write_file(path + ".f", plan);
    return path;
  }
  static int32_t header_int(const std::string& log, int index) {
    int32_t v = -1;
    if (log.size() >= 4u * (index + 1)) std::memcpy(&v, log.data() + 4 * index, 4);
    return v;
  }
};

TEST_F(ExtFuncInterface, ComputedValuesReadBackAndASecondRunRecomputes) {
  talvor_context* ctx = open_context(0);
  ASSERT_EQ(talvor_set_timestep(0, 1), 0);
  const std::string path = function("DBL", "compute scale T 2\n");
  int nv = -1;
  std::string out = capture_stdout([&] { ASSERT_EQ(talvor_compute_ext_func(0, path.c_str(), &nv), 0); });
  EXPECT_EQ(out, "Computing external function " + path + "\nStarting instance 1 of " + path + "\n");
  ASSERT_EQ(nv, NV);
  int type = 0;
  ASSERT_EQ(talvor_get_var_type(0, nv, &type), 0);
  EXPECT_EQ(type, TALVOR_EXT_FUNC);
  char name[10];
  ASSERT_EQ(talvor_get_var_name(0, nv, name, sizeof name), 0);
  EXPECT_STREQ(name, "DBL");

  // Twice T at the current step, also between grid points.
  struct point {
    float row, col, lev;
  };
  for (const point p : {point{0, 0, 0}, point{4, 6, 5}, point{1.5f, 2.25f, 3.5f}}) {
    float v = 0;
    ASSERT_EQ(talvor_get_grid_value(0, nv, p.row, p.col, p.lev, &v), 0);
    EXPECT_FLOAT_EQ(v, 2.0f * known_value(1, 0, p.row, p.col, p.lev)) << p.row << " " << p.col << " " << p.lev;
  }
  int nl[MAXVARS], low[MAXVARS];
  ASSERT_EQ(talvor_get_size(0, nullptr, nullptr, nl, low, nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(nl[nv], NL[0]);
  EXPECT_EQ(low[nv], 0);

  // A clone after it; run again (now tripling), the program still sees the
  // three variables before it, and the same variable holds the new values.
  int clone = -1;
  ASSERT_EQ(talvor_make_clone_variable(0, 1, "PS2", &clone), 0);
  function("DBL", "compute scale T 3\n");
  int again = -7;
  capture_stdout([&] { ASSERT_EQ(talvor_compute_ext_func(0, path.c_str(), &again), 0); });
  EXPECT_EQ(again, -1);
  EXPECT_EQ(ctx->NumVars, NV + 2);
  EXPECT_EQ(ctx->Redraw, 2);
  EXPECT_EQ(header_int(talvor::test::read_file(path + ".log.2"), 1), NV) << "inputs before the variable";
  float v = 0;
  ASSERT_EQ(talvor_get_grid_value(0, nv, 4, 6, 5, &v), 0);
  EXPECT_FLOAT_EQ(v, 3.0f * known_value(1, 0, 4, 6, 5));
}

TEST_F(ExtFuncInterface, AFailedRunGivesANewVariableBack) {
  talvor_context* ctx = open_context(0);
  const std::string path = function("BAD", "compute scale T 2\nstep 1 status 4\n");
  int nv = -7;
  std::string out = capture_stdout([&] { EXPECT_EQ(talvor_compute_ext_func(0, path.c_str(), &nv), TALVOR_FAIL); });
  EXPECT_EQ(out, "Computing external function " + path + "\nStarting instance 1 of " + path +
                     "\nExternal function failed: 4\n");
  EXPECT_EQ(nv, -7);
  EXPECT_EQ(ctx->NumVars, NV);
  EXPECT_EQ(talvor_find_var(0, "BAD"), TALVOR_FAIL);

  // The place is free for the next variable.
  int made = -1;
  ASSERT_EQ(talvor_make_clone_variable(0, 0, "T2", &made), 0);
  EXPECT_EQ(made, NV);
}

// A program whose name is longer than a variable keeps: the settings script
// names the program itself, and running that name from the function folder
// computes the same variable again.
TEST_F(ExtFuncInterface, SavedSettingsNameTheProgram) {
  talvor_context* ctx = open_context(0);
  const std::string path = function("vorticity", "compute scale T 2\n");
  int nv = -1;
  capture_stdout([&] { ASSERT_EQ(talvor_compute_ext_func(0, path.c_str(), &nv), 0); });
  char name[10];
  ASSERT_EQ(talvor_get_var_name(0, nv, name, sizeof name), 0);
  EXPECT_STREQ(name, "vorticit");
  const std::string saved = dir_->file("saved.tcl");
  capture_stdout([&] { ASSERT_EQ(tcl_save(0, saved.c_str()), 0); });
  const std::string text = talvor::test::read_file(saved);
  const std::string line = "talvor_compute_ext_func $ctx \"vorticity\"\n";
  EXPECT_NE(text.find("\n" + line), std::string::npos) << text.substr(0, 600);
  int again = -7;
  capture_stdout(
      [&] { ASSERT_EQ(talvor_compute_ext_func(0, dir_->file("vorticity").c_str(), &again), 0); });
  EXPECT_EQ(again, -1);
  EXPECT_EQ(ctx->NumVars, NV + 1);
}

}  // namespace
