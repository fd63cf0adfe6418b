// Grid compression: the scale and bias rules, the missing codes, the near-zero
// snap of one-byte grids, and the encoder's guarantee that every value within
// range decodes to within one scale step and never turns missing or wraps.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "tlg/tlg.h"

namespace {

struct Coded {
  std::vector<unsigned char> codes;
  std::vector<float> ga, gb, back;
  float min = 0, max = 0;
  unsigned code(size_t i, int mode) const {
    if (mode == 1) return codes[i];
    uint16_t c;
    std::memcpy(&c, &codes[2 * i], 2);
    return c;
  }
};

Coded round_trip(const std::vector<float>& v, int nr, int nc, int nl, int mode) {
  Coded c;
  c.codes.resize(v.size() * static_cast<size_t>(mode));
  c.ga.resize(static_cast<size_t>(nl));
  c.gb.resize(static_cast<size_t>(nl));
  c.back.resize(v.size());
  tlgCompressGrid(nr, nc, nl, mode, v.data(), c.codes.data(), c.ga.data(), c.gb.data(), &c.min, &c.max);
  tlgDecompressGrid(nr, nc, nl, mode, c.codes.data(), c.ga.data(), c.gb.data(), c.back.data());
  return c;
}

TEST(Compress, AllMissing) {
  std::vector<float> v(12, MISSING);
  v[3] = 1.0e30f;  // exactly the threshold is missing too
  for (int mode : {1, 2}) {
    Coded c = round_trip(v, 3, 2, 2, mode);
    EXPECT_EQ(c.min, 1.0e30f);
    EXPECT_EQ(c.max, -1.0e30f);
    for (size_t i = 0; i < v.size(); i++) {
      EXPECT_EQ(c.code(i, mode), mode == 1 ? 255u : 65535u);
      EXPECT_EQ(c.back[i], MISSING);
    }
  }
}

TEST(Compress, ConstantGrids) {
  struct Case {
    float value;
    int mode;
    float ga;
    unsigned code;
  } cases[] = {{0.0f, 1, 0.0f, 0}, {5.0f, 1, 5.0f, 1}, {5.0f, 2, 5.0f, 1},
               // A negative constant used to decode as 0.
               {-5.0f, 1, -5.0f, 1}, {-5.0f, 2, -5.0f, 1}, {-0.001f, 1, -0.001f, 1},
               {1234.567f, 2, 1234.567f, 1}};
  for (const Case& k : cases) {
    std::vector<float> v(8, k.value);
    v[5] = MISSING;
    Coded c = round_trip(v, 2, 2, 2, k.mode);
    for (int l = 0; l < 2; l++) {
      EXPECT_EQ(c.ga[l], k.ga) << k.value;
      EXPECT_EQ(c.gb[l], 0.0f) << k.value;
    }
    for (size_t i = 0; i < v.size(); i++) {
      if (i == 5) {
        EXPECT_EQ(c.back[i], MISSING);
        continue;
      }
      EXPECT_EQ(c.code(i, k.mode), k.code) << k.value;
      EXPECT_EQ(c.back[i], k.value) << k.value << " mode " << k.mode;
    }
  }
}

TEST(Compress, LevelsOfDifferentConstants) {
  // Every level constant but the grid not: each level keeps its own value.
  std::vector<float> v = {1, 1, 1, 1, -7, -7, -7, -7};
  Coded c = round_trip(v, 2, 2, 2, 1);
  EXPECT_EQ(c.ga[0], 1.0f);
  EXPECT_EQ(c.ga[1], -7.0f);
  EXPECT_EQ(c.back, v);
}

TEST(Compress, WholeNumbersDecodeExactly) {
  std::vector<float> v;
  for (int i = 0; i <= 254; i++) v.push_back(static_cast<float>(i));
  for (int i = 0; i <= 254; i++) v.push_back(1000.0f + static_cast<float>(i));
  Coded one = round_trip(std::vector<float>(v.begin(), v.begin() + 255), 255, 1, 1, 1);
  EXPECT_EQ(one.ga[0], 1.0f);
  EXPECT_EQ(one.gb[0], 0.0f);
  // A level whose bias is a whole number of steps at or below zero decodes
  // its zero as 1.0e-6 of a step (the near-zero snap of one-byte grids).
  EXPECT_EQ(one.back[0], 1.0e-6f);
  for (int i = 1; i <= 254; i++) EXPECT_EQ(one.back[static_cast<size_t>(i)], static_cast<float>(i));

  Coded two = round_trip(v, 5, 51, 2, 1);
  EXPECT_EQ(two.ga[0], 1.0f);
  EXPECT_EQ(two.ga[1], 1.0f);
  EXPECT_EQ(two.gb[0], 0.0f);
  EXPECT_EQ(two.gb[1], 1000.0f);
  EXPECT_EQ(two.back[0], 1.0e-6f);
  for (size_t i = 1; i < v.size(); i++) EXPECT_EQ(two.back[i], v[i]);
  EXPECT_EQ(two.min, 0.0f);
  EXPECT_EQ(two.max, 1254.0f);
}

TEST(Compress, OneByteLevelsSnapNearZero) {
  std::vector<float> v;
  for (int i = -10; i <= 244; i++) v.push_back(static_cast<float>(i));
  Coded c = round_trip(v, 255, 1, 1, 1);
  EXPECT_EQ(c.ga[0], 1.0f);
  EXPECT_EQ(c.gb[0], -10.0f);
  EXPECT_EQ(c.code(10, 1), 10u);
  for (size_t i = 0; i < v.size(); i++) {
    if (v[i] == 0.0f)
      EXPECT_EQ(c.back[i], 1.0e-6f);
    else
      EXPECT_EQ(c.back[i], v[i]);
  }
  // Two-byte grids do not snap.
  Coded c2 = round_trip(v, 255, 1, 1, 2);
  EXPECT_NE(c2.back[10], 1.0e-6f);
  EXPECT_LE(std::fabs(c2.back[10]), c2.ga[0]);
}

TEST(Compress, FourBytesKeepEveryBit) {
  std::vector<float> v = {1.0f / 3.0f, -0.0f, 1.0e-40f, 9.9e29f, MISSING, 1.0e32f, -123.456f, 7.0f};
  Coded c = round_trip(v, 2, 2, 2, 4);
  EXPECT_EQ(std::memcmp(c.back.data(), v.data(), v.size() * 4), 0);
  EXPECT_EQ(c.min, -123.456f);
  EXPECT_EQ(c.max, 9.9e29f);
}

// The faults the encoder used to have: a value at the top of the range
// coded as missing, a code that wrapped past 255, NaN and infinities taken
// for values.
TEST(Compress, ValuesNeverTurnMissingOrWrap) {
  struct Case {
    std::vector<float> values;
    int mode;
  } cases[] = {
      {{1.0f, 6.0f}, 2},
      {{0.0f, 0.001f}, 1},
      {{0.0f, 0.001f}, 2},
      {{1.0e-5f, 2.0e-5f, 1.5e-5f}, 1},
      {{100000.0f, 100000.01f}, 1},
      {{-3.0e38f, 9.0e29f}, 2},
      {{-3.0e38f, 3.0e29f, 0.0f}, 1},
      {{-1.0f, 1.0f, 0.5f, -0.25f}, 1},
  };
  for (const Case& k : cases) {
    const int n = static_cast<int>(k.values.size());
    Coded c = round_trip(k.values, n, 1, 1, k.mode);
    const float step = c.ga[0];
    for (int i = 0; i < n; i++) {
      const float v = k.values[static_cast<size_t>(i)];
      EXPECT_LT(c.code(static_cast<size_t>(i), k.mode), k.mode == 1 ? 255u : 65535u) << v;
      EXPECT_LE(std::fabs(c.back[static_cast<size_t>(i)] - v), std::fabs(step) * 1.001f)
          << "value " << v << " mode " << k.mode;
    }
  }
  // Non-numbers are missing and stay out of the range.
  const float inf = std::numeric_limits<float>::infinity();
  std::vector<float> odd = {std::nanf(""), inf, -inf, 2.0f, 4.0f};
  for (int mode : {1, 2, 4}) {
    Coded c = round_trip(odd, 5, 1, 1, mode);
    EXPECT_EQ(c.min, 2.0f);
    EXPECT_EQ(c.max, 4.0f);
    for (size_t i = 0; i < 3; i++) EXPECT_EQ(c.back[i], MISSING) << "mode " << mode << " value " << i;
    EXPECT_NEAR(c.back[3], 2.0f, 0.01f);
    EXPECT_NEAR(c.back[4], 4.0f, 0.01f);
  }
}

TEST(Compress, RandomGridsDecodeWithinOneStep) {
  std::mt19937 rng(12345);
  const int nr = 7, nc = 5, nl = 6;
  for (int trial = 0; trial < 300; trial++) {
    std::uniform_real_distribution<float> scale(-8.0f, 8.0f);
    const float base = std::ldexp(1.0f, static_cast<int>(scale(rng))) * (trial % 2 ? 1.0f : -1.0f);
    const float spread = std::ldexp(1.0f, static_cast<int>(scale(rng)) - 4);
    std::uniform_real_distribution<float> val(0.0f, 1.0f);
    std::vector<float> v(static_cast<size_t>(nr * nc * nl));
    for (size_t i = 0; i < v.size(); i++) {
      const int level = static_cast<int>(i) / (nr * nc);
      v[i] = base + spread * (val(rng) + static_cast<float>(level) * (trial % 3 == 0 ? 3.0f : 0.1f));
      if (i % 17 == 3) v[i] = MISSING;
    }
    for (int mode : {1, 2}) {
      Coded c = round_trip(v, nr, nc, nl, mode);
      for (size_t i = 0; i < v.size(); i++) {
        if (v[i] == MISSING) {
          ASSERT_EQ(c.back[i], MISSING);
          continue;
        }
        const float step = std::fabs(c.ga[i / static_cast<size_t>(nr * nc)]);
        // One step, plus the rounding of the decoded float itself.
        const float tol = step * 1.001f + std::fabs(v[i]) * 4.0e-7f;
        ASSERT_LE(std::fabs(c.back[i] - v[i]), tol)
            << "trial " << trial << " mode " << mode << " value " << v[i];
      }
    }
  }
}

}  // namespace

