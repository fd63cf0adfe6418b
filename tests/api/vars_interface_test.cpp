// The data family of the interface: time steps, variables, grids, the
// description of the data set, the topography's coloring and the derived
// variables, on a small grid file with known values.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "api/vars.h"
#include "api/vars_seams.h"
#include "engine/grid_cache.h"
#include "interface_fixture.h"

using namespace apia;
namespace eng = talvor::engine;
namespace seams = talvor::api::seams;

namespace {

// Integer outputs are preset to this before a call that must not write them. It is no valid index,
// count, flag or step here, so finding it afterwards proves the output was left alone. The float
// outputs use -7.0f in the same way.
constexpr int SENTINEL = -12345;

// Adds nothing to the fixture; it gives these tests a suite name of their own while each still
// runs with the setup of Interface.
class Vars : public Interface {};

}  // namespace

// Each row pairs a function's name with a call that leaves the context number open, so the helper
// can try its bad numbers on all of them. The other arguments are plausible ones, so that the
// context number is what decides the result. A new function of this family needs a row here.
TEST_F(Vars, BadContextEverywhere) {
  open_context(0);
  int i = 0;
  // Also passed as the grid of the two grid calls, although it is sized for vertical arguments.
  // That works because a bad context is refused before the buffer is touched.
  float f = 0, args[MAXVERTARGS];
  char text[40];
  // The calls share their outputs, and some pass the same address twice. This does no harm, as the
  // values are not looked at here; ResultCodesWriteNothing checks that refused calls write
  // nothing.
  expect_bad_context({
      {"talvor_get_numtimes", [&](int x) { return talvor_get_numtimes(x, &i); }},
      {"talvor_get_time_stamp", [&](int x) { return talvor_get_time_stamp(x, 0, &i, &i); }},
      {"talvor_set_time_stamp", [&](int x) { return talvor_set_time_stamp(x, 0, 1, 1); }},
      {"talvor_set_timestep", [&](int x) { return talvor_set_timestep(x, 0); }},
      {"talvor_get_timestep", [&](int x) { return talvor_get_timestep(x, &i); }},
      {"talvor_get_numvars", [&](int x) { return talvor_get_numvars(x, &i); }},
      {"talvor_find_var", [&](int x) { return talvor_find_var(x, "T"); }},
      {"talvor_get_var_name", [&](int x) { return talvor_get_var_name(x, 0, text, 40); }},
      {"talvor_get_var_units", [&](int x) { return talvor_get_var_units(x, 0, text, 40); }},
      {"talvor_get_var_type", [&](int x) { return talvor_get_var_type(x, 0, &i); }},
      {"talvor_get_var_info", [&](int x) { return talvor_get_var_info(x, 0, text, 40); }},
      {"talvor_get_var_range", [&](int x) { return talvor_get_var_range(x, 0, &f, &f); }},
      {"talvor_set_wind_vars",
       [&](int x) { return talvor_set_wind_vars(x, -1, -1, -1, -1, -1, -1, -1, -1, -1); }},
      {"talvor_get_wind_vars",
       [&](int x) { return talvor_get_wind_vars(x, &i, &i, &i, &i, &i, &i, &i, &i, &i); }},
      {"talvor_reset_var_graphics", [&](int x) { return talvor_reset_var_graphics(x, 0); }},
      {"talvor_get_size",
       [&](int x) { return talvor_get_size(x, &i, nullptr, nullptr, nullptr, nullptr, nullptr,
                                           nullptr, nullptr); }},
      {"talvor_get_grid", [&](int x) { return talvor_get_grid(x, 0, 0, args); }},
      {"talvor_put_grid", [&](int x) { return talvor_put_grid(x, 0, 0, args); }},
      {"talvor_get_grid_value",
       [&](int x) { return talvor_get_grid_value(x, 0, 0, 0, 0, &f); }},
      {"talvor_verylarge_mode", [&](int x) { return talvor_verylarge_mode(x, TALVOR_GET); }},
      {"talvor_get_projection", [&](int x) { return talvor_get_projection(x, &i, args); }},
      {"talvor_get_vertical", [&](int x) { return talvor_get_vertical(x, &i, args); }},
      {"talvor_get_curved", [&](int x) { return talvor_get_curved(x, &i); }},
      {"talvor_check_topo", [&](int x) { return talvor_check_topo(x, &i); }},
      {"talvor_check_map", [&](int x) { return talvor_check_map(x, &i); }},
      {"talvor_check_texture", [&](int x) { return talvor_check_texture(x, &i); }},
      {"talvor_get_topo_range", [&](int x) { return talvor_get_topo_range(x, &f, &f); }},
      {"talvor_reset_topo_colors", [&](int x) { return talvor_reset_topo_colors(x); }},
      {"talvor_set_topo_color_var", [&](int x) { return talvor_set_topo_color_var(x, -1); }},
      {"talvor_get_topo_color_var", [&](int x) { return talvor_get_topo_color_var(x, &i); }},
      {"talvor_texture_image",
       [&](int x) { return talvor_texture_image(x, 0, 1, 1, 1, text); }},
      {"talvor_make_clone_variable",
       [&](int x) { return talvor_make_clone_variable(x, 0, "c", &i); }},
      {"talvor_compute_ext_func", [&](int x) { return talvor_compute_ext_func(x, "f", &i); }},
      {"talvor_make_expr_var",
       [&](int x) { return talvor_make_expr_var(x, "a=T", text, 40, text, 40, &i, &i); }},
      {"talvor_make_new_var", [&](int x) { return talvor_make_new_var(x, "n", 1, 0, &i); }},
  });
}

