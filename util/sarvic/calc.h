// The value-by-value computations of grdcalc, on whole grids held in
// memory: derived grids (speed, differences, logarithmic ratios, filled
// levels, sums, relative humidity, potential temperature, vertical
// velocity), statistics, grid times, the interpolation between two times
// and the horizontal shift `lag_` that moves a grid to another time.
//
// Grids are rows x columns x levels of 32-bit floats, row fastest, then
// column, then level (the KBDF order). A missing result is written as
// 1.0e35. Two missing-value tests are in use, each command keeping its own:
//   - the ordinary one (ADD, the statistics, the shift and both time
//     interpolations): a value of 1.0e30 or more is missing;
//   - the strict one (speed, differences, ratios, humidity, potential
//     temperature, vertical velocity): only a value above 1.0e30 is
//     missing, so exactly 1.0e30 takes part as a value.
// NaN is missing under both. A formula whose result is not a finite number
// (a logarithm of a negative ratio, a division by a zero pressure, an
// overflow) gives a missing result too. Formulas are evaluated in single
// precision, the powers and the logarithm in double, the statistics' sums
// in double.
#pragma once

#include <cstdint>
#include <span>

#include "sarvic/kbdf.h"

extern "C" {

// Shifts a grid of rows x columns x levels to the target date (YYDDD) and
// time (HHMMSS) with the uniform motion (u eastward, v northward, metres
// per second) and writes it to out; entry is the grid's 64-word entry
// (only read; the name word in text order). Each point takes the bilinear
// value of the input at its place shifted back by the motion over the time
// from the target to the grid's time, over the corners that are not
// missing (weights renormalised; missing when their weights add up to
// less than 0.6). A grid that is not on a latitude-longitude projection
// (entry word 21 not 1 or 4) ends the program with "MUST BE PSUEDO-MERCATOR
// GRID " and status 1.
void lag_(const int* rows, const int* columns, const int* levels, const float* in, float* out,
          const int32_t* entry, const int* date, const int* time, const float* u, const float* v);

}  // extern "C"

namespace talvor::sarvic {

// Missing under the strict test (the ordinary one is talvor::is_missing).
inline bool calc_strict_missing(float v) { return !(v <= 1.0e30f); }

// A grid's time: day number (idays_) and seconds of the day (isecs_).
struct GridTime {
  int day = 0;
  int seconds = 0;
};
GridTime grid_time(const KbdfWords& entry);
// A date YYDDD and time HHMMSS as given on a command line (0 means day 0
// and second 0).
GridTime given_time(int yyddd, int hhmmss);
// a - b in seconds, in 64 bits.
int64_t seconds_between(GridTime a, GridTime b);
// a earlier than b (by day, then seconds).
bool earlier(GridTime a, GridTime b);

// out = sqrt(a^2 + b^2), strict.
void calc_speed(std::span<const float> a, std::span<const float> b, std::span<float> out);
// out = a - b, strict.
void calc_difference(std::span<const float> a, std::span<const float> b, std::span<float> out);
// out = ln(a / b), the logarithm in double, strict.
void calc_log_ratio(std::span<const float> a, std::span<const float> b, std::span<float> out);
// Sets levels k1 to k2 (from 1; clamped to the grid's levels) of a grid of
// `plane` values a level to value.
void calc_fill(std::span<float> grid, int64_t plane, int k1, int k2, float value);
// out = the sum of the values of the grids that are not missing (ordinary
// test) at each point; missing where all are.
void calc_sum(std::span<const std::span<const float>> grids, std::span<float> out);
// Relative humidity (percent) from specific humidity q (g/kg), temperature
// t (K) and pressure p (mb), strict:
//   e = 6.11 (273.16/t)^5.31 exp(25.22 (1 - 273.16/t)), w = 1000 x 0.62197 e / (p - e),
//   RH = 100 q / w.
void calc_relative_humidity(std::span<const float> q, std::span<const float> t, std::span<const float> p,
                            std::span<float> out);
// Potential temperature t (1000/p)^0.286, or z minus it when z is not 0, strict.
void calc_potential_temperature(std::span<const float> t, std::span<const float> p, int z, std::span<float> out);
// Vertical velocity -(omega t 29.355) / p, strict.
void calc_vertical_velocity(std::span<const float> omega, std::span<const float> t, std::span<const float> p,
                            std::span<float> out);

// The weights of the earlier and the later of two grids d1 seconds after
// the earlier and d2 seconds before the later: d2 / (d1 + d2) and d1 / (d1
// + d2); all on the earlier one when both are 0.
struct TimeWeights {
  float earlier = 1.0f;
  float later = 0.0f;
};
TimeWeights time_weights(int64_t d1, int64_t d2);
// out = w.earlier a + w.later b where both are not missing (ordinary test).
void calc_time_interpolation(std::span<const float> a, std::span<const float> b, TimeWeights w,
                             std::span<float> out);

// Statistics of a grid over its values below 1.0e30.
struct GridStats {
  int64_t count = 0;    // valid values
  int64_t missing = 0;  // the others
  float mean = 99.9999f;
  float deviation = 99.9999f;
  float min = 1.0e8f;   // with no valid value: 1.0e8 and -1.0e8
  float max = -1.0e8f;
};
GridStats calc_statistics(std::span<const float> values);

// The shift of lag_, for C++ callers.
void calc_shift(int nr, int nc, int nl, const float* in, float* out, const KbdfWords& entry, int date, int time,
                float u, float v);

// A double as a float, clamped to the float range (NaN stays NaN).
float to_float(double x);

}  // namespace talvor::sarvic
