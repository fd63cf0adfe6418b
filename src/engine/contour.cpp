// Contour lines with labels (see contour.h).
//
// Each cell of the field is contoured on its own: for every level between its
// corner values the crossing points on its edges give one segment (two on a
// saddle, which the cell's mean decides). A label goes where a line first
// crosses a cell whose mark is free; the points around it are then marked so
// that labels keep apart, the box itself so that its lines go to list 2.
#include "engine/contour.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <new>

#include "common/rules.h"
#include "engine/pool.h"

namespace talvor::engine {
namespace {

// Working storage: points of the segments of the cells started so far, and
// where each cell's points begin.
constexpr int WORK_POINTS = 40000;
constexpr int WORK_CELLS = 80000;
constexpr int WORK_FULL = 39991;  // no new cell or level once more points than this

struct Work {
  float first[WORK_POINTS];
  float second[WORK_POINTS];
  int start[WORK_CELLS + 1];
};

Work* work_storage() {
  // One task runs at a time; the storage is kept between calls.
  static std::unique_ptr<Work> w(new (std::nothrow) Work);
  return w.get();
}

// Stroke font: digit d is the polyline through lb[lt[d + 1]] .. lb[lt[d + 2] - 1];
// code c is the point c / 10 up from the baseline, c % 10 left of the right edge.
constexpr int lb[91] = {0,   105, 102, 80,  20,  2,  5,  27,  87,  105, 85,  103, 3,   1,   5,  87,
                        105, 102, 80,  60,  7,   0,  87, 105, 102, 80,  70,  52,  54,  52,  30, 20,
                        2,   5,   27,  104, 57,  50, 100, 0,  100, 107, 67,  62,  40,  20,  2,  5,
                        27,  80,  102, 105, 87,  27, 5,   2,  20,  30,  52,  57,  107, 100, 4,  105,
                        102, 80,  70,  52,  55,  37, 27,  5,  2,   20,  30,  52,  55,  77,  87, 105,
                        27,  5,   2,   20,  80,  102, 105, 87, 77,  55,  50};
constexpr int lt[12] = {0, 1, 10, 15, 22, 35, 40, 49, 60, 63, 80, 91};

// Writes (or only counts, when first is null) the label strokes.
class Pen {
 public:
  Pen(float* first, float* second) : first_(first), second_(second) {}
  void point(float f, float s) {
    if (first_) {
      first_[n_] = f;
      second_[n_] = s;
    }
    ++n_;
  }
  void segment(float f0, float s0, float f1, float s1) { point(f0, s0), point(f1, s1); }
  int count() const { return n_; }

