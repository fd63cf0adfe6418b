// Contour lines of 2-D fields: exact segments of small cells, straight
// evenly spaced lines of a plane, limits and base, dashing, missing values,
// list limits, degenerate fields and intervals, and the label digits.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

#include "common/rules.h"
#include "engine/context.h"
#include "engine/contour.h"
#include "engine/pool.h"

using namespace talvor::engine;

namespace {

struct Lists {
  std::vector<float> f1 = std::vector<float>(40000), s1 = std::vector<float>(40000);
  std::vector<float> f2 = std::vector<float>(20000), s2 = std::vector<float>(20000);
  std::vector<float> f3 = std::vector<float>(20000), s3 = std::vector<float>(20000);
  int n1 = -1, n2 = -1, n3 = -1;
  int limit1 = 40000, limit2 = 20000, limit3 = 20000;
  int run(talvor_context* c, const std::vector<float>& field, int nr, int nc, float interval,
          float low = -1.0e30f, float high = 1.0e30f, float base = 0.0f) {
    return contour(c, field.data(), nr, nc, interval, low, high, base, f1.data(), s1.data(),
                   limit1, &n1, f2.data(), s2.data(), limit2, &n2, f3.data(), s3.data(), limit3,
                   &n3);
  }
  // Segments of lists 1 and 2 as (f0, s0, f1, s1).
  std::vector<std::vector<float>> segments() const {
    std::vector<std::vector<float>> out;
    for (int p = 0; p + 1 < n1; p += 2) out.push_back({f1[p], s1[p], f1[p + 1], s1[p + 1]});
    for (int p = 0; p + 1 < n2; p += 2) out.push_back({f2[p], s2[p], f2[p + 1], s2[p + 1]});
    return out;
  }
};

struct Ctx {
  talvor_context* c = new_context();
  Ctx() { EXPECT_EQ(init_memory(c, 0), 1); }
  ~Ctx() { destroy_context(c, 0); }
};

std::vector<float> field_of(int nr, int nc, float (*f)(int, int)) {
  std::vector<float> v(size_t(nr) * nc);
  for (int m = 0; m < nc; ++m)
    for (int i = 0; i < nr; ++i) v[i + size_t(nr) * m] = f(i, m);
  return v;
}

}  // namespace

TEST(Contour, SmallCellsGiveTheExactSegments) {
  Ctx x;
  Lists L;
  // P00 = 0, P10 = 1, P01 = 2, P11 = 3: levels 1, 2, 3 (the last of zero
  // length at P11), all in list 1; the cell is in the border zone: no label.
  ASSERT_EQ(L.run(x.c, {0, 1, 2, 3}, 2, 2, 1.0f), 1);
  EXPECT_EQ(L.n1, 6);
  EXPECT_EQ(L.n2, 0);
  EXPECT_EQ(L.n3, 0);
  using V = std::vector<std::vector<float>>;
  EXPECT_EQ(L.segments(), (V{{1, 0, 0, 0.5f}, {0, 1, 1, 0.5f}, {1, 1, 1, 1}}));

  // Four values equal to the level: no segment.
  ASSERT_EQ(L.run(x.c, {2, 2, 2, 2}, 2, 2, 1.0f), 1);
  EXPECT_EQ(L.n1, 0);

  // Saddle P00 = P11 = 1, P10 = P01 = 0 at 0.5: the mean 0.5 is on the upper
  // side with P00 and P11, so the lines cut off P10 and P01.
  ASSERT_EQ(L.run(x.c, {1, 0, 0, 1}, 2, 2, 0.5f, 0.5f, 0.5f), 1);
  EXPECT_EQ(L.segments(), (V{{0.5f, 0, 1, 0.5f}, {0, 0.5f, 0.5f, 1}}));
  // The other saddle at 0.5 (mean 0.5 on the upper side with P10 and P01).
  ASSERT_EQ(L.run(x.c, {0, 1, 1, 0}, 2, 2, 0.5f, 0.5f, 0.5f), 1);
  EXPECT_EQ(L.segments(), (V{{0.5f, 0, 0, 0.5f}, {1, 0.5f, 0.5f, 1}}));
}

