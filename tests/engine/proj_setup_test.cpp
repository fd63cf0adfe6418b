// Projection and vertical system set-up: derived constants, the checks and
// their messages, and the refusal of set-ups no transform could work with.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "proj_test_support.h"

namespace talvor::engine::test {
namespace {

// Runs the projection and vertical set-up on blank contexts and compares the printed text, the
// success flag and the derived context fields with values worked out by hand. Two parameterized
// tables cover the accepted and refused set-ups; the remaining tests pin individual constants and
// the choice between file and user systems. Most go through set_up, which runs the vertical set-up
// only after the projection set-up returned 1, so a table that probes one of them holds the other
// at valid arguments. The expected bounds rest on a grid of 30 rows and 50 columns, that is 29 row
// steps and 49 column steps.
const Vertical kKm{"km", VERT_EQUAL_KM, {0.0f, 1.0f}};
// Ordered comparisons with NaN are false, so a bound test such as "greater than 90" cannot catch
// it; the NaN cases expect a message of their own.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// One row of the table. The grid shape comes last and has defaults, so a case that leaves it out
// gets 30 by 50; only one_row overrides it.
struct Outcome {
  const char* name;
  Projection proj;
  const char* message;  // empty: success
  int nr = 30;
  int nc = 50;
};

class ProjectionChecks : public testing::TestWithParam<Outcome> {};

// The whole captured output is compared, so a second message or a stray line fails the case as
// surely as a wrong one. As kKm is valid, the text expected here can only come from the projection
// set-up.
TEST_P(ProjectionChecks, MessageAndResult) {
  const Outcome& o = GetParam();
  auto ctx = blank_context(o.nr, o.nc, 10);
  bool ok = false;
  const std::string out = set_up(ctx.get(), o.proj, kKm, &ok);
  EXPECT_EQ(out, o.message);
  // Ties the flag to the text in both directions: a refusal must print something, and a success
  // must print nothing.
  EXPECT_EQ(ok, std::string(o.message).empty());
}

// The bounds follow from the first row and 29 increments. Starting at -61.5 with step 1 the last
// row is at -90.5, just past the pole; starting at 10 with step -1 it is at 39, north of the first
// row. The generic case starts at 1000 and passes because no pole limit applies to it. Case names
// become part of the test names, so they must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    All, ProjectionChecks,
    testing::Values(
        Outcome{"generic_any_bounds", {"", PROJ_GENERIC, {1000.0f, -500.0f, 30.0f, -7.0f}}, ""},
        Outcome{"linear", {"", PROJ_LINEAR, {60.0f, 100.0f, 1.0f, 2.0f}}, ""},
        Outcome{"linear_south_below_pole", {"", PROJ_LINEAR, {-61.5f, 0.0f, 1.0f, 1.0f}}, "SouthBound less than -90.0\n"},
        Outcome{"linear_north_above_pole", {"", PROJ_LINEAR, {91.0f, 0.0f, 1.0f, 1.0f}}, "NorthBound greater than 90.0\n"},
        Outcome{"linear_rows_upward", {"", PROJ_LINEAR, {10.0f, 0.0f, -1.0f, 1.0f}}, "NorthBound less than SouthBound\n"},
        Outcome{"rotated_south_below_pole", {"", PROJ_ROTATED, {-80.0f, 0.0f, 1.0f, 1.0f, 40.0f, 10.0f, 0.0f}},
                "SouthBound less than -90.0\n"},
        Outcome{"spherical_north_above_pole", {"", PROJ_SPHERICAL, {95.0f, 0.0f, 1.0f, 1.0f}}, "NorthBound greater than 90.0\n"},
        Outcome{"cylindrical_north_above_pole", {"", PROJ_CYLINDRICAL, {120.0f, 0.0f, 1.0f, 1.0f}},
                "NorthBound greater than 90.0\n"},
        Outcome{"unknown_5", {"", 5, {}}, "Error: unknown projection type in grid.c\n"},
        Outcome{"unknown_19", {"", 19, {}}, "Error: unknown projection type in grid.c\n"},
        Outcome{"unknown_22", {"", 22, {}}, "Error: unknown projection type in grid.c\n"},
        Outcome{"unknown_minus_1", {"", -1, {}}, "Error: unknown projection type in grid.c\n"},
        Outcome{"lambert_60_30", {"", PROJ_LAMBERT, {60.0f, 30.0f, -50.0f, 25.0f, 90.0f, 100.0f}}, ""},
        Outcome{"lambert_30_60", {"", PROJ_LAMBERT, {30.0f, 60.0f, -50.0f, 25.0f, 90.0f, 100.0f}},
                "Error: Lat1 must be >= ctx->Lat2\n"},
        Outcome{"lambert_30_minus_30", {"", PROJ_LAMBERT, {30.0f, -30.0f, -50.0f, 25.0f, 90.0f, 100.0f}},
                "Error: standard latitudes must have the same sign.\n"},
        Outcome{"lambert_south", {"", PROJ_LAMBERT, {-30.0f, -60.0f, 80.0f, 25.0f, 90.0f, 100.0f}}, ""},
        // Degenerate set-ups that would divide by zero or give NaN positions.
        Outcome{"linear_zero_row_increment", {"", PROJ_LINEAR, {60.0f, 100.0f, 0.0f, 2.0f}},
                "Error: row and column increments must be non-zero.\n"},
        Outcome{"generic_zero_column_increment", {"", PROJ_GENERIC, {60.0f, 100.0f, 1.0f, 0.0f}},
                "Error: row and column increments must be non-zero.\n"},
        Outcome{"rotated_zero_increment", {"", PROJ_ROTATED, {10.0f, 20.0f, 0.0f, 0.5f, 40.0f, -10.0f, 30.0f}},
                "Error: row and column increments must be non-zero.\n"},
        Outcome{"cylindrical_zero_increment", {"", PROJ_CYLINDRICAL, {80.0f, 120.0f, 2.0f, 0.0f}},
                "Error: row and column increments must be non-zero.\n"},
        Outcome{"lambert_zero_increment", {"", PROJ_LAMBERT, {60.0f, 30.0f, -50.0f, 25.0f, 90.0f, 0.0f}},
                "Error: column increment must be non-zero.\n"},
        Outcome{"stereo_zero_increment", {"", PROJ_STEREO, {60.0f, 90.0f, 14.5f, 24.5f, 0.0f}},
                "Error: column increment must be non-zero.\n"},
        Outcome{"lambert_tangent_at_pole", {"", PROJ_LAMBERT, {90.0f, 90.0f, 15.0f, 25.0f, 90.0f, 100.0f}},
                "Error: standard latitudes must lie strictly between the poles.\n"},
        Outcome{"lambert_secant_to_pole", {"", PROJ_LAMBERT, {90.0f, 30.0f, 15.0f, 25.0f, 90.0f, 100.0f}},
                "Error: standard latitudes must lie strictly between the poles.\n"},
        Outcome{"lambert_south_pole", {"", PROJ_LAMBERT, {-60.0f, -90.0f, 15.0f, 25.0f, 90.0f, 100.0f}},
                "Error: standard latitudes must lie strictly between the poles.\n"},
        Outcome{"lambert_on_equator", {"", PROJ_LAMBERT, {0.0f, 0.0f, 15.0f, 25.0f, 90.0f, 100.0f}},
                "Error: standard latitudes must not lie on the equator.\n"},
        Outcome{"linear_nan_argument", {"", PROJ_LINEAR, {kNaN, 100.0f, 1.0f, 2.0f}},
                "Error: projection arguments out of range.\n"},
        Outcome{"stereo_nan_argument", {"", PROJ_STEREO, {60.0f, kNaN, 14.5f, 24.5f, 100.0f}},
                "Error: projection arguments out of range.\n"},
        Outcome{"rotated_nan_rotation", {"", PROJ_ROTATED, {10.0f, 20.0f, 0.5f, 0.5f, 40.0f, -10.0f, kNaN}},
                "Error: projection arguments out of range.\n"},
        Outcome{"one_row", {"", PROJ_LINEAR, {60.0f, 100.0f, 1.0f, 2.0f}},
                "Error: the grid needs at least 2 rows and 2 columns.\n", 1, 50}),
    [](const testing::TestParamInfo<Outcome>& info) { return std::string(info.param.name); });

// Returns a context that is expected to set up cleanly; the caller owns it. The check is EXPECT
// because gtest's ASSERT macros need a function returning void, so after a failure the caller
// still gets the context and its own checks run on it too.
std::unique_ptr<talvor_context> set_up_ok(const Projection& p, const Vertical& v = kKm, int nl = 10) {
  auto ctx = blank_context(30, 50, nl);
  bool ok = false;
  const std::string out = set_up(ctx.get(), p, v, &ok);
  EXPECT_TRUE(ok) << out;
  return ctx;
}

TEST(ProjectionConstants, RectangularBounds) {
  auto ctx = set_up_ok({"", PROJ_LINEAR, {60.0f, 100.0f, 1.0f, 2.0f}});
  EXPECT_EQ(ctx->Projection, PROJ_LINEAR);
  EXPECT_FLOAT_EQ(ctx->NorthBound, 60.0f);
  // 60 - 29 * 1 = 31: the bound is the position of the last row, not one step beyond it.
  EXPECT_FLOAT_EQ(ctx->SouthBound, 31.0f);
  EXPECT_FLOAT_EQ(ctx->WestBound, 100.0f);
  // 100 - 49 * 2 = 2. Longitudes count positive to the west, so the eastern bound is the smaller
  // number.
  EXPECT_FLOAT_EQ(ctx->EastBound, 2.0f);
  EXPECT_FLOAT_EQ(ctx->RowInc, 1.0f);
  EXPECT_FLOAT_EQ(ctx->ColInc, 2.0f);
}

TEST(ProjectionConstants, Lambert) {
  auto secant = set_up_ok({"", PROJ_LAMBERT, {60.0f, 30.0f, -50.0f, 25.0f, 90.0f, 100.0f}});
  // With colatitudes 30 and 60 the cone is ln(sin 30 / sin 60) / ln(tan 15 / tan 30) = -0.5493 /
  // -0.7677 = 0.71557.
  EXPECT_NEAR(secant->Cone, 0.7155668f, 1e-7);
  EXPECT_FLOAT_EQ(secant->Hemisphere, 1.0f);
  EXPECT_FLOAT_EQ(secant->Lat1, 60.0f);
  EXPECT_FLOAT_EQ(secant->PoleRow, -50.0f);
  EXPECT_FLOAT_EQ(secant->PoleCol, 25.0f);
  EXPECT_FLOAT_EQ(secant->CentralLon, 90.0f);
  // c is the colatitude of Lat1 in radians, 90 - 60 = 30 degrees. The cone is read back from the
  // context, so the next check tests the factor's own formula; the cone itself is pinned above.
  const double c = 30.0 * 0.0174532925, n = secant->Cone;
  // Earth radius in km over the column increment of 100 km makes the factor a length in grid
  // cells, here about 114.24.
  EXPECT_NEAR(secant->ConeFactor, 6371.23 * std::sin(c) / (100.0 * n * std::pow(std::tan(c / 2), n)), 1e-3);

  // Tangent cones at 60 north and 60 south: cone sin 60, colatitude 30.
  auto north = set_up_ok({"", PROJ_LAMBERT, {60.0f, 60.0f, -50.0f, 25.0f, 90.0f, 100.0f}});
  auto south = set_up_ok({"", PROJ_LAMBERT, {-60.0f, -60.0f, 80.0f, 25.0f, 90.0f, 100.0f}});
  // With equal standard latitudes the secant formula becomes 0 / 0, so the tangent cone needs this
  // separate value, about 0.8660.
  EXPECT_NEAR(north->Cone, std::sin(60.0 * 0.0174532925), 1e-7);
  // Cone and factor stay positive in the south; only Hemisphere carries the sign.
  EXPECT_FLOAT_EQ(south->Cone, north->Cone);
  EXPECT_FLOAT_EQ(south->ConeFactor, north->ConeFactor);
  EXPECT_FLOAT_EQ(north->Hemisphere, 1.0f);
  EXPECT_FLOAT_EQ(south->Hemisphere, -1.0f);

  // A southern secant cone has the cone of its northern mirror image.
  auto secant_south = set_up_ok({"", PROJ_LAMBERT, {-30.0f, -60.0f, 80.0f, 25.0f, 90.0f, 100.0f}});
  // Measured from the south pole the colatitudes come in the order 60, 30 instead of 30, 60.
  // Numerator and denominator both change sign, so the cone is the same up to rounding, hence the
  // wider tolerance.
  EXPECT_NEAR(secant_south->Cone, 0.7155668f, 1e-6);
  EXPECT_FLOAT_EQ(secant_south->Hemisphere, -1.0f);
}

TEST(ProjectionConstants, StereographicAndRotated) {
  auto st = set_up_ok({"", PROJ_STEREO, {60.0f, 90.0f, 14.5f, 24.5f, 100.0f}});
  EXPECT_NEAR(st->CosCentralLat, 0.5f, 1e-7);
  EXPECT_NEAR(st->SinCentralLat, 0.8660254f, 1e-7);
  // Twice the earth radius over the column increment: 2 * 6371.23 / 100 = 127.4246 cells.
  EXPECT_FLOAT_EQ(st->StereoScale, 127.4246f);
  EXPECT_FLOAT_EQ(st->InvScale, 1.0f / 127.4246f);
  // The centre is kept as given, with no shift by one: 14.5 and 24.5 are the middle of rows 0 to
  // 29 and columns 0 to 49.
  EXPECT_FLOAT_EQ(st->CentralRow, 14.5f);
  EXPECT_FLOAT_EQ(st->CentralCol, 24.5f);

  auto rot = set_up_ok({"", PROJ_ROTATED, {10.0f, 20.0f, 0.5f, 0.5f, 40.0f, -10.0f, 30.0f}});
  // The three angles of the rotated globe are stored in radians, while the bounds below stay in
  // degrees.
  EXPECT_FLOAT_EQ(rot->CentralLat, 40.0f * 0.0174532925f);
  EXPECT_FLOAT_EQ(rot->CentralLon, -10.0f * 0.0174532925f);
  EXPECT_FLOAT_EQ(rot->Rotation, 30.0f * 0.0174532925f);
  // 10 - 29 * 0.5 = -4.5, and for the east 20 - 49 * 0.5 = -4.5; the two agree only by the choice
  // of numbers.
  EXPECT_FLOAT_EQ(rot->SouthBound, -4.5f);
  EXPECT_FLOAT_EQ(rot->EastBound, -4.5f);
}

// Sets up the same context twice, since a scale taken from the bounds of the previous grid would
// look right on a fresh one. The first grid ends at 80 - 29 * 2 = 22 north, which gives 1/68; the
// second ends at 20 north and must give 1 / (90 - 20) = 1/70.
TEST(ProjectionConstants, CylinderScaleFollowsTheNewGrid) {
  auto ctx = blank_context(30, 50, 10);
  bool ok = false;
  set_up(ctx.get(), {"", PROJ_CYLINDRICAL, {80.0f, 120.0f, 2.0f, 4.0f}}, kKm, &ok);
  ASSERT_TRUE(ok);
  // Southern row at 20 north.
  set_up(ctx.get(), {"", PROJ_CYLINDRICAL, {49.0f, 120.0f, 1.0f, 4.0f}}, kKm, &ok);
  ASSERT_TRUE(ok);
  EXPECT_FLOAT_EQ(ctx->CylinderScale, 1.0f / 70.0f);
}

TEST(ProjectionChoice, UserProjectionOverridesTheFile) {
  auto ctx = blank_context(30, 50, 10);
  float user[MAXPROJARGS] = {50.0f, 90.0f, 0.5f, 0.5f};
  ctx->UserProjection = PROJ_SPHERICAL;
  // The context holds a pointer to this local array, so the array must stay alive through the
  // set-up.
  ctx->UserProjArgs = user;
  bool ok = false;
  // set_up picks the box extent from the file's projection, here the flat box, although the user's
  // is spherical. The checks below therefore look at the projection fields only, not at box
  // positions.
  set_up(ctx.get(), {"", PROJ_LINEAR, {60.0f, 100.0f, 1.0f, 2.0f}}, kKm, &ok);
  ASSERT_TRUE(ok);
  EXPECT_EQ(ctx->Projection, PROJ_SPHERICAL);
  EXPECT_FLOAT_EQ(ctx->NorthBound, 50.0f);
  // Starts at a number that is no projection, so the check below shows that get_projection wrote
  // it.
  int number = -5;
  float args[MAXPROJARGS];
  get_projection(ctx.get(), &number, args);
  EXPECT_EQ(number, PROJ_SPHERICAL);
  EXPECT_FLOAT_EQ(args[1], 90.0f);

  // A user projection without arguments keeps the file's.
  ctx->UserProjection = PROJ_CYLINDRICAL;
  ctx->UserProjArgs = nullptr;
  // The file's linear arguments suit a cylinder too, as both read the first four as north bound,
  // west bound, row increment and column increment.
  set_up(ctx.get(), {"", PROJ_LINEAR, {60.0f, 100.0f, 1.0f, 2.0f}}, kKm, &ok);
  ASSERT_TRUE(ok);
  EXPECT_EQ(ctx->Projection, PROJ_CYLINDRICAL);
  EXPECT_FLOAT_EQ(ctx->NorthBound, 60.0f);
  get_projection(ctx.get(), &number, args);
  EXPECT_EQ(number, PROJ_CYLINDRICAL);
  EXPECT_FLOAT_EQ(args[0], 60.0f);
}

TEST(ProjectionChoice, Sign) {
  EXPECT_EQ(sign(-3.0f), -1.0f);
  // Zero has a sign of its own, 0, and does not count as positive.
  EXPECT_EQ(sign(0.0f), 0.0f);
  EXPECT_EQ(sign(0.5f), 1.0f);
}

// ---- Vertical systems ---------------------------------------------------------

struct VerticalOutcome {
  const char* name;
  Vertical vert;
  // The level count decides some outcomes: an increment of 0 is accepted with one level and
  // refused with five. For systems with one height per level it must match the number of heights
  // listed.
  int nl;
  const char* message;
};

class VerticalChecks : public testing::TestWithParam<VerticalOutcome> {};

// The projection is fixed and valid, so the vertical set-up is reached and the expected text can
// only be its own.
TEST_P(VerticalChecks, MessageAndResult) {
  const VerticalOutcome& o = GetParam();
  auto ctx = blank_context(30, 50, o.nl);
  bool ok = false;
  const std::string out = set_up(ctx.get(), {"", PROJ_LINEAR, {60.0f, 100.0f, 1.0f, 2.0f}}, o.vert, &ok);
  EXPECT_EQ(out, o.message);
  EXPECT_EQ(ok, std::string(o.message).empty());
}

// The decreasing case ends at 5 + 9 * -1 = -4, below its bottom. In heights_not_increasing and
// nan_height the end levels are in order (0 and 2), so only a look at the levels between them
// finds the fault. Three equal heights get the message about equal bounds, not the one about
// increasing heights.
INSTANTIATE_TEST_SUITE_P(
    All, VerticalChecks,
    testing::Values(
        VerticalOutcome{"unknown_4", {"", 4, {0.0f, 1.0f}}, 10, "Error in grid.c, unknown vertical coord system\n"},
        VerticalOutcome{"unknown_minus_1", {"", -1, {0.0f, 1.0f}}, 10, "Error in grid.c, unknown vertical coord system\n"},
        VerticalOutcome{"decreasing_increment", {"", VERT_EQUAL_KM, {5.0f, -1.0f}}, 10, "TopBound less than BottomBound\n"},
        VerticalOutcome{"one_level", {"", VERT_NONEQUAL_KM, {3.5f}}, 1, ""},
        VerticalOutcome{"zero_increment_one_level", {"", VERT_GENERIC, {3.0f, 0.0f}}, 1, ""},
        VerticalOutcome{"zero_increment", {"", VERT_GENERIC, {3.0f, 0.0f}}, 5,
                        "TopBound equal to BottomBound with more than one level\n"},
        VerticalOutcome{"equal_heights", {"", VERT_NONEQUAL_KM, {2.0f, 2.0f, 2.0f}}, 3,
                        "TopBound equal to BottomBound with more than one level\n"},
        VerticalOutcome{"heights_not_increasing", {"", VERT_NONEQUAL_KM, {0.0f, 1.0f, 1.0f, 2.0f}}, 4,
                        "Level heights must increase\n"},
        VerticalOutcome{"log_scale", {"", VERT_EQUAL_KM, {0.0f, 1.0f}, true}, 10, ""},
        VerticalOutcome{"nan_height", {"", VERT_NONEQUAL_KM, {0.0f, kNaN, 2.0f}}, 3,
                        "Error: vertical coordinate arguments out of range.\n"},
        VerticalOutcome{"too_many_levels", {"", VERT_EQUAL_KM, {0.0f, 1.0f}}, 101,
                        "Error: the number of levels must lie between 1 and 100.\n"}),
    [](const testing::TestParamInfo<VerticalOutcome>& info) { return std::string(info.param.name); });

TEST(VerticalConstants, EachSystem) {
  const Projection lin{"", PROJ_LINEAR, {60.0f, 100.0f, 1.0f, 2.0f}};
  auto eq = set_up_ok(lin, {"", VERT_EQUAL_KM, {0.5f, 0.25f}}, 5);
  EXPECT_EQ(eq->VerticalSystem, VERT_EQUAL_KM);
  EXPECT_FLOAT_EQ(eq->BottomBound, 0.5f);
  EXPECT_FLOAT_EQ(eq->LevInc, 0.25f);
  // 0.5 + 4 * 0.25 = 1.5, as five levels span four increments; level 3 is at 0.5 + 3 * 0.25 =
  // 1.25.
  EXPECT_FLOAT_EQ(eq->TopBound, 1.5f);
  EXPECT_FLOAT_EQ(eq->Height[3], 1.25f);

  auto km = set_up_ok(lin, {"", VERT_NONEQUAL_KM, {0.1f, 0.5f, 2.0f, 7.0f}}, 4);
  EXPECT_FLOAT_EQ(km->BottomBound, 0.1f);
  EXPECT_FLOAT_EQ(km->TopBound, 7.0f);
  EXPECT_FLOAT_EQ(km->Height[2], 2.0f);

  // The arguments of the pressure system are heights already converted from pressures, so Pbot and
  // Ptop come back through the inverse conversion and match only within rounding.
  auto mb = set_up_ok(lin, {"", VERT_NONEQUAL_MB, mb_heights()}, 10);
  EXPECT_NEAR(mb->Pbot, 1000.0f, 1e-2);
  EXPECT_NEAR(mb->Ptop, 200.0f, 1e-2);
  EXPECT_FLOAT_EQ(mb->Ptop, height_to_pressure(mb->TopBound));

  auto lg = set_up_ok(lin, {"", VERT_EQUAL_KM, {0.0f, 1.0f}, true}, 10);
  EXPECT_FLOAT_EQ(lg->Pbot, 1012.5f);
  // Pressure is scale * exp(height / exponent): the top at 9 km gives 1012.5 * exp(-1.25), about
  // 290.09, and the bottom at 0 km gives the scale itself.
  EXPECT_NEAR(lg->Ptop, 1012.5 * std::exp(9.0 / -7.2), 1e-3);
}

// Fills the header by hand because set_up overwrites LogScale and LogExp with usable values.
// VertArgs[0] stays at the zero of the blank context.
TEST(VerticalConstants, LogScaleNeedsAUsableScale) {
  auto ctx = blank_context(30, 50, 10);
  ctx->G.Projection = PROJ_LINEAR;
  ctx->G.ProjArgs[0] = 60.0f;
  ctx->G.ProjArgs[1] = 100.0f;
  ctx->G.ProjArgs[2] = 1.0f;
  ctx->G.ProjArgs[3] = 2.0f;
  ctx->G.VerticalSystem = VERT_EQUAL_KM;
  ctx->G.VertArgs[1] = 1.0f;
  ASSERT_EQ(setup_projection(ctx.get()), 1);
  ctx->LogFlag = 1;
  // An exponent of 0 would divide by zero in height / exponent, and a scale of 0 or below gives no
  // positive pressure. Each pair spoils one of the two values only.
  for (auto [scale, exponent] : {std::pair{1012.5f, 0.0f}, std::pair{0.0f, -7.2f}, std::pair{-5.0f, -7.2f}}) {
    ctx->LogScale = scale;
    ctx->LogExp = exponent;
    // gtest allows one stdout capture at a time, so every pass must start its own and end it by
    // reading the text.
    testing::internal::CaptureStdout();
    EXPECT_EQ(setup_vertical_system(ctx.get()), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Logarithmic scale needs a positive scale and a non-zero exponent\n");
  }
}

TEST(VerticalChoice, UserSystemAndCopiedArguments) {
  // A single level separates two ways of counting: copying one argument per level would lose the
  // increment.
  auto ctx = blank_context(30, 50, 1);
  // The 9 is there to be left behind; it must not turn up in the copied arguments.
  float user[MAXVERTARGS] = {2.0f, 0.5f, 9.0f};
  ctx->UserVerticalSystem = VERT_GENERIC;
  ctx->UserVertArgs = user;
  bool ok = false;
  set_up(ctx.get(), {"", PROJ_LINEAR, {60.0f, 100.0f, 1.0f, 2.0f}}, {"", VERT_EQUAL_KM, {0.0f, 1.0f}}, &ok);
  ASSERT_TRUE(ok);
  EXPECT_EQ(ctx->VerticalSystem, VERT_GENERIC);
  EXPECT_FLOAT_EQ(ctx->BottomBound, 2.0f);
  int number = -5;
  float args[MAXVERTARGS];
  // Marks the whole array, so that an element the call did not write can be told from one set to
  // zero.
  for (float& a : args) a = -1.0f;
  get_vertical_system(ctx.get(), &number, args);
  EXPECT_EQ(number, VERT_GENERIC);
  // One level still copies two arguments, and no more.
  EXPECT_FLOAT_EQ(args[0], 2.0f);
  EXPECT_FLOAT_EQ(args[1], 0.5f);
  EXPECT_FLOAT_EQ(args[2], -1.0f);
}

}  // namespace
}  // namespace talvor::engine::test
