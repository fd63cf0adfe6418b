// Grid compression: one code per grid point at 1, 2 or 4 bytes, with a scale
// ga and a bias gb per level, so that a code c decodes as gb + ga * c.
//
// All levels of a grid share one scale, chosen from the largest value range
// R of any level: R / 254 in mode 1, R / 65534 in mode 2 (the largest code,
// 255 or 65535, marks a missing value). Each level's bias is a whole number
// of scale steps above the grid's minimum, at or below the level's own
// minimum. A grid whose every level is constant stores the constant as the
// scale with bias 0 and code 1 (code 0 for zero). Mode 4 stores the floats.
//
// The encoder never lets a value within the grid's range turn into the
// missing code, wrap around or fall below code 0: codes are clamped to
// 0 .. 254 (65534), and the small guard that keeps exactly representable
// values from truncating one code low is kept well below one scale step. So
// every value decodes to within one scale step of itself. NaN and infinities
// count as missing. The decoder is the one every stored file was read with.
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "tlg/tlg.h"

namespace talvor::tlg {
namespace {

// Vectors of four lanes (the compilers' vector extension).
typedef float v4f __attribute__((vector_size(16)));
typedef int32_t v4i __attribute__((vector_size(16)));
constexpr float BIAS_GUARD = 0.0001f;
// The guard never exceeds this fraction of a scale step.
constexpr float GUARD_STEPS = 0.01f;

// A value that is stored as missing: a missing value (1.0e30 or more, or
// NaN), or an infinity.
inline bool absent(float v) { return is_missing(v) || v == -INFINITY; }

// A level's smallest and largest value; min > max when it has none.
struct LevelRange {
  float min, max;
  bool empty() const { return min > max; }
};

// First half of compression: per-level scale and bias, grid minimum and
// maximum. Fills range[k] with each level's own minimum and maximum.
void compute_ga_gb(int nr, int nc, int nl, const float* data, int mode, float* ga, float* gb,
                   float* min_out, float* max_out, LevelRange* range, bool* constant) {
  const int64_t plane = static_cast<int64_t>(nr) * nc;
  float gmin = 1.0e30f, gmax = -1.0e30f;
  for (int k = 0; k < nl; k++) {
    float lo = 1.0e30f, hi = -1.0e30f;
    const float* d = data + k * plane;
    for (int64_t i = 0; i < plane; i++) {
      float v = d[i];
      if (absent(v)) continue;
      if (v < lo) lo = v;
      if (v > hi) hi = v;
    }
    range[k] = {lo, hi};
    if (lo < gmin) gmin = lo;
    if (hi > gmax) gmax = hi;
  }
  *min_out = gmin;
  *max_out = gmax;

  float r = 0.0f;
  for (int k = 0; k < nl; k++) {
    if (range[k].empty()) continue;
    float d = range[k].max - range[k].min;
    if (d > r) r = d;
  }

  float a = 0.0f;
  if (r > 0.0f && mode != 4) {
    const float steps = mode == 1 ? 254.0f : 65534.0f;
    a = r / steps;
    // A range wider than the largest float still has a representable step.
    if (std::isinf(r)) {
      double wide = 0.0;
      for (int k = 0; k < nl; k++)
        if (!range[k].empty() && static_cast<double>(range[k].max) - range[k].min > wide)
          wide = static_cast<double>(range[k].max) - range[k].min;
      a = static_cast<float>(wide / steps);
    }
    // A range so small that its step or the step's inverse is not a normal
    // float cannot be scaled; such a grid is stored like a constant one.
    if (!(a > 0.0f) || !std::isfinite(1.0f / a)) r = 0.0f;
  }

  *constant = r == 0.0f;
  if (*constant) {
    for (int k = 0; k < nl; k++) {
      gb[k] = 0.0f;
      ga[k] = gmin == gmax ? gmin : range[k].min;
    }
    return;
  }
  for (int k = 0; k < nl; k++) {
    if (mode == 4) {
      ga[k] = 1.0f;
      gb[k] = 0.0f;
    } else {
      ga[k] = a;
      // A level without values keeps the grid minimum as its bias.
      gb[k] = range[k].empty() ? gmin : gmin + a * std::trunc((range[k].min - gmin) / a);
    }
  }
}

template <typename Code>
void code_levels(int64_t plane, int nl, const float* data, Code* codes, const float* ga,
                 const float* gb, bool constant) {
  constexpr float top = sizeof(Code) == 1 ? 254.0f : 65534.0f;
  constexpr Code missing = sizeof(Code) == 1 ? 255 : 65535;
  for (int k = 0; k < nl; k++) {
    const float* d = data + k * plane;
    Code* c = codes + k * plane;
    if (constant) {
      // Every value of the level is the level's scale: code 1 decodes to it
      // exactly (code 0 for a scale of 0).
      const Code one = ga[k] == 0.0f ? 0 : 1;
      for (int64_t i = 0; i < plane; i++) c[i] = absent(d[i]) ? missing : one;
      continue;
    }
    const float a = ga[k];
    const float guard = std::fmin(BIAS_GUARD, GUARD_STEPS * a);
    const float b = gb[k] - guard;
    const float m = 1.0f / a;
    for (int64_t i = 0; i < plane; i++) {
      float v = d[i];
      if (absent(v)) {
        c[i] = missing;
        continue;
      }
      float x = (v - b) * m;
      if (!(x > 0.0f)) x = 0.0f;
      if (x > top) x = top;
      c[i] = static_cast<Code>(x);
    }
  }
}

}  // namespace
}  // namespace talvor::tlg

using talvor::tlg::absent;
using talvor::tlg::v4f;
using talvor::tlg::v4i;

