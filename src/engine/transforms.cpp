// Coordinate transforms.
//
// The box is laid over the grid: x grows with the column, y shrinks as the row
// grows (row 0 at Ymax) and z grows with the level. For projections 0 to 4
// the horizontal mapping between grid and box is linear whatever the
// projection; the projection only enters where geographic positions are
// involved. The cylindrical display (20) puts the north pole on the box's
// centre axis, the radius growing with the distance from the pole; the
// spherical display (21) puts the earth's centre at the origin, the radius
// running from 0.5 at the bottom of the vertical range to 0.625 at its top.
//
// Vertically, a height maps linearly onto z, except under a pressure-like
// scale (the logarithmic scale of systems 0 to 2, or the millibar levels of
// system 3), where the pressure of the height maps linearly onto z between the
// pressures of the box ends (Pbot at Zmin, Ptop at Zmax).
//
// Conventions every transform here shares:
//   - the stereographic centre row and column (CentralRow, CentralCol) are
//     grid coordinates counted from 0, like every other row and column;
//   - a southern Lambert cone (Hemisphere -1) is the mirror image of a
//     northern one: rows and latitudes are mirrored through the pole point;
//   - a grid-space normal maps to minus the sum of its components along the
//     box-space unit directions of increasing column, row and level, on flat
//     and curved boxes alike;
//   - conversions to the 16- and 8-bit compressed forms saturate (NaN to 0).
#include "engine/transforms.h"

#include <cmath>
#include <cstdio>

#include "common/rules.h"
#include "engine/projection.h"
#include "engine/rotated/pandg.h"
#include "tlg/tlg.h"