namespace {

// Every one-byte code of a level decodes, bit for bit, to b + a * code in
// single precision (MISSING for 255, e for a snapped near-zero value),
// wherever it stands in the level: the decoder takes sixteen codes at a time
// and the rest one by one, and both must agree with the rule.
TEST(Compress, OneByteDecodeFollowsTheRuleAtEveryPosition) {
  struct Level {
    float a, b;
  } levels[] = {{1.0f, -10.0f},      // snaps: 0 becomes 1.0e-6
                {0.37f, -20.35f},    // snaps near code 55
                {0.01f, 273.15f},    // no snap
                {2.5e-11f, 3.0f},    // scale too small to snap
                {0.0f, -5.0f}};      // a constant level
  const int nr = 37, nc = 3;  // 111 codes a level: not a multiple of sixteen
  const int nl = static_cast<int>(std::size(levels));
  std::vector<unsigned char> codes(static_cast<size_t>(nr) * nc * nl);
  for (size_t i = 0; i < codes.size(); i++) codes[i] = static_cast<unsigned char>((i * 7 + i / 111) % 256);
  std::vector<float> ga, gb;
  for (auto& l : levels) ga.push_back(l.a), gb.push_back(l.b);
  std::vector<float> out(codes.size());
  tlgDecompressGrid(nr, nc, nl, 1, codes.data(), ga.data(), gb.data(), out.data());
  for (int k = 0; k < nl; k++) {
    const float a = levels[k].a, b = levels[k].b;
    bool snap = false;
    float e = 0.0f;
    if (a > 1.0e-10f) {
      float r = b / a, j = std::floor(r);
      e = 1.0e-6f * a;
      snap = j >= -254.0f && j <= 0.0f && r - j < e;
    }
    for (int i = 0; i < nr * nc; i++) {
      const size_t at = static_cast<size_t>(k) * nr * nc + i;
      float want = b + a * static_cast<float>(codes[at]);
      if (snap && std::fabs(want) < e) want = e;
      if (codes[at] == 255) want = 1.0e35f;
      uint32_t got_bits, want_bits;
      std::memcpy(&got_bits, &out[at], 4);
      std::memcpy(&want_bits, &want, 4);
      ASSERT_EQ(got_bits, want_bits) << "level " << k << " code " << int(codes[at]) << " at " << i;
    }
  }
}

}  // namespace

