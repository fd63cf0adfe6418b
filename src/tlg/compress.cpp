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
//
// Both halves run four values at a time where the processor has the vector
// instructions (eight where it has AVX2), and give the very bits of the
// plain loops: the level scans keep, among values that compare equal, the
// first one met (so a level's zero keeps the sign of its first zero), and
// the codes come from the same single-precision subtract, multiply, clamps
// and truncation. The 4-byte form copies the values in the same pass that
// scans them.
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#include <immintrin.h>
#define TLG_WIDE 1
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

// The first value of d[0..n) that equals x (as floats compare: -0 equals
// 0), or x itself when none does.
float first_equal(const float* d, int64_t n, float x) {
  for (int64_t i = 0; i < n; i++)
    if (d[i] == x) return d[i];
  return x;
}

#if defined(TLG_WIDE)
// Eight lanes at a time where the processor has AVX2: the same operations
// as the four-lane loops below, so the same bits.
const bool wide = __builtin_cpu_supports("avx2");

// The encoder reads every value twice, level scans first and codes after,
// both straight through memory; asking for the data this far ahead keeps
// more of it on the way than the processor's own prefetching does (about
// a third off the time of each pass on the grids of the benchmarks).
constexpr uintptr_t AHEAD_BYTES = 16384;
inline void prefetch_ahead(const float* p) {
  // An address, not a pointer into the array: it may lie past the end.
  __builtin_prefetch(reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(p) + AHEAD_BYTES));
}

#pragma GCC push_options
#pragma GCC target("avx2")

// The lane minima and maxima of the scan's first values (a multiple of 8),
// with the copy of the 4-byte codes; the count scanned.
int64_t scan_8(const float* d, int64_t n, float* copy, float lo[8], float hi[8]) {
  const __m256 big = _mm256_set1_ps(1.0e30f), nbig = _mm256_set1_ps(-1.0e30f);
  const __m256 ninf = _mm256_set1_ps(-INFINITY), inf = _mm256_set1_ps(INFINITY);
  const __m256 missing = _mm256_set1_ps(MISSING);
  const __m256 magnitude = _mm256_castsi256_ps(_mm256_set1_epi32(0x7fffffff));
  // Four pairs of running extremes, so that each minimum and maximum waits
  // on the one of four vectors before rather than of the last: the same
  // extremes (equal values differ at most in the sign of a zero, which the
  // caller settles).
  __m256 vlo[4] = {big, big, big, big}, vhi[4] = {nbig, nbig, nbig, nbig};
  auto eight = [&](int64_t at, int q) {
    const __m256 v = _mm256_loadu_ps(d + at);
    const __m256 present =
        _mm256_andnot_ps(_mm256_cmp_ps(v, ninf, _CMP_EQ_OQ), _mm256_cmp_ps(v, big, _CMP_LT_OQ));
    vlo[q] = _mm256_min_ps(_mm256_blendv_ps(big, v, present), vlo[q]);
    vhi[q] = _mm256_max_ps(_mm256_blendv_ps(nbig, v, present), vhi[q]);
    if (copy) {
      const __m256 finite = _mm256_cmp_ps(_mm256_and_ps(v, magnitude), inf, _CMP_LT_OQ);
      _mm256_storeu_ps(copy + at, _mm256_blendv_ps(missing, v, finite));
    }
  };
  int64_t i = 0;
  for (; i + 32 <= n; i += 32) {
    prefetch_ahead(d + i);
    prefetch_ahead(d + i + 16);
    for (int q = 0; q < 4; q++) eight(i + 8 * q, q);
  }
  for (; i + 8 <= n; i += 8) eight(i, 0);
  for (int q = 1; q < 4; q++) {
    vlo[0] = _mm256_min_ps(vlo[q], vlo[0]);
    vhi[0] = _mm256_max_ps(vhi[q], vhi[0]);
  }
  _mm256_storeu_ps(lo, vlo[0]);
  _mm256_storeu_ps(hi, vhi[0]);
  return i;
}

