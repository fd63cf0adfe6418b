// Reference geometry for the importer's tests, written from the textbook
// definitions of the projections (spherical earth of radius 6371.23 km), in
// double precision and independently of the code under test. Latitudes are
// degrees north, longitudes degrees west, rows from the north edge and
// columns from the west edge, counted from 0; the arguments are those of a
// grid file's projection.
#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

namespace talvor::test::reference {

constexpr double kPi = 3.14159265358979323846;
constexpr double kRad = kPi / 180.0;
constexpr double kEarthRadius = 6371.23;

struct RowCol {
  double row, col;
};
struct LatLon {
  double lat, lon;
};

inline double within_180(double d) { return d - 360.0 * std::floor((d + 180.0) / 360.0); }

inline double lon_diff(double a, double b) { return std::fabs(within_180(a - b)); }

// Lambert conformal conic with two standard parallels (or one, when equal):
// the cone's pole at (a2, a3), rows growing away from it along the central
// meridian a4, cells of a5 km. A southern cone is the northern cone of the
// mirrored latitudes with its rows mirrored through the pole.
struct Lambert {
  double h, n, F, pole_row, pole_col, lon0, inc;
  explicit Lambert(const std::vector<float>& a)
      : h(a[0] > 0 ? 1.0 : -1.0), pole_row(a[2]), pole_col(a[3]), lon0(a[4]), inc(a[5]) {
    const double p1 = h * a[0] * kRad, p2 = h * a[1] * kRad;
    n = a[0] == a[1] ? std::sin(p1) : std::log(std::cos(p1) / std::cos(p2)) / std::log(t(p2) / t(p1));
    F = std::cos(p1) * std::pow(t(p1), n) / n;
  }
  static double t(double phi) { return std::tan(kPi / 4 + phi / 2); }
  RowCol rowcol(double lat, double lon) const {
    const double rho = kEarthRadius * F / std::pow(t(h * lat * kRad), n) / inc;
    const double theta = n * within_180(lon0 - lon) * kRad;  // east of the central meridian
    return {pole_row + h * rho * std::cos(theta), pole_col + rho * std::sin(theta)};
  }
  LatLon latlon(double row, double col) const {
    const double dx = col - pole_col, dy = h * (row - pole_row);
    const double rho = std::sqrt(dx * dx + dy * dy);
    const double theta = std::atan2(dx, dy);
    const double phi = 2 * std::atan(std::pow(kEarthRadius * F / (inc * rho), 1 / n)) - kPi / 2;
    return {h * phi / kRad, lon0 - theta / n / kRad};
  }
};

// Oblique stereographic projection onto the plane touching the sphere at
// (a0, a1), that point at row a2 and column a3, cells of a4 km.
struct Stereo {
  double lat0, lon0, crow, ccol, inc;
  explicit Stereo(const std::vector<float>& a) : lat0(a[0]), lon0(a[1]), crow(a[2]), ccol(a[3]), inc(a[4]) {}
  RowCol rowcol(double lat, double lon) const {
    const double p0 = lat0 * kRad, p = lat * kRad, dl = (lon0 - lon) * kRad;
    const double k = 2 * kEarthRadius / (1 + std::sin(p0) * std::sin(p) + std::cos(p0) * std::cos(p) * std::cos(dl));
    const double x = k * std::cos(p) * std::sin(dl);
    const double y = k * (std::cos(p0) * std::sin(p) - std::sin(p0) * std::cos(p) * std::cos(dl));
    return {crow - y / inc, ccol + x / inc};
  }
  LatLon latlon(double row, double col) const {
    const double x = (col - ccol) * inc, y = (crow - row) * inc;
    const double rho = std::sqrt(x * x + y * y);
    if (rho == 0) return {lat0, lon0};
    const double c = 2 * std::atan(rho / (2 * kEarthRadius)), p0 = lat0 * kRad;
    const double lat = std::asin(std::cos(c) * std::sin(p0) + y * std::sin(c) * std::cos(p0) / rho);
    const double dl = std::atan2(x * std::sin(c), rho * std::cos(p0) * std::cos(c) - y * std::sin(p0) * std::sin(c));
    return {lat / kRad, lon0 - dl / kRad};
  }
};

// A rotated latitude-longitude grid: row 0 at rotated latitude a0, column 0
// at rotated longitude a1, steps a2 and a3; the rotated globe's (0, 0) lies
// at the earth position (a4, a5) and its north points at the bearing a6
// (clockwise from north). A rotated position is the earth position at its
// distance from (0, 0), along its bearing from there.
struct Rotated {
  double lat0, lon0, rlat0, rlon0, dlat, dlon, rot;
  explicit Rotated(const std::vector<float>& a)
      : lat0(a[4]), lon0(a[5]), rlat0(a[0]), rlon0(a[1]), dlat(a[2]), dlon(a[3]), rot(a[6]) {}
  LatLon latlon(double row, double col) const {
    const double pr = (rlat0 - row * dlat) * kRad, lr = -(rlon0 - col * dlon) * kRad;
    const double vx = std::cos(pr) * std::cos(lr), vy = std::cos(pr) * std::sin(lr), vz = std::sin(pr);
    const double delta = std::acos(std::clamp(vx, -1.0, 1.0));
    const double bearing = std::atan2(vy, vz) + rot * kRad;
    const double p0 = lat0 * kRad;
    const double lat = std::asin(std::sin(p0) * std::cos(delta) + std::cos(p0) * std::sin(delta) * std::cos(bearing));
    const double dl = std::atan2(std::sin(bearing) * std::sin(delta) * std::cos(p0),
                                 std::cos(delta) - std::sin(p0) * std::sin(lat));
    return {lat / kRad, lon0 - dl / kRad};
  }
  RowCol rowcol(double lat, double lon) const {
    const double p0 = lat0 * kRad, p = lat * kRad, dl = (lon0 - lon) * kRad;  // east of (0, 0)
    const double delta = std::acos(std::clamp(std::sin(p0) * std::sin(p) + std::cos(p0) * std::cos(p) * std::cos(dl), -1.0, 1.0));
    const double bearing = std::atan2(std::sin(dl) * std::cos(p), std::cos(p0) * std::sin(p) - std::sin(p0) * std::cos(p) * std::cos(dl)) - rot * kRad;
    const double vx = std::cos(delta), vy = std::sin(delta) * std::sin(bearing), vz = std::sin(delta) * std::cos(bearing);
    const double rlat = std::asin(std::clamp(vz, -1.0, 1.0)) / kRad, rlon = -std::atan2(vy, vx) / kRad;
    return {(rlat0 - rlat) / dlat, within_180(rlon0 - rlon) / dlon};
  }
};

// Generic and cylindrical grids: latitude and longitude step with the rows
// and columns.
inline LatLon plain_latlon(const std::vector<float>& a, double row, double col) {
  return {a[0] - row * a[2], a[1] - col * a[3]};
}
inline RowCol plain_rowcol(const std::vector<float>& a, double lat, double lon) {
  return {(a[0] - lat) / a[2], (a[1] - lon) / a[3]};
}

inline LatLon latlon(int kind, const std::vector<float>& a, double row, double col) {
  switch (kind) {
    case 2: return Lambert(a).latlon(row, col);
    case 3: return Stereo(a).latlon(row, col);
    case 4: return Rotated(a).latlon(row, col);
  }
  return plain_latlon(a, row, col);
}

inline RowCol rowcol(int kind, const std::vector<float>& a, double lat, double lon) {
  switch (kind) {
    case 2: return Lambert(a).rowcol(lat, lon);
    case 3: return Stereo(a).rowcol(lat, lon);
    case 4: return Rotated(a).rowcol(lat, lon);
  }
  return plain_rowcol(a, lat, lon);
}

}  // namespace talvor::test::reference
