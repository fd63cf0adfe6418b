// The encoder against the plain loops it must match bit for bit: the same
// codes, scales, biases, minimum and maximum (to the sign of a zero) for
// every mode, on grids of awkward sizes holding missing values, NaN, both
// infinities, both zeros, values below -1.0e30, constant and empty levels
// and very narrow ranges.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "tlg/tlg.h"

namespace {

// NaN fails every comparison, so the negated test catches it along with 1.0e30 itself and positive
// infinity. Negative infinity passes that test and is named separately; -3.0e30 counts as present.
bool absent(float v) { return !(v < 1.0e30f) || v == -INFINITY; }

// The rule as plain loops over the values in order.
void reference_compress(int nr, int nc, int nl, int mode, const float* data, void* codes,
                        float* ga, float* gb, float* min_out, float* max_out) {
  const int64_t plane = int64_t(nr) * nc;
  std::vector<float> lo(nl), hi(nl);
  float gmin = 1.0e30f, gmax = -1.0e30f;
  for (int k = 0; k < nl; k++) {
    // The bounds start crossed, so a level with no present value keeps lo > hi, which the later
    // loops use to recognise it.
    float l = 1.0e30f, h = -1.0e30f;
    for (int64_t i = 0; i < plane; i++) {
      const float v = data[k * plane + i];
      if (absent(v)) continue;
      // Strict comparisons keep the first of equal values, so the first zero met decides the sign
      // of a zero minimum or maximum.
      if (v < l) l = v;
      if (v > h) h = v;
    }
    lo[k] = l, hi[k] = h;
    if (l < gmin) gmin = l;
    if (h > gmax) gmax = h;
  }
  *min_out = gmin, *max_out = gmax;
  float r = 0.0f;
  // The scale comes from the widest single level, not from the whole grid: levels holding 0, 3, 6
  // and 9 throughout give r = 0.
  for (int k = 0; k < nl; k++)
    if (lo[k] <= hi[k] && hi[k] - lo[k] > r) r = hi[k] - lo[k];
  float a = 0.0f;
  if (r > 0.0f && mode != 4) {
    const float steps = mode == 1 ? 254.0f : 65534.0f;
    a = r / steps;
    if (std::isinf(r)) {
      double wide = 0.0;
      for (int k = 0; k < nl; k++)
        if (lo[k] <= hi[k] && double(hi[k]) - lo[k] > wide) wide = double(hi[k]) - lo[k];
      a = float(wide / steps);
    }
    // A scale that underflowed to zero, or whose reciprocal overflows, cannot be used for coding,
    // so the grid is handled as constant.
    if (!(a > 0.0f) || !std::isfinite(1.0f / a)) r = 0.0f;
  }
  const bool constant = r == 0.0f;
  for (int k = 0; k < nl; k++) {
    if (constant) {
      gb[k] = 0.0f;
      // In a grid of one value, even an empty level gets that value as its scale. Otherwise each
      // level keeps its own constant, and an empty one gets 1.0e30.
      ga[k] = gmin == gmax ? gmin : lo[k];
    } else if (mode == 4) {
      ga[k] = 1.0f, gb[k] = 0.0f;
    } else {
      ga[k] = a;
      // The bias lies a whole number of steps above the grid's minimum, at or just below lo: with
      // gmin 0, a 0.5 and lo 2.7, trunc(5.4) = 5 gives 2.5.
      gb[k] = lo[k] > hi[k] ? gmin : gmin + a * std::trunc((lo[k] - gmin) / a);
    }
  }
  for (int k = 0; k < nl; k++)
    for (int64_t i = 0; i < plane; i++) {
      const int64_t n = k * plane + i;
      const float v = data[n];
      if (mode != 1 && mode != 2) {
        // The test here is isfinite, not absent(): a finite 1.0e32 is stored unchanged, while NaN
        // and both infinities become MISSING.
        static_cast<float*>(codes)[n] = std::isfinite(v) ? v : MISSING;
        continue;
      }
      const unsigned missing = mode == 1 ? 255 : 65535;
      const float top = mode == 1 ? 254.0f : 65534.0f;
      unsigned c;
      if (absent(v)) {
        c = missing;
      } else if (constant) {
        // The bias is 0 here, so code 1 decodes to the scale itself: -7.25 is stored as scale
        // -7.25 and code 1.
        c = ga[k] == 0.0f ? 0 : 1;
      } else {
        // Lowering the bias a little keeps a value that lies on a step from being truncated to the
        // step below through rounding. With scale 1 the guard is 0.0001; with scale 0.001 it is
        // 0.00001.
        const float guard = std::fmin(0.0001f, 0.01f * ga[k]);
        const float b = gb[k] - guard, m = 1.0f / ga[k];
        float x = (v - b) * m;
        if (!(x > 0.0f)) x = 0.0f;
        // As the bias can lie almost a step below lo, the level's top can come out near 255 steps;
        // the clamp keeps it off the missing code.
        if (x > top) x = top;
        c = unsigned(x);
      }
      if (mode == 1)
        static_cast<uint8_t*>(codes)[n] = uint8_t(c);
      else
        static_cast<uint16_t*>(codes)[n] = uint16_t(c);
    }
}

// Comparing bytes tells 0.0 from -0.0, which == would call equal.
bool same_bits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

struct Grid {
  const char* what;
  int nr, nc, nl;
  std::vector<float> v;
};

std::vector<Grid> grids() {
  std::vector<Grid> out;
  std::mt19937 rng(24);
  std::uniform_real_distribution<float> u(-50.0f, 350.0f);
  const float specials[] = {MISSING,   1.0e30f,  std::numeric_limits<float>::quiet_NaN(),
                            INFINITY,  -INFINITY, 0.0f,
                            -0.0f,     -3.0e30f,  1.0e29f};
  auto make = [&](const char* what, int nr, int nc, int nl, auto value) {
    Grid g{what, nr, nc, nl, std::vector<float>(size_t(nr) * nc * nl)};
    for (size_t i = 0; i < g.v.size(); i++) g.v[i] = value(i);
    out.push_back(g);
  };
  make("smooth field, odd sizes", 13, 7, 5, [](size_t i) { return 280.0f + 0.37f * float(i % 91); });
  // One cell in seven takes a special value, and i / 7 walks through the nine in turn: cell 3 gets
  // MISSING, 10 gets 1.0e30, 17 gets NaN.
  make("random with every special value", 19, 23, 6, [&](size_t i) {
    return i % 7 == 3 ? specials[(i / 7) % 9] : u(rng);
  });
  // Zeros at the grid's minimum or maximum: the first one met lies in
  // another lane of four than zeros of the other sign met before it in that
  // lane's order.
  make("zeros of both signs at the minimum", 17, 9, 2, [](size_t i) {
    // In plain order the zero at p = 1 comes first, so the minimum is 0.0, although lane 0 first
    // meets -0.0 at p = 4.
    const size_t p = i % (17 * 9);
    return p == 1 ? 0.0f : (p == 4 || p == 6 || p == 9) ? -0.0f : 1.0f + float(p % 4);
  });
  make("zeros of both signs at the maximum", 17, 9, 2, [](size_t i) {
    const size_t p = i % (17 * 9);
    return p == 2 ? -0.0f : (p == 4 || p == 11) ? 0.0f : -1.0f - float(p % 4);
  });
  make("levels of zeros of either sign", 4, 5, 3, [](size_t i) {
    return (i / 20 + i % 3) % 2 ? -0.0f : 0.0f;
  });
  // The empty middle level must take the grid's minimum, -20, as its bias.
  make("a level all missing", 16, 16, 3, [](size_t i) {
    return i / 256 == 1 ? MISSING : float(i % 256) * 0.5f - 20.0f;
  });
  make("constant levels", 31, 3, 3, [](size_t i) { return i / 93 == 2 ? MISSING : -7.25f; });
  make("levels of different constants", 8, 8, 4, [](size_t i) { return float(i / 64) * 3.0f; });
  make("a very narrow range", 21, 21, 2, [](size_t i) {
    return 1.0f + float(i % 3) * std::numeric_limits<float>::denorm_min();
  });
  make("ranges past the largest float", 5, 11, 2, [](size_t i) {
    return i % 2 ? 3.0e38f : -3.0e38f;
  });
  make("values below -1.0e30 only", 9, 9, 2, [](size_t i) { return -2.0e30f - float(i); });
  return out;
}

}  // namespace