// The codes of the first values (whole vectors), as code_values; the count coded.
template <typename Code>
int64_t code_8(const float* d, Code* c, int64_t n, float b, float m) {
  constexpr float top = sizeof(Code) == 1 ? 254.0f : 65534.0f;
  constexpr int missing = sizeof(Code) == 1 ? 255 : 65535;
  const __m256 vb = _mm256_set1_ps(b), vm = _mm256_set1_ps(m), vtop = _mm256_set1_ps(top);
  const __m256 zero = _mm256_setzero_ps(), big = _mm256_set1_ps(1.0e30f);
  const __m256 ninf = _mm256_set1_ps(-INFINITY);
  const __m256i vmissing = _mm256_set1_epi32(missing);
  auto eight = [&](const float* p) {
    const __m256 v = _mm256_loadu_ps(p);
    const __m256 x =
        _mm256_min_ps(_mm256_max_ps(_mm256_mul_ps(_mm256_sub_ps(v, vb), vm), zero), vtop);
    const __m256i k = _mm256_cvttps_epi32(x);
    const __m256 absent =
        _mm256_or_ps(_mm256_cmp_ps(v, ninf, _CMP_EQ_OQ), _mm256_cmp_ps(v, big, _CMP_NLT_UQ));
    return _mm256_blendv_epi8(k, vmissing, _mm256_castps_si256(absent));
  };
  int64_t i = 0;
  if constexpr (sizeof(Code) == 1) {
    // Packing works within 128-bit halves; the permutation puts the groups
    // of four back in order.
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    for (; i + 32 <= n; i += 32) {
      prefetch_ahead(d + i);
      prefetch_ahead(d + i + 16);
      const __m256i lo = _mm256_packs_epi32(eight(d + i), eight(d + i + 8));
      const __m256i hi = _mm256_packs_epi32(eight(d + i + 16), eight(d + i + 24));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(c + i),
                          _mm256_permutevar8x32_epi32(_mm256_packus_epi16(lo, hi), order));
    }
  } else {
    // Codes lie in 0 .. 65535, which the unsigned packing keeps as they are.
    for (; i + 16 <= n; i += 16) {
      prefetch_ahead(d + i);
      const __m256i packed = _mm256_packus_epi32(eight(d + i), eight(d + i + 8));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(c + i),
                          _mm256_permute4x64_epi64(packed, 0xD8));
    }
  }
  return i;
}

// The decoding of the first codes (whole vectors of eight) as the decoder's
// plain loop gives them: b + a * code (a separate multiply and add), with
// Snap every value of magnitude below e raised to e, MISSING for the top
// code; the count decoded.
template <typename Code, bool Snap>
int64_t decode_8(const Code* ck, float* out, int64_t n, float a, float b, float e) {
  constexpr int top = sizeof(Code) == 1 ? 255 : 65535;
  const __m256 va = _mm256_set1_ps(a), vb = _mm256_set1_ps(b);
  const __m256 ve = _mm256_set1_ps(e), vne = _mm256_set1_ps(-e);
  const __m256 vmissing = _mm256_set1_ps(MISSING);
  const __m256i vtop = _mm256_set1_epi32(top);
  int64_t i = 0;
  for (; i + 8 <= n; i += 8) {
    __m256i c;
    if constexpr (sizeof(Code) == 1)
      c = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(ck + i)));
    else
      c = _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(ck + i)));
    __m256 v = _mm256_add_ps(vb, _mm256_mul_ps(va, _mm256_cvtepi32_ps(c)));
    if constexpr (Snap) {
      const __m256 small =
          _mm256_and_ps(_mm256_cmp_ps(v, ve, _CMP_LT_OQ), _mm256_cmp_ps(v, vne, _CMP_GT_OQ));
      v = _mm256_blendv_ps(v, ve, small);
    }
    v = _mm256_blendv_ps(v, vmissing, _mm256_castsi256_ps(_mm256_cmpeq_epi32(c, vtop)));
    _mm256_storeu_ps(out + i, v);
  }
  return i;
}
#pragma GCC pop_options
#endif

#if defined(TLG_WIDE) || defined(__SSE2__)
// Folds the running extremes of `lanes` lanes that scanned d[0..n-1] into
// lo and hi. Lanes that met equal values in another order can differ only
// in the sign of a zero: the one met first is taken.
void fold_lanes(const float* d, int64_t n, const float* l, const float* h, int lanes, float& lo,
                float& hi) {
  for (int q = 0; q < lanes; q++) {
    if (l[q] < lo) lo = l[q];
    if (h[q] > hi) hi = h[q];
  }
  if (lo == 0.0f) lo = first_equal(d, n, lo);
  if (hi == 0.0f) hi = first_equal(d, n, hi);
}
#endif

