// Making and setting graphics through the interface: result codes, limits,
// round trips, and the tasks the make functions queue.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "api/graphics_api.h"
#include "engine/discard.h"
#include "graphics_fixture.h"

using apib::ApiB;
using apib::capture_stdout;
using apib::drain_queue;
using apib::entry;
using apib::queue_size;

namespace {

// Stands in for a bad argument in the rows of GraphicsResultCodes. NaN compares unequal to itself
// and fails every ordered comparison, so a plain clamp to a range cannot be relied on to catch it;
// the setters are expected to refuse it before storing anything.
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();

// Pairs an interface function with the name it must print. The name is compared letter for letter
// with the text after "bad context in ", so it has to be spelled exactly like the function called
// in fn.
struct call {
  const char* name;
  // Takes only the context index; the remaining arguments are fixed inside each lambda, so one
  // loop can drive functions with quite different parameter lists.
  std::function<int(int)> fn;
};

// Every function of the family, called with harmless arguments.
std::vector<call> all_functions() {
  // Static, so the lambdas can use the buffers without capturing them and the returned vector
  // stays usable after this function has ended. Getters receive the same pointer for several
  // answers, which is fine because nobody reads the values.
  static float sf[8];
  static int si[4];
  // A function added to the family needs an entry here, otherwise neither half of
  // GraphicsBadContextEverywhere covers it. Index 0 is used for variable, set and time step
  // because it exists in the test grid, so an opened context gets past the checks of those
  // numbers.
  return {
      {"talvor_make_isosurface", [](int c) { return talvor_make_isosurface(c, 0, 0, 0); }},
      {"talvor_make_hslice", [](int c) { return talvor_make_hslice(c, 0, 0, 0); }},
      {"talvor_make_vslice", [](int c) { return talvor_make_vslice(c, 0, 0, 0); }},
      {"talvor_make_chslice", [](int c) { return talvor_make_chslice(c, 0, 0, 0); }},
      {"talvor_make_cvslice", [](int c) { return talvor_make_cvslice(c, 0, 0, 0); }},
      {"talvor_make_hwindslice", [](int c) { return talvor_make_hwindslice(c, 0, 0, 0); }},
      {"talvor_make_vwindslice", [](int c) { return talvor_make_vwindslice(c, 0, 0, 0); }},
      {"talvor_make_hstreamslice", [](int c) { return talvor_make_hstreamslice(c, 0, 0, 0); }},
      {"talvor_make_vstreamslice", [](int c) { return talvor_make_vstreamslice(c, 0, 0, 0); }},
      {"talvor_set_isosurface", [](int c) { return talvor_set_isosurface(c, 0, 1); }},
      {"talvor_get_isosurface", [](int c) { return talvor_get_isosurface(c, 0, sf); }},
      {"talvor_set_isosurface_color_var", [](int c) { return talvor_set_isosurface_color_var(c, 0, -1); }},
      {"talvor_get_isosurface_color_var", [](int c) { return talvor_get_isosurface_color_var(c, 0, si); }},
      {"talvor_set_hslice", [](int c) { return talvor_set_hslice(c, 0, 1, 0, 1, 0); }},
      {"talvor_get_hslice", [](int c) { return talvor_get_hslice(c, 0, sf, sf, sf, sf); }},
      {"talvor_set_vslice", [](int c) { return talvor_set_vslice(c, 0, 1, 0, 1, 0, 0, 1, 1); }},
      {"talvor_get_vslice", [](int c) { return talvor_get_vslice(c, 0, sf, sf, sf, sf, sf, sf, sf); }},
      {"talvor_set_chslice", [](int c) { return talvor_set_chslice(c, 0, 0); }},
      {"talvor_get_chslice", [](int c) { return talvor_get_chslice(c, 0, sf); }},
      {"talvor_set_cvslice", [](int c) { return talvor_set_cvslice(c, 0, 0, 0, 1, 1); }},
      {"talvor_get_cvslice", [](int c) { return talvor_get_cvslice(c, 0, sf, sf, sf, sf); }},
      {"talvor_set_hwindslice", [](int c) { return talvor_set_hwindslice(c, 0, 1, 1, 0); }},
      {"talvor_get_hwindslice", [](int c) { return talvor_get_hwindslice(c, 0, sf, sf, sf); }},
      {"talvor_set_vwindslice", [](int c) { return talvor_set_vwindslice(c, 0, 1, 1, 0, 0, 1, 1); }},
      {"talvor_get_vwindslice", [](int c) { return talvor_get_vwindslice(c, 0, sf, sf, sf, sf, sf, sf); }},
      {"talvor_set_hstreamslice", [](int c) { return talvor_set_hstreamslice(c, 0, 1, 0); }},
      {"talvor_get_hstreamslice", [](int c) { return talvor_get_hstreamslice(c, 0, sf, sf); }},
      {"talvor_set_vstreamslice", [](int c) { return talvor_set_vstreamslice(c, 0, 1, 0, 0, 1, 1); }},
      {"talvor_get_vstreamslice", [](int c) { return talvor_get_vstreamslice(c, 0, sf, sf, sf, sf, sf); }},
      {"talvor_make_traj", [](int c) { return talvor_make_traj(c, 1, 1, 1, 0, 0); }},
      {"talvor_set_traj", [](int c) { return talvor_set_traj(c, 1, 1, 0); }},
      {"talvor_get_traj", [](int c) { return talvor_get_traj(c, sf, sf, si); }},
      {"talvor_set_trajectory_color_var", [](int c) { return talvor_set_trajectory_color_var(c, 0, -1); }},
      {"talvor_get_trajectory_color_var", [](int c) { return talvor_get_trajectory_color_var(c, 0, si); }},
      {"talvor_delete_last_traj", [](int c) { return talvor_delete_last_traj(c); }},
      {"talvor_delete_traj_set", [](int c) { return talvor_delete_traj_set(c, 0); }},
      {"talvor_get_num_traj", [](int c) { return talvor_get_num_traj(c); }},
      {"talvor_get_traj_info", [](int c) { return talvor_get_traj_info(c, 0, sf, sf, sf, si, sf, sf, si, si); }},
  };
}

}  // namespace

