// Computed variables through the interface on a real grid file: the new
// variable's grids read back with talvor_get_grid_value at every step, its
// levels, type, text and value range; refused lines; recomputing in place.

#include <gtest/gtest.h>

#include <cmath>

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

}  // namespace