// Each bad argument gives its code and leaves the answer unwritten.
TEST_F(Vars, ResultCodesWriteNothing) {
  talvor_context* ctx = open_context(0);
  ASSERT_NE(ctx, nullptr);
  // Taken before the refused calls, since the starting wind and coloring variables are chosen when
  // the context is opened and are not fixed by this test.
  const int uvar = ctx->Uvar[0], topovar = ctx->TopoColorVar;
  int a = SENTINEL, b = SENTINEL;
  float fa = -7.0f, fb = -7.0f;
  char text[16] = "untouched";
  // Room for six levels, the tallest variable of the file, so the buffer is large enough for
  // whichever variable a case names.
  std::vector<float> grid(NR * NC * 6, -7.0f);
  // Many cases sit just outside a limit. A day has seconds 0 to 86399, so 86400 is refused;
  // variable 2 has four levels of its own, 0 to 3, so level 4 is refused; a new variable of 5
  // levels starting at level 2 would need 2 + 5 = 7 levels where the scale has 6. Rows and columns
  // end at Nr-1 and Nc-1, so half a cell beyond is already outside.
  struct Case {
    const char* what;
    int expected;
    // The calls capture by reference, so they all work on the one set of outputs declared above
    // the table.
    std::function<int()> call;
  } cases[] = {
      {"time stamp at NumTimes", TALVOR_BAD_TIME_STEP,
       [&] { return talvor_get_time_stamp(0, NT, &a, &b); }},
      {"time stamp at -1", TALVOR_BAD_TIME_STEP, [&] { return talvor_get_time_stamp(0, -1, &a, &b); }},
      {"time stamp null", TALVOR_BAD_VALUE, [&] { return talvor_get_time_stamp(0, 0, &a, nullptr); }},
      {"set stamp bad step", TALVOR_BAD_TIME_STEP, [&] { return talvor_set_time_stamp(0, NT, 1, 0); }},
      {"set stamp 86400 s", TALVOR_BAD_VALUE, [&] { return talvor_set_time_stamp(0, 0, 1, 86400); }},
      {"set stamp -1 s", TALVOR_BAD_VALUE, [&] { return talvor_set_time_stamp(0, 0, 1, -1); }},
      {"set stamp day -1", TALVOR_BAD_VALUE, [&] { return talvor_set_time_stamp(0, 0, -1, 0); }},
      {"set step NumTimes", TALVOR_BAD_TIME_STEP, [&] { return talvor_set_timestep(0, NT); }},
      {"set step -1", TALVOR_BAD_TIME_STEP, [&] { return talvor_set_timestep(0, -1); }},
      {"numtimes null", TALVOR_BAD_VALUE, [&] { return talvor_get_numtimes(0, nullptr); }},
      {"numvars null", TALVOR_BAD_VALUE, [&] { return talvor_get_numvars(0, nullptr); }},
      {"step null", TALVOR_BAD_VALUE, [&] { return talvor_get_timestep(0, nullptr); }},
      {"name var 3", TALVOR_BAD_VAR_NUMBER, [&] { return talvor_get_var_name(0, NV, text, 16); }},
      {"name var -1", TALVOR_BAD_VAR_NUMBER, [&] { return talvor_get_var_name(0, -1, text, 16); }},
      {"name size 0", TALVOR_BAD_VALUE, [&] { return talvor_get_var_name(0, 0, text, 0); }},
      {"units var 3", TALVOR_BAD_VAR_NUMBER, [&] { return talvor_get_var_units(0, NV, text, 16); }},
      {"units null", TALVOR_BAD_VALUE, [&] { return talvor_get_var_units(0, 0, nullptr, 16); }},
      {"type var 3", TALVOR_BAD_VAR_NUMBER, [&] { return talvor_get_var_type(0, NV, &a); }},
      {"info var 3", TALVOR_BAD_VAR_NUMBER, [&] { return talvor_get_var_info(0, NV, text, 16); }},
      {"range var 3", TALVOR_BAD_VAR_NUMBER, [&] { return talvor_get_var_range(0, NV, &fa, &fb); }},
      {"range null", TALVOR_BAD_VALUE, [&] { return talvor_get_var_range(0, 0, &fa, nullptr); }},
      {"reset var 3", TALVOR_BAD_VAR_NUMBER, [&] { return talvor_reset_var_graphics(0, NV); }},
      {"grid bad step", TALVOR_BAD_TIME_STEP, [&] { return talvor_get_grid(0, NT, 0, grid.data()); }},
      {"grid bad var", TALVOR_BAD_VAR_NUMBER, [&] { return talvor_get_grid(0, 0, NV, grid.data()); }},
      {"grid null", TALVOR_BAD_VALUE, [&] { return talvor_get_grid(0, 0, 0, nullptr); }},
      {"put bad step", TALVOR_BAD_TIME_STEP, [&] { return talvor_put_grid(0, -1, 0, grid.data()); }},
      {"put bad var", TALVOR_BAD_VAR_NUMBER, [&] { return talvor_put_grid(0, 0, 99, grid.data()); }},
      {"put into a file variable", TALVOR_FAIL, [&] { return talvor_put_grid(0, 0, 0, grid.data()); }},
      {"value bad var", TALVOR_BAD_VAR_NUMBER,
       [&] { return talvor_get_grid_value(0, NV, 0, 0, 0, &fa); }},
      {"value row Nr-0.5", TALVOR_BAD_VALUE,
       [&] { return talvor_get_grid_value(0, 0, NR - 0.5f, 0, 0, &fa); }},
      {"value row -0.01", TALVOR_BAD_VALUE,
       [&] { return talvor_get_grid_value(0, 0, -0.01f, 0, 0, &fa); }},
      {"value col Nc-0.5", TALVOR_BAD_VALUE,
       [&] { return talvor_get_grid_value(0, 0, 0, NC - 0.5f, 0, &fa); }},
      {"value lev Nl", TALVOR_BAD_VALUE, [&] { return talvor_get_grid_value(0, 2, 0, 0, 4, &fa); }},
      {"value NaN", TALVOR_BAD_VALUE,
       [&] { return talvor_get_grid_value(0, 0, std::nanf(""), 0, 0, &fa); }},
      {"projection null", TALVOR_BAD_VALUE, [&] { return talvor_get_projection(0, &a, nullptr); }},
      {"vertical null", TALVOR_BAD_VALUE, [&] { return talvor_get_vertical(0, nullptr, &fa); }},
      {"topo color var 3", TALVOR_BAD_VAR_NUMBER, [&] { return talvor_set_topo_color_var(0, NV); }},
      {"topo color var -2", TALVOR_BAD_VAR_NUMBER, [&] { return talvor_set_topo_color_var(0, -2); }},
      {"texture bad step", TALVOR_BAD_TIME_STEP,
       [&] { return talvor_texture_image(0, NT, 2, 2, 3, text); }},
      {"texture 5 components", TALVOR_BAD_VALUE,
       [&] { return talvor_texture_image(0, 0, 2, 2, 5, text); }},
      {"texture width 0", TALVOR_BAD_VALUE, [&] { return talvor_texture_image(0, 0, 0, 2, 3, text); }},
      {"texture null", TALVOR_BAD_VALUE, [&] { return talvor_texture_image(0, 0, 2, 2, 3, nullptr); }},
      {"clone var 3", TALVOR_BAD_VAR_NUMBER, [&] { return talvor_make_clone_variable(0, NV, "c", &a); }},
      {"clone empty name", TALVOR_BAD_VALUE, [&] { return talvor_make_clone_variable(0, 0, "", &a); }},
      {"ext func no base name", TALVOR_BAD_VALUE, [&] { return talvor_compute_ext_func(0, "dir/", &a); }},
      {"new var 0 levels", TALVOR_BAD_VALUE, [&] { return talvor_make_new_var(0, "n", 0, 0, &a); }},
      {"new var above the scale", TALVOR_BAD_VALUE, [&] { return talvor_make_new_var(0, "n", 5, 2, &a); }},
      {"new var low -1", TALVOR_BAD_VALUE, [&] { return talvor_make_new_var(0, "n", 1, -1, &a); }},
      {"wind var 3", TALVOR_BAD_VAR_NUMBER,
       [&] { return talvor_set_wind_vars(0, 0, 1, -1, -1, -1, -1, -1, -1, NV); }},
  };
  // The outputs are not preset again between cases. A wrong write therefore fails at its own case
  // and at the ones after it, and the first name reported is the one to look at.
  for (const auto& c : cases) {
    std::string out;
    int rc = 0;
    // Output is captured around the call alone, because a refusal must be told by its code and not
    // by a printed message.
    out = capture_stdout([&] { rc = c.call(); });
    EXPECT_EQ(rc, c.expected) << c.what;
    EXPECT_EQ(out, "") << c.what;
    // Some cases give a good first pointer and a null second one. The first must stay unwritten
    // too, so a function has to check all its pointers before it stores anything.
    EXPECT_EQ(a, SENTINEL) << c.what;
    EXPECT_EQ(b, SENTINEL) << c.what;
    EXPECT_EQ(fa, -7.0f) << c.what;
    EXPECT_STREQ(text, "untouched") << c.what;
    EXPECT_EQ(grid[0], -7.0f) << c.what;
  }
  // Nothing of the data set was changed by the refused calls.
  EXPECT_EQ(ctx->NumVars, NV);
  EXPECT_EQ(ctx->CurTime, 0);
  // Step 0 still has its time from the file, 02:00:00 or 2 * 3600 seconds, after three refused
  // attempts to stamp it.
  EXPECT_EQ(ctx->TimeStamp[0], 7200);
  // The wind case is refused for its last argument while the ones before it are valid. The old
  // value here shows that the arguments are checked as a whole before they are stored.
  EXPECT_EQ(ctx->Uvar[0], uvar);
  EXPECT_EQ(ctx->TopoColorVar, topovar);
  // A refused call must not leave work behind for the graphics tasks either.
  EXPECT_TRUE(drain_queue().empty());
}