// One level's smallest and largest present value, as a scan in order that
// replaces its minimum only by a smaller value and its maximum only by a
// larger one (1.0e30 and -1.0e30 to start with). With copy, every value
// also goes there, the stored form of the 4-byte codes: itself when it is
// finite, else MISSING.
LevelRange scan_level(const float* d, int64_t n, float* copy) {
  float lo = 1.0e30f, hi = -1.0e30f;
  int64_t i = 0;
#if defined(TLG_WIDE)
  if (wide && n >= 16) {
    float l[8], h[8];
    i = scan_8(d, n, copy, l, h);
    fold_lanes(d, i, l, h, 8, lo, hi);
  }
#endif
#if defined(__SSE2__)
  if (i == 0 && n >= 8) {
    const __m128 big = _mm_set1_ps(1.0e30f), nbig = _mm_set1_ps(-1.0e30f);
    const __m128 ninf = _mm_set1_ps(-INFINITY), inf = _mm_set1_ps(INFINITY);
    const __m128 missing = _mm_set1_ps(MISSING);
    const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
    __m128 vlo = big, vhi = nbig;
    for (; i + 4 <= n; i += 4) {
      const __m128 v = _mm_loadu_ps(d + i);
      // Present: below 1.0e30 (NaN is not) and not minus infinity.
      const __m128 present = _mm_andnot_ps(_mm_cmpeq_ps(v, ninf), _mm_cmplt_ps(v, big));
      vlo = _mm_min_ps(_mm_or_ps(_mm_and_ps(present, v), _mm_andnot_ps(present, big)), vlo);
      vhi = _mm_max_ps(_mm_or_ps(_mm_and_ps(present, v), _mm_andnot_ps(present, nbig)), vhi);
      if (copy) {
        const __m128 finite = _mm_cmplt_ps(_mm_and_ps(v, magnitude), inf);
        _mm_storeu_ps(copy + i, _mm_or_ps(_mm_and_ps(finite, v), _mm_andnot_ps(finite, missing)));
      }
    }
    float l[4], h[4];
    _mm_storeu_ps(l, vlo);
    _mm_storeu_ps(h, vhi);
    fold_lanes(d, i, l, h, 4, lo, hi);
  }
#endif
  for (; i < n; i++) {
    const float v = d[i];
    if (copy) copy[i] = std::isfinite(v) ? v : MISSING;
    if (absent(v)) continue;
    if (v < lo) lo = v;
    if (v > hi) hi = v;
  }
  return {lo, hi};
}

// First half of compression: per-level scale and bias, grid minimum and
// maximum, from each level's own minimum and maximum in range[k].
void compute_ga_gb(int nl, int mode, float* ga, float* gb, float* min_out, float* max_out,
                   const LevelRange* range, bool* constant) {
  float gmin = 1.0e30f, gmax = -1.0e30f;
  for (int k = 0; k < nl; k++) {
    if (range[k].min < gmin) gmin = range[k].min;
    if (range[k].max > gmax) gmax = range[k].max;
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

// The codes of n values: trunc((v - b) * m) clamped to 0 .. top, or the
// missing code for a value stored as missing.
template <typename Code>
void code_values(const float* d, Code* c, int64_t n, float b, float m) {
  constexpr float top = sizeof(Code) == 1 ? 254.0f : 65534.0f;
  constexpr Code missing = sizeof(Code) == 1 ? 255 : 65535;
  int64_t i = 0;
#if defined(TLG_WIDE)
  if (wide) i = code_8(d, c, n, b, m);
#endif
#if defined(__SSE2__)
  const __m128 vb = _mm_set1_ps(b), vm = _mm_set1_ps(m), vtop = _mm_set1_ps(top);
  const __m128 zero = _mm_setzero_ps(), big = _mm_set1_ps(1.0e30f);
  const __m128 ninf = _mm_set1_ps(-INFINITY);
  // The codes of four values as 32-bit integers, the missing code where the
  // value is stored as missing. max and min take their second operand when
  // the first is NaN or equal, as the plain clamps leave 0 and top.
  auto four = [&](const float* p) {
    const __m128 v = _mm_loadu_ps(p);
    const __m128 x = _mm_min_ps(_mm_max_ps(_mm_mul_ps(_mm_sub_ps(v, vb), vm), zero), vtop);
    const __m128i k = _mm_cvttps_epi32(x);
    const __m128i absent =
        _mm_castps_si128(_mm_or_ps(_mm_cmpeq_ps(v, ninf), _mm_cmpnlt_ps(v, big)));
    return _mm_or_si128(_mm_andnot_si128(absent, k),
                        _mm_and_si128(absent, _mm_set1_epi32(missing)));
  };
  if constexpr (sizeof(Code) == 1) {
    for (; i + 16 <= n; i += 16) {
      const __m128i lo = _mm_packs_epi32(four(d + i), four(d + i + 4));
      const __m128i hi = _mm_packs_epi32(four(d + i + 8), four(d + i + 12));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(c + i), _mm_packus_epi16(lo, hi));
    }
  } else {
    // Unsigned 16-bit packing from signed: shift by 32768 and back.
    const __m128i half = _mm_set1_epi32(32768), flip = _mm_set1_epi16(-32768);
    for (; i + 8 <= n; i += 8) {
      const __m128i a = _mm_sub_epi32(four(d + i), half), b4 = _mm_sub_epi32(four(d + i + 4), half);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(c + i),
                       _mm_xor_si128(_mm_packs_epi32(a, b4), flip));
    }
  }
#endif
  for (; i < n; i++) {
    const float v = d[i];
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

template <typename Code>
void code_levels(int64_t plane, int nl, const float* data, Code* codes, const float* ga,
                 const float* gb, bool constant) {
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
    code_values(d, c, plane, gb[k] - guard, 1.0f / a);
  }
}

}  // namespace
}  // namespace talvor::tlg

