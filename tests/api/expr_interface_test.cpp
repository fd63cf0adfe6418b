// Computed variables through the interface on a real grid file: the new
// variable's grids read back with talvor_get_grid_value at every step, its
// levels, type, text and value range; refused lines; recomputing in place.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "api/graphics_api.h"
#include "api/redraw.h"
#include "api/vars.h"
#include "interface_fixture.h"

using namespace apia;

namespace {

class ExprInterface : public Interface {};

struct made {
  int rc = -99, var = -99, recompute = -99;
  std::string name, message;
};

made make(const char* text) {
  made m;
  char name[100] = "?", message[149] = "?";
  m.rc = talvor_make_expr_var(0, text, name, sizeof name, message, sizeof message, &m.var,
                              &m.recompute);
  m.name = name;
  m.message = message;
  return m;
}

float speed(int t, int r, int c, int lev) {
  const float tv = known_value(t, 0, float(r), float(c), float(lev));
  const float qv = known_value(t, 2, float(r), float(c), float(lev));
  return static_cast<float>(std::sqrt(static_cast<double>(tv * tv + qv * qv)));
}

TEST_F(ExprInterface, ComputedVariableHoldsItsValuesAtEveryStep) {
  open_context(0);
  const made m = make("SPD = SQRT(T*T + Q*Q)");
  ASSERT_EQ(m.rc, TALVOR_OK) << m.message;
  EXPECT_EQ(m.var, NV);
  EXPECT_EQ(m.recompute, 0);
  EXPECT_EQ(m.name, "SPD");
  EXPECT_EQ(m.message, "");

  int type = 0, n = 0;
  ASSERT_EQ(talvor_get_var_type(0, m.var, &type), TALVOR_OK);
  EXPECT_EQ(type, TALVOR_EXPRESSION);
  ASSERT_EQ(talvor_get_numvars(0, &n), TALVOR_OK);
  EXPECT_EQ(n, NV + 1);
  char text[64] = "";
  ASSERT_EQ(talvor_get_var_info(0, m.var, text, sizeof text), TALVOR_OK);
  EXPECT_STREQ(text, "SPD = SQRT(T*T + Q*Q)");
  // The levels T (0..5) and Q (2..5) share.
  int nl[MAXVARS] = {}, low[MAXVARS] = {};
  ASSERT_EQ(talvor_get_size(0, nullptr, nullptr, nl, low, nullptr, nullptr, nullptr, nullptr),
            TALVOR_OK);
  EXPECT_EQ(nl[m.var], 4);
  EXPECT_EQ(low[m.var], 2);

  float mn = 1e35f, mx = -1e35f;
  for (int t = 0; t < NT; t++) {
    ASSERT_EQ(talvor_set_timestep(0, t), TALVOR_OK);
    for (int k = 0; k < 4; k++)
      for (int c = 0; c < NC; c++)
        for (int r = 0; r < NR; r++) {
          float v = 0;
          ASSERT_EQ(talvor_get_grid_value(0, m.var, float(r), float(c), float(k), &v), TALVOR_OK);
          const float want = speed(t, r, c, k + 2);
          ASSERT_EQ(v, want) << t << " " << r << " " << c << " " << k;
          mn = std::min(mn, want);
          mx = std::max(mx, want);
        }
    // Between two rows: the interpolation of the stored values.
    float v = 0;
    ASSERT_EQ(talvor_get_grid_value(0, m.var, 1.5f, 2.0f, 3.0f, &v), TALVOR_OK);
    const double lo = speed(t, 1, 2, 5), hi = speed(t, 2, 2, 5);
    EXPECT_EQ(v, static_cast<float>(0.5 * lo + 0.5 * hi));
    // The result has 4 levels only.
    EXPECT_EQ(talvor_get_grid_value(0, m.var, 0.0f, 0.0f, 4.0f, &v), TALVOR_BAD_VALUE);
  }
  float gmin = 0, gmax = 0;
  ASSERT_EQ(talvor_get_var_range(0, m.var, &gmin, &gmax), TALVOR_OK);
  EXPECT_EQ(gmin, mn);
  EXPECT_EQ(gmax, mx);
}

TEST_F(ExprInterface, RefusedLinesAndRecomputing) {
  open_context(0);
  made m = make("T = Q * 2");
  EXPECT_EQ(m.rc, TALVOR_FAIL);
  EXPECT_EQ(m.message, "Error:  destination variable name  T  already used");
  EXPECT_EQ(m.var, -99);
  m = make("X = T / (PS");
  EXPECT_EQ(m.rc, TALVOR_FAIL);
  EXPECT_EQ(m.message, "Error:  missing right paren");
  m = make("X = PS + Q");  // PS is level 0 only, Q starts at level 2
  EXPECT_EQ(m.rc, TALVOR_FAIL);
  EXPECT_EQ(m.message, "Error:  grids don't overlap in the vertical");
  int n = 0;
  ASSERT_EQ(talvor_get_numvars(0, &n), TALVOR_OK);
  EXPECT_EQ(n, NV);
  EXPECT_EQ(talvor_find_var(0, "X"), TALVOR_FAIL);

  m = make("D = T - PS");
  ASSERT_EQ(m.rc, TALVOR_OK) << m.message;
  const int d = m.var;
  m = make("D = T / 0");
  ASSERT_EQ(m.rc, TALVOR_OK) << m.message;
  EXPECT_EQ(m.var, d);
  EXPECT_EQ(m.recompute, 1);
  // A division by zero gives missing values, not infinities.
  float v = 0;
  ASSERT_EQ(talvor_get_grid_value(0, d, 1.0f, 1.0f, 0.0f, &v), TALVOR_OK);
  EXPECT_EQ(v, talvor::MISSING);
  char text[64] = "";
  ASSERT_EQ(talvor_get_var_info(0, d, text, sizeof text), TALVOR_OK);
  EXPECT_STREQ(text, "D = T / 0");
}

// Computing a variable again in place makes every graphic made from it
// again: its own colored slice, another variable's isosurface colored by it
// and the wind slice it is the U component of.
TEST_F(ExprInterface, RecomputingInPlaceMakesItsGraphicsAgain) {
  talvor_context* c = open_context(0);
  made m = make("S = T");
  ASSERT_EQ(m.rc, TALVOR_OK) << m.message;
  const int s = m.var;
  capture_stdout([&] {
    ASSERT_EQ(talvor_set_chslice(0, s, 2.0f), TALVOR_OK);
    talvor_enable_graphics(0, TALVOR_CHSLICE, s, TALVOR_ON);
    ASSERT_EQ(talvor_set_isosurface(0, 0, 1020.0f), TALVOR_OK);
    ASSERT_EQ(talvor_set_isosurface_color_var(0, 0, s), TALVOR_OK);
    ASSERT_EQ(talvor_set_wind_vars(0, s, 0, -1, -1, -1, -1, -1, -1, -1), TALVOR_OK);
    for (int t = 0; t < NT; t++) {
      talvor_make_chslice(0, t, s, 0);
      talvor_make_isosurface(0, t, 0, 0);
      talvor_make_hwindslice(0, t, 0, 0);
    }
    talvor_finish_work();
  });
  ASSERT_EQ(c->CHSliceTable[s][1].valid, 1);
  ASSERT_EQ(c->Surf[0][1].valid, 1);
  ASSERT_GT(c->Surf[0][1].numverts, 0);
  ASSERT_GT(c->HWindTable[0][1].numverts, 0);
  const chslice_graphic& ch = c->CHSliceTable[s][1];
  const std::vector<uint8_t> slice(ch.colors, ch.colors + ch.rows * ch.columns);
  const iso_graphic& iso = c->Surf[0][1];
  const std::vector<uint8_t> surface(iso.colors, iso.colors + iso.numverts);
  const hwind_graphic& hw = c->HWindTable[0][1];
  const std::vector<int16_t> arrows(&hw.verts[0][0], &hw.verts[0][0] + 3 * hw.numverts);

  // The same values turned around: every color index turns around too.
  c->Redraw = 0;
  m = make("S = 0 - T");
  ASSERT_EQ(m.rc, TALVOR_OK) << m.message;
  ASSERT_EQ(m.recompute, 1);
  EXPECT_EQ(c->Redraw, 2);
  capture_stdout([] { talvor_finish_work(); });
  for (int t = 0; t < NT; t++) {
    EXPECT_EQ(c->CHSliceTable[s][t].valid, 1) << t;
    EXPECT_EQ(c->Surf[0][t].valid, 1) << t;
    EXPECT_EQ(c->HWindTable[0][t].valid, 1) << t;
  }
  ASSERT_EQ(static_cast<size_t>(ch.rows * ch.columns), slice.size());
  for (size_t k = 0; k < slice.size(); k++)
    EXPECT_NEAR(ch.colors[k], 254 - slice[k], 1) << k;
  ASSERT_EQ(static_cast<size_t>(iso.numverts), surface.size());
  int turned = 0;
  for (size_t k = 0; k < surface.size(); k++) turned += std::abs(iso.colors[k] + surface[k] - 254) <= 1;
  EXPECT_EQ(turned, static_cast<int>(surface.size()));
  ASSERT_EQ(3 * static_cast<size_t>(hw.numverts), arrows.size());
  EXPECT_NE(std::vector<int16_t>(&hw.verts[0][0], &hw.verts[0][0] + arrows.size()), arrows)
      << "the arrows point the other way";
}

// A clone shows the grids of the variable it clones: when that variable is
// computed again, the clone takes its new range and levels and its graphics
// are made again from the new values.
TEST_F(ExprInterface, AClonesGraphicsFollowTheRecomputedVariable) {
  talvor_context* c = open_context(0);
  made m = make("S = T");
  ASSERT_EQ(m.rc, TALVOR_OK) << m.message;
  const int s = m.var;
  int clone = -1;
  ASSERT_EQ(talvor_make_clone_variable(0, s, "C", &clone), TALVOR_OK);
  capture_stdout([&] {
    ASSERT_EQ(talvor_set_chslice(0, clone, 2.0f), TALVOR_OK);
    talvor_enable_graphics(0, TALVOR_CHSLICE, clone, TALVOR_ON);
    for (int t = 0; t < NT; t++) talvor_make_chslice(0, t, clone, 0);
    talvor_finish_work();
  });
  const chslice_graphic& ch = c->CHSliceTable[clone][1];
  ASSERT_EQ(ch.valid, 1);
  const std::vector<uint8_t> slice(ch.colors, ch.colors + ch.rows * ch.columns);

  m = make("S = 0 - T");
  ASSERT_EQ(m.rc, TALVOR_OK) << m.message;
  ASSERT_EQ(m.recompute, 1);
  EXPECT_EQ(c->MinVal[clone], c->MinVal[s]);
  EXPECT_EQ(c->MaxVal[clone], c->MaxVal[s]);
  EXPECT_EQ(c->Nl[clone], c->Nl[s]);
  EXPECT_EQ(c->LowLev[clone], c->LowLev[s]);
  capture_stdout([] { talvor_finish_work(); });
  for (int t = 0; t < NT; t++) EXPECT_EQ(c->CHSliceTable[clone][t].valid, 1) << t;
  ASSERT_EQ(static_cast<size_t>(ch.rows * ch.columns), slice.size());
  for (size_t k = 0; k < slice.size(); k++)
    EXPECT_NEAR(ch.colors[k], 254 - slice[k], 1) << k;
}

}  // namespace
