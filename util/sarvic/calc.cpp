// grdcalc's computations on grids in memory (see calc.h for the rules).
//
// The shift. A grid on a latitude-longitude projection (kind 1, or 4 with a
// column spacing of its own) is moved by a uniform motion (u, v) over the
// time dt = the grid's time - the target time. In grid steps the move is
//   columns: cs = u dt / (cos(lat1) x 111137 x column spacing)
//   rows:    rs = -v dt / (111137 x row spacing)
// (metres per degree 111137, lat1 the latitude of row 1, which serves the
// whole grid). Output point (i, j) (from 1) takes the input at the real
// position (i + rs, j + cs). A position outside [0.99, n + 0.01] in either
// direction makes the point missing at every level; inside, the four
// surrounding grid points (the lower one clamped to 1 .. n - 1, so that
// the last point is reached from below) are weighted bilinearly. Corners
// that are missing drop out and the remaining weights are renormalised;
// when they add up to less than 0.6 the point is missing. A wind component
// named "U   " or "V   " has the motion's own component taken off, so it is
// relative to the moving frame. A grid of one row (or column) has no
// neighbour in that direction: its one row is used with weight 1.
//
// The shift depends on the row alone and on the column alone, so both are
// worked out once per row and once per column and the sweep runs level by
// level, column by column, down the rows in memory order.
#include "sarvic/calc.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "common/rules.h"