TEST(CompressReference, EveryModeMatchesThePlainLoopsBitForBit) {
  for (const Grid& g : grids())
    for (int mode : {1, 2, 4, 3}) {
      SCOPED_TRACE(testing::Message() << g.what << ", mode " << mode);
      // Modes 1, 2 and 4 equal their bytes per code; mode 3 stores floats and so needs 4.
      const size_t n = g.v.size(), bytes = n * size_t(mode == 3 ? 4 : mode);
      std::vector<unsigned char> want(bytes), got(bytes);
      std::vector<float> wga(g.nl), wgb(g.nl), ga(g.nl), gb(g.nl);
      float wmin, wmax, min, max;
      reference_compress(g.nr, g.nc, g.nl, mode, g.v.data(), want.data(), wga.data(), wgb.data(),
                         &wmin, &wmax);
      tlgCompressGrid(g.nr, g.nc, g.nl, mode, g.v.data(), got.data(), ga.data(), gb.data(), &min,
                      &max);
      EXPECT_TRUE(same_bits(min, wmin)) << min << " " << wmin;
      EXPECT_TRUE(same_bits(max, wmax)) << max << " " << wmax;
      for (int k = 0; k < g.nl; k++) {
        EXPECT_TRUE(same_bits(ga[k], wga[k])) << "level " << k << ": " << ga[k] << " " << wga[k];
        EXPECT_TRUE(same_bits(gb[k], wgb[k])) << "level " << k << ": " << gb[k] << " " << wgb[k];
      }
      size_t first = bytes;
      // Stops at the first difference, so a mismatch is reported once by its byte offset; first ==
      // bytes means none was found.
      for (size_t i = 0; i < bytes && first == bytes; i++)
        if (want[i] != got[i]) first = i;
      EXPECT_EQ(first, bytes) << "first differing code byte";
    }
}
