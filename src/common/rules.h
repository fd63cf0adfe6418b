// The few numeric rules every part of the system shares. One definition each,
// so a grid file, a graphic and a readout never disagree about them.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>

namespace talvor {

// Written for a missing grid value.
inline constexpr float MISSING = 1.0e35f;

// Any value of 1.0e30 or more counts as missing; so does NaN.
inline constexpr bool is_missing(float v) { return !(v < 1.0e30f); }

// Float to integer conversion that never invokes undefined behaviour: the
// value is truncated toward zero and clamped to the integer type's range; NaN
// gives 0.
template <typename Int>
inline constexpr Int saturate_cast(double v) {
  static_assert(std::is_integral_v<Int>);
  if (!(v == v)) return 0;
  constexpr double lo = static_cast<double>(std::numeric_limits<Int>::min());
  constexpr double hi = static_cast<double>(std::numeric_limits<Int>::max());
  if (v <= lo) return std::numeric_limits<Int>::min();
  if (v >= hi) return std::numeric_limits<Int>::max();
  return static_cast<Int>(v);
}

// Index into a 256-entry color table for value v over [min, max]:
// trunc((v - min) * 254 / (max - min)) clamped to 0..254, 0 when the range is
// empty, 255 for a missing value.
inline constexpr uint8_t color_index(float v, float min, float max) {
  if (is_missing(v)) return 255;
  if (!(max > min)) return 0;
  // Single precision, as the graphics compute it.
  float i = (v - min) * 254.0f / (max - min);
  if (!(i > 0.0f)) return 0;
  if (i >= 254.0f) return 254;
  return static_cast<uint8_t>(i);
}

}  // namespace talvor