// Checks the context test of the whole family in two passes: first with indexes that have no
// context, where code and message must both match, then with the one open slot, where neither may
// appear.
TEST_F(ApiB, GraphicsBadContextEverywhere) {
  // Slot 4 rather than 0, so a function that ignored its index and used the first slot would not
  // pass by luck. The four indexes below cover one past the slots the fixture clears (6), a
  // negative one, a huge one, and slot 5, which lies in the range but is not opened here.
  open_context(4);
  for (const call& f : all_functions())
    for (int index : {6, -1, 1 << 30, 5}) {
      // Names the function and the index in a failure message; without it the shared assertions
      // below could not be told apart.
      SCOPED_TRACE(std::string(f.name) + " " + std::to_string(index));
      int rc = 0;
      // The result code leaves the lambda through the reference to rc, since capture_stdout itself
      // returns the printed text.
      std::string out = capture_stdout([&] { rc = f.fn(index); });
      EXPECT_EQ(rc, TALVOR_BAD_CONTEXT);
      // The text is compared whole, so an extra line or a missing newline fails as well as a wrong
      // function name.
      EXPECT_EQ(out, std::string("bad context in ") + f.name + "\n");
    }
  // The occupied slot passes the check.
  for (const call& f : all_functions()) {
    SCOPED_TRACE(f.name);
    int rc = 0;
    std::string out = capture_stdout([&] { rc = f.fn(4); });
    // Only the context code is excluded. Another refusal is acceptable, for example
    // TALVOR_BAD_VALUE when talvor_get_traj_info asks for trajectory 0 and there is none. The make
    // calls may leave entries in the queue, which the fixture's TearDown drains.
    EXPECT_NE(rc, TALVOR_BAD_CONTEXT);
    EXPECT_EQ(out, "");
  }
}

