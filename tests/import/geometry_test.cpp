// Importer geometry: every projection's transforms checked against
// reference formulas written here from the projections' textbook
// definitions (not from the code under test), each inverse against its
// forward transform at every grid point, longitudes taken modulo 360, and
// the level and height conversions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "import/geometry.h"
#include "import/projlist.h"
#include "import_fixture.h"
#include "reference_geometry.h"

using namespace talvor::importer;

namespace {

namespace ref = talvor::test::reference;

proj_info* make(grid_db* db, int kind, int nr, int nc, std::vector<float> args) {
  proj_info* p = new_projection(db, kind, nr, nc, args.data());
  EXPECT_NE(p, nullptr);
  return p;
}

TEST(Geometry, CylindricalBothWays) {
  grid_db db;
  proj_info* p = make(&db, 1, 10, 10, {50, 100, 1, 2});
  float lat, lon, row, col;
  EXPECT_EQ(rowcol_to_latlon(3, 4, &lat, &lon, p), 1);
  EXPECT_EQ(lat, 47.0f);
  EXPECT_EQ(lon, 92.0f);
  EXPECT_EQ(latlon_to_rowcol(47, 92, &row, &col, p), 1);
  EXPECT_EQ(row, 3.0f);
  EXPECT_EQ(col, 4.0f);
  EXPECT_EQ(latlon_to_rowcol(51, 92, &row, &col, p), 0);
  EXPECT_EQ(row, -1.0f);
  EXPECT_EQ(col, 4.0f);
  EXPECT_EQ(latlon_to_rowcol(45, 80, &row, &col, p), 0);  // column 10 of 0..9
}

// A global grid from 0 eastward in 2.5 degree steps (longitude -357.5 at its
// last column) finds the western hemisphere too.
TEST(Geometry, LongitudesAreTakenModulo360) {
  grid_db db;
  proj_info* global = make(&db, 1, 73, 144, {90, 0, 2.5f, 2.5f});
  float row, col;
  for (float lon : {10.0f, -350.0f, 370.0f}) {
    EXPECT_EQ(latlon_to_rowcol(0, lon, &row, &col, global), 1) << lon;
    EXPECT_NEAR(col, 140.0f, 1e-4) << lon;
  }
  EXPECT_EQ(latlon_to_rowcol(0, 0, &row, &col, global), 1);
  EXPECT_EQ(col, 0.0f);
  // Columns running west.
  proj_info* west = make(&db, 1, 10, 10, {50, -100, 1, -2});
  EXPECT_EQ(latlon_to_rowcol(45, 270, &row, &col, west), 1);
  EXPECT_NEAR(col, 5.0f, 1e-4);
  // A generic grid's columns are not longitudes.
  proj_info* generic = make(&db, 0, 10, 10, {50, 100, 1, 2});
  EXPECT_EQ(latlon_to_rowcol(45, 100 - 360, &row, &col, generic), 0);
}

struct Case {
  const char* name;
  int kind;
  std::vector<float> args;
};

std::vector<Case> curved_cases() {
  return {
      {"lambert_north", 2, {60, 30, -50, 25, 90, 100}},
      {"lambert_tangent", 2, {45, 45, -40, 20, 100, 80}},
      {"lambert_south", 2, {-30, -60, 80, 25, -30, 100}},
      {"lambert_across_dateline", 2, {60, 30, -50, 25, 170, 100}},
      {"stereo_oblique", 3, {60, 90, 14.5f, 24.5f, 100}},
      {"stereo_polar", 3, {90, 100, 15, 25, 200}},
      {"stereo_south", 3, {-70, -20, 10, 12, 150}},
      {"rotated", 4, {10, 20, 0.5f, 0.5f, 40, -10, 30}},
      {"rotated_plain", 4, {5, 5, 1, 1, 0, 0, 0}},
  };
}

// Both directions against the reference formulas, at grid points inside
// the grid.
TEST(Geometry, TransformsMatchTheReferenceFormulas) {
  for (const Case& c : curved_cases()) {
    grid_db db;
    proj_info* p = make(&db, c.kind, 30, 50, c.args);
    for (int r = 1; r < 30; r += 3) {
      for (int k = 1; k < 50; k += 7) {
        float lat, lon, row, col;
        rowcol_to_latlon(static_cast<float>(r), static_cast<float>(k), &lat, &lon, p);
        const ref::LatLon at = ref::latlon(c.kind, c.args, r, k);
        EXPECT_NEAR(lat, at.lat, 1e-4) << c.name << " " << r << " " << k;
        EXPECT_LT(ref::lon_diff(lon, at.lon), 1e-4) << c.name << " " << r << " " << k;
        const ref::RowCol want = ref::rowcol(c.kind, c.args, at.lat, at.lon);
        EXPECT_EQ(latlon_to_rowcol(static_cast<float>(at.lat), static_cast<float>(at.lon), &row, &col, p), 1)
            << c.name << " " << r << " " << k;
        EXPECT_NEAR(row, want.row, 2e-3) << c.name << " " << r << " " << k;
        EXPECT_NEAR(col, want.col, 2e-3) << c.name << " " << r << " " << k;
        EXPECT_NEAR(want.row, r, 1e-6) << c.name << " " << r << " " << k;  // the references agree
        EXPECT_NEAR(want.col, k, 1e-6) << c.name << " " << r << " " << k;
      }
    }
  }
  // Without rotation and with (0, 0) at (0, 0) the rotated grid is the plain one.
  grid_db db;
  proj_info* plain = make(&db, 4, 10, 10, {5, 5, 1, 1, 0, 0, 0});
  float lat, lon;
  rowcol_to_latlon(2, 3, &lat, &lon, plain);
  EXPECT_NEAR(lat, 3.0f, 1e-5);
  EXPECT_NEAR(lon, 2.0f, 1e-5);
}

// Each inverse undoes its forward transform at every grid point: the
// stereographic centre row counts from 0 both ways.
TEST(Geometry, InversesRoundTripAtEveryGridPoint) {
  std::vector<Case> cases = curved_cases();
  cases.push_back({"generic", 0, {10, 20, 0.5f, 0.25f}});
  cases.push_back({"linear", 1, {60, 100, 1, 2}});
  for (const Case& c : cases) {
    grid_db db;
    proj_info* p = make(&db, c.kind, 30, 50, c.args);
    double worst = 0;
    for (int r = 0; r < 30; r++)
      for (int k = 0; k < 50; k++) {
        float lat, lon, row, col;
        rowcol_to_latlon(static_cast<float>(r), static_cast<float>(k), &lat, &lon, p);
        const int on = latlon_to_rowcol(lat, lon, &row, &col, p);
        // Rounding may put an edge point a hair off the grid.
        if (r > 0 && k > 0 && r < 29 && k < 49) {
          EXPECT_EQ(on, 1) << c.name << " " << r << " " << k;
        }
        worst = std::max({worst, std::fabs(static_cast<double>(row) - r), std::fabs(static_cast<double>(col) - k)});
      }
    EXPECT_LT(worst, 2e-3) << c.name;
  }
}

TEST(Geometry, SpecialPoints) {
  grid_db db;
  float lat, lon;
  // A Lambert grid's pole point is the pole, on the central longitude.
  rowcol_to_latlon(-50, 25, &lat, &lon, make(&db, 2, 30, 50, {60, 30, -50, 25, 90, 100}));
  EXPECT_EQ(lat, 90.0f);
  EXPECT_EQ(lon, 90.0f);
  rowcol_to_latlon(80, 25, &lat, &lon, make(&db, 2, 30, 50, {-30, -60, 80, 25, -30, 100}));
  EXPECT_EQ(lat, -90.0f);
  // A stereographic grid's centre is exactly its centre position.
  rowcol_to_latlon(14.5f, 24.5f, &lat, &lon, make(&db, 3, 30, 50, {60, 90, 14.5f, 24.5f, 100}));
  EXPECT_EQ(lat, 60.0f);
  EXPECT_EQ(lon, 90.0f);
  // The antipode of a stereographic centre lies off any grid.
  float row, col;
  EXPECT_EQ(latlon_to_rowcol(-60, -90, &row, &col, make(&db, 3, 30, 50, {60, 90, 14.5f, 24.5f, 100})), 0);
  EXPECT_TRUE(std::isfinite(row) && std::isfinite(col));
}

TEST(Geometry, Resolution) {
  grid_db db;
  EXPECT_EQ(proj_resolution(make(&db, 1, 10, 10, {50, 100, 0.5f, 0.5f})), 0.25f);
  EXPECT_EQ(proj_resolution(make(&db, 0, 10, 10, {50, 100, -2, 3})), 6.0f);
  EXPECT_EQ(proj_resolution(make(&db, 4, 10, 10, {5, 5, 1, 2, 40, 10, 0})), 2.0f);
  // 100 km Lambert cells near 45N: about 0.9 degrees along the row, 1.3
  // along the column, so about 1.6 along the diagonal.
  const float lam = proj_resolution(make(&db, 2, 30, 50, {60, 30, -50, 25, 90, 100}));
  EXPECT_GT(lam, 1.0f);
  EXPECT_LT(lam, 2.5f);
  EXPECT_LT(proj_resolution(make(&db, 3, 30, 50, {60, 90, 14.5f, 24.5f, 50})),
            proj_resolution(make(&db, 3, 30, 50, {60, 90, 14.5f, 24.5f, 100})));
}

TEST(Geometry, LevelsAndHeights) {
  const vcs_info unequal{3, 2, {0, 1, 3}, 0};
  const vcs_info equal{10, 1, {1, 0.5f}, 0};
  const vcs_info above{4, 1, {0, 1}, 3};
  const vcs_info flat{4, 0, {2, 0}, 0};
  const vcs_info pressure{3, 3, {pressure_to_height(1000), pressure_to_height(850), pressure_to_height(500)}, 0};
  float l = -7, h;
  EXPECT_EQ(height_to_level(2, &l, &unequal, 0), 1);
  EXPECT_EQ(l, 1.5f);
  EXPECT_EQ(height_to_level(3, &l, &unequal, 0), 1);
  EXPECT_EQ(l, 2.0f);
  l = -7;
  EXPECT_EQ(height_to_level(3.5f, &l, &unequal, 0), 0);
  EXPECT_EQ(l, -7.0f);  // unwritten
  EXPECT_EQ(height_to_level(-0.1f, &l, &unequal, 0), 0);
  EXPECT_EQ(level_to_height(1.5f, &unequal), 2.0f);
  EXPECT_EQ(level_to_height(2.0f, &unequal), 3.0f);
  EXPECT_EQ(level_to_height(2.5f, &h, &equal, 0), 1);
  EXPECT_EQ(h, 2.25f);
  EXPECT_EQ(height_to_level(2.25f, &l, &equal, 0), 1);
  EXPECT_EQ(l, 2.5f);
  // A system whose grids start at level 3 holds levels 3 to 6 only.
  EXPECT_EQ(height_to_level(2.0f, &l, &above, 0), 0);
  EXPECT_EQ(height_to_level(3.0f, &l, &above, 0), 1);
  EXPECT_EQ(height_to_level(6.0f, &l, &above, 0), 1);
  EXPECT_EQ(height_to_level(6.5f, &l, &above, 0), 0);
  // Float rounding a hair beyond the last level still finds it.
  const vcs_info odd{20, 1, {0, 0.3f}, 0};
  EXPECT_EQ(height_to_level(level_to_height(19.0f, &odd), &l, &odd, 0), 1);
  EXPECT_EQ(l, 19.0f);
  // Every level of a zero increment lies at the bottom.
  EXPECT_EQ(height_to_level(2.0f, &l, &flat, 0), 1);
  EXPECT_EQ(l, 0.0f);
  EXPECT_EQ(height_to_level(2.5f, &l, &flat, 0), 0);
  EXPECT_EQ(height_to_level(pressure_to_height(850), &l, &pressure, 0), 1);
  EXPECT_EQ(l, 1.0f);
}

TEST(Geometry, BinarySearch) {
  const float t[] = {0, 1, 3, 6, 10};
  EXPECT_EQ(binary_search(0, t, 5), 0.0f);
  EXPECT_EQ(binary_search(10, t, 5), 4.0f);
  EXPECT_EQ(binary_search(3, t, 5), 2.0f);
  EXPECT_EQ(binary_search(4.5f, t, 5), 2.5f);
  EXPECT_EQ(binary_search(8, t, 5), 3.5f);
  EXPECT_EQ(binary_search(-1, t, 5), -1.0f);
  EXPECT_EQ(binary_search(11, t, 5), -1.0f);
  EXPECT_EQ(binary_search(NAN, t, 5), -1.0f);
  EXPECT_EQ(binary_search(0, t, 1), 0.0f);
  EXPECT_EQ(binary_search(0.5f, t, 1), -1.0f);
  EXPECT_EQ(binary_search(0, t, 0), -1.0f);
}

}  // namespace