TEST_F(Vars, TimeSteps) {
  talvor_context* ctx = open_context(0);
  int n = 0, day = 0, sec = 0, t = -1;
  EXPECT_EQ(talvor_get_numtimes(0, &n), 0);
  EXPECT_EQ(n, NT);
  // Stamps come converted: day 1 of 1999 and 02:00:00 + t hours.
  ASSERT_EQ(talvor_get_time_stamp(0, 2, &day, &sec), 0);
  EXPECT_EQ(day, tlgYYDDDtoDays(99001));
  // Step 2 lies two hours after the first step's 02:00, hence four hours.
  EXPECT_EQ(sec, 4 * 3600);
  // 86399 is the last second of a day and the largest value accepted; the table of refused calls
  // has its neighbor 86400.
  EXPECT_EQ(talvor_set_time_stamp(0, 1, 40000, 86399), 0);
  ASSERT_EQ(talvor_get_time_stamp(0, 1, &day, &sec), 0);
  EXPECT_EQ(day, 40000);
  EXPECT_EQ(sec, 86399);

  // Cleared first, so that the 1 found below can come only from the change of step.
  ctx->Redraw = 0;
  EXPECT_EQ(talvor_set_timestep(0, NT - 1), 0);
  EXPECT_EQ(ctx->Redraw, 1);
  EXPECT_EQ(talvor_get_timestep(0, &t), 0);
  EXPECT_EQ(t, NT - 1);
}