// Runs a table of calls that must each be refused with one particular code. Besides the code,
// every row is checked for silence and for untouched answer buffers; stored settings and the work
// queue are compared once, after the last row.
TEST_F(ApiB, GraphicsResultCodes) {
  talvor_context* ctx = open_context(0);
  ASSERT_NE(ctx, nullptr);
  // Answer buffers shared by all getter rows. The lambdas hold them by reference, so the fill
  // values written before each row are what the getter would overwrite.
  float f[7];
  int i[4];
  // The grid has 3 variables and 4 time steps, so NV and NT are themselves the first invalid
  // numbers: variables run 0 to 2 and steps 0 to 3.
  const int NV = apib::NV, NT = apib::NT;
  // The what text appears only in failure traces; fn holds the complete call, and expected is the
  // exact code, so refusing for the wrong reason also fails.
  struct row {
    const char* what;
    std::function<int()> fn;
    int expected;
  };
  // Many rows sit right at a limit: variable 3 and -1, step 4 and -1, wind or stream set 2 and -1,
  // trajectory set 8 and -1. For a color variable the lower row is -2, because -1 is a legal value
  // that GraphicsRoundTrips stores and reads back. Each row has one bad argument, so the expected
  // code does not depend on the order of the checks. The row asking for trajectory 0 relies on no
  // trajectory having been made in this context.
  const row rows[] = {
      // Variable numbers.
      {"make iso var -1", [] { return talvor_make_isosurface(0, 0, -1, 0); }, TALVOR_BAD_VAR_NUMBER},
      {"make hslice var NV", [&] { return talvor_make_hslice(0, 0, NV, 0); }, TALVOR_BAD_VAR_NUMBER},
      {"make vslice var 30", [] { return talvor_make_vslice(0, 0, 30, 0); }, TALVOR_BAD_VAR_NUMBER},
      {"make chslice var 40", [] { return talvor_make_chslice(0, 0, 40, 0); }, TALVOR_BAD_VAR_NUMBER},
      {"make cvslice var -7", [] { return talvor_make_cvslice(0, 0, -7, 0); }, TALVOR_BAD_VAR_NUMBER},
      {"set iso var 40", [] { return talvor_set_isosurface(0, 40, 1); }, TALVOR_BAD_VAR_NUMBER},
      {"get iso var 40", [&] { return talvor_get_isosurface(0, 40, f); }, TALVOR_BAD_VAR_NUMBER},
      {"set iso colorvar of var 40", [] { return talvor_set_isosurface_color_var(0, 40, 0); }, TALVOR_BAD_VAR_NUMBER},
      {"set iso colorvar 3", [] { return talvor_set_isosurface_color_var(0, 0, 3); }, TALVOR_BAD_VAR_NUMBER},
      {"set iso colorvar -2", [] { return talvor_set_isosurface_color_var(0, 0, -2); }, TALVOR_BAD_VAR_NUMBER},
      {"get iso colorvar var 3", [&] { return talvor_get_isosurface_color_var(0, 3, i); }, TALVOR_BAD_VAR_NUMBER},
      {"set hslice var 40", [] { return talvor_set_hslice(0, 40, 1, 0, 1, 0); }, TALVOR_BAD_VAR_NUMBER},
      {"get hslice var 40", [&] { return talvor_get_hslice(0, 40, f, f, f, f); }, TALVOR_BAD_VAR_NUMBER},
      {"set vslice var 40", [] { return talvor_set_vslice(0, 40, 1, 0, 1, 0, 0, 1, 1); }, TALVOR_BAD_VAR_NUMBER},
      {"get vslice var -1", [&] { return talvor_get_vslice(0, -1, f, f, f, f, f, f, f); }, TALVOR_BAD_VAR_NUMBER},
      {"set chslice var 3", [] { return talvor_set_chslice(0, 3, 0); }, TALVOR_BAD_VAR_NUMBER},
      {"get chslice var 3", [&] { return talvor_get_chslice(0, 3, f); }, TALVOR_BAD_VAR_NUMBER},
      {"set cvslice var 3", [] { return talvor_set_cvslice(0, 3, 0, 0, 1, 1); }, TALVOR_BAD_VAR_NUMBER},
      {"get cvslice var 3", [&] { return talvor_get_cvslice(0, 3, f, f, f, f); }, TALVOR_BAD_VAR_NUMBER},
      {"traj colorvar 3", [] { return talvor_set_trajectory_color_var(0, 0, 3); }, TALVOR_BAD_VAR_NUMBER},
      // Time steps.
      {"make iso t -1", [] { return talvor_make_isosurface(0, -1, 0, 0); }, TALVOR_BAD_TIME_STEP},
      {"make hslice t NT", [&] { return talvor_make_hslice(0, NT, 0, 0); }, TALVOR_BAD_TIME_STEP},
      {"make hwind t 400", [] { return talvor_make_hwindslice(0, 400, 0, 0); }, TALVOR_BAD_TIME_STEP},
      {"make vstream t -5", [] { return talvor_make_vstreamslice(0, -5, 0, 0); }, TALVOR_BAD_TIME_STEP},
      {"make traj t NT", [&] { return talvor_make_traj(0, 1, 1, 1, NT, 0); }, TALVOR_BAD_TIME_STEP},
      // Slice and trajectory sets, values.
      {"make hwind set 2", [] { return talvor_make_hwindslice(0, 0, 2, 0); }, TALVOR_BAD_VALUE},
      {"make vwind set -1", [] { return talvor_make_vwindslice(0, 0, -1, 0); }, TALVOR_BAD_VALUE},
      {"make hstream set 2", [] { return talvor_make_hstreamslice(0, 0, 2, 0); }, TALVOR_BAD_VALUE},
      {"make vstream set 9", [] { return talvor_make_vstreamslice(0, 0, 9, 0); }, TALVOR_BAD_VALUE},
      {"set hwind set 2", [] { return talvor_set_hwindslice(0, 2, 1, 1, 0); }, TALVOR_BAD_VALUE},
      {"set hwind set -1", [] { return talvor_set_hwindslice(0, -1, 1, 1, 0); }, TALVOR_BAD_VALUE},
      {"get hwind set 2", [&] { return talvor_get_hwindslice(0, 2, f, f, f); }, TALVOR_BAD_VALUE},
      {"set vwind set 2", [] { return talvor_set_vwindslice(0, 2, 1, 1, 0, 0, 1, 1); }, TALVOR_BAD_VALUE},
      {"get vwind set -1", [&] { return talvor_get_vwindslice(0, -1, f, f, f, f, f, f); }, TALVOR_BAD_VALUE},
      {"set hstream set 2", [] { return talvor_set_hstreamslice(0, 2, 1, 0); }, TALVOR_BAD_VALUE},
      {"get hstream set 2", [&] { return talvor_get_hstreamslice(0, 2, f, f); }, TALVOR_BAD_VALUE},
      {"set vstream set 2", [] { return talvor_set_vstreamslice(0, 2, 1, 0, 0, 1, 1); }, TALVOR_BAD_VALUE},
      {"get vstream set 2", [&] { return talvor_get_vstreamslice(0, 2, f, f, f, f, f); }, TALVOR_BAD_VALUE},
      {"make traj set 8", [] { return talvor_make_traj(0, 1, 1, 1, 0, 8); }, TALVOR_BAD_VALUE},
      {"make traj set -1", [] { return talvor_make_traj(0, 1, 1, 1, 0, -1); }, TALVOR_BAD_VALUE},
      {"make traj NaN row", [] { return talvor_make_traj(0, NaN, 1, 1, 0, 0); }, TALVOR_BAD_VALUE},
      {"traj color set 8", [] { return talvor_set_trajectory_color_var(0, 8, 0); }, TALVOR_BAD_VALUE},
      {"get traj color set 8", [&] { return talvor_get_trajectory_color_var(0, 8, i); }, TALVOR_BAD_VALUE},
      {"delete traj set 8", [] { return talvor_delete_traj_set(0, 8); }, TALVOR_BAD_VALUE},
      {"traj info n 0 of none", [&] { return talvor_get_traj_info(0, 0, f, f, f, i, f, f, i, i); }, TALVOR_BAD_VALUE},
      {"traj info n -1", [&] { return talvor_get_traj_info(0, -1, f, f, f, i, f, f, i, i); }, TALVOR_BAD_VALUE},
      {"set iso NaN", [] { return talvor_set_isosurface(0, 0, NaN); }, TALVOR_BAD_VALUE},
      {"set hslice inf level", [] { return talvor_set_hslice(0, 0, 1, 0, 1, INFINITY); }, TALVOR_BAD_VALUE},
      {"set hslice NaN interval", [] { return talvor_set_hslice(0, 0, NaN, 0, 1, 1); }, TALVOR_BAD_VALUE},
      {"set vslice NaN row", [] { return talvor_set_vslice(0, 0, 1, 0, 1, NaN, 0, 1, 1); }, TALVOR_BAD_VALUE},
      {"set chslice NaN", [] { return talvor_set_chslice(0, 0, NaN); }, TALVOR_BAD_VALUE},
      {"set cvslice NaN", [] { return talvor_set_cvslice(0, 0, 0, 0, NaN, 1); }, TALVOR_BAD_VALUE},
      {"set hwind NaN", [] { return talvor_set_hwindslice(0, 0, NaN, 1, 0); }, TALVOR_BAD_VALUE},
      {"set vwind NaN", [] { return talvor_set_vwindslice(0, 0, 1, 1, 0, 0, NaN, 1); }, TALVOR_BAD_VALUE},
      {"set hstream NaN", [] { return talvor_set_hstreamslice(0, 0, 1, NaN); }, TALVOR_BAD_VALUE},
      {"set vstream NaN", [] { return talvor_set_vstreamslice(0, 0, NaN, 0, 0, 1, 1); }, TALVOR_BAD_VALUE},
      {"set traj NaN", [] { return talvor_set_traj(0, NaN, 1, 0); }, TALVOR_BAD_VALUE},
      {"set traj step 0", [] { return talvor_set_traj(0, 0, 1, 1); }, TALVOR_BAD_VALUE},
      {"set traj step -2", [] { return talvor_set_traj(0, -2, 1, 1); }, TALVOR_BAD_VALUE},
      {"set traj length 0", [] { return talvor_set_traj(0, 1, 0, 1); }, TALVOR_BAD_VALUE},
      {"set traj length -1", [] { return talvor_set_traj(0, 1, -1, 1); }, TALVOR_BAD_VALUE},
  };
  // A snapshot of every setting the rows could touch: a refused call changes nothing.
  auto snapshot = [ctx] {
    // Reads the live context through the captured pointer at each call, so the same lambda gives
    // the state before and after. Integers are cast to float to fit one vector, which makes the
    // comparison a single equality.
    std::vector<float> s;
    // Seven values for each of the 3 variables, 21 in all, drawn from the isosurface and the four
    // kinds of variable slice.
    for (int v = 0; v < 3; v++)
      s.insert(s.end(), {ctx->IsoLevel[v], static_cast<float>(ctx->IsoColorVar[v]),
                         ctx->HSliceInterval[v], ctx->HSliceLevel[v], ctx->VSliceR1[v],
                         ctx->CHSliceLevel[v], ctx->CVSliceR2[v]});
    // Four values for each of the 2 wind and stream sets, adding 8.
    for (int s2 = 0; s2 < 2; s2++)
      s.insert(s.end(), {ctx->HWindDensity[s2], ctx->VWindR2[s2], ctx->HStreamLevel[s2],
                         ctx->VStreamDensity[s2]});
    // Four trajectory values bring the snapshot to 21 + 8 + 4 = 33 numbers. The order does not
    // matter as long as both snapshots use the same one.
    s.insert(s.end(), {ctx->UserTrajStep, ctx->UserTrajLength, static_cast<float>(ctx->RibbonFlag),
                       static_cast<float>(ctx->TrajColorVar[0])});
    return s;
  };
  // Must be taken before the first row runs. Vector equality compares floats with ==, so a NaN
  // stored by a call that should have refused it would show up as a difference too.
  const std::vector<float> before = snapshot();
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    // Refilled for every row, so a getter that wrote an answer is blamed in its own row and not in
    // the following ones. -123 is exact as a float, which allows the exact comparison below.
    for (float& x : f) x = -123.0f;
    for (int& x : i) x = -123;
    std::string out = capture_stdout([&] { EXPECT_EQ(r.fn(), r.expected); });
    // These refusals are silent, unlike a bad context, which prints a line.
    EXPECT_EQ(out, "");
    for (float x : f) EXPECT_EQ(x, -123.0f) << "an answer was written on failure";
    for (int x : i) EXPECT_EQ(x, -123) << "an answer was written on failure";
  }
  // Compared once after the whole table, so a failure here tells that some row changed a setting
  // but not which one; shorten the table to find it.
  EXPECT_EQ(snapshot(), before);
  // A refused make call must not leave a task behind either.
  EXPECT_EQ(queue_size(), 0);
}