 private:
  float* first_;
  float* second_;
  int n_ = 0;
};

void glyph(Pen& pen, int digit, float E, float D, float b) {
  const int from = lt[digit + 1], to = lt[digit + 2] - 1;
  auto at = [&](int code, float* f, float* s) {
    *f = E - b * static_cast<float>(code / 10);
    *s = D - b * static_cast<float>(code % 10);
  };
  for (int j = from; j < to; ++j) {
    float f0, s0, f1, s1;
    at(lb[j], &f0, &s0);
    at(lb[j + 1], &f1, &s1);
    pen.segment(f0, s0, f1, s1);
  }
}

int label(float v, float f0, float s0, float f1, float s1, float* first, float* second) {
  float width = 0.0f;
  double integer = 0.0;
  int tenths = 0, hundredths = 0, thousandths = 0;
  const int sign = extract_digits(v, &width, &integer, &tenths, &hundredths, &thousandths);
  const float h = std::fabs(f1 - f0), w = std::fabs(s1 - s0);
  const float A = std::fmin(w / (width + 0.2f), h / 1.2f);
  const float b = A / 10.0f;
  const float E = std::fmax(f0, f1) - (h - A) / 2.0f;
  float D = std::fmax(s0, s1) - (w - A * width) / 2.0f;
  Pen pen(first, second);
  if (thousandths != 0) glyph(pen, thousandths, E, D, b), D -= A;
  if (hundredths != 0 || thousandths != 0) glyph(pen, hundredths, E, D, b), D -= A;
  if (tenths != 0 || hundredths != 0 || thousandths != 0) {
    glyph(pen, tenths, E, D, b), D -= A;
    pen.segment(E - 0.1f * A, D - 0.2f * A, E - 0.2f * A, D - 0.3f * A);
    pen.segment(E - 0.2f * A, D - 0.2f * A, E - 0.1f * A, D - 0.3f * A);
    D -= 0.5f * A;
  }
  double rest = integer;
  do {
    glyph(pen, static_cast<int>(std::fmod(rest, 10.0)), E, D, b), D -= A;
    rest = std::floor(rest / 10.0);
  } while (rest >= 1.0);
  if (sign < 0) pen.segment(E - 0.5f * A, D - 0.4f * A, E - 0.5f * A, D);
  return pen.count();
}

// Nearest integer, halves away from zero.
double nearest(double x) { return x < 0 ? std::ceil(x - 0.5) : std::floor(x + 0.5); }

}  // namespace

int extract_digits(float value, float* width, double* integer, int* tenths, int* hundredths,
                   int* thousandths) {
  int sign = 1;
  float w = 0.0f;
  float v = value;
  if (v < 0.0f) sign = -1, v = -v, w = 0.5f;
  if (!std::isfinite(v)) v = 0.0f;
  const double ip = std::trunc(static_cast<double>(v));
  auto digit = [](float x) {
    const double d = std::fmod(std::trunc(static_cast<double>(x)), 10.0);
    return d >= 0.0 && d < 10.0 ? static_cast<int>(d) : 0;  // 1000 v may overflow
  };
  int t = digit(10.0f * v), h = digit(100.0f * v), th = digit(1000.0f * v);
  if (ip > 99.0) {
    t = h = th = 0;
    w += 3.0f;
  } else if (ip >= 10.0) {
    th = 0;
    w += 4.5f;
    if (h == 0) {
      w -= 1.0f;
      if (t == 0) w -= 1.0f;
    }
  } else {
    w += 4.5f;
    if (th == 0) {
      w -= 1.0f;
      if (h == 0) {
        w -= 1.0f;
        if (t == 0) w -= 1.0f;
      }
    }
  }
  *width = w < 2.0f ? 2.0f : w;
  *integer = ip;
  *tenths = t, *hundredths = h, *thousandths = th;
  return sign;
}

int plotdigits(float value, float f0, float s0, float f1, float s1, float first[],
               float second[]) {
  return label(value, f0, s0, f1, s1, first, second);
}

int plotdigits_points(float value) { return label(value, 0.0f, 0.0f, 1.0f, 1.0f, nullptr, nullptr); }

int contour(talvor_context* ctx, const float* field, int nr, int nc, float interval,
            float lowlimit, float highlimit, float base, float first1[], float second1[],
            int limit1, int* count1, float first2[], float second2[], int limit2, int* count2,
            float first3[], float second3[], int limit3, int* count3) {
  *count1 = *count2 = *count3 = 0;
  if (interval == 0.0f || !std::isfinite(interval) || !std::isfinite(base)) return 0;
  const bool dash = interval < 0.0f;
  const double step = std::fabs(static_cast<double>(interval));
  const double inv_step = 1.0 / step;
  // The levels base + j * step are the same set for any base that differs by
  // whole steps: a base far from the values (a limit of -1.0e30, say) is
  // brought within one step of 0 exactly, so the levels keep their precision.
  const double base_d = std::fmod(static_cast<double>(base), step);
  if (nr < 2 || nc < 2) return 1;  // no cells
  Work* work = work_storage();
  if (!work) return 0;

  // Label geometry and marks: 0 free, 1 no label may start here, 2 inside a label box.
  const int ly = (nr - 2) / 50 + 1, lx = (nc - 2) / 10 + 1;
  const int my = (nr - 2) / 8 + 1, mx = (nc - 2) / 8 + 1;
  const int64_t points = int64_t{nr} * nc;
  auto* mark = static_cast<uint8_t*>(allocate(ctx, points));
  if (!mark) return 0;
  for (int64_t p = 0; p < points; ++p) mark[p] = 0;
  auto at = [nr](int i, int m) { return i + int64_t{nr} * m; };
  for (int m = 0; m < nc; ++m) {
    for (int i = 0; i < ly && i < nr; ++i) mark[at(i, m)] = 1;
    for (int i = nr - 2; i >= nr - 1 - ly && i >= 0; --i) mark[at(i, m)] = 1;
  }
  for (int i = 0; i < nr; ++i) {
    for (int m = 0; m < lx && m < nc; ++m) mark[at(i, m)] = 1;
    for (int m = nc - 2; m >= nc - 1 - lx && m >= 0; --m) mark[at(i, m)] = 1;
  }
  auto set_marks = [&](int i0, int i1, int m0, int m1, uint8_t value, bool keep_two) {
    if (i0 < 0) i0 = 0;
    if (m0 < 0) m0 = 0;
    if (i1 > nr - 1) i1 = nr - 1;
    if (m1 > nc - 1) m1 = nc - 1;
    for (int m = m0; m <= m1; ++m)
      for (int i = i0; i <= i1; ++i)
        if (!(keep_two && mark[at(i, m)] == 2)) mark[at(i, m)] = value;
  };

  float* wf = work->first;
  float* ws = work->second;
  int np = 0, cells = 0;
  for (int i = 0; i < nr - 1; ++i) {
    for (int m = 0; m < nc - 1; ++m) {
      if (cells >= WORK_CELLS || np > WORK_FULL) goto distribute;
      work->start[cells++] = np;
      const float p00 = field[at(i, m)], p10 = field[at(i + 1, m)];
      const float p01 = field[at(i, m + 1)], p11 = field[at(i + 1, m + 1)];
      if (is_missing(p00) || is_missing(p10) || is_missing(p01) || is_missing(p11)) continue;
      // No NaN is left here, so plain comparisons give the extremes.
      const float lo01 = p00 < p10 ? p00 : p10, lo23 = p01 < p11 ? p01 : p11;
      const float hi01 = p00 > p10 ? p00 : p10, hi23 = p01 > p11 ? p01 : p11;
      const float gmin = lo01 < lo23 ? lo01 : lo23, gmax = hi01 > hi23 ? hi01 : hi23;
      const float centre = (p00 + p10 + p01 + p11) / 4.0f;
      // Levels base + j * step for whole j, from the first at or above gmin
      // and the low limit to the last at or below gmax and the high limit;
      // counted in whole steps, so no level can be lost to rounding.
      auto level_of = [&](double j) {
        const double g = base_d + step * j;
        if (std::fabs(g) > 3.0e38) return g < 0.0 ? -INFINITY : INFINITY;
        return static_cast<float>(g);
      };
      const double jlo = (gmin - base_d) * inv_step;
      const double jhi = (gmax - base_d) * inv_step;
      // Most cells hold no level at all: no whole step lies between their
      // extremes, even allowing for a level's rounding to single precision.
      const double tol = (std::fabs(gmin) + std::fabs(gmax)) * 1.0e-7 * inv_step + 1.0e-6;
      if (std::floor(jhi + tol) < std::ceil(jlo - tol)) continue;
      // The first guesses need not be exact: the loops settle them.
      double j = nearest(jlo) - 1.0;
      while (level_of(j) < gmin) j += 1.0;
      double jtop = nearest(jhi) + 1.0;
      // An interval far below the values' precision draws nothing sensible
      // (and whole steps could no longer be counted).
      if (!(std::fabs(j) < 1.0e15 && std::fabs(jtop) < 1.0e15)) continue;
      while (level_of(jtop) > gmax) jtop -= 1.0;
      if (lowlimit > gmin) {
        const double jl = std::ceil((static_cast<double>(lowlimit) - base_d) / step) - 1.0;
        if (jl > j) j = jl;
        while (j <= jtop && level_of(j) < lowlimit) j += 1.0;
      }
      for (; j <= jtop && np <= WORK_FULL; j += 1.0) {
        const float g = level_of(j);
        if (g < gmin || g < lowlimit) continue;
        if (g > gmax || g > highlimit) break;
        int sum = (p00 < g ? 1 : 0) + (p10 < g ? 2 : 0) + (p01 < g ? 4 : 0) + (p11 < g ? 8 : 0);
        const bool p00_low = p00 < g;
        if (sum >= 8) sum = 15 - sum;
        if (sum == 0) continue;

        if (mark[at(i, m)] == 0) {
          const int bi = i - ly / 2, bm = m - lx / 2;
          set_marks(bi - my, bi + ly - 1 + my, bm - mx, bm + lx - 1 + mx, 1, true);
          set_marks(bi, bi + ly - 1, bm, bm + lx - 1, 2, false);
          if (*count3 < limit3 - 100) {
            const float f0 = float(bi), s0 = float(bm), f1 = float(bi + ly), s1 = float(bm + lx);
            // A label is written only when it fits whole.
            if (*count3 + plotdigits_points(g) <= limit3)
              *count3 += plotdigits(g, f0, s0, f1, s1, first3 + *count3, second3 + *count3);
          }
        }

        // Crossings on the four edges.
        auto cross = [g](float a, float b) {
          return std::fabs(b - a) < 1.0e-7f ? 0.0f : (g - a) / (b - a);
        };
        const float fi = float(i), fm = float(m);
        auto e_left = [&](float* f, float* s) { *f = fi + cross(p00, p10), *s = fm; };        // P00-P10
        auto e_top = [&](float* f, float* s) { *f = fi, *s = fm + cross(p00, p01); };         // P00-P01
        auto e_bottom = [&](float* f, float* s) { *f = fi + 1.0f, *s = fm + cross(p10, p11); };  // P10-P11
        auto e_right = [&](float* f, float* s) { *f = fi + cross(p01, p11), *s = fm + 1.0f; };  // P01-P11
        const int before = np;
        auto seg = [&](auto e1, auto e2) {
          e1(&wf[np], &ws[np]);
          e2(&wf[np + 1], &ws[np + 1]);
          np += 2;
        };
        switch (sum) {
          case 1: seg(e_left, e_top); break;
          case 2: seg(e_left, e_bottom); break;
          case 3: seg(e_top, e_bottom); break;
          case 4: seg(e_top, e_right); break;
          case 5: seg(e_left, e_right); break;
          case 6: {
            // P00 and P11 on the centre's side stay connected: P10 and P01 are cut off.
            const bool centre_low = !(centre >= g);
            if (p00_low == centre_low) {
              seg(e_left, e_bottom);
              seg(e_top, e_right);
            } else {
              seg(e_left, e_top);
              seg(e_bottom, e_right);
            }
            break;
          }
          case 7: seg(e_bottom, e_right); break;
          default: break;
        }
        if (dash && g < 0.0f) {
          for (int p = before; p < np; p += 2) {
            const float af = wf[p], as = ws[p], bf = wf[p + 1], bs = ws[p + 1];
            wf[p] = (3.0f * af + bf) / 4.0f, ws[p] = (3.0f * as + bs) / 4.0f;
            wf[p + 1] = (af + 3.0f * bf) / 4.0f, ws[p + 1] = (as + 3.0f * bs) / 4.0f;
          }
        }
      }
    }
  }

distribute:
  work->start[cells] = np;
  for (int cell = 0; cell < cells; ++cell) {
    const int from = work->start[cell], n = work->start[cell + 1] - from;
    if (n == 0) continue;
    const int i = cell / (nc - 1), m = cell % (nc - 1);
    const bool boxed = mark[at(i, m)] == 2;
    float* f = boxed ? first2 : first1;
    float* s = boxed ? second2 : second1;
    int* count = boxed ? count2 : count1;
    const int limit = boxed ? limit2 : limit1;
    if (*count + n >= limit) continue;
    for (int p = 0; p < n; ++p) f[*count + p] = wf[from + p], s[*count + p] = ws[from + p];
    *count += n;
  }
  deallocate(ctx, mark, points);
  return 1;
}

}  // namespace talvor::engine
