// Round trips of every transform pair over every projection and vertical
// system, and pinned values that a consistent sign or offset error would
// still miss.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "engine/rotated/pandg.h"
#include "proj_test_support.h"

namespace talvor::engine::test {
namespace {

struct Case {
  Projection proj;
  Vertical vert;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.proj.name << "/" << c.vert.name; }

std::vector<Case> all_cases() {
  std::vector<Case> cases;
  for (const auto& p : projections())
    for (const auto& v : verticals()) cases.push_back({p, v});
  return cases;
}

class RoundTrip : public testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    ctx_ = blank_context(30, 50, 10);
    bool ok = false;
    const std::string out = set_up(ctx_.get(), GetParam().proj, GetParam().vert, &ok);
    ASSERT_TRUE(ok) << out;
    ASSERT_EQ(out, "");
    // Interior grid points at odd fractions, levels over the whole range.
    for (float r = 0.25f; r < 29.0f; r += 2.7f)
      for (float c = 0.5f; c < 49.0f; c += 3.9f)
        for (float l : {0.0f, 0.4f, 2.5f, 6.75f, 9.0f}) {
          row_.push_back(r);
          col_.push_back(c);
          lev_.push_back(l);
        }
  }
  std::unique_ptr<talvor_context> ctx_;
  std::vector<float> row_, col_, lev_;
};

TEST_P(RoundTrip, GridBoxGrid) {
  const int n = static_cast<int>(row_.size());
  std::vector<float> x(n), y(n), z(n);
  ASSERT_EQ(grid_to_xyz(ctx_.get(), 0, 0, n, row_.data(), col_.data(), lev_.data(), x.data(), y.data(), z.data()), 1);
  for (int i = 0; i < n; ++i) {
    float r, c, l;
    ASSERT_EQ(xyz_to_grid(ctx_.get(), 0, 0, x[i], y[i], z[i], &r, &c, &l), 1);
    EXPECT_NEAR(r, row_[i], 2e-3) << i;
    EXPECT_NEAR(c, col_[i], 2e-3) << i;
    EXPECT_NEAR(l, lev_[i], 2e-3) << i;
  }
}

// The grid point's geographic position, taken to the box, lands where the
// grid point itself lands: the forward and inverse projections agree (this
// is what keeps maps, labels and the cursor on the data).
TEST_P(RoundTrip, GridGeoBoxAgreesWithGridBox) {
  const int n = static_cast<int>(row_.size());
  std::vector<float> x(n), y(n), z(n), lat(n), lon(n), hgt(n), gx(n), gy(n), gz(n);
  ASSERT_EQ(grid_to_xyz(ctx_.get(), 0, 0, n, row_.data(), col_.data(), lev_.data(), x.data(), y.data(), z.data()), 1);
  for (int i = 0; i < n; ++i) {
    ASSERT_EQ(rowcol_to_latlon(ctx_.get(), 0, 0, row_[i], col_[i], &lat[i], &lon[i]), 1);
    hgt[i] = gridlevel_to_height(ctx_.get(), lev_[i]);
  }
  ASSERT_EQ(geo_to_xyz(ctx_.get(), 0, 0, n, lat.data(), lon.data(), hgt.data(), gx.data(), gy.data(), gz.data()), 1);
  for (int i = 0; i < n; ++i) {
    EXPECT_NEAR(gx[i], x[i], 1e-4) << i;
    EXPECT_NEAR(gy[i], y[i], 1e-4) << i;
    EXPECT_NEAR(gz[i], z[i], 1e-4) << i;
  }
}

// The box point's geographic position equals the grid point's, and taken
// back to the box it is the same box point.
TEST_P(RoundTrip, BoxGeoBox) {
  const int n = static_cast<int>(row_.size());
  std::vector<float> x(n), y(n), z(n);
  ASSERT_EQ(grid_to_xyz(ctx_.get(), 0, 0, n, row_.data(), col_.data(), lev_.data(), x.data(), y.data(), z.data()), 1);
  for (int i = 0; i < n; ++i) {
    float lat, lon, hgt, glat, glon;
    ASSERT_EQ(xyz_to_geo(ctx_.get(), 0, 0, x[i], y[i], z[i], &lat, &lon, &hgt), 1);
    ASSERT_EQ(rowcol_to_latlon(ctx_.get(), 0, 0, row_[i], col_[i], &glat, &glon), 1);
    EXPECT_NEAR(lat, glat, 2e-3) << i;
    EXPECT_NEAR(lon_diff(lon, glon), 0.0f, 2e-3) << i << " " << lon << " " << glon;
    EXPECT_NEAR(hgt, gridlevel_to_height(ctx_.get(), lev_[i]), 2e-3) << i;
    float bx, by, bz;
    ASSERT_EQ(geo_to_xyz(ctx_.get(), 0, 0, 1, &lat, &lon, &hgt, &bx, &by, &bz), 1);
    EXPECT_NEAR(bx, x[i], 1e-4) << i;
    EXPECT_NEAR(by, y[i], 1e-4) << i;
    EXPECT_NEAR(bz, z[i], 1e-4) << i;
  }
}

