// Importer grid geometry and level conversions.
//
// Conventions, shared with the visualizer's transforms so that a file the
// importer writes is drawn where its values belong:
//   - latitudes are degrees north, longitudes degrees west (positive west);
//     rows count from the north edge, columns from the west edge, both from
//     0, and so do the stereographic centre row and column;
//   - a southern Lambert cone (hemisphere -1) is the mirror image of a
//     northern one: rows and latitudes are mirrored through the pole point;
//   - each inverse is the exact inverse of its forward transform. Where a
//     longitude enters other than through a sine or cosine (Lambert's cone
//     angle, the columns of latitude-longitude grids), it is first brought
//     within 180 degrees of the projection's own longitude, or into the
//     grid's own range modulo 360, so that one place has one grid position
//     whichever of its equivalent longitudes it is given with.
// The trigonometry runs in double precision on the single-precision
// positions the callers keep.
//
// Levels count from the bottom of the whole vertical system (see
// importer.h); the conversions accept a level within 1/10000 of a level
// beyond an entry's first or last one, which float rounding of heights
// otherwise loses.
#include "import/geometry.h"

#include <cmath>

#include "common/rules.h"
#include "engine/rotated/pandg.h"

namespace talvor::importer {

namespace {

constexpr double kDegToRad = 0.017453292222222222;
constexpr double kRadToDeg = 57.295780490442965;
constexpr double kEarthDiameterKm = 12742.46;

double clamped_asin(double s) { return std::asin(s > 1.0 ? 1.0 : (s < -1.0 ? -1.0 : s)); }

// d reduced to [-180, 180).
double within_180(double d) {
  if (!std::isfinite(d)) return d;
  return d - 360.0 * std::floor((d + 180.0) / 360.0);
}

// Column of a longitude on a latitude-longitude grid whose column 0 lies at
// west and whose columns step inc degrees eastward (westward when inc < 0):
// the longitude is taken modulo 360 into the grid's direction of travel.
float wrapped_column(float west, float inc, float lon) {
  double d = static_cast<double>(west) - lon;  // degrees travelled eastward from column 0
  if (std::isfinite(d) && inc != 0.0f) {
    if (inc > 0.0f)
      d -= 360.0 * std::floor(d / 360.0);
    else
      d -= 360.0 * std::ceil(d / 360.0);
  }
  return static_cast<float>(d / inc);
}

bool on_grid(float row, float col, const proj_info* p) {
  return row >= 0.0f && row <= static_cast<float>(p->Nr - 1) && col >= 0.0f &&
         col <= static_cast<float>(p->Nc - 1);
}

}  // namespace

int rowcol_to_latlon(float row, float col, float* lat, float* lon, const proj_info* proj) {
  const float* a = proj->Args.data();
  switch (proj->Kind) {
    case 0:
    case 1:
      *lat = a[0] - row * a[2];
      *lon = a[1] - col * a[3];
      break;
    case 2: {
      const double h = proj->Aux[0], factor = proj->Aux[1], cone = proj->Aux[2];
      const double x = h * (row - a[2]) / factor;
      const double y = (a[3] - col) / factor;
      const double theta = (x == 0.0 && y == 0.0) ? 0.0 : std::atan2(y, x);
      double lo = theta / cone * kRadToDeg + a[4];
      if (lo > 180.0) lo -= 360.0;
      const double rho = std::sqrt(x * x + y * y);
      *lat = static_cast<float>(rho < 0.0001 ? 90.0 * h
                                             : h * (90.0 - 2.0 * kRadToDeg * std::atan(std::exp(std::log(rho) / cone))));
      *lon = static_cast<float>(lo);
      break;
    }
    case 3: {
      const double cl = std::cos(a[0] * kDegToRad), sl = std::sin(a[0] * kDegToRad);
      const double s = a[4] / kEarthDiameterKm;
      const double dr = static_cast<double>(a[2]) - row, dc = static_cast<double>(a[3]) - col;
      const double rho2 = dr * dr + dc * dc;
      if (rho2 < 1e-20) {
        *lat = a[0];
        *lon = a[1];
        break;
      }
      const double rho = std::sqrt(rho2);
      const double c = 2.0 * std::atan(rho * s);
      const double sc = std::sin(c), cc = std::cos(c);
      *lat = static_cast<float>(clamped_asin(cc * sl + dr * sc * cl / rho) * kRadToDeg);
      double lo = a[1] + kRadToDeg * std::atan2(dc * sc, rho * cl * cc - dr * sl * sc);
      if (lo < -180.0)
        lo += 360.0;
      else if (lo > 180.0)
        lo -= 360.0;
      *lon = static_cast<float>(lo);
      break;
    }
    case 4: {
      float la = a[0] - row * a[2], lo = a[1] - col * a[3];
      pandg_back(la, lo, static_cast<float>(a[4] * kDegToRad), static_cast<float>(a[5] * kDegToRad),
                 static_cast<float>(a[6] * kDegToRad));
      *lat = la;
      *lon = lo;
      break;
    }
  }
  return 1;
}

int latlon_to_rowcol(float lat, float lon, float* row, float* col, const proj_info* proj) {
  const float* a = proj->Args.data();
  switch (proj->Kind) {
    case 0:
      *row = (a[0] - lat) / a[2];
      *col = (a[1] - lon) / a[3];
      break;
    case 1:
      *row = (a[0] - lat) / a[2];
      *col = wrapped_column(a[1], a[3], lon);
      break;
    case 2: {
      const double h = proj->Aux[0], factor = proj->Aux[1], cone = proj->Aux[2];
      const double theta = within_180(static_cast<double>(lon) - a[4]) * cone * kDegToRad;
      const double hl = h * lat;
      const double r = hl < -85.0 ? 10000.0 : factor * std::pow(std::tan((90.0 - hl) * kDegToRad / 2.0), cone);
      *row = static_cast<float>(a[2] + h * r * std::cos(theta));
      *col = static_cast<float>(a[3] - r * std::sin(theta));
      break;
    }
    case 3: {
      const double cl = std::cos(a[0] * kDegToRad), sl = std::sin(a[0] * kDegToRad);
      const double S = kEarthDiameterKm / a[4];
      const double phi = lat * kDegToRad, lambda = (static_cast<double>(a[1]) - lon) * kDegToRad;
      const double sp = std::sin(phi), cp = std::cos(phi), cla = std::cos(lambda);
      double den = 1.0 + sl * sp + cl * cp * cla;
      // The antipode of the centre lies at infinity: keep it far off, finite.
      if (!(den > 1e-7)) den = 1e-7;
      const double q = S / den;
      *col = static_cast<float>(a[3] + q * cp * std::sin(lambda));
      *row = static_cast<float>(a[2] - q * (cl * sp - sl * cp * cla));
      break;
    }
    case 4: {
      float la = lat, lo = lon;
      pandg_for(la, lo, static_cast<float>(a[4] * kDegToRad), static_cast<float>(a[5] * kDegToRad),
                static_cast<float>(a[6] * kDegToRad));
      *row = (a[0] - la) / a[2];
      *col = wrapped_column(a[1], a[3], lo);
      break;
    }
    default:
      *row = *col = -1.0f;
      return 0;
  }
  return on_grid(*row, *col, proj) ? 1 : 0;
}

float proj_resolution(const proj_info* proj) {
  const float* a = proj->Args.data();
  if (proj->Kind == 2 || proj->Kind == 3) {
    const float r = static_cast<float>(proj->Nr) / 2.0f, c = static_cast<float>(proj->Nc) / 2.0f;
    float lat1, lon1, lat2, lon2;
    rowcol_to_latlon(r, c, &lat1, &lon1, proj);
    rowcol_to_latlon(r + 1.0f, c + 1.0f, &lat2, &lon2, proj);
    const double dlat = lat2 - lat1, dlon = lon2 - lon1;
    return static_cast<float>(std::sqrt(dlat * dlat + dlon * dlon));
  }
  return std::fabs(a[2] * a[3]);
}

float binary_search(float value, const float* table, int n) {
  if (n <= 0) return -1.0f;
  if (value == table[0]) return 0.0f;
  if (!(value >= table[0]) || !(value <= table[n - 1])) return -1.0f;
  if (value == table[n - 1]) return static_cast<float>(n - 1);
  int low = 0, high = n - 1;
  while (low <= high) {
    const int mid = (low + high) / 2;
    if (value < table[mid])
      high = mid - 1;
    else if (value > table[mid])
      low = mid + 1;
    else
      return static_cast<float>(mid);
  }
  return static_cast<float>(high) + (value - table[high]) / (table[low] - table[high]);
}

float level_to_height(float level, const vcs_info* vcs) {
  const float* a = vcs->Args.data();
  if (vcs->Kind <= 1) return a[0] + level * a[1];
  const int n = static_cast<int>(vcs->Args.size());
  if (!(level > 0.0f)) return a[0];
  if (level >= static_cast<float>(n - 1)) return a[n - 1];
  const int i = saturate_cast<int>(level);
  const float f = level - static_cast<float>(i);
  if (f == 0.0f) return a[i];
  return (1.0f - f) * a[i] + f * a[i + 1];
}

int level_to_height(float level, float* height, const vcs_info* vcs, float) {
  *height = level_to_height(level, vcs);
  return 1;
}

int height_to_level(float height, float* level, const vcs_info* vcs, float) {
  const float* a = vcs->Args.data();
  const float low = static_cast<float>(vcs->LowLev), top = static_cast<float>(vcs->LowLev + vcs->Nl - 1);
  float l;
  if (vcs->Kind <= 1) {
    if (a[1] == 0.0f) {
      // Every level of a zero increment lies at the bottom height.
      if (height != a[0]) return 0;
      l = low;
    } else {
      l = (height - a[0]) / a[1];
    }
  } else {
    l = binary_search(height, a, static_cast<int>(vcs->Args.size()));
    if (l < 0.0f) return 0;
  }
  if (!(l >= low - LEVEL_SLACK) || !(l <= top + LEVEL_SLACK)) return 0;
  *level = l < low ? low : (l > top ? top : l);
  return 1;
}

}  // namespace talvor::importer