using talvor::tlg::absent;
using talvor::tlg::v4f;
using talvor::tlg::v4i;

namespace talvor::tlg {
namespace {

// The second half, and the 4-byte codes of a grid whose scan did not copy.
void compress_scanned(int nr, int nc, int nl, int mode, const float* data, const LevelRange* range,
                      bool copied, void* codes, float* ga, float* gb, float* min, float* max) {
  const int64_t plane = nr > 0 && nc > 0 ? static_cast<int64_t>(nr) * nc : 0;
  bool constant = false;
  compute_ga_gb(nl, mode, ga, gb, min, max, range, &constant);
  if (mode == 1) {
    code_levels(plane, nl, data, static_cast<uint8_t*>(codes), ga, gb, constant);
  } else if (mode == 2) {
    code_levels(plane, nl, data, static_cast<uint16_t*>(codes), ga, gb, constant);
  } else if (!copied) {
    float* out = static_cast<float*>(codes);
    for (int64_t i = 0; i < plane * nl; i++) out[i] = std::isfinite(data[i]) ? data[i] : MISSING;
  }
}

}  // namespace
}  // namespace talvor::tlg

void tlgScanValues(const float* values, int64_t n, float* min, float* max) {
  const talvor::tlg::LevelRange r = talvor::tlg::scan_level(values, n > 0 ? n : 0, nullptr);
  *min = r.min;
  *max = r.max;
}

void tlgCompressGridScanned(int nr, int nc, int nl, int mode, const float* data,
                            const float* level_min, const float* level_max, void* codes,
                            float* ga, float* gb, float* min, float* max) {
  using namespace talvor::tlg;
  if (nl < 0) nl = 0;
  if (nl > MAXLEVELS) nl = MAXLEVELS;
  LevelRange range[MAXLEVELS];
  for (int k = 0; k < nl; k++) range[k] = {level_min[k], level_max[k]};
  compress_scanned(nr, nc, nl, mode, data, range, false, codes, ga, gb, min, max);
}

void tlgCompressGrid(int nr, int nc, int nl, int mode, const float* data, void* codes,
                     float* ga, float* gb, float* min, float* max) {
  using namespace talvor::tlg;
  if (nl < 0) nl = 0;
  if (nl > MAXLEVELS) nl = MAXLEVELS;
  const int64_t plane = nr > 0 && nc > 0 ? static_cast<int64_t>(nr) * nc : 0;
  // The 4-byte codes are copied in the same pass that scans the values.
  float* copy = mode == 1 || mode == 2 ? nullptr : static_cast<float*>(codes);
  LevelRange range[MAXLEVELS];
  for (int k = 0; k < nl; k++)
    range[k] = scan_level(data + k * plane, plane, copy ? copy + k * plane : nullptr);
  compress_scanned(nr, nc, nl, mode, data, range, true, codes, ga, gb, min, max);
}

namespace talvor::tlg {
namespace {

// One level of one-byte codes: b + a * code in single precision, the missing
// code 255 as MISSING, and with Snap every value of magnitude below e raised
// to e. The vector path and the scalar rest give the same bits.
template <bool Snap>
void decode_level_1(const uint8_t* ck, float* out, int64_t n, float a, float b, float e) {
  int64_t i = 0;
#if defined(TLG_WIDE)
  if (wide) i = decode_8<uint8_t, Snap>(ck, out, n, a, b, e);
#endif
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
      // Eight or four codes at a time on vectors, then the rest one by one.
      const v4f va = {a, a, a, a}, vb = {b, b, b, b};
      const v4f vmissing = {MISSING, MISSING, MISSING, MISSING};
      int64_t i = 0;
#if defined(TLG_WIDE)
      if (talvor::tlg::wide) i = talvor::tlg::decode_8<uint16_t, false>(ck, out, plane, a, b, 0.0f);
#endif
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