void tlgCompressGrid(int nr, int nc, int nl, int mode, const float* data, void* codes,
                     float* ga, float* gb, float* min, float* max) {
  using namespace talvor::tlg;
  if (nl < 0) nl = 0;
  if (nl > MAXLEVELS) nl = MAXLEVELS;
  const int64_t plane = nr > 0 && nc > 0 ? static_cast<int64_t>(nr) * nc : 0;
  LevelRange range[MAXLEVELS];
  bool constant = false;
  compute_ga_gb(nr, nc, nl, data, mode, ga, gb, min, max, range, &constant);
  if (mode == 1) {
    code_levels(plane, nl, data, static_cast<uint8_t*>(codes), ga, gb, constant);
  } else if (mode == 2) {
    code_levels(plane, nl, data, static_cast<uint16_t*>(codes), ga, gb, constant);
  } else {
    float* out = static_cast<float*>(codes);
    const int64_t n = plane * nl;
    for (int64_t i = 0; i < n; i++) {
      float v = data[i];
      out[i] = std::isfinite(v) ? v : MISSING;
    }
  }
}

namespace talvor::tlg {
namespace {

// One level of one-byte codes: b + a * code in single precision, the missing
// code 255 as MISSING, and with Snap every value of magnitude below e raised
// to e. The vector path and the scalar rest give the same bits.
template <bool Snap>
void decode_level_1(const uint8_t* ck, float* out, int64_t n, float a, float b, float e) {
  int64_t i = 0;
#if defined(__SSE2__)
  // Sixteen codes a step: widen the bytes to 32-bit integers, convert, scale
  // and add (a separate multiply and add, as in the scalar loop), then put
  // MISSING where the code was 255.
  const __m128 va = _mm_set1_ps(a), vb = _mm_set1_ps(b);
  const __m128 ve = _mm_set1_ps(e), vne = _mm_set1_ps(-e);
  const __m128 vmissing = _mm_set1_ps(MISSING);
  const __m128i zero = _mm_setzero_si128(), all255 = _mm_set1_epi32(255);
  for (; i + 16 <= n; i += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(ck + i));
    const __m128i lo16 = _mm_unpacklo_epi8(bytes, zero), hi16 = _mm_unpackhi_epi8(bytes, zero);
    const __m128i quad[4] = {_mm_unpacklo_epi16(lo16, zero), _mm_unpackhi_epi16(lo16, zero),
                             _mm_unpacklo_epi16(hi16, zero), _mm_unpackhi_epi16(hi16, zero)};
    for (int q = 0; q < 4; q++) {
      __m128 v = _mm_add_ps(vb, _mm_mul_ps(va, _mm_cvtepi32_ps(quad[q])));
      if constexpr (Snap) {
        const __m128 small = _mm_and_ps(_mm_cmplt_ps(v, ve), _mm_cmpgt_ps(v, vne));
        v = _mm_or_ps(_mm_and_ps(small, ve), _mm_andnot_ps(small, v));
      }
      const __m128 missing = _mm_castsi128_ps(_mm_cmpeq_epi32(quad[q], all255));
      v = _mm_or_ps(_mm_and_ps(missing, vmissing), _mm_andnot_ps(missing, v));
      _mm_storeu_ps(out + i + 4 * q, v);
    }
  }
#endif
  for (; i < n; i++) {
    float v = b + a * static_cast<float>(ck[i]);
    if (Snap && std::fabs(v) < e) v = e;
    out[i] = ck[i] == 255 ? MISSING : v;
  }
}

}  // namespace
}  // namespace talvor::tlg

void tlgDecompressGrid(int nr, int nc, int nl, int mode, const void* codes, const float* ga,
                       const float* gb, float* data) {
  if (nl < 0) nl = 0;
  const int64_t plane = nr > 0 && nc > 0 ? static_cast<int64_t>(nr) * nc : 0;
  if (mode == 1) {
    const uint8_t* c = static_cast<const uint8_t*>(codes);
    for (int k = 0; k < nl; k++) {
      const float a = ga[k], b = gb[k];
      bool snap = false;
      float e = 0.0f;
      if (a > 1.0e-10f) {
        float r = b / a;
        float j = std::floor(r);
        float f = r - j;
        e = 1.0e-6f * a;
        snap = j >= -254.0f && j <= 0.0f && f < e;
      }
      const uint8_t* ck = c + k * plane;
      float* out = data + k * plane;
      if (snap)
        talvor::tlg::decode_level_1<true>(ck, out, plane, a, b, e);
      else
        talvor::tlg::decode_level_1<false>(ck, out, plane, a, b, e);
    }
  } else if (mode == 2) {
    const uint16_t* c = static_cast<const uint16_t*>(codes);
    for (int k = 0; k < nl; k++) {
      const float a = ga[k], b = gb[k];
      const uint16_t* ck = c + k * plane;
      float* out = data + k * plane;
      // Four codes at a time on vectors, then the rest one by one.
      const v4f va = {a, a, a, a}, vb = {b, b, b, b};
      const v4f vmissing = {MISSING, MISSING, MISSING, MISSING};
      int64_t i = 0;
      for (; i + 4 <= plane; i += 4) {
        const v4i c = {ck[i], ck[i + 1], ck[i + 2], ck[i + 3]};
        const v4f v = vb + va * __builtin_convertvector(c, v4f);
        const v4f r = c == 65535 ? vmissing : v;
        std::memcpy(out + i, &r, sizeof r);
      }
      for (; i < plane; i++) {
        float v = b + a * static_cast<float>(ck[i]);
        out[i] = ck[i] == 65535 ? MISSING : v;
      }
    }
  } else {
    const int64_t n = plane * nl;
    if (n > 0) std::memcpy(data, codes, static_cast<size_t>(n) * sizeof(float));
  }
}