// A plane 2 i + 3 m: every segment lies on one level, the levels are the
// multiples of the interval (shifted by the base) within the limits, and the
// labels leave gaps filled by list 2.
TEST(Contour, PlaneGivesStraightEvenlySpacedLines) {
  Ctx x;
  const int nr = 41, nc = 61;
  const auto field = field_of(nr, nc, [](int i, int m) { return 2.0f * i + 3.0f * m; });
  struct Case {
    float interval, low, high, base;
  } cases[] = {{10, -1.0e30f, 1.0e30f, 0}, {5, 2, 1.0e30f, 2},   {10, 50, 120, 0},
               {-7, -1.0e30f, 1.0e30f, 0}, {5, -1.0e30f, 1.0e30f, 12}, {0.25f, 100, 101, 0}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.interval);
    Lists L;
    ASSERT_EQ(L.run(x.c, field, nr, nc, k.interval, k.low, k.high, k.base), 1);
    EXPECT_GT(L.n1, 100);
    EXPECT_GT(L.n2, 0);
    EXPECT_GT(L.n3, 0);
    const float step = std::fabs(k.interval);
    std::set<int> levels;
    for (const auto& s : L.segments()) {
      const float g0 = 2 * s[0] + 3 * s[1], g1 = 2 * s[2] + 3 * s[3];
      ASSERT_NEAR(g0, g1, 1e-3);
      const float j = (g0 - k.base) / step;
      ASSERT_NEAR(j, std::round(j), 1e-4) << g0;
      ASSERT_GE(g0, k.low - 1e-3);
      ASSERT_LE(g0, k.high + 1e-3);
      levels.insert(int(std::lround(g0)));
    }
    // Every level from the first above the minimum (0) to the maximum (260).
    const float lo = std::fmax(k.low, 0.0f), hi = std::fmin(k.high, 260.0f);
    std::set<int> want;
    for (float g = k.base + step * std::ceil((lo - k.base) / step); g <= hi; g += step)
      if (g > 0) want.insert(int(std::lround(g)));
    EXPECT_EQ(levels, want);
  }
}

// A base far from the values (1.0e20 as a float is 2 more than a multiple
// of 5) gives the levels it names, 2 + 5 j, with full precision.
TEST(Contour, FarBaseKeepsTheLevels) {
  Ctx x;
  const auto field = field_of(41, 61, [](int i, int m) { return 2.0f * i + 3.0f * m; });
  Lists L;
  ASSERT_EQ(L.run(x.c, field, 41, 61, 5.0f, -1.0e30f, 1.0e30f, 1.0e20f), 1);
  ASSERT_GT(L.n1, 100);
  std::set<int> levels;
  for (const auto& s : L.segments()) {
    const float g = 2 * s[0] + 3 * s[1];
    ASSERT_NEAR(g, std::round(g), 1e-3);
    levels.insert(int(std::lround(g)));
  }
  std::set<int> want;
  for (int g = 2; g <= 260; g += 5) want.insert(g);
  EXPECT_EQ(levels, want);
}

// Negative interval: negative levels are dashes (the middle half of each
// segment), positive ones solid.
TEST(Contour, NegativeIntervalDashesNegativeLevels) {
  Ctx x;
  Lists L;
  const auto field = field_of(21, 21, [](int i, int) { return float(i - 10); });
  ASSERT_EQ(L.run(x.c, field, 21, 21, -4.0f), 1);
  int dashed = 0, solid = 0;
  for (const auto& s : L.segments()) {
    const float g = s[0] - 10.0f, len = std::hypot(s[2] - s[0], s[3] - s[1]);
    ASSERT_NEAR(s[0], s[2], 1e-6);
    if (g < 0) {
      ASSERT_NEAR(len, 0.5f, 1e-6) << g;
      ASSERT_NEAR(std::fmod(std::fmin(s[1], s[3]), 1.0f), 0.25f, 1e-6);
      ++dashed;
    } else {
      ASSERT_NEAR(len, 1.0f, 1e-6) << g;
      ++solid;
    }
  }
  EXPECT_EQ(dashed, 2 * 20);  // levels -8 and -4, 20 cells each
  EXPECT_EQ(solid, 3 * 20);   // 0, 4 and 8
}

