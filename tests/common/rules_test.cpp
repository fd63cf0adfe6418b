/*
 * Pins the limits of three numeric rules, which values count as missing, how numbers are clamped
 * into integer types and how a value maps to a color index, mostly at the edges.
 */
#include "common/rules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using talvor::color_index;
using talvor::is_missing;
using talvor::saturate_cast;

// The limit 1.0e30 itself is missing, and the test is signed: a huge negative number is valid.
TEST(Rules, MissingValues) {
  EXPECT_TRUE(is_missing(1.0e35f));
  EXPECT_TRUE(is_missing(1.0e30f));
  EXPECT_TRUE(is_missing(std::nanf("")));
  EXPECT_TRUE(is_missing(std::numeric_limits<float>::infinity()));
  EXPECT_FALSE(is_missing(9.99e29f));
  EXPECT_FALSE(is_missing(-1.0e35f));
}

// Fractions are cut toward zero and NaN becomes 0.
TEST(Rules, SaturatingConversion) {
  EXPECT_EQ(saturate_cast<int16_t>(1.0e9), 32767);
  EXPECT_EQ(saturate_cast<int16_t>(-1.0e9), -32768);
  EXPECT_EQ(saturate_cast<int16_t>(std::nan("")), 0);
  EXPECT_EQ(saturate_cast<int8_t>(125.9), 125);
  EXPECT_EQ(saturate_cast<int8_t>(-125.9), -125);
  EXPECT_EQ(saturate_cast<uint8_t>(-3.0), 0);
  EXPECT_EQ(saturate_cast<int32_t>(std::numeric_limits<double>::infinity()), INT32_MAX);
}

// Valid values span 0 to 254, so 5 of 10 gives 127; 255 is kept for missing ones.
TEST(Rules, ColorIndex) {
  EXPECT_EQ(color_index(0.0f, 0.0f, 10.0f), 0);
  EXPECT_EQ(color_index(10.0f, 0.0f, 10.0f), 254);
  EXPECT_EQ(color_index(5.0f, 0.0f, 10.0f), 127);
  EXPECT_EQ(color_index(-5.0f, 0.0f, 10.0f), 0);
  EXPECT_EQ(color_index(50.0f, 0.0f, 10.0f), 254);
  EXPECT_EQ(color_index(3.0f, 3.0f, 3.0f), 0);
  EXPECT_EQ(color_index(1.0e35f, 0.0f, 10.0f), 255);
  EXPECT_EQ(color_index(std::nanf(""), 0.0f, 10.0f), 255);
}

}  // namespace