// Positions outside the grid are not errors: the setters return TALVOR_OK and store the nearest
// valid position. The test checks the value read back and also the derived coordinates kept in the
// context, which must belong to the corrected position and not to the requested one.
TEST_F(ApiB, GraphicsLimits) {
  talvor_context* ctx = open_context(0);
  ASSERT_NE(ctx, nullptr);
  // The expected values below are built on this: 19 is MaxNl - 1. If the test grid gets another
  // depth, this stops the test before the table gives misleading failures.
  ASSERT_EQ(ctx->MaxNl, 20);
  // Holds the level asked for and the level that must come back. For variable 2, 99 becomes 3 + 12
  // - 1 = 14 and -0.5 becomes 3, while 8.5 lies inside and stays as it is.
  struct hcase {
    int var;
    float level, expected;
  };
  // Variable 0 has 20 levels, 1 a single level (the whole scale, top
  // MaxNl-1), 2 has 12 levels from level 3 of the common scale: 3 .. 14.
  const hcase hcases[] = {{0, -2.0f, 0.0f},   {0, 99.0f, 19.0f}, {0, 7.5f, 7.5f},
                          {0, 19.0f, 19.0f},  {1, 50.0f, 19.0f}, {1, 3.25f, 3.25f},
                          {1, -1.0f, 0.0f},   {2, 99.0f, 14.0f}, {2, 13.5f, 13.5f},
                          {2, -0.5f, 3.0f},   {2, 8.5f, 8.5f}};
  for (const hcase& c : hcases) {
    SCOPED_TRACE(testing::Message() << "var " << c.var << " level " << c.level);
    ASSERT_EQ(talvor_set_hslice(0, c.var, 2.0f, -5.0f, 5.0f, c.level), TALVOR_OK);
    // The level starts at -1, which no case expects, so a getter that returned TALVOR_OK without
    // writing would be noticed.
    float in = 0, lo = 0, hi = 0, lev = -1;
    ASSERT_EQ(talvor_get_hslice(0, c.var, &in, &lo, &hi, &lev), TALVOR_OK);
    // Exact equality is right here: the result is either the limit or the unchanged input, with no
    // arithmetic that could round.
    EXPECT_EQ(lev, c.expected);
    EXPECT_EQ(in, 2.0f);
    EXPECT_EQ(lo, -5.0f);
    EXPECT_EQ(hi, 5.0f);
    float z = 0, h = 0;
    // Recomputes height and plot position from the expected level with the engine's own function,
    // so the test needs no numbers of its own for the vertical scale.
    talvor::engine::new_hslice_pos(ctx, c.expected, &z, &h);
    EXPECT_EQ(ctx->HSliceZ[c.var], z);
    EXPECT_EQ(ctx->HSliceHgt[c.var], h);
    // The same request goes through the talvor_set_chslice path, which has to apply the same
    // limits; z from above is reused for its stored position.
    ASSERT_EQ(talvor_set_chslice(0, c.var, c.level), TALVOR_OK);
    ASSERT_EQ(talvor_get_chslice(0, c.var, &lev), TALVOR_OK);
    EXPECT_EQ(lev, c.expected);
    EXPECT_EQ(ctx->CHSliceZ[c.var], z);
  }

  // Rows and columns of the vertical slices.
  const float nr1 = apib::NR - 1, nc1 = apib::NC - 1;
  // The first end is outside on both axes: row -1 becomes 0 and column 11 becomes 7. The second
  // end, 2.5 and 1.25, is inside and must keep its fractions. The first three numbers are not
  // positions and come back unchanged.
  ASSERT_EQ(talvor_set_vslice(0, 1, 3, 0, 9, -1, apib::NC + 3, 2.5f, 1.25f), TALVOR_OK);
  // Sized for the seven answers of talvor_get_vslice; the getters further down reuse the front
  // part.
  float v[7];
  ASSERT_EQ(talvor_get_vslice(0, 1, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6]), TALVOR_OK);
  EXPECT_EQ(std::vector<float>(v, v + 7), (std::vector<float>{3, 0, 9, 0, nc1, 2.5f, 1.25f}));
  float x, y, lat, lon;
  // Checks the first end against the corrected point (0, 7), then the second end. Each end is
  // sampled in one plot coordinate and one geographic one.
  talvor::engine::new_vslice_pos(ctx, 0, nc1, &x, &y, &lat, &lon);
  EXPECT_EQ(ctx->VSliceX1[1], x);
  EXPECT_EQ(ctx->VSliceLon1[1], lon);
  talvor::engine::new_vslice_pos(ctx, 2.5f, 1.25f, &x, &y, &lat, &lon);
  EXPECT_EQ(ctx->VSliceY2[1], y);
  EXPECT_EQ(ctx->VSliceLat2[1], lat);
  // Here row 99 becomes 5, column -3 becomes 0, row 4.5 stays, and column 100 becomes 7, so both
  // ends are corrected at least once.
  ASSERT_EQ(talvor_set_cvslice(0, 2, 99, -3, 4.5f, 100), TALVOR_OK);
  ASSERT_EQ(talvor_get_cvslice(0, 2, &v[0], &v[1], &v[2], &v[3]), TALVOR_OK);
  EXPECT_EQ(std::vector<float>(v, v + 4), (std::vector<float>{nr1, 0, 4.5f, nc1}));
  talvor::engine::new_vslice_pos(ctx, 4.5f, nc1, &x, &y, &lat, &lon);
  EXPECT_EQ(ctx->CVSliceX2[2], x);

  // Horizontal wind slices follow the set's U variable.
  struct wcase {
    // Variable number to put in the context as the set's U variable; -1 stands for a set without
    // one.
    int uvar;
    float level, expected;
  };
  // The limits come from the U variable's own levels: 3 to 14 for variable 2 and 0 to 19 for
  // variable 0. The single-level variable 1 and a missing U variable both get the whole scale, 0
  // to 19.
  const wcase wcases[] = {{2, 0.0f, 3.0f},  {2, 99.0f, 14.0f}, {2, 7.5f, 7.5f},
                          {1, 99.0f, 19.0f}, {0, -1.0f, 0.0f}, {-1, 99.0f, 19.0f},
                          {-1, -4.0f, 0.0f}};
  for (const wcase& c : wcases) {
    SCOPED_TRACE(testing::Message() << "U " << c.uvar << " level " << c.level);
    // Written straight into the context before the setter runs, because the setter looks up the U
    // variable at the moment of the call. Changing it afterwards would not be expected to move a
    // level already stored.
    ctx->Uvar[1] = c.uvar;
    ASSERT_EQ(talvor_set_hwindslice(0, 1, 0.5f, 2.0f, c.level), TALVOR_OK);
    float d = 0, s = 0, lev = -1;
    ASSERT_EQ(talvor_get_hwindslice(0, 1, &d, &s, &lev), TALVOR_OK);
    EXPECT_EQ(d, 0.5f);
    EXPECT_EQ(s, 2.0f);
    EXPECT_EQ(lev, c.expected);
    float z, h;
    talvor::engine::new_hslice_pos(ctx, c.expected, &z, &h);
    EXPECT_EQ(ctx->HWindZ[1], z);
  }
  // The horizontal stream slices follow the U variable the same way.
  for (const wcase& c : wcases) {
    SCOPED_TRACE(testing::Message() << "stream U " << c.uvar << " level " << c.level);
    // Set 0 here and set 1 in the wind loop, so between them the two loops use both entries of
    // Uvar.
    ctx->Uvar[0] = c.uvar;
    ASSERT_EQ(talvor_set_hstreamslice(0, 0, 0.25f, c.level), TALVOR_OK);
    float d = 0, lev = -1;
    ASSERT_EQ(talvor_get_hstreamslice(0, 0, &d, &lev), TALVOR_OK);
    EXPECT_EQ(d, 0.25f);
    EXPECT_EQ(lev, c.expected);
    float z, h;
    talvor::engine::new_hslice_pos(ctx, c.expected, &z, &h);
    EXPECT_EQ(ctx->HStreamZ[0], z);
    EXPECT_EQ(ctx->HStreamHgt[0], h);
  }
  // The vertical wind and stream slices' end points stay in the grid, and
  // their marks with them.
  ASSERT_EQ(talvor_set_vwindslice(0, 1, 1.5f, 0.5f, -2, 1, 3, 99), TALVOR_OK);
  // Row -2 became 0 and column 99 became 7, while column 1 and row 3 were inside and stay.
  ASSERT_EQ(talvor_get_vwindslice(0, 1, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]), TALVOR_OK);
  EXPECT_EQ(std::vector<float>(v, v + 6), (std::vector<float>{1.5f, 0.5f, 0, 1, 3, nc1}));
  talvor::engine::new_vslice_pos(ctx, 3, nc1, &x, &y, &lat, &lon);
  EXPECT_EQ(ctx->VWindX2[1], x);
  EXPECT_EQ(ctx->VWindLon2[1], lon);
  // Now the first end, at its corrected row 0 and column 1; the calls reuse x, y, lat and lon, so
  // each check must follow its own computation.
  talvor::engine::new_vslice_pos(ctx, 0, 1, &x, &y, &lat, &lon);
  EXPECT_EQ(ctx->VWindY1[1], y);
  // Row 50 becomes 5, column -0.5 becomes 0 and column 7.5 becomes 7; row 2.25 is kept. Half a
  // cell outside is corrected just like a distant value.
  ASSERT_EQ(talvor_set_vstreamslice(0, 0, 2.5f, 50, -0.5f, 2.25f, 7.5f), TALVOR_OK);
  ASSERT_EQ(talvor_get_vstreamslice(0, 0, &v[0], &v[1], &v[2], &v[3], &v[4]), TALVOR_OK);
  EXPECT_EQ(std::vector<float>(v, v + 5), (std::vector<float>{2.5f, nr1, 0, 2.25f, nc1}));
  talvor::engine::new_vslice_pos(ctx, nr1, 0, &x, &y, &lat, &lon);
  EXPECT_EQ(ctx->VStreamX1[0], x);
  EXPECT_EQ(ctx->VStreamLat1[0], lat);
}

