// The data-set commands over a real context: time steps, variables by number
// and by name, grid sizes, projection and vertical system, topography
// coloring and derived variables.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "cmd_fixture.h"

namespace talvor::test {
namespace {

// Both numbers are passed as doubles, so the format may use only floating-point conversions. The
// day and time stamps therefore use %05.0f and %06.0f to get zero-padded whole numbers.
std::string fmt(const char* f, double a, double b) {
  char text[200];
  std::snprintf(text, sizeof text, f, a, b);
  return text;
}

class DataCommands : public LiveContext {};

TEST_F(DataCommands, TimeStepsVariablesAndSizes) {
  Script s;
  const talvor_context* c = ctx();
  // The expected texts come from the context itself rather than from fixed numbers. They are named
  // strings because the cases below hold pointers into them, which must stay valid until run_cases
  // returns.
  std::string stamp1 = fmt("%05.0f %06.0f", c->DayStamp[1], c->TimeStamp[1]);
  std::string range_w = fmt("%g %g", c->MinVal[2], c->MaxVal[2]);
  // Each case is a command, its result code and its result text, and the cases build on each
  // other: the timestep set in one is read in the next. A variable may be given by number or by
  // exact name, so T is found and t is not. With 3 steps, numbers 0 to 2 are valid and 3 is
  // refused. Levels belong to the variable: T has 5 and variable 5 has 2.
  run_cases(s, {
      {"talvor_get_numtimes $ctx", 0, "3"},
      {"talvor_get_numvars 0", 0, "6"},
      {"talvor_get_var_name 0 3", 0, "T"},
      {"talvor_get_var_name 0 RH", 0, "RH"},
      {"talvor_get_var_name 0 nope", 1, "Error in talvor_get_var_name: invalid variable number"},
      {"talvor_get_var_name 0 -1", 1, "Error in talvor_get_var_name: invalid variable number"},
      {"talvor_get_var_name 0 t", 1, "Error in talvor_get_var_name: invalid variable number"},
      {"talvor_get_var_units 0 P", 0, "mb"},
      {"talvor_get_var_type 0 T", 0, "TALVOR_REGULAR"},
      {"talvor_get_var_range 0 W", 0, range_w.c_str()},
      {"talvor_get_var_range 0 30", 1, "Error in talvor_get_var_range: invalid variable number"},
      {"talvor_get_grid_rows 0", 0, "10"},
      {"talvor_get_grid_columns 0", 0, "12"},
      {"talvor_get_grid_levels 0 T", 0, "5"},
      {"talvor_get_grid_levels 0 5", 0, "2"},
      {"talvor_get_grid_levels 0 29", 1, "Error in talvor_get_grid_levels: invalid variable number"},
      {"talvor_get_time_stamp 0 1", 0, stamp1.c_str()},
      {"talvor_get_time_stamp 0 3", 1, "Error in talvor_get_time_stamp: invalid timestep number"},
      {"talvor_set_timestep 0 2", 0, ""},
      {"talvor_get_timestep 0", 0, "2"},
      {"talvor_set_timestep 0 3", 1, "Error in talvor_set_timestep: invalid timestep number"},
      {"talvor_set_timestep 0 0", 0, ""},
      {"talvor_get_numtimes 4", 1, "Error in talvor_get_numtimes: bad context"},
  });
  // Saved before the cases below overwrite the stamp of step 2, and put back at the end of the
  // test. The command stores day and seconds as given: 3600 reads back as 003600, not as a clock
  // time of 010000.
  int day = c->DayStamp[2], secs = c->TimeStamp[2];
  run_cases(s, {
      {"talvor_set_time_stamp 0 2 42 3600", 0, ""},
      {"talvor_get_time_stamp 0 2", 0, "00042 003600"},
  });
  s.eval("talvor_set_time_stamp 0 2 " + std::to_string(day) + " " + std::to_string(secs));
}

TEST_F(DataCommands, WindVariablesProjectionAndVerticalSystem) {
  Script s;
  // The command takes the context and nine variable numbers, ten arguments in all, and -1 is
  // accepted as one of those numbers.
  run_cases(s, {
      {"talvor_set_wind_vars 0 0 1 2 0 1 -1 0 1 2", 0, ""},
      {"talvor_get_wind_vars 0", 0, "0 1 2 0 1 -1 0 1 2"},
      {"talvor_set_wind_vars 0 0 1 2", 1, "Error in talvor_set_wind_vars: 10 arguments expected"},
  });
  Answer p = s.eval("talvor_get_projection 0");
  EXPECT_EQ(p.code, 0);
  // Searching backwards from position 0 tests for a prefix, so whatever follows these four numbers
  // is left open. The spacings fit the grid: 10 rows have 9 gaps of 2.66667, spanning 24 degrees,
  // and 12 columns have 11 gaps of 3.63636, spanning 40.
  EXPECT_EQ(p.result.rfind(" PROJ_LINEAR 55 115 2.66667 3.63636", 0), 0u) << p.result;
  EXPECT_LE(p.result.size(), 199u);
  Answer v = s.eval("talvor_get_vertical 0");
  EXPECT_EQ(v.code, 0);
  // Five levels have 4 gaps of 3.75 km, so the grid reaches from 0 to 15 km.
  EXPECT_EQ(v.result.rfind(" VERT_EQUAL_KM 0 3.75", 0), 0u) << v.result;
  // These two commands report a bad context as a failed function, unlike talvor_get_numtimes,
  // which names the context as the problem.
  run_cases(s, {
      {"talvor_get_projection 5", 1, "Error in talvor_get_projection: function failed"},
      {"talvor_get_vertical 5", 1, "Error in talvor_get_vertical: function failed"},
  });
}

TEST_F(DataCommands, TopographyAndDerivedVariables) {
  Script s;
  // The order matters. The first clone raises the count from 6 to 7, and asking for it again by
  // number, 3 being T, succeeds without adding another. A clone may not take the name of the
  // existing variable U. Braces make the expression one argument; without them its words count
  // separately and the command is refused. S2 can still be made at the end because the refused
  // attempts did not create it.
  run_cases(s, {
      {"talvor_reset_topo_colors 0", 0, ""},
      {"talvor_set_topo_color_var 0 T", 0, ""},
      {"talvor_set_topo_color_var 0 -1", 0, ""},
      {"talvor_make_clone_variable 0 Tcopy T", 0, ""},
      {"talvor_get_numvars 0", 0, "7"},
      {"talvor_get_var_type 0 Tcopy", 0, "TALVOR_CLONE"},
      {"talvor_make_clone_variable 0 Tcopy 3", 0, ""},  // the same clone again
      {"talvor_get_numvars 0", 0, "7"},
      {"talvor_make_clone_variable 0 U T", 1, "Error in talvor_make_clone_variable: function failed"},
      {"talvor_make_clone_variable 0 X nope", 1, "Error in talvor_make_clone_variable: invalid variable number"},
      // A refused expression says why.
      {"talvor_make_expr_var 0 {S2 = (((}", 1, "Error in talvor_make_expr_var: syntax"},
      {"talvor_make_expr_var 0 {S2 = U + Q}", 1,
       "Error in talvor_make_expr_var: bad variable name: Q"},
      {"talvor_make_expr_var 0 {T = U}", 1,
       "Error in talvor_make_expr_var: destination variable name  T  already used"},
      {"talvor_make_expr_var 0 S2 = U", 1, "Error in talvor_make_expr_var: 2 arguments expected"},
      {"talvor_make_expr_var 4 {S2 = U}", 1, "Error in talvor_make_expr_var: bad context"},
      {"talvor_make_expr_var 0 {S2 = U * 2}", 0, ""},
  });
  // The length is 6 + 200 + 3 + 291 = 500 characters, one over the limit. The padding is only
  // blanks inside an otherwise ordinary sum, so the length is what gets it refused.
  const std::string longest = "S3 = U" + std::string(200, ' ') + "+ V" + std::string(291, ' ');
  Answer a = s.eval("talvor_make_expr_var 0 {" + longest + "}");
  EXPECT_EQ(a.code, 1);
  EXPECT_EQ(a.result, "Error in talvor_make_expr_var: expression longer than 499 characters");
  // External functions are looked up under the front end's function folder,
  // "userfuncs" when it has none.
  a = s.eval("talvor_compute_ext_func 0 speed");
  // The call fails, yet the path it looked up has already been printed, and that line is what
  // shows which folder was used.
  EXPECT_EQ(a.code, 1);
  EXPECT_EQ(a.result, "Error in talvor_compute_ext_func: function failed");
  EXPECT_NE(a.printed.find("Computing external function userfuncs/speed\n"), std::string::npos) << a.printed;
  // Installs a source that gives the same folder for any context number. It replaces a setting
  // outside the script object, so it is reset to null at the end; otherwise later lookups would
  // keep using this folder.
  talvor::script::set_func_path_source([](int) -> std::string { return "/opt/fn"; });
  a = s.eval("talvor_compute_ext_func 0 speed");
  EXPECT_NE(a.printed.find("Computing external function /opt/fn/speed\n"), std::string::npos) << a.printed;
  talvor::script::set_func_path_source(nullptr);
}

}  // namespace
}  // namespace talvor::test
