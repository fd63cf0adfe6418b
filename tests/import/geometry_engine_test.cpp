// The importer places grid points where the visualizer draws them: for
// every projection a grid file can hold, the importer's grid-to-earth and
// earth-to-grid transforms agree with the visualizer's at every grid point.
#include <gtest/gtest.h>

#include "../engine/proj_test_support.h"
#include "import/geometry.h"
#include "import/projlist.h"
#include "import_fixture.h"

namespace {

namespace eng = talvor::engine;
namespace imp = talvor::importer;

TEST(GeometryAgreesWithTheVisualizer, EveryFileProjection) {
  const eng::test::Vertical levels{"equal_km", VERT_EQUAL_KM, {0.0f, 1.0f}};
  int checked = 0;
  for (const eng::test::Projection& p : eng::test::projections()) {
    if (p.number > PROJ_ROTATED) continue;  // display choices only
    auto ctx = eng::test::blank_context(30, 50, 10);
    bool ok = false;
    eng::test::set_up(ctx.get(), p, levels, &ok);
    ASSERT_TRUE(ok) << p.name;
    imp::grid_db db;
    imp::proj_info* q = imp::new_projection(&db, p.number, 30, 50, p.args.data());
    ASSERT_NE(q, nullptr) << p.name;
    for (int r = 0; r < 30; r++) {
      for (int c = 0; c < 50; c++) {
        float lat, lon, elat, elon;
        imp::rowcol_to_latlon(static_cast<float>(r), static_cast<float>(c), &lat, &lon, q);
        eng::rowcol_to_latlon(ctx.get(), 0, 0, static_cast<float>(r), static_cast<float>(c), &elat, &elon);
        EXPECT_NEAR(lat, elat, 2e-3) << p.name << " " << r << " " << c;
        EXPECT_LT(eng::test::lon_diff(lon, elon), 2e-3) << p.name << " " << r << " " << c;

        // The visualizer's earth-to-grid path goes through the box.
        float x, y, z, erow, ecol, elev, row, col;
        const float h = 0.0f;
        eng::geo_to_xyz(ctx.get(), 0, 0, 1, &elat, &elon, &h, &x, &y, &z);
        eng::xyz_to_grid(ctx.get(), 0, 0, x, y, z, &erow, &ecol, &elev);
        imp::latlon_to_rowcol(elat, elon, &row, &col, q);
        EXPECT_NEAR(row, erow, 5e-3) << p.name << " " << r << " " << c;
        EXPECT_NEAR(col, ecol, 5e-3) << p.name << " " << r << " " << c;
        checked++;
      }
    }
  }
  EXPECT_EQ(checked, 8 * 30 * 50);
}

}  // namespace