// Complements GraphicsLimits with values that are all inside the grid and must come back
// unchanged, this time in slot 1, so the context index is really used.
TEST_F(ApiB, GraphicsRoundTrips) {
  talvor_context* ctx = open_context(1);
  ASSERT_NE(ctx, nullptr);
  // Taken after the context has been opened, so the comparison at the end measures only what the
  // setters do.
  const int redraw = ctx->Redraw;
  float a[7];
  int k = 0;
  ASSERT_EQ(talvor_set_isosurface(1, 2, 3.75f), TALVOR_OK);
  ASSERT_EQ(talvor_get_isosurface(1, 2, &a[0]), TALVOR_OK);
  EXPECT_EQ(a[0], 3.75f);
  // Each value differs from the one before it, so a setter that did nothing would be caught by the
  // next read. -1 must be accepted here.
  for (int cv : {1, -1, 0}) {
    ASSERT_EQ(talvor_set_isosurface_color_var(1, 2, cv), TALVOR_OK);
    ASSERT_EQ(talvor_get_isosurface_color_var(1, 2, &k), TALVOR_OK);
    EXPECT_EQ(k, cv);
  }
  ASSERT_EQ(talvor_set_vwindslice(1, 1, 1.5f, 0.5f, 2, 1, 3, 6.5f), TALVOR_OK);
  ASSERT_EQ(talvor_get_vwindslice(1, 1, &a[0], &a[1], &a[2], &a[3], &a[4], &a[5]), TALVOR_OK);
  EXPECT_EQ(std::vector<float>(a, a + 6), (std::vector<float>{1.5f, 0.5f, 2, 1, 3, 6.5f}));
  float x, y, lat, lon;
  // Recomputes the second end, (3, 6.5), whose fractional column must also reach the stored
  // coordinates.
  talvor::engine::new_vslice_pos(ctx, 3, 6.5f, &x, &y, &lat, &lon);
  EXPECT_EQ(ctx->VWindX2[1], x);
  EXPECT_EQ(ctx->VWindLon2[1], lon);
  ASSERT_EQ(talvor_set_vstreamslice(1, 0, 2.5f, 1, 2, 3, 4), TALVOR_OK);
  ASSERT_EQ(talvor_get_vstreamslice(1, 0, &a[0], &a[1], &a[2], &a[3], &a[4]), TALVOR_OK);
  EXPECT_EQ(std::vector<float>(a, a + 5), (std::vector<float>{2.5f, 1, 2, 3, 4}));
  talvor::engine::new_vslice_pos(ctx, 1, 2, &x, &y, &lat, &lon);
  EXPECT_EQ(ctx->VStreamY1[0], y);
  // Checked through the stored position and height only, without a getter; 4.5 is between levels,
  // so the fraction has to survive into both.
  ASSERT_EQ(talvor_set_hstreamslice(1, 1, 0.75f, 4.5f), TALVOR_OK);
  float z, h;
  talvor::engine::new_hslice_pos(ctx, 4.5f, &z, &h);
  EXPECT_EQ(ctx->HStreamZ[1], z);
  EXPECT_EQ(ctx->HStreamHgt[1], h);
  ASSERT_EQ(talvor_set_traj(1, 2.0f, 0.5f, 1), TALVOR_OK);
  ASSERT_EQ(talvor_get_traj(1, &a[0], &a[1], &k), TALVOR_OK);
  EXPECT_EQ(a[0], 2.0f);
  EXPECT_EQ(a[1], 0.5f);
  EXPECT_EQ(k, 1);
  // Setting never queues work nor asks for a redraw.
  EXPECT_EQ(queue_size(), 0);
  EXPECT_EQ(ctx->Redraw, redraw);
}