// Cells touching a missing value have no lines; an empty range of the
// interval, a one-row field and an interval far too fine do not fail.
TEST(Contour, MissingValuesAndDegenerateInput) {
  Ctx x;
  Lists L;
  auto field = field_of(30, 30, [](int i, int m) { return float(i + m); });
  field[12 + 30 * 15] = talvor::MISSING;
  field[20 + 30 * 5] = NAN;
  ASSERT_EQ(L.run(x.c, field, 30, 30, 0.5f), 1);
  ASSERT_GT(L.n1, 0);
  for (const auto& s : L.segments())
    for (int e = 0; e < 4; e += 2) {
      ASSERT_FALSE(s[e] > 11 && s[e] < 13 && s[e + 1] > 14 && s[e + 1] < 16) << s[e] << " " << s[e + 1];
      ASSERT_FALSE(s[e] > 19 && s[e] < 21 && s[e + 1] > 4 && s[e + 1] < 6);
    }
  for (float bad : {0.0f, NAN, INFINITY}) {
    EXPECT_EQ(L.run(x.c, field, 30, 30, bad), 0);
    EXPECT_EQ(L.n1 + L.n2 + L.n3, 0);
  }
  EXPECT_EQ(L.run(x.c, std::vector<float>(30, 1.0f), 1, 30, 0.5f), 1);
  EXPECT_EQ(L.n1 + L.n2 + L.n3, 0);
  EXPECT_EQ(L.run(x.c, std::vector<float>(30, 1.0f), 30, 1, 0.5f), 1);
  EXPECT_EQ(L.n1 + L.n2 + L.n3, 0);
  // Far more levels than the working storage holds: it stops, full but
  // within its limit; an interval below the values' precision draws nothing.
  ASSERT_EQ(L.run(x.c, field, 30, 30, 1.0e-4f), 1);
  EXPECT_GT(L.n1 + L.n2, 30000);
  EXPECT_LE(L.n1 + L.n2, 40000);
  auto huge = field_of(30, 30, [](int i, int m) { return 1.0e20f + 1.0e15f * float(i + m); });
  ASSERT_EQ(L.run(x.c, huge, 30, 30, 1.0e-10f, 1.0e20f), 1);
  EXPECT_EQ(L.n1 + L.n2, 0);
}

// Full lists drop whole cells and whole labels, never write past their limit.
TEST(Contour, ListLimitsAreKept) {
  Ctx x;
  const auto field = field_of(101, 101, [](int i, int m) {
    return 1000.0f * std::sin(0.2f * i) * std::cos(0.15f * m) - 3.3f;
  });
  Lists all;
  ASSERT_EQ(all.run(x.c, field, 101, 101, 37.0f), 1);
  ASSERT_GT(all.n3, 400);
  for (int limit : {3, 50, 333}) {
    Lists L;
    L.limit1 = limit, L.limit2 = limit, L.limit3 = limit + 100;
    // Guard cells past the limits.
    for (auto* v : {&L.f1, &L.f2, &L.f3}) std::fill(v->begin(), v->end(), -12345.0f);
    ASSERT_EQ(L.run(x.c, field, 101, 101, 37.0f), 1);
    EXPECT_LT(L.n1, limit);
    EXPECT_LT(L.n2, limit);
    EXPECT_LE(L.n3, limit + 100);
    EXPECT_EQ(L.n1 % 2 + L.n2 % 2 + L.n3 % 2, 0);
    EXPECT_EQ(L.f1[limit], -12345.0f);
    EXPECT_EQ(L.f2[limit], -12345.0f);
    EXPECT_EQ(L.f3[limit + 100], -12345.0f);
  }
}

