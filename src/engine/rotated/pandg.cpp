// Rotated-globe transform pair. Both routines work in double precision on the
// single-precision positions they are given and read both inputs before
// writing either output, so callers may pass the same variables in and out.
//
// Inside, longitudes are turned east-positive (lambda = -lon), the system's
// longitudes being positive west.
#include "engine/rotated/pandg.h"

#include <cmath>

namespace talvor {

namespace {
constexpr double kDegToRad = 0.0174532925;
constexpr double kRadToDeg = 57.29577957855229;

// Rounding can push a sine a hair beyond +-1 near the poles; asin of that
// would be NaN.
double clamped_asin(double s) { return std::asin(s > 1.0 ? 1.0 : (s < -1.0 ? -1.0 : s)); }
}  // namespace

void pandg_for(float& lat, float& lon, float fa, float fb, float fr) {
  // In double throughout: near the rotated globe's origin the single-precision
  // sine of the centre latitude alone would move points by 0.01 degree.
  const double a = fa, b = fb, r = fr;
  const double phi = lat * kDegToRad;
  const double lam = -lon * kDegToRad;
  const double sa = std::sin(a), ca = std::cos(a);
  const double sphi = std::sin(phi), cphi = std::cos(phi);
  const double clb = std::cos(lam + b), slb = std::sin(lam + b);

  const double pa = clamped_asin(sa * sphi + ca * cphi * clb);
  const double pb = std::atan2(cphi * slb, sa * cphi * clb - ca * sphi) + r;

  const double cpa = std::cos(pa);
  lat = static_cast<float>(clamped_asin(-cpa * std::cos(pb)) * kRadToDeg);
  lon = static_cast<float>(-std::atan2(cpa * std::sin(pb), std::sin(pa)) * kRadToDeg);
}

void pandg_back(float& lat, float& lon, float fa, float fb, float fr) {
  const double a = fa, b = fb, r = fr;
  const double phi = lat * kDegToRad;
  const double lam = -lon * kDegToRad;
  const double cphi = std::cos(phi);

  const double pa = clamped_asin(cphi * std::cos(lam));
  const double pb = std::atan2(cphi * std::sin(lam), -std::sin(phi));

  const double sa = std::sin(a), ca = std::cos(a);
  const double spa = std::sin(pa), cpa = std::cos(pa);
  const double cpr = std::cos(pb - r), spr = std::sin(pb - r);
  lat = static_cast<float>(clamped_asin(spa * sa - cpa * ca * cpr) * kRadToDeg);
  lon = static_cast<float>(-(std::atan2(cpa * spr, spa * ca + cpa * sa * cpr) - b) * kRadToDeg);
}

}  // namespace talvor