// Covers what the make functions put in the queue: order, the very-large restriction, and the
// skipping of graphics that are up to date. Draining only removes entries, whereas
// talvor_finish_work carries them out, and the last part depends on that difference.
TEST_F(ApiB, MakeFunctionsQueueTheirTasks) {
  talvor_context* ctx = open_context(0);
  ASSERT_NE(ctx, nullptr);
  ctx->CurTime = 2;
  // All nine make functions share one signature of context, time step, index and urgent flag,
  // which lets a plain function pointer hold them. The index is a variable for some kinds and a
  // set for others; task is the number expected in the queue entry.
  struct kind {
    const char* name;
    int (*make)(int, int, int, int);
    int task, index;
  };
  // Indexes vary between rows, so an entry with a fixed or swapped index would not match. The wind
  // and stream rows stay at 0 or 1, the only sets there are.
  const kind kinds[] = {
      {"iso", talvor_make_isosurface, 1, 2},     {"hslice", talvor_make_hslice, 2, 1},
      {"vslice", talvor_make_vslice, 3, 0},      {"chslice", talvor_make_chslice, 4, 2},
      {"cvslice", talvor_make_cvslice, 5, 1},    {"hwind", talvor_make_hwindslice, 6, 1},
      {"vwind", talvor_make_vwindslice, 7, 0},   {"hstream", talvor_make_hstreamslice, 10, 1},
      {"vstream", talvor_make_vstreamslice, 11, 0},
  };
  for (const kind& k : kinds) {
    SCOPED_TRACE(k.name);
    // Every step, the current one urgent, as the control panel asks.
    for (int t = 0; t < apib::NT; t++) ASSERT_EQ(k.make(0, t, k.index, t == ctx->CurTime), 0);
    // Requests come in as steps 0, 1, 2, 3 with step 2 urgent. The urgent one moves to the front
    // and the others keep their order, giving 2, 0, 1, 3.
    EXPECT_EQ(drain_queue(), (std::vector<entry>{{k.task, 2, k.index},
                                                 {k.task, 0, k.index},
                                                 {k.task, 1, k.index},
                                                 {k.task, 3, k.index}}));
    // Very-large mode: only the current step is queued.
    ctx->VeryLarge = 1;
    // The calls for steps 0, 1 and 3 still return 0 although nothing is queued, so a caller cannot
    // tell from the code that a request was dropped.
    for (int t = 0; t < apib::NT; t++) ASSERT_EQ(k.make(0, t, k.index, t == ctx->CurTime), 0);
    EXPECT_EQ(drain_queue(), (std::vector<entry>{{k.task, 2, k.index}}));
    // Put back before the next kind, whose first half expects all four steps.
    ctx->VeryLarge = 0;
  }

  // A graphic already made with the same settings is not queued again; a
  // new setting queues it.
  ASSERT_EQ(talvor_set_isosurface(0, 0, 250.0f), 0);
  // One entry per time step, since nothing has been made at level 250 yet.
  for (int t = 0; t < apib::NT; t++) talvor_make_isosurface(0, t, 0, t == ctx->CurTime);
  EXPECT_EQ(queue_size(), 4);
  // Really makes the four surfaces. Calling drain_queue here instead would leave them unmade, and
  // the next loop would queue them again.
  ASSERT_EQ(talvor_finish_work(), 0);
  for (int t = 0; t < apib::NT; t++) talvor_make_isosurface(0, t, 0, t == ctx->CurTime);
  EXPECT_EQ(queue_size(), 0);
  ASSERT_EQ(talvor_set_isosurface(0, 0, 260.0f), 0);
  // One step is enough to show that the level changed from 250 to 260 makes the finished surface
  // out of date.
  talvor_make_isosurface(0, 1, 0, 0);
  EXPECT_EQ(drain_queue(), (std::vector<entry>{{1, 1, 0}}));
}