namespace talvor::engine {

namespace {

constexpr double kDegToRad = 0.0174532925;
constexpr double kRadToDeg = 57.29577957855229;
constexpr double kEarthRadiusM = 6371230.0;
constexpr double kEarthDiameterM = 12742460.0;

void report(const char* function) { std::printf("Error in %s\n", function); }

// a / b, or 0 when b is 0 (a flat box side or a one-level scale).
inline float ratio(float a, float b) { return b != 0.0f ? a / b : 0.0f; }

inline double clamped_asin(double s) { return std::asin(s > 1.0 ? 1.0 : (s < -1.0 ? -1.0 : s)); }

// ---- Pressure-like vertical scales ---------------------------------------

inline bool uses_pressure(const talvor_context& c) {
  return c.VerticalSystem == VERT_NONEQUAL_MB || (c.LogFlag && c.VerticalSystem <= VERT_NONEQUAL_KM);
}

inline float height_to_press(const talvor_context& c, float h) {
  if (c.VerticalSystem == VERT_NONEQUAL_MB) return height_to_pressure(h);
  return static_cast<float>(c.LogScale * std::exp(static_cast<double>(h) / c.LogExp));
}

inline float press_to_height(const talvor_context& c, float p) {
  if (c.VerticalSystem == VERT_NONEQUAL_MB) return pressure_to_height(p);
  return static_cast<float>(c.LogExp * std::log(static_cast<double>(p) / c.LogScale));
}

inline float press_to_z(const talvor_context& c, float p) {
  return c.Zmin + ratio((p - c.Pbot) * (c.Zmax - c.Zmin), c.Ptop - c.Pbot);
}

inline float z_to_press(const talvor_context& c, float z) {
  return c.Pbot + ratio((z - c.Zmin) * (c.Ptop - c.Pbot), c.Zmax - c.Zmin);
}

// Height of a fractional level of an unequally spaced system, 0 < level < L.
inline float interpolated_height(const talvor_context& c, float level) {
  const int i = saturate_cast<int>(level);
  const float f = level - static_cast<float>(i);
  return (1.0f - f) * c.Height[i] + f * c.Height[i + 1];
}

// ---- Horizontal helpers ----------------------------------------------------

// Latitude and longitude of a grid position on a rectangular grid.
inline void rect_latlon(const talvor_context& c, float row, float col, float* lat, float* lon) {
  *lat = c.NorthBound - row * (c.NorthBound - c.SouthBound) / static_cast<float>(c.Nr - 1);
  *lon = c.WestBound - col * (c.WestBound - c.EastBound) / static_cast<float>(c.Nc - 1);
}

// Brings a longitude onto the grid's own range, modulo 360. For the usual
// grid, whose columns run east (west >= east), 360 is added until lon >= east
// and then subtracted until lon <= west. A grid whose columns run west would
// make those two steps undo each other for ever; its longitudes are taken
// into [west, west + 360) instead.
float wrap_longitude(float lon, float west, float east) {
  double l = lon;
  if (!std::isfinite(l)) return lon;
  if (west >= east) {
    if (l < east) l += 360.0 * std::ceil((east - l) / 360.0);
    if (l > west) l -= 360.0 * std::ceil((l - west) / 360.0);
  } else {
    l -= 360.0 * std::floor((l - west) / 360.0);
  }
  return static_cast<float>(l);
}

// Lambert conformal: grid position to latitude and longitude.
void lambert_latlon(const talvor_context& c, float row, float col, bool wrap, float* lat, float* lon) {
  const double a = c.Hemisphere * (row - c.PoleRow) / static_cast<double>(c.ConeFactor);
  const double b = (c.PoleCol - col) / static_cast<double>(c.ConeFactor);
  const double angle = (a == 0.0 && b == 0.0) ? 0.0 : std::atan2(b, a);
  float lo = static_cast<float>(angle / c.Cone * kRadToDeg + c.CentralLon);
  if (wrap && lo > 180.0f) lo -= 360.0f;
  const double rho = std::sqrt(a * a + b * b);
  float la;
  if (rho < 0.0001)
    la = 90.0f * c.Hemisphere;
  else
    la = static_cast<float>(c.Hemisphere * (90.0 - 2.0 * std::atan(std::exp(std::log(rho) / c.Cone)) * kRadToDeg));
  *lat = la;
  *lon = lo;
}

// Lambert conformal: latitude and longitude to grid position.
void lambert_rowcol(const talvor_context& c, float lat, float lon, float* row, float* col) {
  const double theta = (lon - c.CentralLon) * static_cast<double>(c.Cone) * kDegToRad;
  const double hlat = c.Hemisphere * lat;  // latitude seen from the cone's own pole
  double rho;
  if (hlat < -85.0)
    rho = 10000.0;
  else
    rho = c.ConeFactor * std::pow(std::tan((90.0 - hlat) * kDegToRad / 2.0), static_cast<double>(c.Cone));
  *row = static_cast<float>(c.PoleRow + c.Hemisphere * rho * std::cos(theta));
  *col = static_cast<float>(c.PoleCol - rho * std::sin(theta));
}

// Polar stereographic: offsets a = CentralRow - row, b = CentralCol - column
// to latitude and longitude. Within sqrt(centre2) cells of the centre the
// point is the centre.
void stereo_latlon(const talvor_context& c, double a, double b, double centre2, float* lat, float* lon) {
  const double rho2 = a * a + b * b;
  if (rho2 < centre2) {
    *lat = c.CentralLat;
    *lon = c.CentralLon;
    return;
  }
  const double rho = std::sqrt(rho2);
  const double cc = 2.0 * std::atan(rho * c.InvScale);
  const double sc = std::sin(cc), coc = std::cos(cc);
  *lat = static_cast<float>(clamped_asin(coc * c.SinCentralLat + a * sc * c.CosCentralLat / rho) * kRadToDeg);
  float lo = static_cast<float>(
      c.CentralLon + std::atan2(b * sc, rho * c.CosCentralLat * coc - a * c.SinCentralLat * sc) * kRadToDeg);
  if (lo < -180.0f)
    lo += 360.0f;
  else if (lo > 180.0f)
    lo -= 360.0f;
  *lon = lo;
}

// Polar stereographic: latitude and longitude to grid position.
void stereo_rowcol(const talvor_context& c, float lat, float lon, float* row, float* col) {
  const double phi = lat * kDegToRad;
  const double delta = (c.CentralLon - lon) * kDegToRad;
  const double sp = std::sin(phi), cp = std::cos(phi), cd = std::cos(delta);
  double den = 1.0 + c.SinCentralLat * sp + c.CosCentralLat * cp * cd;
  // The antipode of the centre lies at infinity; keep it far off but finite.
  if (!(den > 1e-7)) den = 1e-7;
  const double s = c.StereoScale / den;
  *col = static_cast<float>(c.CentralCol + s * cp * std::sin(delta));
  *row = static_cast<float>(c.CentralRow - s * (c.CosCentralLat * sp - c.SinCentralLat * cp * cd));
}

// Box x, y of a grid position on the flat box.
inline void flat_xy(const talvor_context& c, float row, float col, float* x, float* y) {
  *x = c.Xmin + col * (c.Xmax - c.Xmin) / static_cast<float>(c.Nc - 1);
  *y = c.Ymax - row * (c.Ymax - c.Ymin) / static_cast<float>(c.Nr - 1);
}

// Grid row and column of a flat-box point.
inline void flat_rowcol(const talvor_context& c, float x, float y, float* row, float* col) {
  *col = ratio(x - c.Xmin, c.Xmax - c.Xmin) * static_cast<float>(c.Nc - 1);
  *row = ratio(c.Ymax - y, c.Ymax - c.Ymin) * static_cast<float>(c.Nr - 1);
}

// Radius on the spherical display of a height: 0.5 at the bottom, 0.625 at
// the top (0.5 for a one-level range).
inline float sphere_radius(const talvor_context& c, float h) {
  return 0.5f + 0.125f * ratio(h - c.BottomBound, c.TopBound - c.BottomBound);
}

// Box point of a position on the cylindrical display.
inline void cylinder_xy(const talvor_context& c, float lat, float lon, float* x, float* y) {
  const double r = (90.0f - lat) * c.CylinderScale;
  const double l = lon * kDegToRad;
  *x = static_cast<float>(r * std::cos(l));
  *y = static_cast<float>(-r * std::sin(l));
}

// Box point of a position on the spherical display.
inline void sphere_xyz(float d, float lat, float lon, float* x, float* y, float* z) {
  const double la = lat * kDegToRad, lo = lon * kDegToRad;
  const double cl = std::cos(la);
  *x = static_cast<float>(d * cl * std::cos(lo));
  *y = static_cast<float>(-d * cl * std::sin(lo));
  *z = static_cast<float>(d * std::sin(la));
}

// Grid row and column of a latitude and longitude on the curved displays.
inline void curved_rowcol(const talvor_context& c, float lat, float lon, float* row, float* col) {
  *col = (lon - c.WestBound) / (c.EastBound - c.WestBound) * static_cast<float>(c.Nc - 1);
  *row = (lat - c.NorthBound) / (c.SouthBound - c.NorthBound) * static_cast<float>(c.Nr - 1);
}

inline bool flat_projection(int p) { return p >= PROJ_GENERIC && p <= PROJ_ROTATED; }

}  // namespace

// ---- Levels and heights -----------------------------------------------------

float binary_search(float value, const float* table, int count) {
  if (count <= 1 || !(value >= table[0])) return 0.0f;
  if (value > table[count - 1]) return static_cast<float>(count - 1);
  int lo = 0, hi = count - 1;
  while (lo <= hi) {
    const int mid = (lo + hi) / 2;
    if (value < table[mid])
      hi = mid - 1;
    else if (value == table[mid])
      return static_cast<float>(mid);
    else
      lo = mid + 1;
  }
  const float span = table[lo] - table[hi];
  const float f = span != 0.0f ? (value - table[hi]) / span : 0.0f;
  return (1.0f - f) * static_cast<float>(hi) + f * static_cast<float>(lo);
}

float gridlevel_to_z(const talvor_context* ctx, int, int, float level) {
  const talvor_context& c = *ctx;
  const float top = static_cast<float>(c.MaxNl - 1);
  if (!(level > 0.0f)) return c.Zmin;  // NaN too
  if (level >= top || c.MaxNl == 1) return c.Zmax;
  const float dz = c.Zmax - c.Zmin, dh = c.TopBound - c.BottomBound;
  switch (c.VerticalSystem) {
    case VERT_GENERIC:
    case VERT_EQUAL_KM:
      if (c.LogFlag) return press_to_z(c, height_to_press(c, level * dh / top + c.BottomBound));
      return c.Zmin + level * dz / top;
    case VERT_NONEQUAL_KM:
    case VERT_NONEQUAL_MB: {
      const float h = interpolated_height(c, level);
      if (uses_pressure(c)) return press_to_z(c, height_to_press(c, h));
      return c.Zmin + ratio(h - c.BottomBound, dh) * dz;
    }
  }
  report("gridlevel_to_z");
  return 0.0f;
}

float z_to_gridlev(const talvor_context* ctx, float z) {
  const talvor_context& c = *ctx;
  const float top = static_cast<float>(c.MaxNl - 1);
  if (c.MaxNl <= 1) return 0.0f;
  if (z >= c.Zmax) return top;
  if (!(z > c.Zmin)) return 0.0f;  // NaN too
  const float dz = c.Zmax - c.Zmin, dh = c.TopBound - c.BottomBound;
  switch (c.VerticalSystem) {
    case VERT_GENERIC:
    case VERT_EQUAL_KM:
      if (c.LogFlag) return (press_to_height(c, z_to_press(c, z)) - c.BottomBound) / dh * top;
      return (z - c.Zmin) * top / dz;
    case VERT_NONEQUAL_KM:
    case VERT_NONEQUAL_MB: {
      const float h = uses_pressure(c) ? press_to_height(c, z_to_press(c, z))
                                       : c.BottomBound + dh * (z - c.Zmin) / dz;
      return binary_search(h, c.Height, c.MaxNl);
    }
  }
  report("z_to_gridlev");
  return 0.0f;
}

float gridlevel_to_height(const talvor_context* ctx, float level) {
  const talvor_context& c = *ctx;
  if (!(level > 0.0f)) return c.BottomBound;
  if (level >= static_cast<float>(c.MaxNl - 1) || c.MaxNl == 1) return c.TopBound;
  switch (c.VerticalSystem) {
    case VERT_GENERIC:
    case VERT_EQUAL_KM:
      return c.BottomBound + level * c.LevInc;
    case VERT_NONEQUAL_KM:
    case VERT_NONEQUAL_MB:
      return interpolated_height(c, level);
  }
  report("gridlevel_to_height");
  return 0.0f;
}

float height_to_gridlev(const talvor_context* ctx, float height) {
  const talvor_context& c = *ctx;
  if (!(height > c.BottomBound)) return 0.0f;
  if (height >= c.TopBound) return static_cast<float>(c.MaxNl - 1);
  switch (c.VerticalSystem) {
    case VERT_GENERIC:
    case VERT_EQUAL_KM:
      return ratio(height - c.BottomBound, c.LevInc);
    case VERT_NONEQUAL_KM:
    case VERT_NONEQUAL_MB:
      return binary_search(height, c.Height, c.MaxNl);
  }
  report("height_to_gridlev");
  return 0.0f;
}

float height_to_z(const talvor_context* ctx, float height) {
  const talvor_context& c = *ctx;
  if (height >= c.TopBound) return c.Zmax;
  if (!(height > c.BottomBound)) return c.Zmin;
  switch (c.VerticalSystem) {
    case VERT_GENERIC:
    case VERT_EQUAL_KM:
    case VERT_NONEQUAL_KM:
    case VERT_NONEQUAL_MB:
      if (uses_pressure(c)) return press_to_z(c, height_to_press(c, height));
      return c.Zmin + (height - c.BottomBound) / (c.TopBound - c.BottomBound) * (c.Zmax - c.Zmin);
  }
  report("height_to_z");
  return 0.0f;
}

float z_to_height(const talvor_context* ctx, float z) {
  const talvor_context& c = *ctx;
  switch (c.VerticalSystem) {
    case VERT_GENERIC:
    case VERT_EQUAL_KM:
    case VERT_NONEQUAL_KM:
    case VERT_NONEQUAL_MB:
      if (uses_pressure(c)) return press_to_height(c, z_to_press(c, z));
      return c.BottomBound + ratio((z - c.Zmin) * (c.TopBound - c.BottomBound), c.Zmax - c.Zmin);
  }
  report("z_to_height");
  return 0.0f;
}

// ---- Grid to box --------------------------------------------------------------

int grid_to_xyz(const talvor_context* ctx, int time, int var, int n, const float row[],
                const float col[], const float lev[], float x[], float y[], float z[]) {
  const talvor_context& c = *ctx;
  if (flat_projection(c.Projection)) {
    if (c.VerticalSystem < VERT_GENERIC || c.VerticalSystem > VERT_NONEQUAL_MB) return 0;
    const float xs = (c.Xmax - c.Xmin) / static_cast<float>(c.Nc - 1);
    const float ys = (c.Ymax - c.Ymin) / static_cast<float>(c.Nr - 1);
    const bool linear = c.VerticalSystem <= VERT_EQUAL_KM && !c.LogFlag;
    const float zs = c.MaxNl > 1 ? (c.Zmax - c.Zmin) / static_cast<float>(c.MaxNl - 1) : 0.0f;
    for (int i = 0; i < n; ++i) {
      x[i] = c.Xmin + col[i] * xs;
      y[i] = c.Ymax - row[i] * ys;
      z[i] = linear ? c.Zmin + lev[i] * zs : gridlevel_to_z(ctx, time, var, lev[i]);
    }
    return 1;
  }
  if (c.Projection == PROJ_CYLINDRICAL) {
    for (int i = 0; i < n; ++i) {
      float lat, lon;
      rect_latlon(c, row[i], col[i], &lat, &lon);
      cylinder_xy(c, lat, lon, &x[i], &y[i]);
      z[i] = gridlevel_to_z(ctx, time, var, lev[i]);
    }
    return 1;
  }
  if (c.Projection == PROJ_SPHERICAL) {
    for (int i = 0; i < n; ++i) {
      float lat, lon;
      rect_latlon(c, row[i], col[i], &lat, &lon);
      sphere_xyz(sphere_radius(c, gridlevel_to_height(ctx, lev[i])), lat, lon, &x[i], &y[i], &z[i]);
    }
    return 1;
  }
  report("grid_to_xyz");
  return 0;
}

int grid_to_compXYZ(const talvor_context* ctx, int time, int var, int n, const float row[],
                    const float col[], const float lev[], int16_t xyz[][3]) {
  const talvor_context& c = *ctx;
  constexpr float s = comp_coord_scale;
  if (flat_projection(c.Projection)) {
    if (c.VerticalSystem < VERT_GENERIC || c.VerticalSystem > VERT_NONEQUAL_MB) return 0;
    // Premultiplied once, so the linear path is a few multiplies per point.
    const float x0 = c.Xmin * s, y0 = c.Ymax * s;
    const float xs = (c.Xmax - c.Xmin) / static_cast<float>(c.Nc - 1) * s;
    const float ys = (c.Ymax - c.Ymin) / static_cast<float>(c.Nr - 1) * s;
    if (c.VerticalSystem <= VERT_EQUAL_KM && !c.LogFlag) {
      const float z0 = c.Zmin * s;
      const float zs = c.MaxNl > 1 ? (c.Zmax - c.Zmin) / static_cast<float>(c.MaxNl - 1) * s : 0.0f;
      for (int i = 0; i < n; ++i) {
        xyz[i][0] = saturate_cast<int16_t>(x0 + col[i] * xs);
        xyz[i][1] = saturate_cast<int16_t>(y0 - row[i] * ys);
        xyz[i][2] = saturate_cast<int16_t>(z0 + lev[i] * zs);
      }
    } else {
      for (int i = 0; i < n; ++i) {
        xyz[i][0] = saturate_cast<int16_t>(x0 + col[i] * xs);
        xyz[i][1] = saturate_cast<int16_t>(y0 - row[i] * ys);
        xyz[i][2] = saturate_cast<int16_t>(gridlevel_to_z(ctx, time, var, lev[i]) * s);
      }
    }
    return 1;
  }
  if (c.Projection == PROJ_CYLINDRICAL || c.Projection == PROJ_SPHERICAL) {
    for (int i = 0; i < n; ++i) {
      float x = 0.0f, y = 0.0f, z = 0.0f;
      grid_to_xyz(ctx, time, var, 1, &row[i], &col[i], &lev[i], &x, &y, &z);
      xyz[i][0] = saturate_cast<int16_t>(x * s);
      xyz[i][1] = saturate_cast<int16_t>(y * s);
      xyz[i][2] = saturate_cast<int16_t>(z * s);
    }
    return 1;
  }
  report("grid_to_compXYZ");
  return 0;
}

// ---- Geographic to box ------------------------------------------------------------

int geo_to_xyz(const talvor_context* ctx, int, int, int n, const float lat[], const float lon[],
               const float hgt[], float x[], float y[], float z[]) {
  const talvor_context& c = *ctx;
  switch (c.Projection) {
    case PROJ_GENERIC:
    case PROJ_LINEAR:
    case PROJ_ROTATED:
      for (int i = 0; i < n; ++i) {
        float la = lat[i], lo = lon[i];
        if (c.Projection == PROJ_ROTATED) pandg_for(la, lo, c.CentralLat, c.CentralLon, c.Rotation);
        x[i] = c.Xmin + (lo - c.WestBound) * (c.Xmax - c.Xmin) / (c.EastBound - c.WestBound);
        y[i] = c.Ymin + (la - c.SouthBound) * (c.Ymax - c.Ymin) / (c.NorthBound - c.SouthBound);
        z[i] = height_to_z(ctx, hgt[i]);
      }
      return 1;
    case PROJ_LAMBERT:
    case PROJ_STEREO:
      for (int i = 0; i < n; ++i) {
        float r, k;
        if (c.Projection == PROJ_LAMBERT)
          lambert_rowcol(c, lat[i], lon[i], &r, &k);
        else
          stereo_rowcol(c, lat[i], lon[i], &r, &k);
        flat_xy(c, r, k, &x[i], &y[i]);
        z[i] = height_to_z(ctx, hgt[i]);
      }
      return 1;
    case PROJ_CYLINDRICAL:
      for (int i = 0; i < n; ++i) {
        cylinder_xy(c, lat[i], lon[i], &x[i], &y[i]);
        z[i] = height_to_z(ctx, hgt[i]);
      }
      return 1;
    case PROJ_SPHERICAL:
      for (int i = 0; i < n; ++i) sphere_xyz(sphere_radius(c, hgt[i]), lat[i], lon[i], &x[i], &y[i], &z[i]);
      return 1;
  }
  report("geo_to_xyz");
  return 0;
}

// ---- Grid to geographic --------------------------------------------------------------

int rowcol_to_latlon(const talvor_context* ctx, int, int, float row, float col, float* lat, float* lon) {
  const talvor_context& c = *ctx;
  switch (c.Projection) {
    case PROJ_GENERIC:
    case PROJ_LINEAR:
    case PROJ_CYLINDRICAL:
    case PROJ_SPHERICAL:
      rect_latlon(c, row, col, lat, lon);
      return 1;
    case PROJ_LAMBERT:
      lambert_latlon(c, row, col, true, lat, lon);
      return 1;
    case PROJ_STEREO:
      stereo_latlon(c, c.CentralRow - row, c.CentralCol - col, 1e-20, lat, lon);
      return 1;
    case PROJ_ROTATED: {
      float la, lo;
      rect_latlon(c, row, col, &la, &lo);
      pandg_back(la, lo, c.CentralLat, c.CentralLon, c.Rotation);
      *lat = la;
      *lon = lo;
      return 1;
    }
  }
  report("rowcol_to_latlon");
  return 0;
}

// ---- Box to grid --------------------------------------------------------------------

int xyz_to_grid(const talvor_context* ctx, int, int, float x, float y, float z, float* row, float* col,
                float* lev) {
  const talvor_context& c = *ctx;
  if (flat_projection(c.Projection)) {
    flat_rowcol(c, x, y, row, col);
    *lev = z_to_gridlev(ctx, z);
    return 1;
  }
  if (c.Projection == PROJ_CYLINDRICAL) {
    const double r = std::sqrt(static_cast<double>(x) * x + static_cast<double>(y) * y);
    float lat, lon;
    if (r < 0.001) {
      lat = 90.0f;
      lon = 0.0f;
    } else {
      lat = static_cast<float>(90.0 - r / c.CylinderScale);
      lon = wrap_longitude(static_cast<float>(std::atan2(-static_cast<double>(y), static_cast<double>(x)) * kRadToDeg), c.WestBound, c.EastBound);
    }
    curved_rowcol(c, lat, lon, row, col);
    *lev = z_to_gridlev(ctx, z);
    return 1;
  }
  if (c.Projection == PROJ_SPHERICAL) {
    const double d = std::sqrt(static_cast<double>(x) * x + static_cast<double>(y) * y + static_cast<double>(z) * z);
    if (d < 0.001) {
      *row = *col = *lev = 0.0f;
      return 1;
    }
    const double q = std::sqrt(static_cast<double>(x) * x + static_cast<double>(y) * y);
    float lat, lon;
    if (q < 0.001) {
      lat = z >= 0.0f ? 90.0f : -90.0f;
      lon = 0.0f;
    } else {
      lat = static_cast<float>(std::atan(z / q) * kRadToDeg);
      // Wrapped like the cylinder's, so a grid across the date line or
      // given in longitudes beyond +-180 maps back onto its own columns.
      lon = wrap_longitude(static_cast<float>(std::atan2(-static_cast<double>(y), static_cast<double>(x)) * kRadToDeg), c.WestBound, c.EastBound);
    }
    const float h = static_cast<float>((d - 0.5) / 0.125 * (c.TopBound - c.BottomBound) + c.BottomBound);
    curved_rowcol(c, lat, lon, row, col);
    *lev = height_to_gridlev(ctx, h);
    return 1;
  }
  report("xyz_to_grid");
  return 0;
}

// ---- Box to geographic ----------------------------------------------------------------

int xyz_to_geo(const talvor_context* ctx, int, int, float x, float y, float z, float* lat, float* lon,
               float* hgt) {
  const talvor_context& c = *ctx;
  switch (c.Projection) {
    case PROJ_GENERIC:
    case PROJ_LINEAR:
    case PROJ_ROTATED: {
      float lo = c.WestBound - ratio((x - c.Xmin) * (c.WestBound - c.EastBound), c.Xmax - c.Xmin);
      float la = c.SouthBound + ratio((y - c.Ymin) * (c.NorthBound - c.SouthBound), c.Ymax - c.Ymin);
      if (c.Projection == PROJ_ROTATED) pandg_back(la, lo, c.CentralLat, c.CentralLon, c.Rotation);
      *lat = la;
      *lon = lo;
      *hgt = z_to_height(ctx, z);
      return 1;
    }
    case PROJ_LAMBERT:
    case PROJ_STEREO: {
      float r, k;
      flat_rowcol(c, x, y, &r, &k);
      if (c.Projection == PROJ_LAMBERT)
        lambert_latlon(c, r, k, false, lat, lon);
      else
        stereo_latlon(c, c.CentralRow - r, c.CentralCol - k, 1e-05, lat, lon);
      *hgt = z_to_height(ctx, z);
      return 1;
    }
    case PROJ_CYLINDRICAL: {
      const double r = std::sqrt(static_cast<double>(x) * x + static_cast<double>(y) * y);
      if (r < 0.001) {
        *lat = 90.0f;
        *lon = 0.0f;
      } else {
        *lat = static_cast<float>(90.0 - r / c.CylinderScale);
        double lo = std::atan2(-static_cast<double>(y), static_cast<double>(x)) * kRadToDeg;
        if (c.WestBound > 180.0f && lo < c.EastBound) lo += 360.0 * std::ceil((c.EastBound - lo) / 360.0);
        if (c.EastBound < -180.0f && lo > c.WestBound) lo -= 360.0 * std::ceil((lo - c.WestBound) / 360.0);
        *lon = static_cast<float>(lo);
      }
      *hgt = z_to_height(ctx, z);
      return 1;
    }
    case PROJ_SPHERICAL: {
      const double d = std::sqrt(static_cast<double>(x) * x + static_cast<double>(y) * y + static_cast<double>(z) * z);
      if (d < 0.001) {
        *lat = *lon = *hgt = 0.0f;
        return 1;
      }
      const double q = std::sqrt(static_cast<double>(x) * x + static_cast<double>(y) * y);
      *lon = static_cast<float>(std::atan2(-static_cast<double>(y), static_cast<double>(x)) * kRadToDeg);
      *lat = static_cast<float>(std::atan2(static_cast<double>(z), q) * kRadToDeg);
      *hgt = static_cast<float>((d - 0.5) / 0.125 * (c.TopBound - c.BottomBound) + c.BottomBound);
      return 1;
    }
  }
  report("xyz_to_geo");
  return 0;
}

// ---- Normals ----------------------------------------------------------------------------

int project_normals(const talvor_context* ctx, int n, const float row[], const float col[], const float[],
                    const float nx[], const float ny[], const float nz[], int8_t normals[][3]) {
  const talvor_context& c = *ctx;
  constexpr float s = comp_normal_scale;
  if (flat_projection(c.Projection)) {
    for (int i = 0; i < n; ++i) {
      normals[i][0] = saturate_cast<int8_t>(-nx[i] * s);
      normals[i][1] = saturate_cast<int8_t>(ny[i] * s);
      normals[i][2] = saturate_cast<int8_t>(-nz[i] * s);
    }
    return 1;
  }
  if (c.Projection == PROJ_CYLINDRICAL || c.Projection == PROJ_SPHERICAL) {
    // Columns run east when the western bound is the greater longitude.
    const float east = c.WestBound >= c.EastBound ? 1.0f : -1.0f;
    for (int i = 0; i < n; ++i) {
      float lat, lon;
      rect_latlon(c, row[i], col[i], &lat, &lon);
      const double l = lon * kDegToRad, sl = std::sin(l), cl = std::cos(l);
      const double ex = east * nx[i];
      double ox, oy, oz;
      if (c.Projection == PROJ_CYLINDRICAL) {
        // Column direction (sin l, cos l, 0), row direction (cos l, -sin l, 0).
        ox = -ex * sl - ny[i] * cl;
        oy = -ex * cl + ny[i] * sl;
        oz = -nz[i];
      } else {
        // Column direction (sin l, cos l, 0); row direction, southward,
        // (sin p cos l, -sin p sin l, -cos p); level direction, outward,
        // (cos p cos l, -cos p sin l, sin p).
        const double p = lat * kDegToRad, sp = std::sin(p), cp = std::cos(p);
        const double t = ny[i] * sp + nz[i] * cp;
        ox = -ex * sl - t * cl;
        oy = -ex * cl + t * sl;
        oz = ny[i] * cp - nz[i] * sp;
      }
      normals[i][0] = saturate_cast<int8_t>(static_cast<float>(ox) * s);
      normals[i][1] = saturate_cast<int8_t>(static_cast<float>(oy) * s);
      normals[i][2] = saturate_cast<int8_t>(static_cast<float>(oz) * s);
    }
    return 1;
  }
  report("project_normals");
  return 0;
}

// ---- Distances and bounds ------------------------------------------------------------------

float earth_distance(float lat1, float lon1, float lat2, float lon2) {
  const double p1 = lat1 * kDegToRad, l1 = lon1 * kDegToRad;
  const double p2 = lat2 * kDegToRad, l2 = lon2 * kDegToRad;
  const double dx = kEarthRadiusM * (std::cos(p2) * std::cos(l2) - std::cos(p1) * std::cos(l1));
  const double dy = kEarthRadiusM * (std::cos(p2) * std::sin(l2) - std::cos(p1) * std::sin(l1));
  const double dz = kEarthRadiusM * (std::sin(p2) - std::sin(p1));
  const double chord = std::sqrt(dx * dx + dy * dy + dz * dz);
  if (chord / kEarthDiameterM < 0.001) return static_cast<float>(chord);
  return static_cast<float>(kEarthDiameterM * clamped_asin(chord / kEarthDiameterM));
}

int latlon_bounds(const talvor_context* ctx, float* south, float* north, float* west, float* east) {
  const float r = static_cast<float>(ctx->Nr - 1), k = static_cast<float>(ctx->Nc - 1);
  const float rows[4] = {0.0f, r, 0.0f, r};
  const float cols[4] = {0.0f, 0.0f, k, k};
  float s = 0, nb = 0, w = 0, e = 0;
  for (int i = 0; i < 4; ++i) {
    float lat, lon;
    if (!rowcol_to_latlon(ctx, 0, 0, rows[i], cols[i], &lat, &lon)) return 0;
    if (i == 0 || lat < s) s = lat;
    if (i == 0 || lat > nb) nb = lat;
    if (i == 0 || lon > w) w = lon;
    if (i == 0 || lon < e) e = lon;
  }
  *south = s;
  *north = nb;
  *west = w;
  *east = e;
  return 1;
}

}  // namespace talvor::engine
