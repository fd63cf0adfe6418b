// Projection and vertical coordinate system set-up.
//
// setup_projection copies the arguments of the projection in use into the
// context and derives what the transforms need:
//   - rectangular latitude-longitude and generic grids (0, 1, 4, 20, 21): the
//     four bounds; the cylindrical display adds the radius scale that puts the
//     grid's southern edge at radius 1;
//   - Lambert conformal (2): the cone constant, the hemisphere and the cone
//     factor (grid units per unit of tan(colatitude / 2) ^ cone);
//   - polar stereographic (3): sine and cosine of the centre latitude and the
//     scale of the projection plane in grid cells.
// A southern Lambert cone is the mirror image of the northern one: its
// colatitudes are measured from the south pole and Hemisphere is -1, which
// the transforms use to mirror rows and latitudes.
//
// setup_vertical_system fills the height of every level and the bounds, and
// for a pressure-like scale the pressures of the bottom and top of the box.
//
// Set-ups that would leave a transform dividing by zero or producing NaN (zero
// increments, a cone touching a pole or the equator, a flat vertical range
// with several levels, arguments that are not numbers) are refused here, once,
// with a message, instead of giving a data set whose every position is wrong.
#include "engine/projection.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "tlg/tlg.h"

namespace talvor::engine {

namespace {

constexpr double kDegToRad = 0.0174532925;
constexpr double kEarthRadiusKm = 6371.23;
constexpr double kEarthDiameterKm = 12742.46;

bool all_finite(const float* a, int n) {
  for (int i = 0; i < n; ++i)
    if (!std::isfinite(a[i])) return false;
  return true;
}

bool fail(const char* message) {
  std::fputs(message, stdout);
  return false;
}

// The number and arguments in use: the caller's choice when one exists. A
// user projection given without arguments keeps the file's arguments.
void choose(int user, const float* user_args, int file, const float* file_args,
            int* number, const float** args) {
  if (user >= 0) {
    *number = user;
    *args = user_args ? user_args : file_args;
  } else {
    *number = file;
    *args = file_args;
  }
}

bool setup_rectangular(talvor_context* ctx, const float* a) {
  ctx->NorthBound = a[0];
  ctx->WestBound = a[1];
  ctx->RowInc = a[2];
  ctx->ColInc = a[3];
  if (!all_finite(a, 4)) return fail("Error: projection arguments out of range.\n");
  if (ctx->RowInc == 0.0f || ctx->ColInc == 0.0f)
    return fail("Error: row and column increments must be non-zero.\n");
  ctx->SouthBound = ctx->NorthBound - ctx->RowInc * static_cast<float>(ctx->Nr - 1);
  ctx->EastBound = ctx->WestBound - ctx->ColInc * static_cast<float>(ctx->Nc - 1);
  if (!std::isfinite(ctx->SouthBound) || !std::isfinite(ctx->EastBound))
    return fail("Error: projection arguments out of range.\n");
  return true;
}

bool setup_lambert(talvor_context* ctx, const float* a) {
  ctx->Lat1 = a[0];
  ctx->Lat2 = a[1];
  ctx->PoleRow = a[2];
  ctx->PoleCol = a[3];
  ctx->CentralLon = a[4];
  ctx->ColInc = a[5];
  if (!all_finite(a, 6)) return fail("Error: projection arguments out of range.\n");
  if (ctx->ColInc == 0.0f) return fail("Error: column increment must be non-zero.\n");
  if (!(std::fabs(ctx->Lat1) < 90.0f) || !(std::fabs(ctx->Lat2) < 90.0f))
    return fail("Error: standard latitudes must lie strictly between the poles.\n");

  double c;  // colatitude of the first standard latitude from the cone's pole
  double cone;
  float hemisphere;
  if (ctx->Lat1 == ctx->Lat2) {
    if (ctx->Lat1 == 0.0f) return fail("Error: standard latitudes must not lie on the equator.\n");
    hemisphere = ctx->Lat1 > 0.0f ? 1.0f : -1.0f;
    c = (90.0 - hemisphere * ctx->Lat1) * kDegToRad;
    cone = std::cos(c);
  } else {
    if (sign(ctx->Lat1) != sign(ctx->Lat2))
      return fail("Error: standard latitudes must have the same sign.\n");
    if (ctx->Lat1 < ctx->Lat2) return fail("Error: Lat1 must be >= ctx->Lat2\n");
    hemisphere = ctx->Lat1 > 0.0f ? 1.0f : -1.0f;
    const double c1 = (90.0 - hemisphere * ctx->Lat1) * kDegToRad;
    const double c2 = (90.0 - hemisphere * ctx->Lat2) * kDegToRad;
    cone = (std::log(std::sin(c1)) - std::log(std::sin(c2))) /
           (std::log(std::tan(c1 / 2)) - std::log(std::tan(c2 / 2)));
    c = c1;
  }
  ctx->Cone = static_cast<float>(cone);
  ctx->Hemisphere = hemisphere;
  ctx->ConeFactor = static_cast<float>(
      kEarthRadiusKm * std::sin(c) /
      (ctx->ColInc * static_cast<double>(ctx->Cone) * std::pow(std::tan(c / 2), static_cast<double>(ctx->Cone))));
  if (!std::isfinite(ctx->Cone) || !(ctx->Cone > 0.0f) || !std::isfinite(ctx->ConeFactor) ||
      ctx->ConeFactor == 0.0f)
    return fail("Error: projection arguments out of range.\n");
  return true;
}

bool setup_stereo(talvor_context* ctx, const float* a) {
  ctx->CentralLat = a[0];
  ctx->CentralLon = a[1];
  ctx->CentralRow = a[2];
  ctx->CentralCol = a[3];
  ctx->ColInc = a[4];
  if (!all_finite(a, 5)) return fail("Error: projection arguments out of range.\n");
  if (ctx->ColInc == 0.0f) return fail("Error: column increment must be non-zero.\n");
  ctx->CosCentralLat = static_cast<float>(std::cos(ctx->CentralLat * kDegToRad));
  ctx->SinCentralLat = static_cast<float>(std::sin(ctx->CentralLat * kDegToRad));
  ctx->StereoScale = static_cast<float>(kEarthDiameterKm / ctx->ColInc);
  ctx->InvScale = 1.0f / ctx->StereoScale;
  if (!std::isfinite(ctx->StereoScale) || !std::isfinite(ctx->InvScale) || ctx->InvScale == 0.0f)
    return fail("Error: projection arguments out of range.\n");
  return true;
}

bool check_bounds(const talvor_context* ctx) {
  if (ctx->SouthBound < -90.0f) return fail("SouthBound less than -90.0\n");
  if (ctx->NorthBound < ctx->SouthBound) return fail("NorthBound less than SouthBound\n");
  if (ctx->NorthBound > 90.0f) return fail("NorthBound greater than 90.0\n");
  return true;
}

}  // namespace

float sign(float x) {
  if (x < 0.0f) return -1.0f;
  if (x > 0.0f) return 1.0f;
  return 0.0f;
}

int setup_projection(talvor_context* ctx) {
  int proj;
  const float* a;
  choose(ctx->UserProjection, ctx->UserProjArgs, ctx->G.Projection, ctx->G.ProjArgs, &proj, &a);
  ctx->Projection = proj;

  switch (proj) {
    case PROJ_GENERIC: case PROJ_LINEAR: case PROJ_LAMBERT: case PROJ_STEREO:
    case PROJ_ROTATED: case PROJ_CYLINDRICAL: case PROJ_SPHERICAL:
      break;
    default:
      fail("Error: unknown projection type in grid.c\n");
      return 0;
  }
  // Every transform spaces the grid over the box by Nr - 1 and Nc - 1.
  if (ctx->Nr < 2 || ctx->Nc < 2) {
    fail("Error: the grid needs at least 2 rows and 2 columns.\n");
    return 0;
  }

  switch (proj) {
    case PROJ_GENERIC:
      return setup_rectangular(ctx, a) ? 1 : 0;
    case PROJ_LINEAR:
    case PROJ_SPHERICAL:
      return setup_rectangular(ctx, a) && check_bounds(ctx) ? 1 : 0;
    case PROJ_CYLINDRICAL:
      if (!setup_rectangular(ctx, a)) return 0;
      // The southern edge at radius 1. A southern bound of 90 is refused by
      // the bounds check that follows; the infinite scale never gets used.
      ctx->CylinderScale = 1.0f / (90.0f - ctx->SouthBound);
      return check_bounds(ctx) ? 1 : 0;
    case PROJ_ROTATED:
      if (!all_finite(a, 7)) {
        fail("Error: projection arguments out of range.\n");
        return 0;
      }
      if (!setup_rectangular(ctx, a)) return 0;
      ctx->CentralLat = static_cast<float>(a[4] * kDegToRad);
      ctx->CentralLon = static_cast<float>(a[5] * kDegToRad);
      ctx->Rotation = static_cast<float>(a[6] * kDegToRad);
      return check_bounds(ctx) ? 1 : 0;
    case PROJ_LAMBERT:
      return setup_lambert(ctx, a) ? 1 : 0;
    case PROJ_STEREO:
      return setup_stereo(ctx, a) ? 1 : 0;
  }
  return 0;
}

int setup_vertical_system(talvor_context* ctx) {
  int sys;
  const float* a;
  choose(ctx->UserVerticalSystem, ctx->UserVertArgs, ctx->G.VerticalSystem, ctx->G.VertArgs, &sys, &a);
  ctx->VerticalSystem = sys;
  if (sys < VERT_GENERIC || sys > VERT_NONEQUAL_MB) {
    fail("Error in grid.c, unknown vertical coord system\n");
    return 0;
  }
  const int nl = ctx->MaxNl;
  if (nl < 1 || nl > 100) {
    fail("Error: the number of levels must lie between 1 and 100.\n");
    return 0;
  }

  if (sys == VERT_GENERIC || sys == VERT_EQUAL_KM) {
    if (!all_finite(a, 2)) {
      fail("Error: vertical coordinate arguments out of range.\n");
      return 0;
    }
    ctx->BottomBound = a[0];
    ctx->LevInc = a[1];
    for (int i = 0; i < nl; ++i) ctx->Height[i] = ctx->BottomBound + ctx->LevInc * static_cast<float>(i);
    ctx->TopBound = ctx->BottomBound + ctx->LevInc * static_cast<float>(nl - 1);
  } else {
    if (!all_finite(a, nl)) {
      fail("Error: vertical coordinate arguments out of range.\n");
      return 0;
    }
    for (int i = 0; i < nl; ++i) ctx->Height[i] = a[i];
    ctx->BottomBound = ctx->Height[0];
    ctx->TopBound = ctx->Height[nl - 1];
  }

  if (sys == VERT_NONEQUAL_MB) {
    ctx->Ptop = height_to_pressure(ctx->TopBound);
    ctx->Pbot = height_to_pressure(ctx->BottomBound);
  } else if (ctx->LogFlag) {
    if (!(ctx->LogScale > 0.0f) || ctx->LogExp == 0.0f || !std::isfinite(ctx->LogScale) ||
        !std::isfinite(ctx->LogExp)) {
      fail("Logarithmic scale needs a positive scale and a non-zero exponent\n");
      return 0;
    }
    ctx->Ptop = static_cast<float>(ctx->LogScale * std::exp(static_cast<double>(ctx->TopBound) / ctx->LogExp));
    ctx->Pbot = static_cast<float>(ctx->LogScale * std::exp(static_cast<double>(ctx->BottomBound) / ctx->LogExp));
  }

  if (ctx->TopBound < ctx->BottomBound) {
    fail("TopBound less than BottomBound\n");
    return 0;
  }
  if (!std::isfinite(ctx->TopBound) || !std::isfinite(ctx->BottomBound)) {
    fail("Error: vertical coordinate arguments out of range.\n");
    return 0;
  }
  if (nl > 1) {
    if (ctx->TopBound == ctx->BottomBound) {
      fail("TopBound equal to BottomBound with more than one level\n");
      return 0;
    }
    // The level searches need strictly increasing heights.
    for (int i = 1; i < nl; ++i) {
      if (!(ctx->Height[i] > ctx->Height[i - 1])) {
        fail("Level heights must increase\n");
        return 0;
      }
    }
    const bool pressured = sys == VERT_NONEQUAL_MB || ctx->LogFlag;
    if (pressured && (!std::isfinite(ctx->Ptop) || !std::isfinite(ctx->Pbot) || ctx->Ptop == ctx->Pbot)) {
      fail("Error: vertical coordinate arguments out of range.\n");
      return 0;
    }
  }
  return 1;
}

void get_projection(const talvor_context* ctx, int* projection, float* args) {
  int number;
  const float* a;
  choose(ctx->UserProjection, ctx->UserProjArgs, ctx->G.Projection, ctx->G.ProjArgs, &number, &a);
  *projection = number;
  std::copy(a, a + MAXPROJARGS, args);
}

void get_vertical_system(const talvor_context* ctx, int* system, float* args) {
  int number;
  const float* a;
  choose(ctx->UserVerticalSystem, ctx->UserVertArgs, ctx->G.VerticalSystem, ctx->G.VertArgs, &number, &a);
  *system = number;
  const int n = std::clamp(std::max(ctx->MaxNl, 2), 0, MAXVERTARGS);
  std::copy(a, a + n, args);
}

}  // namespace talvor::engine