TEST_P(RoundTrip, CompressedIsTruncatedBox) {
  const int n = static_cast<int>(row_.size());
  std::vector<float> x(n), y(n), z(n);
  std::vector<int16_t> comp(3 * n);
  auto* xyz = reinterpret_cast<int16_t(*)[3]>(comp.data());
  ASSERT_EQ(grid_to_xyz(ctx_.get(), 0, 0, n, row_.data(), col_.data(), lev_.data(), x.data(), y.data(), z.data()), 1);
  ASSERT_EQ(grid_to_compXYZ(ctx_.get(), 0, 0, n, row_.data(), col_.data(), lev_.data(), xyz), 1);
  for (int i = 0; i < n; ++i) {
    // Premultiplied constants may round the last unit differently.
    EXPECT_LE(std::abs(xyz[i][0] - static_cast<int>(std::trunc(x[i] * 10000.0f))), 1) << i;
    EXPECT_LE(std::abs(xyz[i][1] - static_cast<int>(std::trunc(y[i] * 10000.0f))), 1) << i;
    EXPECT_LE(std::abs(xyz[i][2] - static_cast<int>(std::trunc(z[i] * 10000.0f))), 1) << i;
    // Drawn at a scale of 1/10000, the vertex is still on its grid point (to
    // the resolution of the compressed form: on the sphere the lowest levels
    // of a 12 km range are 0.003 box units apart).
    float r, c, l;
    ASSERT_EQ(xyz_to_grid(ctx_.get(), 0, 0, xyz[i][0] / 10000.0f, xyz[i][1] / 10000.0f, xyz[i][2] / 10000.0f, &r, &c,
                          &l),
              1);
    EXPECT_NEAR(r, row_[i], 0.02) << i;
    EXPECT_NEAR(c, col_[i], 0.02) << i;
    EXPECT_NEAR(l, lev_[i], 0.06) << i;
  }
}

TEST_P(RoundTrip, LevelsHeightsAndZ) {
  const talvor_context* c = ctx_.get();
  for (float l = 0.0f; l <= 9.0f; l += 0.25f) {
    const float z = gridlevel_to_z(c, 0, 0, l);
    const float h = gridlevel_to_height(c, l);
    EXPECT_NEAR(z_to_gridlev(c, z), l, 1e-3) << l;
    EXPECT_NEAR(height_to_gridlev(c, h), l, 1e-3) << l;
    EXPECT_NEAR(height_to_z(c, h), z, 1e-5) << l;
    EXPECT_NEAR(z_to_height(c, z), h, 1e-3) << l;
  }
  EXPECT_FLOAT_EQ(gridlevel_to_z(c, 0, 0, -0.5f), c->Zmin);
  EXPECT_FLOAT_EQ(gridlevel_to_z(c, 0, 0, 9.0f), c->Zmax);
  EXPECT_FLOAT_EQ(z_to_gridlev(c, c->Zmax + 1.0f), 9.0f);
  EXPECT_FLOAT_EQ(z_to_gridlev(c, c->Zmin - 1.0f), 0.0f);
  // z grows with the level and with the height.
  EXPECT_LT(gridlevel_to_z(c, 0, 0, 2.0f), gridlevel_to_z(c, 0, 0, 3.0f));
}