TEST(Contour, LabelDigits) {
  struct Case {
    float v;
    int sign;
    double integer;
    int t, h, th;
    float width;
  } cases[] = {
      {3.25f, 1, 3, 2, 5, 0, 3.5f}, {-150.5f, -1, 150, 0, 0, 0, 3.5f}, {0.0f, 1, 0, 0, 0, 0, 2.0f},
      {12.0f, 1, 12, 0, 0, 0, 2.5f}, {12.5f, 1, 12, 5, 0, 0, 3.5f},    {0.125f, 1, 0, 1, 2, 5, 4.5f},
      {0.7f, 1, 0, 7, 0, 0, 2.5f},   {-5.0f, -1, 5, 0, 0, 0, 2.0f},
      // Beyond any int, and where 1000 v overflows: no decimals, no failure.
      {3.0e9f, 1, 3.0e9, 0, 0, 0, 3.0f}, {3.0e38f, 1, double(3.0e38f), 0, 0, 0, 3.0f},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.v);
    float width = -1;
    double integer = -1;
    int t = -1, h = -1, th = -1;
    EXPECT_EQ(extract_digits(k.v, &width, &integer, &t, &h, &th), k.sign);
    EXPECT_EQ(integer, k.integer);
    EXPECT_EQ(t, k.t);
    EXPECT_EQ(h, k.h);
    EXPECT_EQ(th, k.th);
    EXPECT_FLOAT_EQ(width, k.width);
  }
}

// 12 in a box 1 high and 10 wide: two glyphs ("2" then "1", 12 and 8
// points), no decimal point, digit size 1 / 1.2, centred in the box.
TEST(Contour, PlotDigitsLayout) {
  std::vector<float> f(64), s(64);
  const int n = plotdigits(12.0f, 0, 0, 1, 10, f.data(), s.data());
  EXPECT_EQ(n, 20);
  EXPECT_EQ(plotdigits_points(12.0f), 20);
  const float A = 1 / 1.2f, b = A / 10;
  const float E = 1 - (1 - A) / 2, D = 10 - (10 - A * 2.5f) / 2;
  // "2" begins at code 87, "1" at code 85 one digit further left.
  EXPECT_FLOAT_EQ(f[0], E - b * 8);
  EXPECT_FLOAT_EQ(s[0], D - b * 7);
  EXPECT_FLOAT_EQ(f[12], E - b * 8);
  EXPECT_FLOAT_EQ(s[12], D - A - b * 5);
  for (int p = 0; p < n; ++p) {
    ASSERT_GE(f[p], 0.0f);
    ASSERT_LE(f[p], 1.0f);
    ASSERT_GT(s[p], 0.0f);
    ASSERT_LT(s[p], 10.0f);
  }
  // 3.25: "5", "2", the point, "3"; a minus adds one stroke.
  EXPECT_EQ(plotdigits_points(3.25f), 16 + 12 + 4 + 24);
  EXPECT_EQ(plotdigits_points(-3.25f), 16 + 12 + 4 + 24 + 2);
  // A long integer part: every digit is drawn.
  EXPECT_EQ(plotdigits_points(1.0e7f), 8 + 7 * 16);
}

// Where the labels go on a 41 x 61 field 10 i: the line of 100 runs through
// the cells of row 9. A label is 1 row by 6 columns, placed at the first
// cell outside the border zone (column 6) and then wherever the line leaves
// the 8-column margin of the one before (columns 17, 28, 39, 50); the cells
// of the boxes go to list 2, the others to list 1.
TEST(Contour, LabelsAreSpacedByTheirBoxesAndMargins) {
  Ctx x;
  const auto field = field_of(41, 61, [](int i, int) { return 10.0f * i; });
  Lists L;
  ASSERT_EQ(L.run(x.c, field, 41, 61, 10.0f, 100.0f, 100.0f), 1);
  std::vector<float> f, s;
  for (int m : {6, 17, 28, 39, 50}) {
    std::vector<float> lf(100), ls(100);
    const int n = plotdigits(100.0f, 9, float(m - 3), 10, float(m + 3), lf.data(), ls.data());
    f.insert(f.end(), lf.begin(), lf.begin() + n);
    s.insert(s.end(), ls.begin(), ls.begin() + n);
  }
  ASSERT_EQ(L.n3, int(f.size()));
  EXPECT_EQ(std::vector<float>(L.f3.begin(), L.f3.begin() + L.n3), f);
  EXPECT_EQ(std::vector<float>(L.s3.begin(), L.s3.begin() + L.n3), s);
  EXPECT_EQ(L.n2, 2 * 5 * 6);
  EXPECT_EQ(L.n1, 2 * (60 - 5 * 6));
  for (int p = 0; p < L.n2; p += 2) {
    const int m = int(std::fmin(L.s2[p], L.s2[p + 1]));
    EXPECT_LT((m - 3) % 11, 6) << m;
  }
}