TEST_F(Vars, VariableDescriptions) {
  open_context(0);
  int n = 0, type = 0;
  EXPECT_EQ(talvor_get_numvars(0, &n), 0);
  EXPECT_EQ(n, NV);
  // Variables are numbered in file order: T is 0, PS is 1 and Q is 2.
  EXPECT_EQ(talvor_find_var(0, "Q"), 2);
  EXPECT_EQ(talvor_find_var(0, "PS"), 1);
  // The search needs the whole name in the same case: neither "ps" nor the prefix "P" finds PS. A
  // null name is answered like an unknown one, with TALVOR_FAIL, and not with TALVOR_BAD_VALUE as
  // null outputs are elsewhere.
  EXPECT_EQ(talvor_find_var(0, "ps"), TALVOR_FAIL);
  EXPECT_EQ(talvor_find_var(0, "P"), TALVOR_FAIL);
  EXPECT_EQ(talvor_find_var(0, nullptr), TALVOR_FAIL);

  char name[10], units[20];
  ASSERT_EQ(talvor_get_var_name(0, 1, name, sizeof name), 0);
  EXPECT_STREQ(name, "PS");
  ASSERT_EQ(talvor_get_var_units(0, 2, units, sizeof units), 0);
  EXPECT_STREQ(units, "g/kg");
  // A small buffer gets what fits and its terminator, nothing beyond.
  char small[4] = {'x', 'x', 'x', 'x'};
  ASSERT_EQ(talvor_get_var_units(0, 2, small, 3), 0);
  // Both strings are built with a length of 3, so the terminating zero is part of the comparison.
  // Compared as plain C strings, a missing terminator could not be told reliably.
  EXPECT_EQ(std::string(small, 3), std::string("g/\0", 3));
  EXPECT_EQ(small[3], 'x');
  ASSERT_EQ(talvor_get_var_type(0, 0, &type), 0);
  EXPECT_EQ(type, TALVOR_REGULAR);

  float mn = 0, mx = 0;
  ASSERT_EQ(talvor_get_var_range(0, 2, &mn, &mx), 0);
  // The range covers all time steps: the least value is at the first corner of the first step, the
  // greatest at the last corner of the last. known_value counts levels on the common scale, so Q's
  // four levels from level 2 run from 2 to 5.
  EXPECT_FLOAT_EQ(mn, known_value(0, 2, 0, 0, 2));
  EXPECT_FLOAT_EQ(mx, known_value(NT - 1, 2, NR - 1, NC - 1, 5));

  // A regular variable has no further information: nothing is written.
  char info[8] = "same";
  EXPECT_EQ(talvor_get_var_info(0, 0, info, sizeof info), 0);
  EXPECT_STREQ(info, "same");

  int nr = SENTINEL, nc = SENTINEL, maxnl = SENTINEL, nl[MAXVARS], low[MAXVARS];
  std::fill(std::begin(nl), std::end(nl), SENTINEL);
  // Only nr given: only nr is written.
  EXPECT_EQ(talvor_get_size(0, &nr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(nr, NR);
  // The second call asks for the rest, leaving out nr and the wind levels, to show that the
  // pointers may be null in different combinations.
  EXPECT_EQ(talvor_get_size(0, nullptr, &nc, nl, low, &maxnl, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(nc, NC);
  // The height of the common scale, set by the tallest variable, whereas nl and low describe each
  // variable's own part of it: Q has 4 levels and starts at level 2.
  EXPECT_EQ(maxnl, 6);
  EXPECT_EQ(nl[2], 4);
  EXPECT_EQ(low[2], 2);
  EXPECT_EQ(nl[NV], SENTINEL) << "NumVars values only";
}

TEST_F(Vars, WindVariables) {
  talvor_context* ctx = open_context(0);
  // Q (levels 2..5) and T (0..5) narrow the common range to 2..6.
  ASSERT_EQ(talvor_set_wind_vars(0, 0, 2, -1, -1, -1, -1, 0, 0, -1), 0);
  int w[9];
  ASSERT_EQ(talvor_get_wind_vars(0, &w[0], &w[1], &w[2], &w[3], &w[4], &w[5], &w[6], &w[7], &w[8]), 0);
  EXPECT_EQ(std::vector<int>(w, w + 9), (std::vector<int>{0, 2, -1, -1, -1, -1, 0, 0, -1}));
  int windnl = 0, windlow = 0;
  talvor_get_size(0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &windnl, &windlow);
  EXPECT_EQ(windlow, 2);
  // This is the end of the common range, one past its last level, and not a count. T ends at 0 + 6
  // and Q at 2 + 4, so the answer is 6, although the levels they share are the four from 2 to 5.
  EXPECT_EQ(windnl, 6);

  // Shown wind and stream slices are queued again, not urgent; the others not.
  ctx->HWindTable[0][1].valid = 1;
  ctx->VStreamTable[1][2].valid = 1;
  // Emptied here so that tasks queued by the first assignment are not taken for those of the next
  // one.
  drain_queue();
  ASSERT_EQ(talvor_set_wind_vars(0, 1, 0, -1, 0, 1, -1, -1, -1, -1), 0);
  // The tables are indexed by number and then step, while a queue entry gives the task, the step
  // and then the number. HWindTable[0][1] thus comes back as step 1, number 0, and
  // VStreamTable[1][2] as step 2, number 1.
  EXPECT_EQ(drain_queue(), (std::vector<entry>{{eng::TASK_HWIND, 1, 0}, {eng::TASK_VSTREAM, 2, 1}}));
  // These marks were set by hand with no slice made behind them, so they are taken back before the
  // next assignment could queue them again.
  ctx->HWindTable[0][1].valid = 0;
  ctx->VStreamTable[1][2].valid = 0;

  // Any negative number means none and is kept as -1 (a name the dialog
  // could not find arrives as TALVOR_FAIL).
  ASSERT_EQ(talvor_set_wind_vars(0, 0, 1, TALVOR_FAIL, -2, INT_MIN, -1, TALVOR_FAIL, 1, -1000), 0);
  ASSERT_EQ(talvor_get_wind_vars(0, &w[0], &w[1], &w[2], &w[3], &w[4], &w[5], &w[6], &w[7], &w[8]), 0);
  EXPECT_EQ(std::vector<int>(w, w + 9), (std::vector<int>{0, 1, -1, -1, -1, -1, -1, 1, -1}));
}

TEST_F(Vars, GridsThroughTheCache) {
  talvor_context* ctx = open_context(0);
  std::vector<float> g(NR * NC * 4);
  ASSERT_EQ(talvor_get_grid(0, 1, 2, g.data()), 0);
  EXPECT_FLOAT_EQ(g[0], known_value(1, 2, 0, 0, 2));
  // Rows vary fastest, then columns, then levels: the index is (level * NC + column) * NR + row.
  // This one is Q's level 3, column 4, row 2, and level 3 of Q is 2 + 3 = 5 on the common scale.
  EXPECT_FLOAT_EQ(g[(3 * NC + 4) * NR + 2], known_value(1, 2, 2, 4, 5));

  // The real-position value at the current step; lev counts Q's own levels.
  ctx->CurTime = 2;
  float v = 0;
  // The last row is a valid position although no row follows it to interpolate with. The same
  // holds for the last column and level, tried together further down.
  ASSERT_EQ(talvor_get_grid_value(0, 0, NR - 1, 0, 0, &v), 0) << "row Nr-1 exactly";
  EXPECT_FLOAT_EQ(v, known_value(2, 0, NR - 1, 0, 0));
  ASSERT_EQ(talvor_get_grid_value(0, 0, 1.5f, 2.25f, 3.5f, &v), 0);
  // Between grid points the expected value can be had from known_value directly because the test
  // values change linearly along each axis. The tolerance leaves room for rounding in the
  // interpolation.
  EXPECT_NEAR(v, known_value(2, 0, 1.5f, 2.25f, 3.5f), 1e-3);
  ASSERT_EQ(talvor_get_grid_value(0, 2, 0, 0, 0, &v), 0);
  EXPECT_FLOAT_EQ(v, known_value(2, 2, 0, 0, 2)) << "Q's level 0 is level 2 of the scale";
  ASSERT_EQ(talvor_get_grid_value(0, 2, NR - 1, NC - 1, 3, &v), 0);
  EXPECT_FLOAT_EQ(v, known_value(2, 2, NR - 1, NC - 1, 5));

  // A new variable: empty (missing) grids, filled by put_grid.
  int nv = -1;
  // Two levels starting at level 1. The variable takes the next free number, which is NV, as the
  // file's variables use 0 to NV-1.
  ASSERT_EQ(talvor_make_new_var(0, "NEWVARIABLE", 2, 1, &nv), 0);
  EXPECT_EQ(nv, NV);
  char name[10];
  talvor_get_var_name(0, nv, name, sizeof name);
  EXPECT_STREQ(name, "NEWVARIA") << "the first 8 characters are kept";
  int type = 0;
  talvor_get_var_type(0, nv, &type);
  EXPECT_EQ(type, TALVOR_NEW_VAR);
  std::vector<float> n(NR * NC * 2);
  ASSERT_EQ(talvor_get_grid(0, 0, nv, n.data()), 0);
  // Missing data is recognized by a value of 1.0e30 or more, so the check is for that bound and
  // not for one exact number.
  EXPECT_GE(n[0], 1.0e30f);
  // A different value at each point, so that swapped rows, columns or levels would show in the
  // comparison.
  for (size_t i = 0; i < n.size(); i++) n[i] = static_cast<float>(i) * 0.25f;
  ASSERT_EQ(talvor_put_grid(0, 1, nv, n.data()), 0);
  // Preset to a value that the ramp, which starts at 0, does not contain; a read that wrote
  // nothing would fail at the first point.
  std::vector<float> back(n.size(), -1.0f);
  ASSERT_EQ(talvor_get_grid(0, 1, nv, back.data()), 0);
  // Compared with a small tolerance, as the grid has been through the cache. The assertion stops
  // at the first bad point instead of reporting each one.
  for (size_t i = 0; i < n.size(); i++) ASSERT_NEAR(back[i], n[i], 1e-4) << i;
  // The buffer holds two levels and variable 0 has six. The call must therefore be refused before
  // it reads the grid.
  ASSERT_EQ(talvor_put_grid(0, 1, 0, n.data()), TALVOR_FAIL) << "file variables are not put";
}

TEST_F(Vars, DataSetDescription) {
  talvor_context* ctx = open_context(0);
  int p = SENTINEL;
  float args[MAXVERTARGS] = {};
  ASSERT_EQ(talvor_get_projection(0, &p, args), 0);
  EXPECT_EQ(p, PROJ_LINEAR);
  EXPECT_EQ(std::vector<float>(args, args + 4), (std::vector<float>{40, 90, 1, 1}));
  // Filled again so that the slots the next call leaves alone can be told from those it writes.
  std::fill(std::begin(args), std::end(args), -3.0f);
  ASSERT_EQ(talvor_get_vertical(0, &p, args), 0);
  EXPECT_EQ(p, VERT_EQUAL_KM);
  EXPECT_EQ(args[0], 0.0f);
  EXPECT_EQ(args[1], 1.0f);
  // With six levels the slots 0 to 5 are written, and slot 6 is the first that must keep its old
  // value.
  EXPECT_EQ(args[6], -3.0f) << "max(MaxNl, 2) values";

  int flag = SENTINEL;
  EXPECT_EQ(talvor_get_curved(0, &flag), 0);
  EXPECT_EQ(flag, 0);
  // Set directly in the context, with the map flag unlike the other two, so that the three checks
  // do not all have the same answer.
  ctx->TopoFlag = 1, ctx->MapFlag = 0, ctx->TextureFlag = 1;
  talvor_check_topo(0, &flag);
  EXPECT_EQ(flag, 1);
  talvor_check_map(0, &flag);
  EXPECT_EQ(flag, 0);
  talvor_check_texture(0, &flag);
  EXPECT_EQ(flag, 1);

  // Very-large mode: the message once, the mode as the answer.
  std::string out = capture_stdout([] {
    // Switching on twice still answers 1 but prints its notice once. The toggle then goes from on
    // to off, TALVOR_GET reports that without changing it, and the unknown mode 4 gives an error
    // code and a line of its own.
    EXPECT_EQ(talvor_verylarge_mode(0, TALVOR_ON), 1);
    EXPECT_EQ(talvor_verylarge_mode(0, TALVOR_ON), 1);
    EXPECT_EQ(talvor_verylarge_mode(0, TALVOR_TOGGLE), 0);
    EXPECT_EQ(talvor_verylarge_mode(0, TALVOR_GET), 0);
    EXPECT_EQ(talvor_verylarge_mode(0, 4), TALVOR_BAD_MODE);
  });
  EXPECT_EQ(out,
            "Using VeryLarge option - graphics may be slow\n"
            "bad mode (4) in talvor_verylarge_mode\n");
}

TEST_F(Vars, TopographyColoringAndTextures) {
  talvor_context* ctx = open_context(0);
  // Heights are set by hand so that the table entries below can be worked out: 0 to 2.8 km spread
  // over entries 0 to 255.
  ctx->MinTopoHgt = 0.0f;
  ctx->MaxTopoHgt = 2.8f;
  float mn = 1, mx = 1;
  ASSERT_EQ(talvor_get_topo_range(0, &mn, &mx), 0);
  EXPECT_EQ(mn, 0.0f);
  EXPECT_EQ(mx, 2.8f);
  ctx->Redraw = 0;
  ASSERT_EQ(talvor_reset_topo_colors(0), 0);
  EXPECT_EQ(ctx->Redraw, 1);
  // Sea level starts the green segment (20, 170, 42); 2.8 km ends the ramp;
  // the last entry is the water color.
  EXPECT_EQ(ctx->TopoHeightColors[0], 0xff2aaa14u);
  // Colors are packed with red in the lowest byte, then green, blue and opacity, so this one is
  // red 25, green 25, blue 255, opaque.
  EXPECT_EQ(ctx->TopoHeightColors[255], 0xffff1919u);
  // Entry 200 lies in the last segment, 1.0 .. 2.8 km: (165,42,42) -> (200,200,200).
  const float span = 255.0f / 2.8f, s = 1.0f * span, e = 2.8f * span;
  // The distance counts from the truncated start of the segment, while the slope below uses the
  // exact one. There are 255 / 2.8 = 91.07 entries per km, so the segment starts at entry 91 and k
  // is 200 - 91 = 109.
  const float k = 200.0f - std::trunc(s);
  // The result is cut, not rounded. Over a segment of about 163.9 entries, red is 165 + 109 * 35 /
  // 163.9 = 188.3, stored as 188, and green and blue are 42 + 109 * 158 / 163.9 = 147.1, stored as
  // 147.
  auto comp = [&](float a, float b) { return static_cast<uint32_t>(a + k * ((b - a) / (e - s))); };
  EXPECT_EQ(ctx->TopoHeightColors[200],
            0xff000000u | comp(42, 200) << 16 | comp(42, 200) << 8 | comp(165, 200));

  // The coloring variable: a change queues the recoloring of every step
  // (the current one urgent, so first); the same value queues nothing.
  drain_queue();
  // A middle step is made current so that its place at the front of the queue cannot be mistaken
  // for plain step order.
  ctx->CurTime = 1;
  ASSERT_EQ(talvor_set_topo_color_var(0, 2), 0);
  EXPECT_EQ(drain_queue(), (std::vector<entry>{{eng::TASK_TOPO_RECOLOR, 1, 0},
                                               {eng::TASK_TOPO_RECOLOR, 0, 0},
                                               {eng::TASK_TOPO_RECOLOR, 2, 0}}));
  ASSERT_EQ(talvor_set_topo_color_var(0, 2), 0);
  EXPECT_TRUE(drain_queue().empty());
  int cv = SENTINEL;
  talvor_get_topo_color_var(0, &cv);
  EXPECT_EQ(cv, 2);

  unsigned char image[2 * 3 * 4] = {};
  ASSERT_EQ(talvor_texture_image(0, 2, 2, 3, 4, image), 0);
  EXPECT_EQ(ctx->TextureWidth[2], 2);
  EXPECT_EQ(ctx->TextureHeight[2], 3);
  EXPECT_EQ(ctx->TextureComponents[2], 4);
  // Addresses are compared, not pixels: the record keeps the caller's pointer and makes no copy.
  // The array must live as long as the record refers to it, and here it ends with this test while
  // the context is still open.
  EXPECT_EQ(ctx->TextureImage[2], image);
  ctx->TextureImage[2] = nullptr;  // the caller's, not the record's
}

TEST_F(Vars, Clones) {
  open_context(0);
  int c = SENTINEL, again = SENTINEL;
  ASSERT_EQ(talvor_make_clone_variable(0, 2, "Qc", &c), 0);
  EXPECT_EQ(c, NV);
  int type = 0, info = SENTINEL;
  talvor_get_var_type(0, c, &type);
  EXPECT_EQ(type, TALVOR_CLONE);
  // For a clone the information is a binary int, the number of its source variable, and not text.
  // The size is still given in bytes.
  ASSERT_EQ(talvor_get_var_info(0, c, &info, sizeof info), 0);
  EXPECT_EQ(info, 2);
  EXPECT_EQ(talvor_get_var_info(0, c, &info, 2), TALVOR_BAD_VALUE) << "no room for an int";
  // Its grids are the source's.
  std::vector<float> a(NR * NC * 4), b(NR * NC * 4);
  talvor_get_grid(0, 1, 2, a.data());
  talvor_get_grid(0, 1, c, b.data());
  EXPECT_EQ(a, b);

  ASSERT_EQ(talvor_make_clone_variable(0, 2, "Qc", &again), 0);
  EXPECT_EQ(again, c) << "the same clone twice is one variable";
  again = SENTINEL;
  // A name already in use is refused unless the request is the same one again: "Qc" belongs to a
  // clone of variable 2, not 0, and "PS" to a file variable.
  EXPECT_EQ(talvor_make_clone_variable(0, 0, "Qc", &again), TALVOR_FAIL);
  EXPECT_EQ(talvor_make_clone_variable(0, 2, "PS", &again), TALVOR_FAIL);
  EXPECT_EQ(again, SENTINEL);
  ASSERT_EQ(talvor_make_clone_variable(0, 0, "T", &again), 0);
  EXPECT_EQ(again, 0) << "a regular variable under its own name is itself";

  // Long names: kept as 8 characters, and found again in that form.
  int l1 = -1, l2 = -2;
  // The 13 characters are cut to "PRESSURE". The second call has to cut its name before searching,
  // or it would miss the first clone and make another. The two outputs start with different
  // values, so they cannot agree by both being left unwritten.
  ASSERT_EQ(talvor_make_clone_variable(0, 1, "PRESSURE_COPY", &l1), 0);
  ASSERT_EQ(talvor_make_clone_variable(0, 1, "PRESSURE_COPY", &l2), 0);
  EXPECT_EQ(l1, l2);
  // A clone of the clone uses the first source's grids and is found again too.
  int cc = -1, cc2 = -2;
  ASSERT_EQ(talvor_make_clone_variable(0, c, "Qcc", &cc), 0);
  ASSERT_EQ(talvor_make_clone_variable(0, c, "Qcc", &cc2), 0);
  EXPECT_EQ(cc, cc2);
  int n = 0;
  talvor_get_numvars(0, &n);
  // Three variables were added, "Qc", "PRESSURE" and "Qcc"; the repeated requests, the refused
  // ones and the "T" that is itself added none.
  EXPECT_EQ(n, NV + 3);
}

namespace {

// External-function program stand-ins: fill every step with a constant, or fail.
int fake_runs = 0;
// Takes the place of running a program. It installs one grid per step, covering all levels from 0
// up, and like the real function answers 1 for success and 0 for failure.
int fake_program_ok(talvor_context* ctx, int var, const char*) {
  fake_runs++;
  // One buffer serves all steps. The cast makes the product a size_t from its first factor on.
  std::vector<float> g(static_cast<size_t>(ctx->Nr) * ctx->Nc * ctx->MaxNl, 3.5f);
  for (int t = 0; t < ctx->NumTimes; t++)
    if (!eng::install_new_grid(ctx, t, var, g.data(), ctx->MaxNl, 0)) return 0;
  return 1;
}
// Fails without installing a grid, so the caller is left with a freshly made variable it has to
// remove.
int fake_program_fails(talvor_context*, int, const char*) { return 0; }

struct seam_guard {
  decltype(seams::compute_analysis_variable) analysis = seams::compute_analysis_variable;
  decltype(seams::compute_var) expr = seams::compute_var;
  ~seam_guard() {
    seams::compute_analysis_variable = analysis;
    seams::compute_var = expr;
  }
};

}  // namespace

TEST_F(Vars, ExternalFunctions) {
  talvor_context* ctx = open_context(0);
  // Must come before the first replacement, since it remembers what it finds at this point.
  seam_guard guard;
  int nv = SENTINEL;

  // A program that cannot be started fails the computation cleanly.
  std::string out = capture_stdout([&] { EXPECT_EQ(talvor_compute_ext_func(0, "f/speed", &nv), TALVOR_FAIL); });
  EXPECT_EQ(out, "Computing external function f/speed\nStarting instance 1 of f/speed\n");
  EXPECT_EQ(ctx->NumVars, NV);
  EXPECT_EQ(nv, SENTINEL);

  seams::compute_analysis_variable = fake_program_fails;
  out = capture_stdout([&] { EXPECT_EQ(talvor_compute_ext_func(0, "userfuncs/speed", &nv), TALVOR_FAIL); });
  EXPECT_EQ(ctx->NumVars, NV) << "the new variable is given back";
  // The name has to be free again as well, or the next run would find a leftover variable and
  // recompute that instead of making one.
  EXPECT_EQ(talvor_find_var(0, "speed"), TALVOR_FAIL);

  seams::compute_analysis_variable = fake_program_ok;
  // An ASSERT inside the lambda leaves the lambda and not the test, so the lines after it still
  // run when it fails.
  out = capture_stdout([&] { ASSERT_EQ(talvor_compute_ext_func(0, "userfuncs/speed", &nv), 0); });
  EXPECT_EQ(out, "Computing external function userfuncs/speed\n");
  EXPECT_EQ(nv, NV);
  char info[10];
  ASSERT_EQ(talvor_get_var_info(0, nv, info, sizeof info), 0);
  // The variable is known by the program's base name; the directory is dropped.
  EXPECT_STREQ(info, "speed");
  float v = 0;
  ASSERT_EQ(talvor_get_grid_value(0, nv, 1, 1, 1, &v), 0);
  EXPECT_FLOAT_EQ(v, 3.5f);

  // The second run recomputes in place: same variable, shown graphics queued
  // for every step (the current urgent), a redraw of 2.
  ctx->DisplaySurf[nv] = 1;
  ctx->DisplayCHSlice[nv] = 1;
  ctx->CurTime = 2;
  drain_queue();
  int again = SENTINEL;
  capture_stdout([&] { ASSERT_EQ(talvor_compute_ext_func(0, "userfuncs/speed", &again), 0); });
  // A recomputation makes no new variable and says so with -1, so a caller must not use this
  // answer as an index.
  EXPECT_EQ(again, -1);
  EXPECT_EQ(ctx->NumVars, NV + 1);
  EXPECT_EQ(ctx->Redraw, 2);
  // The current step leads for both graphics, and its slice stands before its isosurface although
  // isosurfaces otherwise come first. This is the order that results when an urgent task goes to
  // the head of the queue and the others to its end.
  EXPECT_EQ(drain_queue(), (std::vector<entry>{{eng::TASK_CHSLICE, 2, nv},
                                               {eng::TASK_ISOSURFACE, 2, nv},
                                               {eng::TASK_ISOSURFACE, 0, nv},
                                               {eng::TASK_ISOSURFACE, 1, nv},
                                               {eng::TASK_CHSLICE, 0, nv},
                                               {eng::TASK_CHSLICE, 1, nv}}));

  // A program named like a file variable makes a primed name; run again it
  // recomputes that variable rather than making another.
  int t1 = -1, t2 = -1;
  // T is a file variable and must not be overwritten by a program's result, so the result gets a
  // variable of its own.
  capture_stdout([&] { ASSERT_EQ(talvor_compute_ext_func(0, "userfuncs/T", &t1), 0); });
  char name[10];
  talvor_get_var_name(0, t1, name, sizeof name);
  EXPECT_STREQ(name, "T'");
  // Given without its directory this time: the match goes by base name alone, so this is the same
  // function as "userfuncs/T".
  capture_stdout([&] { ASSERT_EQ(talvor_compute_ext_func(0, "T", &t2), 0); });
  EXPECT_EQ(t2, -1);
  EXPECT_EQ(ctx->NumVars, NV + 2);
  // A base name of 8 characters keeps room for its mark.
  int l = -1;
  // The clone takes the 8-character name that the program's name is cut to, which forces the mark.
  // The mark replaces the eighth character, since a name keeps no more than 8: "ABCDEFGH" becomes
  // "ABCDEFG'".
  capture_stdout([&] { ASSERT_EQ(talvor_make_clone_variable(0, 0, "ABCDEFGH", &l), 0); });
  capture_stdout([&] { ASSERT_EQ(talvor_compute_ext_func(0, "ABCDEFGHIJ", &l), 0); });
  talvor_get_var_name(0, l, name, sizeof name);
  EXPECT_STREQ(name, "ABCDEFG'");
}

namespace {

char fake_message[100];
// Stands in for the evaluation of an expression. It ignores the text, names its variable SPD,
// allocates it without any grids and returns its number, with the recompute flag at 0 for a new
// variable.
int fake_expr(talvor_context* ctx, const char*, char* name, char* message, int* recompute) {
  std::snprintf(name, 100, "SPD");
  std::snprintf(message, 149, "%s", fake_message);
  int v = eng::allocate_computed_variable(ctx, "SPD");
  *recompute = 0;
  return v;
}

}  // namespace

TEST_F(Vars, ExpressionVariables) {
  talvor_context* ctx = open_context(0);
  seam_guard guard;
  // Deliberately short buffers: 12 bytes hold 11 characters and the terminator, which is just
  // "Error:  bad".
  char name[8] = "", message[12] = "";
  int nv = SENTINEL, rec = SENTINEL;
  // A failing expression: its message comes back cut to fit, nothing else is written.
  ASSERT_EQ(talvor_make_expr_var(0, "SPD = NOSUCH", name, sizeof name, message, sizeof message, &nv, &rec),
            TALVOR_FAIL);
  EXPECT_STREQ(message, "Error:  bad");
  EXPECT_EQ(nv, SENTINEL);
  EXPECT_EQ(rec, SENTINEL);

  // Replaced only after the failing case above, which needs the real evaluation for its message.
  // From here on the length of the expression is what decides, not whether it can be parsed.
  seams::compute_var = fake_expr;
  fake_message[0] = '\0';
  // An expression longer than the 499 characters its variable keeps is
  // refused before anything is computed: a shortened one would be saved in
  // the settings as a line that fails.
  std::string expr = "SPD = " + std::string(494, 'T');
  // "SPD = " has 6 characters and 494 more make 500, one above the limit.
  ASSERT_EQ(expr.size(), 500u);
  // The refusal is longer than the short buffer can hold, so a wider one is used to compare it
  // whole.
  char wide[100] = "";
  ASSERT_EQ(talvor_make_expr_var(0, expr.c_str(), name, sizeof name, wide, sizeof wide, &nv, &rec),
            TALVOR_FAIL);
  EXPECT_STREQ(wide, "Error:  expression longer than 499 characters");
  EXPECT_EQ(nv, SENTINEL);
  EXPECT_EQ(ctx->NumVars, NV);
  // At 499 characters it is kept whole.
  expr.pop_back();
  ASSERT_EQ(talvor_make_expr_var(0, expr.c_str(), name, sizeof name, message, sizeof message, &nv, &rec), 0);
  EXPECT_EQ(nv, NV);
  EXPECT_EQ(rec, 0);
  EXPECT_STREQ(name, "SPD");
  EXPECT_STREQ(message, "");
  EXPECT_EQ(std::string(ctx->ExprText[nv]), expr);
  std::vector<char> info(600, 'x');
  ASSERT_EQ(talvor_get_var_info(0, nv, info.data(), 20), 0);
  // A size of 20 gives 19 characters and the terminator at index 19. Index 20 is the first byte
  // outside the stated size and must keep its filler.
  EXPECT_STREQ(info.data(), expr.substr(0, 19).c_str());
  EXPECT_EQ(info[20], 'x');
}