// A grid-space normal becomes minus the sum of its components along the
// box-space unit directions of increasing column, row and level, found here
// by finite differences of grid_to_xyz.
TEST_P(RoundTrip, NormalsFollowTheGridDirections) {
  const float d = 1e-2f;
  for (size_t i = 0; i < row_.size(); i += 7) {
    const float r = row_[i], c = col_[i], l = std::min(lev_[i], 8.5f);
    float dir[3][3];
    for (int k = 0; k < 3; ++k) {
      const float rr[2] = {r, r + (k == 1 ? d : 0.0f)}, cc[2] = {c + (k == 0 ? 0.0f : 0.0f), c + (k == 0 ? d : 0.0f)},
                  ll[2] = {l, l + (k == 2 ? d : 0.0f)};
      float x[2], y[2], z[2];
      ASSERT_EQ(grid_to_xyz(ctx_.get(), 0, 0, 2, rr, cc, ll, x, y, z), 1);
      const float v[3] = {x[1] - x[0], y[1] - y[0], z[1] - z[0]};
      const float len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
      for (int j = 0; j < 3; ++j) dir[k][j] = v[j] / len;
    }
    for (int k = 0; k < 3; ++k) {
      const float nx = k == 0 ? 1.0f : 0.0f, ny = k == 1 ? 1.0f : 0.0f, nz = k == 2 ? 1.0f : 0.0f;
      int8_t out[1][3];
      ASSERT_EQ(project_normals(ctx_.get(), 1, &r, &c, &l, &nx, &ny, &nz, out), 1);
      for (int j = 0; j < 3; ++j)
        EXPECT_NEAR(out[0][j], -125.0f * dir[k][j], 2.0f) << "point " << i << " axis " << k << " component " << j;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(AllProjectionsAndVerticalSystems, RoundTrip, testing::ValuesIn(all_cases()),
                         [](const testing::TestParamInfo<Case>& info) {
                           return std::string(info.param.proj.name) + "_" + info.param.vert.name;
                         });

// ---- Pinned values ----------------------------------------------------------

std::unique_ptr<talvor_context> make(const Projection& p, const Vertical& v = {"equal_km", VERT_EQUAL_KM, {0.0f, 1.0f}},
                                     int nr = 30, int nc = 50, int nl = 10) {
  auto ctx = blank_context(nr, nc, nl);
  bool ok = false;
  const std::string out = set_up(ctx.get(), p, v, &ok);
  EXPECT_TRUE(ok) << out;
  return ctx;
}

TEST(Pinned, EarthDistance) {
  EXPECT_NEAR(earth_distance(0.0f, 0.0f, 0.0f, 180.0f), 20015809.0f, 4.0f);
  EXPECT_NEAR(earth_distance(0.0f, 0.0f, 90.0f, 0.0f), 20015809.0f / 2.0f, 2.0f);
  // A kilometre apart the chord itself is the answer.
  const float dlat = static_cast<float>(1000.0 / 6371230.0 * 57.29577957855229);
  EXPECT_NEAR(earth_distance(0.0f, 10.0f, dlat, 10.0f), 1000.0f, 0.01f);
  EXPECT_FLOAT_EQ(earth_distance(12.0f, 34.0f, 12.0f, 34.0f), 0.0f);
}

TEST(Pinned, RotatedPair) {
  const float a = 40.0f * 0.0174532925f, b = -10.0f * 0.0174532925f, r = 30.0f * 0.0174532925f;
  float lat = 0.0f, lon = 0.0f;
  pandg_back(lat, lon, a, b, r);
  EXPECT_NEAR(lat, 40.0f, 1e-4);
  EXPECT_NEAR(lon, -10.0f, 1e-4);
  pandg_for(lat, lon, a, b, r);
  EXPECT_NEAR(lat, 0.0f, 1e-4);
  EXPECT_NEAR(lon, 0.0f, 1e-4);
  for (float la = -80.0f; la <= 80.0f; la += 20.0f)
    for (float lo = -170.0f; lo <= 170.0f; lo += 34.0f) {
      float p = la, q = lo;
      pandg_for(p, q, a, b, r);
      pandg_back(p, q, a, b, r);
      EXPECT_NEAR(p, la, 1e-4);
      EXPECT_NEAR(lon_diff(q, lo), 0.0f, 1e-3);
    }
  // Without rotation, one degree north of the rotated globe's origin is one
  // degree north on the earth.
  lat = 1.0f;
  lon = 0.0f;
  pandg_back(lat, lon, a, b, 0.0f);
  EXPECT_NEAR(lat, 41.0f, 1e-4);
  EXPECT_NEAR(lon, -10.0f, 1e-4);
}

TEST(Pinned, LinearGridAndBox) {
  auto ctx = make({"linear", PROJ_LINEAR, {60.0f, 100.0f, 1.0f, 2.0f}});
  float lat, lon;
  rowcol_to_latlon(ctx.get(), 0, 0, 29.0f, 49.0f, &lat, &lon);
  EXPECT_FLOAT_EQ(lat, 31.0f);
  EXPECT_FLOAT_EQ(lon, 2.0f);
  // Row 0 at the top of the box, column 0 at its west side.
  const float r = 0.0f, c = 0.0f, l = 0.0f;
  float x, y, z;
  grid_to_xyz(ctx.get(), 0, 0, 1, &r, &c, &l, &x, &y, &z);
  EXPECT_FLOAT_EQ(x, -1.0f);
  EXPECT_FLOAT_EQ(y, 0.6f);
  EXPECT_FLOAT_EQ(z, -0.3f);
  float s, n, w, e;
  ASSERT_EQ(latlon_bounds(ctx.get(), &s, &n, &w, &e), 1);
  EXPECT_FLOAT_EQ(s, 31.0f);
  EXPECT_FLOAT_EQ(n, 60.0f);
  EXPECT_FLOAT_EQ(w, 100.0f);
  EXPECT_FLOAT_EQ(e, 2.0f);
}

TEST(Pinned, LambertPolesAndMirror) {
  auto north = make({"n", PROJ_LAMBERT, {60.0f, 30.0f, -50.0f, 25.0f, 90.0f, 100.0f}});
  float lat, lon;
  rowcol_to_latlon(north.get(), 0, 0, -50.0f, 25.0f, &lat, &lon);
  EXPECT_FLOAT_EQ(lat, 90.0f);
  EXPECT_FLOAT_EQ(lon, 90.0f);
  // West of the central meridian lies at smaller columns; south at larger rows.
  float r0, c0, r1, c1;
  {
    const float la[2] = {40.0f, 30.0f}, lo[2] = {100.0f, 90.0f}, h[2] = {0.0f, 0.0f};
    float x[2], y[2], z[2];
    geo_to_xyz(north.get(), 0, 0, 2, la, lo, h, x, y, z);
    EXPECT_LT(x[0], 0.0f);
    EXPECT_LT(y[1], y[0] + 1.0f);
    xyz_to_grid(north.get(), 0, 0, x[0], y[0], z[0], &r0, &c0, &lat);
    xyz_to_grid(north.get(), 0, 0, x[1], y[1], z[1], &r1, &c1, &lat);
    EXPECT_LT(c0, 25.0f);
    EXPECT_NEAR(c1, 25.0f, 1e-3);
    EXPECT_GT(r1, -50.0f);
  }

  // The southern grid (-30, -60) is the northern grid (60, 30) mirrored
  // through the equator: its rows are the northern rows turned upside down.
  auto south = make({"s", PROJ_LAMBERT, {-30.0f, -60.0f, 29.0f + 50.0f, 25.0f, 90.0f, 100.0f}});
  EXPECT_FLOAT_EQ(south->Cone, north->Cone);
  EXPECT_FLOAT_EQ(south->Hemisphere, -1.0f);
  EXPECT_NEAR(south->ConeFactor, north->ConeFactor, 1e-5f * north->ConeFactor);
  for (float r = 0.0f; r <= 29.0f; r += 4.5f)
    for (float c = 0.0f; c <= 49.0f; c += 6.5f) {
      float nlat, nlon, slat, slon;
      rowcol_to_latlon(north.get(), 0, 0, r, c, &nlat, &nlon);
      rowcol_to_latlon(south.get(), 0, 0, 29.0f - r, c, &slat, &slon);
      EXPECT_NEAR(slat, -nlat, 1e-3) << r << " " << c;
      EXPECT_NEAR(lon_diff(slon, nlon), 0.0f, 1e-3) << r << " " << c;
    }
  rowcol_to_latlon(south.get(), 0, 0, 79.0f, 25.0f, &lat, &lon);
  EXPECT_FLOAT_EQ(lat, -90.0f);
  EXPECT_FLOAT_EQ(lon, 90.0f);
  // The south pole of a southern cone maps onto its pole point.
  const float la = -90.0f, lo = 10.0f, h = 0.0f;
  float x, y, z, r, c, l;
  geo_to_xyz(south.get(), 0, 0, 1, &la, &lo, &h, &x, &y, &z);
  xyz_to_grid(south.get(), 0, 0, x, y, z, &r, &c, &l);
  EXPECT_NEAR(r, 79.0f, 1e-3);
  EXPECT_NEAR(c, 25.0f, 1e-3);
}

// The centre row and column are grid coordinates counted from 0 in every
// stereographic transform.
TEST(Pinned, StereographicCentreCountsFromZero) {
  auto ctx = make({"polar", PROJ_STEREO, {90.0f, 100.0f, 15.0f, 25.0f, 200.0f}});
  float lat, lon;
  rowcol_to_latlon(ctx.get(), 0, 0, 15.0f, 25.0f, &lat, &lon);
  EXPECT_FLOAT_EQ(lat, 90.0f);
  EXPECT_FLOAT_EQ(lon, 100.0f);

  const float la[3] = {90.0f, 80.0f, 80.0f}, lo[3] = {100.0f, 100.0f, 90.0f}, h[3] = {0.0f, 0.0f, 0.0f};
  float x[3], y[3], z[3];
  geo_to_xyz(ctx.get(), 0, 0, 3, la, lo, h, x, y, z);
  float r, c, l;
  xyz_to_grid(ctx.get(), 0, 0, x[0], y[0], z[0], &r, &c, &l);
  EXPECT_NEAR(r, 15.0f, 1e-4);
  EXPECT_NEAR(c, 25.0f, 1e-4);
  // 10 degrees from the pole along the central meridian: straight south by
  // (12742.46 / 200) * tan(5 degrees) cells.
  xyz_to_grid(ctx.get(), 0, 0, x[1], y[1], z[1], &r, &c, &l);
  EXPECT_NEAR(r, 15.0f + 12742.46f / 200.0f * std::tan(5.0f * 0.0174532925f), 1e-3);
  EXPECT_NEAR(c, 25.0f, 1e-4);
  // East of the central meridian lies at greater columns.
  xyz_to_grid(ctx.get(), 0, 0, x[2], y[2], z[2], &r, &c, &l);
  EXPECT_GT(c, 25.0f);
  // The cursor's reading of the centre cell is the centre.
  float bx, by, bz, hgt;
  const float cr = 15.0f, cc = 25.0f, cl = 0.0f;
  grid_to_xyz(ctx.get(), 0, 0, 1, &cr, &cc, &cl, &bx, &by, &bz);
  xyz_to_geo(ctx.get(), 0, 0, bx, by, bz, &lat, &lon, &hgt);
  EXPECT_FLOAT_EQ(lat, 90.0f);
  EXPECT_FLOAT_EQ(lon, 100.0f);
}

TEST(Pinned, CurvedDisplays) {
  auto cyl = make({"cyl", PROJ_CYLINDRICAL, {80.0f, 120.0f, 2.0f, 4.0f}});
  const float r = 0.0f, c = 0.0f, l = 0.0f;
  float x, y, z;
  grid_to_xyz(cyl.get(), 0, 0, 1, &r, &c, &l, &x, &y, &z);
  const double rad = 10.0 / 68.0;
  EXPECT_NEAR(x, rad * std::cos(120.0 * 0.0174532925), 1e-6);
  EXPECT_NEAR(y, -rad * std::sin(120.0 * 0.0174532925), 1e-6);
  EXPECT_FLOAT_EQ(z, -0.125f);
  // The axis is latitude 90: five rows of 2 degrees north of row 0.
  float gr, gc, gl;
  xyz_to_grid(cyl.get(), 0, 0, 0.0f, 0.0f, 0.0f, &gr, &gc, &gl);
  EXPECT_NEAR(gr, -5.0f, 1e-4);

  auto sph = make({"sph", PROJ_SPHERICAL, {80.0f, 120.0f, 2.0f, 4.0f}});
  const float la[3] = {0.0f, 0.0f, 90.0f}, lo[3] = {0.0f, 90.0f, 0.0f}, h[3] = {0.0f, 0.0f, 9.0f};
  float sx[3], sy[3], sz[3];
  geo_to_xyz(sph.get(), 0, 0, 3, la, lo, h, sx, sy, sz);
  EXPECT_NEAR(sx[0], 0.5f, 1e-6);
  EXPECT_NEAR(sy[0], 0.0f, 1e-6);
  EXPECT_NEAR(sy[1], -0.5f, 1e-6);  // 90 degrees west
  EXPECT_NEAR(sz[2], 0.625f, 1e-6);  // top of the range
  float lat, lon, hgt;
  xyz_to_geo(sph.get(), 0, 0, 0.0f, 0.0f, 0.0f, &lat, &lon, &hgt);
  EXPECT_EQ(lat, 0.0f);
  EXPECT_EQ(hgt, 0.0f);
}

// The spherical display wraps longitudes like the cylindrical one: a grid
// given in longitudes beyond 180 maps back onto its own columns.
TEST(Pinned, SphericalBoxToGridWrapsLongitudes) {
  auto sph = make({"sph", PROJ_SPHERICAL, {70.0f, 200.0f, 2.0f, 5.0f}});
  const float r = 10.0f, c = 1.0f, l = 3.0f;  // longitude 195 west
  float x, y, z, gr, gc, gl;
  grid_to_xyz(sph.get(), 0, 0, 1, &r, &c, &l, &x, &y, &z);
  xyz_to_grid(sph.get(), 0, 0, x, y, z, &gr, &gc, &gl);
  EXPECT_NEAR(gr, 10.0f, 1e-3);
  EXPECT_NEAR(gc, 1.0f, 1e-3);
  EXPECT_NEAR(gl, 3.0f, 1e-3);
}

TEST(Pinned, CompressedCoordinatesTruncateAndSaturate) {
  auto ctx = make({"generic", PROJ_GENERIC, {1.0f, 1.0f, 1.0f, 1.0f}}, {"g", VERT_GENERIC, {0.0f, 1.0f}}, 2, 2, 2);
  // x = -1 + 0.000005 * 2 = -0.99999: truncated toward zero, not rounded.
  const float row[5] = {0.0f, 0.0f, 1e9f, -1e9f, std::numeric_limits<float>::quiet_NaN()};
  const float col[5] = {0.000005f, 1.0f, 0.0f, 0.0f, 0.0f};
  const float lev[5] = {0.0f, 1.0f, 0.0f, 0.0f, 0.0f};
  int16_t xyz[5][3];
  ASSERT_EQ(grid_to_compXYZ(ctx.get(), 0, 0, 5, row, col, lev, xyz), 1);
  EXPECT_EQ(xyz[0][0], -9999);
  EXPECT_EQ(xyz[0][1], 6000);
  EXPECT_EQ(xyz[0][2], -3000);
  EXPECT_EQ(xyz[1][0], 10000);
  EXPECT_EQ(xyz[1][2], 3000);
  EXPECT_EQ(xyz[2][1], -32768);
  EXPECT_EQ(xyz[3][1], 32767);
  EXPECT_EQ(xyz[4][1], 0);
}

TEST(Pinned, NormalsOnTheFlatBox) {
  auto ctx = make({"linear", PROJ_LINEAR, {60.0f, 100.0f, 1.0f, 2.0f}});
  const float r[4] = {1, 1, 1, 1}, c[4] = {1, 1, 1, 1}, l[4] = {1, 1, 1, 1};
  const float nx[4] = {0.0f, 0.6f, 2.0f, std::numeric_limits<float>::quiet_NaN()};
  const float ny[4] = {0.0f, 0.8f, -2.0f, 0.0f};
  const float nz[4] = {1.0f, 0.0f, 0.0f, 0.0f};
  int8_t out[4][3];
  ASSERT_EQ(project_normals(ctx.get(), 4, r, c, l, nx, ny, nz, out), 1);
  EXPECT_EQ(out[0][0], 0);
  EXPECT_EQ(out[0][1], 0);
  EXPECT_EQ(out[0][2], -125);
  EXPECT_EQ(out[1][0], -75);
  EXPECT_EQ(out[1][1], 100);
  EXPECT_EQ(out[2][0], -128);  // saturated
  EXPECT_EQ(out[2][1], -128);
  EXPECT_EQ(out[3][0], 0);  // NaN
}

TEST(Levels, BinarySearch) {
  const float t[6] = {0.0f, 1.0f, 3.0f, 4.0f, 8.0f, 9.0f};
  EXPECT_FLOAT_EQ(binary_search(3.0f, t, 6), 2.0f);
  EXPECT_FLOAT_EQ(binary_search(6.0f, t, 6), 3.5f);
  EXPECT_FLOAT_EQ(binary_search(2.0f, t, 6), 1.5f);
  EXPECT_FLOAT_EQ(binary_search(-1.0f, t, 6), 0.0f);
  EXPECT_FLOAT_EQ(binary_search(10.0f, t, 6), 5.0f);
  EXPECT_FLOAT_EQ(binary_search(9.0f, t, 6), 5.0f);
  EXPECT_FLOAT_EQ(binary_search(5.0f, t, 1), 0.0f);
  EXPECT_FLOAT_EQ(binary_search(std::numeric_limits<float>::quiet_NaN(), t, 6), 0.0f);
}

TEST(Levels, OneLevel) {
  auto ctx = make({"linear", PROJ_LINEAR, {60.0f, 100.0f, 1.0f, 2.0f}}, {"k", VERT_NONEQUAL_KM, {2.0f}}, 30, 50, 1);
  EXPECT_FLOAT_EQ(ctx->BottomBound, 2.0f);
  EXPECT_FLOAT_EQ(ctx->TopBound, 2.0f);
  EXPECT_FLOAT_EQ(gridlevel_to_z(ctx.get(), 0, 0, 0.0f), ctx->Zmin);
  EXPECT_FLOAT_EQ(gridlevel_to_z(ctx.get(), 0, 0, 0.5f), ctx->Zmax);
  EXPECT_FLOAT_EQ(z_to_gridlev(ctx.get(), 0.1f), 0.0f);
  EXPECT_FLOAT_EQ(height_to_gridlev(ctx.get(), 5.0f), 0.0f);
  EXPECT_FLOAT_EQ(z_to_height(ctx.get(), 0.1f), 2.0f);
  // The sphere of a one-level data set sits at radius 0.5.
  auto sph = make({"s", PROJ_SPHERICAL, {60.0f, 100.0f, 1.0f, 2.0f}}, {"k", VERT_NONEQUAL_KM, {2.0f}}, 30, 50, 1);
  const float la = 0.0f, lo = 0.0f, h = 2.0f;
  float x, y, z;
  geo_to_xyz(sph.get(), 0, 0, 1, &la, &lo, &h, &x, &y, &z);
  EXPECT_NEAR(x, 0.5f, 1e-6);
}

TEST(Levels, PressureScaleIsLinearInPressure) {
  auto ctx = make({"linear", PROJ_LINEAR, {60.0f, 100.0f, 1.0f, 2.0f}}, {"mb", VERT_NONEQUAL_MB, mb_heights()});
  // Halfway up the box in z lies halfway between the end pressures.
  const float z = 0.5f * (ctx->Zmin + ctx->Zmax);
  EXPECT_NEAR(height_to_pressure(z_to_height(ctx.get(), z)), 0.5f * (1000.0f + 200.0f), 0.01f);
  EXPECT_NEAR(gridlevel_to_z(ctx.get(), 0, 0, 5.0f), ctx->Zmin + (500.0f - 1000.0f) / (200.0f - 1000.0f) * 0.6f, 1e-5);
}

TEST(Errors, UnknownSystemsReportTheirFunction) {
  auto ctx = make({"linear", PROJ_LINEAR, {60.0f, 100.0f, 1.0f, 2.0f}});
  ctx->VerticalSystem = 7;
  testing::internal::CaptureStdout();
  EXPECT_EQ(gridlevel_to_z(ctx.get(), 0, 0, 2.0f), 0.0f);
  EXPECT_EQ(z_to_gridlev(ctx.get(), 0.0f), 0.0f);
  EXPECT_EQ(height_to_z(ctx.get(), 2.0f), 0.0f);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Error in gridlevel_to_z\nError in z_to_gridlev\nError in height_to_z\n");
  // A flat grid with an unknown vertical system leaves its outputs alone.
  const float r = 1.0f, c = 1.0f, l = 1.0f;
  float x = 7.0f, y = 7.0f, z = 7.0f;
  testing::internal::CaptureStdout();
  EXPECT_EQ(grid_to_xyz(ctx.get(), 0, 0, 1, &r, &c, &l, &x, &y, &z), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(x, 7.0f);

  ctx->VerticalSystem = VERT_EQUAL_KM;
  ctx->Projection = 9;
  float lat = 5.0f, lon = 5.0f, hgt = 5.0f;
  testing::internal::CaptureStdout();
  EXPECT_EQ(xyz_to_geo(ctx.get(), 0, 0, 0.0f, 0.0f, 0.0f, &lat, &lon, &hgt), 0);
  EXPECT_EQ(rowcol_to_latlon(ctx.get(), 0, 0, 0.0f, 0.0f, &lat, &lon), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error in xyz_to_geo\nError in rowcol_to_latlon\n");
  EXPECT_EQ(lat, 5.0f);
}

}  // namespace
}  // namespace talvor::engine::test