// Follows trajectories from request to deletion. Their numbers depend on the order in which they
// were traced, and a deletion changes the numbering, so the steps build on each other and cannot
// be reordered freely.
TEST_F(ApiB, Trajectories) {
  talvor_context* ctx = open_context(0);
  ASSERT_NE(ctx, nullptr);
  ctx->TrajU = 0;  // a trajectory needs winds to trace
  ctx->TrajV = 2;
  // Step, length and ribbon flag apply to trajectories requested afterwards. The first one must
  // keep 2, 3 and 1 even though the settings change before any tracing happens, so a request
  // carries its own copy.
  ASSERT_EQ(talvor_set_traj(0, 2.0f, 3.0f, 1), 0);
  ASSERT_EQ(talvor_make_traj(0, 1.5f, 2.5f, 3.5f, 1, 4), 0);
  ASSERT_EQ(talvor_set_traj(0, 0.5f, 1.0f, 0), 0);
  ASSERT_EQ(talvor_make_traj(0, 0.0f, 1.0f, 2.0f, 3, 4), 0);
  ASSERT_EQ(talvor_make_traj(0, 4.0f, 5.0f, 6.0f, 0, 7), 0);
  // All three requests are still waiting; they become trajectories only in talvor_finish_work.
  EXPECT_EQ(apib::queue_size(), 3);
  ASSERT_EQ(talvor_finish_work(), 0);
  ASSERT_EQ(talvor_get_num_traj(0), 3);

  // Gathers the eight answers of talvor_get_traj_info, so the expected rows can be written in the
  // same order.
  struct info {
    float row, col, lev;
    int t;
    float step, length;
    int set, ribbon;
  };
  auto get = [](int n, info* o) {
    return talvor_get_traj_info(0, n, &o->row, &o->col, &o->lev, &o->t, &o->step, &o->length,
                                &o->set, &o->ribbon);
  };
  info got{};
  // Urgent requests run newest first.
  const info want[3] = {{4, 5, 6, 0, 0.5f, 1, 7, 0}, {0, 1, 2, 3, 0.5f, 1, 4, 0},
                        {1.5f, 2.5f, 3.5f, 1, 2, 3, 4, 1}};
  // Number 0 is therefore the last request, the one in set 7, and number 2 the first request, with
  // its older settings.
  for (int n = 0; n < 3; n++) {
    SCOPED_TRACE(n);
    ASSERT_EQ(get(n, &got), TALVOR_OK);
    EXPECT_EQ(got.row, want[n].row);
    EXPECT_EQ(got.col, want[n].col);
    EXPECT_EQ(got.lev, want[n].lev);
    EXPECT_EQ(got.t, want[n].t);
    EXPECT_EQ(got.step, want[n].step);
    EXPECT_EQ(got.length, want[n].length);
    EXPECT_EQ(got.set, want[n].set);
    EXPECT_EQ(got.ribbon, want[n].ribbon);
  }
  // Three trajectories are numbered 0 to 2, so 3 is the first invalid number; the -9 values show
  // whether a refused call wrote an answer.
  info untouched{-9, -9, -9, -9, -9, -9, -9, -9};
  EXPECT_EQ(get(3, &untouched), TALVOR_BAD_VALUE);
  EXPECT_EQ(untouched.row, -9);
  EXPECT_EQ(untouched.set, -9);

  // Recoloring is queued only for a new coloring variable.
  EXPECT_EQ(talvor_set_trajectory_color_var(0, 4, -1), 0);
  EXPECT_EQ(queue_size(), 0);
  EXPECT_EQ(talvor_set_trajectory_color_var(0, 4, 2), 0);
  // In this entry the second field is the trajectory set, 4, where the entries of the make
  // functions carry a time step.
  EXPECT_EQ(drain_queue(), (std::vector<entry>{{12, 4, 0}}));
  // The recoloring was drained and not carried out, yet the repeat queues nothing: the comparison
  // is with the stored variable, which was updated by the first call.
  EXPECT_EQ(talvor_set_trajectory_color_var(0, 4, 2), 0);
  EXPECT_EQ(queue_size(), 0);
  int cv = -9;
  EXPECT_EQ(talvor_get_trajectory_color_var(0, 4, &cv), 0);
  EXPECT_EQ(cv, 2);

  // Deleting: the last one made, then a whole set.
  EXPECT_EQ(talvor_delete_last_traj(0), 0);
  EXPECT_EQ(talvor_get_num_traj(0), 2);
  // Takes the remaining one of set 4; the one in set 7 must survive and be reachable as number 0.
  EXPECT_EQ(talvor_delete_traj_set(0, 4), 0);
  EXPECT_EQ(talvor_get_num_traj(0), 1);
  ASSERT_EQ(get(0, &got), TALVOR_OK);
  EXPECT_EQ(got.set, 7);
  EXPECT_EQ(talvor_delete_last_traj(0), 0);
  // Deleting from an empty list is a success that changes nothing, so callers need not check the
  // count first.
  EXPECT_EQ(talvor_delete_last_traj(0), 0) << "nothing left to delete";
  EXPECT_EQ(talvor_get_num_traj(0), 0);
}