namespace talvor::sarvic {

namespace {

constexpr float MISSING = talvor::MISSING;
constexpr float METRES_PER_DEGREE = 111137.0f;
constexpr float RADIANS_PER_DEGREE = 0.0174533f;
constexpr float INF = std::numeric_limits<float>::infinity();

float finite_or_missing(float x) { return std::isfinite(x) ? x : MISSING; }
float finite_or_missing(double x) { return finite_or_missing(to_float(x)); }

int idays(int yyddd) { return idays_(&yyddd); }
int isecs(int hhmmss) { return isecs_(&hhmmss); }

// A move in grid steps: the distance moved over the length of one step;
// none without motion, infinite (beyond any grid) when the step has no
// length or the move is beyond the float range.
float grid_steps(double moved, double step_length) {
  if (moved == 0) return 0.0f;
  if (step_length == 0) return INF;
  const double s = moved / step_length;
  return std::fabs(s) < 1.0e30 ? static_cast<float>(s) : INF;
}

// Where output point i (from 1) of n reads the input when shifted by s:
// the 0-based lower and upper neighbours and the fraction towards the
// upper one, or outside.
struct Place {
  bool inside = false;
  int lo = 0, hi = 0;
  float f = 0.0f;
};

Place place(int i, float s, int n) {
  const float r = static_cast<float>(i) + s;
  if (!(r >= 0.99f && r <= static_cast<float>(n) + 0.01f)) return {};
  if (n == 1) return {true, 0, 0, 0.0f};
  const int ir = std::clamp(static_cast<int>(r), 1, n - 1);
  return {true, ir - 1, ir, r - static_cast<float>(ir)};
}

bool is_text(int32_t word, const char* text4) { return std::memcmp(&word, text4, 4) == 0; }

}  // namespace

float to_float(double x) {
  constexpr double top = std::numeric_limits<float>::max();
  if (x > top) return std::numeric_limits<float>::infinity();
  if (x < -top) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(x);
}

GridTime grid_time(const KbdfWords& entry) { return {idays(entry[E_DATE]), isecs(entry[E_TIME])}; }

GridTime given_time(int yyddd, int hhmmss) { return {idays(yyddd), isecs(hhmmss)}; }

int64_t seconds_between(GridTime a, GridTime b) {
  return 86400 * (int64_t{a.day} - b.day) + (int64_t{a.seconds} - b.seconds);
}

bool earlier(GridTime a, GridTime b) { return a.day != b.day ? a.day < b.day : a.seconds < b.seconds; }

void calc_speed(std::span<const float> a, std::span<const float> b, std::span<float> out) {
  for (size_t i = 0; i < out.size(); i++)
    out[i] = calc_strict_missing(a[i]) || calc_strict_missing(b[i])
                 ? MISSING
                 : finite_or_missing(std::sqrt(a[i] * a[i] + b[i] * b[i]));
}

void calc_difference(std::span<const float> a, std::span<const float> b, std::span<float> out) {
  for (size_t i = 0; i < out.size(); i++)
    out[i] = calc_strict_missing(a[i]) || calc_strict_missing(b[i]) ? MISSING : finite_or_missing(a[i] - b[i]);
}

void calc_log_ratio(std::span<const float> a, std::span<const float> b, std::span<float> out) {
  for (size_t i = 0; i < out.size(); i++)
    out[i] = calc_strict_missing(a[i]) || calc_strict_missing(b[i])
                 ? MISSING
                 : finite_or_missing(std::log(static_cast<double>(a[i] / b[i])));
}

void calc_fill(std::span<float> grid, int64_t plane, int k1, int k2, float value) {
  if (plane <= 0) return;
  const int64_t levels = static_cast<int64_t>(grid.size()) / plane;
  const int64_t from = std::max<int64_t>(k1, 1), to = std::min<int64_t>(k2, levels);
  if (from > to) return;
  std::fill(grid.begin() + (from - 1) * plane, grid.begin() + to * plane, value);
}

void calc_sum(std::span<const std::span<const float>> grids, std::span<float> out) {
  for (size_t i = 0; i < out.size(); i++) {
    float sum = 0.0f;
    bool any = false;
    for (const std::span<const float>& g : grids) {
      if (talvor::is_missing(g[i])) continue;
      sum += g[i];
      any = true;
    }
    out[i] = any ? finite_or_missing(sum) : MISSING;
  }
}

void calc_relative_humidity(std::span<const float> q, std::span<const float> t, std::span<const float> p,
                            std::span<float> out) {
  for (size_t i = 0; i < out.size(); i++) {
    if (calc_strict_missing(q[i]) || calc_strict_missing(t[i]) || calc_strict_missing(p[i])) {
      out[i] = MISSING;
      continue;
    }
    const float r = 273.16f / t[i];
    const float e = to_float(6.11f * std::pow(static_cast<double>(r), 5.31) * std::exp(25.22f * (1.0f - r)));
    const float w = 1000.0f * 0.62197f * e / (p[i] - e);
    out[i] = finite_or_missing(100.0f * q[i] / w);
  }
}

void calc_potential_temperature(std::span<const float> t, std::span<const float> p, int z, std::span<float> out) {
  for (size_t i = 0; i < out.size(); i++) {
    if (calc_strict_missing(t[i]) || calc_strict_missing(p[i])) {
      out[i] = MISSING;
      continue;
    }
    const float theta = to_float(t[i] * std::pow(static_cast<double>(1000.0f / p[i]), 0.286));
    out[i] = finite_or_missing(z != 0 ? static_cast<float>(z) - theta : theta);
  }
}

void calc_vertical_velocity(std::span<const float> omega, std::span<const float> t, std::span<const float> p,
                            std::span<float> out) {
  for (size_t i = 0; i < out.size(); i++)
    out[i] = calc_strict_missing(omega[i]) || calc_strict_missing(t[i]) || calc_strict_missing(p[i])
                 ? MISSING
                 : finite_or_missing(-(omega[i] * t[i] * 29.355f) / p[i]);
}

TimeWeights time_weights(int64_t d1, int64_t d2) {
  const double span = static_cast<double>(d1) + static_cast<double>(d2);
  if (span == 0) return {1.0f, 0.0f};
  return {static_cast<float>(static_cast<double>(d2) / span), static_cast<float>(static_cast<double>(d1) / span)};
}

void calc_time_interpolation(std::span<const float> a, std::span<const float> b, TimeWeights w,
                             std::span<float> out) {
  for (size_t i = 0; i < out.size(); i++)
    out[i] = talvor::is_missing(a[i]) || talvor::is_missing(b[i]) ? MISSING
                                                      : finite_or_missing(w.earlier * a[i] + w.later * b[i]);
}

GridStats calc_statistics(std::span<const float> values) {
  GridStats s;
  double sum = 0, squares = 0;
  float lo = INF, hi = -INF;
  for (float v : values) {
    if (talvor::is_missing(v)) continue;
    s.count++;
    sum += v;
    squares += static_cast<double>(v) * v;
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
  s.missing = static_cast<int64_t>(values.size()) - s.count;
  if (s.count == 0) return s;
  const double n = static_cast<double>(s.count);
  s.mean = static_cast<float>(sum / n);
  // Rounding can make a tiny variance negative; one value has none.
  const double variance = s.count > 1 ? std::max(0.0, (squares - sum * sum / n) / (n - 1)) : 0.0;
  s.deviation = static_cast<float>(std::sqrt(variance));
  s.min = lo;
  s.max = hi;
  return s;
}

void calc_shift(int nr, int nc, int nl, const float* in, float* out, const KbdfWords& e, int date, int time,
                float u, float v) {
  const int kind = e[E_PROJECTION];
  if (kind != 1 && kind != 4) {
    cdest("MUST BE PSUEDO-MERCATOR GRID ");
    rt::stop(1);
  }
  const int64_t dt = seconds_between(grid_time(e), given_time(date, time));
  const float row_step = static_cast<float>(e[E_ROWINC]) / 10000.0f;
  const float column_step = static_cast<float>(kind == 1 ? e[E_ROWINC] : e[E_COLINC]) / 10000.0f;
  const float lat1 = static_cast<float>(e[E_LAT]) / 10000.0f;
  const float cs = grid_steps(static_cast<double>(u) * static_cast<double>(dt),
                              std::cos(lat1 * RADIANS_PER_DEGREE) * METRES_PER_DEGREE * column_step);
  const float rs = grid_steps(-static_cast<double>(v) * static_cast<double>(dt), METRES_PER_DEGREE * row_step);
  const float offset = is_text(e[E_NAME], "U   ") ? u : is_text(e[E_NAME], "V   ") ? v : 0.0f;
  rout("LAG", {row_step, column_step, lat1, cs, rs, offset});
  scout("IDIF", {saturate_cast<int>(static_cast<double>(dt)), e[E_DATE], e[E_TIME], date, time, 0});

  std::vector<Place> rows(static_cast<size_t>(nr)), columns(static_cast<size_t>(nc));
  for (int i = 0; i < nr; i++) rows[static_cast<size_t>(i)] = place(i + 1, rs, nr);
  for (int j = 0; j < nc; j++) columns[static_cast<size_t>(j)] = place(j + 1, cs, nc);

  const int64_t plane = int64_t{nr} * nc;
  for (int64_t l = 0; l < nl; l++) {
    const float* level = in + l * plane;
    for (int j = 0; j < nc; j++) {
      float* o = out + l * plane + int64_t{j} * nr;
      const Place& c = columns[static_cast<size_t>(j)];
      if (!c.inside) {
        std::fill(o, o + nr, MISSING);
        continue;
      }
      const float* c0 = level + int64_t{c.lo} * nr;
      const float* c1 = level + int64_t{c.hi} * nr;
      const float fc = c.f;
      for (int i = 0; i < nr; i++) {
        const Place& r = rows[static_cast<size_t>(i)];
        if (!r.inside) {
          o[i] = MISSING;
          continue;
        }
        const float fr = r.f;
        const float v00 = c0[r.lo], v01 = c1[r.lo], v10 = c0[r.hi], v11 = c1[r.hi];
        const bool m00 = talvor::is_missing(v00), m01 = talvor::is_missing(v01), m10 = talvor::is_missing(v10),
                   m11 = talvor::is_missing(v11);
        float x;
        if (!(m00 || m01 || m10 || m11)) {
          x = (1 - fr) * ((1 - fc) * v00 + fc * v01) + fr * ((1 - fc) * v10 + fc * v11);
        } else {
          const float w00 = (1 - fr) * (1 - fc), w01 = (1 - fr) * fc, w10 = fr * (1 - fc), w11 = fr * fc;
          float weight = 0, sum = 0;
          auto take = [&](bool missing, float w, float value) {
            if (missing) return;
            weight += w;
            sum += w * value;
          };
          take(m00, w00, v00);
          take(m01, w01, v01);
          take(m10, w10, v10);
          take(m11, w11, v11);
          if (weight < 0.6f) {
            o[i] = MISSING;
            continue;
          }
          x = sum / weight;
        }
        o[i] = finite_or_missing(x - offset);
      }
    }
  }
}

}  // namespace talvor::sarvic

extern "C" void lag_(const int* rows, const int* columns, const int* levels, const float* in, float* out,
                     const int32_t* entry, const int* date, const int* time, const float* u, const float* v) {
  talvor::sarvic::KbdfWords e;
  std::copy(entry, entry + talvor::sarvic::KBDF_WORDS, e.begin());
  talvor::sarvic::calc_shift(*rows, *columns, *levels, in, out, e, *date, *time, *u, *v);
}