namespace {

// Every two-byte code decodes, bit for bit, to b + a * code in single
// precision (MISSING for 65535), wherever it stands in the level.
TEST(Compress, TwoByteDecodeFollowsTheRuleAtEveryPosition) {
  const float ga[] = {0.37f, 1.0e-3f, 0.0f}, gb[] = {-20.35f, 273.15f, -5.0f};
  const int nr = 37, nc = 3, nl = 3;  // 111 codes a level: not a multiple of eight
  std::vector<uint16_t> codes(static_cast<size_t>(nr) * nc * nl);
  for (size_t i = 0; i < codes.size(); i++)
    codes[i] = i % 13 == 5 ? 65535 : static_cast<uint16_t>((i * 7919 + i / 111) % 65535);
  std::vector<float> out(codes.size());
  tlgDecompressGrid(nr, nc, nl, 2, codes.data(), ga, gb, out.data());
  for (size_t at = 0; at < codes.size(); at++) {
    const size_t k = at / (static_cast<size_t>(nr) * nc);
    const float want = codes[at] == 65535 ? 1.0e35f : gb[k] + ga[k] * static_cast<float>(codes[at]);
    uint32_t got_bits, want_bits;
    std::memcpy(&got_bits, &out[at], 4);
    std::memcpy(&want_bits, &want, 4);
    ASSERT_EQ(got_bits, want_bits) << "code " << codes[at] << " at " << at;
  }
}

}  // namespace
