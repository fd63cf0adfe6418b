// Wind vector slices.
//
// A slice samples the three wind components of its set (W may be absent)
// at every step-th grid point of a level, or at every step-th level of
// evenly spaced samples along a vertical plane, and turns each sample into
// line segments in grid coordinates:
//
//   wind vector  d = (v k Vscale[r][c], u k Uscale[r][c], w k Wscale[l]) in
//                (row, column, level) order, k = 3 x scale x TrajStep: the
//                distance the air moves in 3 x scale trajectory steps.
//   arrow        base B, tip B + d and two head points 0.2 d behind the tip,
//                offset by +-s, s = d x side scaled to 0.1 |d|.
//   barb         a shaft of length step pointing into the wind (its
//                direction that of d at scale 1: whatever the scale),
//                pennants of 50 knots, feathers of 10 and half feathers of
//                5, spaced d/6 beyond the shaft's end on the side sign x
//                (d x side); a calm (below 1 knot) is a small cross of
//                three segments.
//
// The vertices are compressed into box coordinates and stored through the
// storing protocol; a slice that cannot get its grids or memory leaves the
// record as it was.
#include "engine/wind_slices.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <new>

#include "common/rules.h"
#include "engine/context.h"
#include "engine/contour_slices.h"
#include "engine/graphics.h"
#include "engine/grid_cache.h"
#include "engine/pool.h"
#include "engine/tasks.h"
#include "engine/transforms.h"

namespace talvor::engine {
namespace {

// Shortest arrows drawn, in grid units.
constexpr float MIN_ARROW_H = 0.05f, MIN_ARROW_V = 0.01f;
// A density of 1e-6 already puts one sample on the whole grid; a longer step
// would only make the barbs longer than any box.
constexpr int64_t MAX_STEP = 1000000;

// The working vertex list in grid coordinates; one task runs at a time, so
// the storage is kept between calls.
struct WindList {
  float row[WIND_MAX_VERTS], col[WIND_MAX_VERTS], lev[WIND_MAX_VERTS];
  int n = 0;
};

WindList* wind_list() {
  static std::unique_ptr<WindList> list(new (std::nothrow) WindList);
  return list.get();
}

bool time_ok(const talvor_context* c, int t) { return t >= 0 && t < c->NumTimes && t < MAXTIMES; }
bool var_ok(const talvor_context* c, int v) { return v >= 0 && v < c->NumVars && v < MAXVARS; }

// The wind variables of a set: false unless U and V are usable and W is
// usable or -1.
bool set_vars(const talvor_context* c, int set, int* u, int* v, int* w) {
  if (set < 0 || set > 1) return false;
  *u = c->Uvar[set], *v = c->Vvar[set], *w = c->Wvar[set];
  return var_ok(c, *u) && var_ok(c, *v) && (*w == -1 || var_ok(c, *w));
}

// Density outside [0, 1], NaN and exactly 0 (an endless step) count as 1.
float used_density(float d) { return d > 0.0f && d <= 1.0f ? d : 1.0f; }

int64_t sample_step(float density) {
  const int64_t s = saturate_cast<int64_t>(1.0 / static_cast<double>(density));
  return s < 1 ? 1 : (s > MAX_STEP ? MAX_STEP : s);
}

int clamp_index(int64_t i, int hi) { return i < 0 ? 0 : (i > hi ? hi : static_cast<int>(i)); }

void cross(const float a[3], const float b[3], float out[3]) {
  out[0] = a[1] * b[2] - a[2] * b[1];
  out[1] = a[2] * b[0] - a[0] * b[2];
  out[2] = a[0] * b[1] - a[1] * b[0];
}

float length(const float a[3]) { return std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]); }

// d x side, falling back on the level and then the column axis when the wind
// runs along the side vector (the cross product would have no direction).
float side_cross(const float d[3], const float side[3], float out[3]) {
  static constexpr float level_axis[3] = {0.0f, 0.0f, 1.0f}, column_axis[3] = {0.0f, 1.0f, 0.0f};
  cross(d, side, out);
  float len = length(out);
  if (!(len > 1.0e-12f)) {
    cross(d, level_axis, out);
    len = length(out);
  }
  if (!(len > 1.0e-12f)) {
    cross(d, column_axis, out);
    len = length(out);
  }
  return len;
}

void put(WindList& L, float r, float c, float l) {
  L.row[L.n] = r, L.col[L.n] = c, L.lev[L.n] = l;
  ++L.n;
}

// Appends an arrow at B; side null chooses the horizontal slice's side
// vector.
void make_arrow(WindList& L, const float B[3], const float d[3], const float* side,
                float minlen) {
  const float len = length(d);
  if (!(len >= minlen)) return;
  static constexpr float level_axis[3] = {0.0f, 0.0f, 1.0f}, column_axis[3] = {0.0f, 1.0f, 0.0f};
  if (!side) side = std::fabs(d[2]) > len / 2.0f ? column_axis : level_axis;
  float s[3];
  const float slen = side_cross(d, side, s);
  if (!(slen > 1.0e-12f)) return;
  const float f = 0.1f * len / slen;
  for (float& x : s) x *= f;
  put(L, B[0], B[1], B[2]);
  put(L, B[0] + d[0], B[1] + d[1], B[2] + d[2]);
  put(L, B[0] + 0.8f * d[0] + s[0], B[1] + 0.8f * d[1] + s[1], B[2] + 0.8f * d[2] + s[2]);
  put(L, B[0] + 0.8f * d[0] - s[0], B[1] + 0.8f * d[1] - s[1], B[2] + 0.8f * d[2] - s[2]);
}

// Barb parts of a speed in knots.
struct BarbParts {
  bool calm;
  long long pennants, tens, halves;
};

BarbParts barb_parts(float u, float v, float w) {
  const double knots = std::sqrt(static_cast<double>(u * u + v * v + w * w)) * WIND_KNOTS_PER_MS;
  if (!(knots >= 1.0)) return {true, 0, 0, 0};
  // A wind this strong is no weather; the cap keeps the counts exact integers.
  const long long n = static_cast<long long>(std::trunc(knots < 1.0e15 ? knots : 1.0e15)) + 2;
  return {false, n / 50, (n % 50) / 10, (n % 10) / 5};
}

long long parts_vertex_count(const BarbParts& p) {
  if (p.calm) return 6;
  return 2 + (p.pennants > 0 ? 6 * p.pennants + 2 : 0) + 2 * p.tens + 2 * p.halves;
}

int barb(float sigma, float u, float v, float w, float d[3], const float side[3], float row,
         float col, float lev, float rows[], float cols[], float levs[], int step, int* count,
         int limit) {
  if (is_missing(u) || is_missing(v) || is_missing(w)) return 1;
  const BarbParts parts = barb_parts(u, v, w);
  const long long need = parts_vertex_count(parts);
  if (*count < 0 || need > static_cast<long long>(limit) - *count) return 0;
  int n = *count;
  auto put3 = [&](float r, float c, float l) { rows[n] = r, cols[n] = c, levs[n] = l, ++n; };
  const float fs = static_cast<float>(step);
  if (parts.calm) {
    const float h = fs / 6.0f;
    put3(row - h, col, lev), put3(row + h, col, lev);
    put3(row, col - h, lev), put3(row, col + h, lev);
    put3(row, col, lev - h), put3(row, col, lev + h);
    *count = n;
    return 1;
  }
  const float dlen = length(d);
  if (!(dlen > 0.0f) || !std::isfinite(dlen)) return 1;
  for (int i = 0; i < 3; ++i) d[i] *= fs / dlen;
  float p[3];
  const float plen = side_cross(d, side, p);
  if (!(plen > 1.0e-12f)) return 1;
  for (float& x : p) x *= sigma * fs / 6.0f / plen;
  const float e[3] = {d[0] / 6.0f, d[1] / 6.0f, d[2] / 6.0f};
  float E[3] = {row - d[0] - e[0], col - d[1] - e[1], lev - d[2] - e[2]};
  // One segment from E + a to E + b.
  auto seg = [&](const float a[3], const float b[3]) {
    put3(E[0] + a[0], E[1] + a[1], E[2] + a[2]);
    put3(E[0] + b[0], E[1] + b[1], E[2] + b[2]);
  };
  const float zero[3] = {0.0f, 0.0f, 0.0f};
  const float half[3] = {(e[0] + p[0]) / 2.0f, (e[1] + p[1]) / 2.0f, (e[2] + p[2]) / 2.0f};
  const float back[3] = {-e[0], -e[1], -e[2]};
  put3(row, col, lev);
  put3(row - d[0], col - d[1], lev - d[2]);
  auto advance = [&] {
    for (int i = 0; i < 3; ++i) E[i] += e[i];
  };
  for (long long i = 0; i < parts.pennants; ++i) {
    seg(zero, p);
    seg(zero, half);
    seg(p, e);
    advance();
    if (i == 0) seg(zero, back);
  }
  for (long long i = 0; i < parts.tens; ++i) {
    seg(p, e);
    advance();
  }
  for (long long i = 0; i < parts.halves; ++i) {
    seg(half, e);
    advance();
  }
  *count = n;
  return 1;
}

// The wind vector of a sample in grid units.
void wind_vector(const talvor_context* c, float u, float v, float w, float k, int r, int col, int l,
                 float d[3]) {
  d[0] = v * k * c->Vscale[r][col];
  d[1] = u * k * c->Uscale[r][col];
  d[2] = w * k * c->Wscale[l];
}

// The factor of the wind vector: an arrow is as long as 3 x scale
// trajectory steps of the wind; a barb's shaft has a length of its own and
// takes only its direction, from the wind itself (a scaled vector of scale 0
// or of a huge scale has none).
float wind_factor(const talvor_context* c, bool barbs, float scale) {
  return barbs ? 1.0f : 3.0f * scale * c->TrajStep;
}

// One sample: an arrow or a barb; false when a barb found no room.
bool sample(WindList& L, float sigma, bool barbs, float u, float v, float w, float d[3],
            const float B[3], const float* side, float minlen, int step) {
  if (!barbs) {
    make_arrow(L, B, d, side, minlen);
    return true;
  }
  static constexpr float level_axis[3] = {0.0f, 0.0f, 1.0f};
  return barb(sigma, u, v, w, d, side ? side : level_axis, B[0], B[1], B[2], L.row, L.col, L.lev,
              step, &L.n, WIND_MAX_VERTS) != 0;
}

// Compresses the list into the result's vertices (none when out of memory).
template <typename G>
void compress(talvor_context* ctx, int time, int var, const WindList& L, G& result) {
  result.verts = nullptr;
  result.numverts = 0;
  if (L.n <= 0) return;
  auto* v = static_cast<int16_t(*)[3]>(allocate(ctx, int64_t{6} * L.n));
  if (!v) return;
  if (!grid_to_compXYZ(ctx, time, var, L.n, L.row, L.col, L.lev, v)) {
    deallocate(ctx, v, int64_t{6} * L.n);
    return;
  }
  result.verts = v;
  result.numverts = L.n;
}

// True while a sample still finds its room in the list.
bool room(const WindList& L) { return L.n + WIND_SAMPLE_ROOM <= WIND_MAX_VERTS - 1; }

}  // namespace

float barb_side_sign(const talvor_context* ctx) {
  if (ctx->Projection == 0) return -1.0f;
  float lat = 0.0f, lon = 0.0f;
  rowcol_to_latlon(ctx, 0, 0, static_cast<float>(ctx->Nr / 2), static_cast<float>(ctx->Nc / 2),
                   &lat, &lon);
  return lat < 0.0f ? 1.0f : -1.0f;
}

long long barb_vertex_count(float u, float v, float w) {
  return parts_vertex_count(barb_parts(u, v, w));
}

int make_barb(const talvor_context* ctx, float u, float v, float w, float d[3], const float side[3],
              float row, float col, float lev, float rows[], float cols[], float levs[], int step,
              int* count, int limit) {
  return barb(barb_side_sign(ctx), u, v, w, d, side, row, col, lev, rows, cols, levs, step, count,
              limit);
}

void calc_hwindslice(talvor_context* ctx, int time, int set, float level, float scale,
                     float density, int /*threadnum*/) {
  int uv, vv, wv;
  if (!ctx || !time_ok(ctx, time) || !level_ok(level) || !set_vars(ctx, set, &uv, &vv, &wv))
    return;
  WindList* L = wind_list();
  if (!L) return;
  density = used_density(density);
  const int64_t step = sample_step(density);
  const int nr = ctx->Nr, nc = ctx->Nc;
  const int64_t plane = int64_t{nr} * nc;

  float* U = variable_hslice(ctx, time, uv, level, 0);
  float* V = U ? variable_hslice(ctx, time, vv, level, 0) : nullptr;
  float* W = V && wv >= 0 ? variable_hslice(ctx, time, wv, level, 0) : nullptr;
  auto give_back = [&] {
    deallocate(ctx, W, plane * 4);
    deallocate(ctx, V, plane * 4);
    deallocate(ctx, U, plane * 4);
  };
  if (!U || !V || (wv >= 0 && !W)) {
    give_back();
    return;
  }

  const bool barbs = ctx->WindBarbs != 0;
  const float sigma = barbs ? barb_side_sign(ctx) : -1.0f;
  const float kd = wind_factor(ctx, barbs, scale);
  const int l = clamp_index(saturate_cast<int64_t>(level), (ctx->MaxNl > 0 && ctx->MaxNl <= MAXLEVELS ? ctx->MaxNl : MAXLEVELS) - 1);
  L->n = 0;
  bool full = false;
  for (int64_t r = 0; r < nr && !full; r += step)
    for (int64_t c = 0; c < nc; c += step) {
      if (!room(*L)) {
        full = true;
        break;
      }
      const int64_t i = c + nc * r;
      const float u = U[i], v = V[i], w = W ? W[i] : 0.0f;
      if (is_missing(u) || is_missing(v) || is_missing(w)) continue;
      float d[3];
      wind_vector(ctx, u, v, w, kd, static_cast<int>(r), static_cast<int>(c), l, d);
      const float B[3] = {static_cast<float>(r), static_cast<float>(c), level};
      sample(*L, sigma, barbs, u, v, w, d, B, nullptr, MIN_ARROW_H, static_cast<int>(step));
    }
  give_back();

  hwind_graphic result{};
  result.numboxverts =
      make_horizontal_rectangle(ctx, time, uv, ctx->CurvedBox, level, &result.boxverts);
  compress(ctx, time, uv, *L, result);
  result.uvar = uv, result.vvar = vv, result.wvar = wv;
  result.level = level;
  result.density = density;
  result.scale = scale;
  result.barbs = ctx->WindBarbs;
  store_hwind(ctx, time, set, result);
}

void calc_vwindslice(talvor_context* ctx, int time, int set, float r1, float c1, float r2,
                     float c2, float scale, float density, int /*threadnum*/) {
  int uv, vv, wv;
  if (!ctx || !time_ok(ctx, time) || !set_vars(ctx, set, &uv, &vv, &wv)) return;
  const int low = ctx->LowLev[uv];
  if (ctx->LowLev[vv] != low || (wv >= 0 && ctx->LowLev[wv] != low)) return;
  const int rows = ctx->Nl[uv];
  const int nr = ctx->Nr, nc = ctx->Nc;
  if (rows < 1 || nr < 2 || nc < 2) return;
  WindList* L = wind_list();
  if (!L) return;
  density = used_density(density);
  const int64_t step = sample_step(density);
  // At least the two end points, or the sample step below has no length.
  int samples = saturate_cast<int>(static_cast<double>(density) * (nr > nc ? nr : nc));
  if (samples < 2) samples = 2;

  const float rmax = static_cast<float>(nr - 1), cmax = static_cast<float>(nc - 1);
  const float R1 = clamp_to(r1, rmax), C1 = clamp_to(c1, cmax);
  const float R2 = clamp_to(r2, rmax), C2 = clamp_to(c2, cmax);

  // A variable with fewer levels than U has no values above its top.
  const int vars[3] = {uv, vv, wv};
  int levels[3] = {0, 0, 0};
  float* slice[3] = {nullptr, nullptr, nullptr};
  auto give_back = [&] {
    for (int j = 2; j >= 0; --j) deallocate(ctx, slice[j], int64_t{levels[j]} * samples * 4);
  };
  for (int j = 0; j < 3; ++j) {
    if (vars[j] < 0) continue;
    levels[j] = ctx->Nl[vars[j]] < rows ? ctx->Nl[vars[j]] : rows;
    float* grid = levels[j] > 0 ? get_grid(ctx, time, vars[j]) : nullptr;
    if (grid) {
      slice[j] = extract_vslice(ctx, grid, R1, C1, R2, C2, levels[j], samples, 0);
      release_grid(ctx, time, vars[j], grid);
    }
    if (!slice[j]) {
      levels[j] = 0;
      give_back();
      return;
    }
  }

  const float steps = static_cast<float>(samples - 1);
  const float dr = (R2 - R1) / steps, dc = (C2 - C1) / steps;
  float side[3] = {dc, dr, 0.0f};
  const float sl = length(side);
  if (sl > 0.0f) {
    side[0] /= sl, side[1] /= sl;
  } else {
    side[0] = 1.0f;  // both end points at one place: any horizontal axis
  }
  const bool barbs = ctx->WindBarbs != 0;
  const float sigma = barbs ? barb_side_sign(ctx) : -1.0f;
  const float kd = wind_factor(ctx, barbs, scale);
  const int lmax = (ctx->MaxNl > 0 && ctx->MaxNl <= MAXLEVELS ? ctx->MaxNl : MAXLEVELS) - 1;
  auto value = [&](int j, int64_t kk, int i) {
    if (kk >= levels[j]) return MISSING;
    return slice[j][kk * samples + i];
  };
  // Equal end points put every sample on one point: its profile is drawn
  // once, not once per sample.
  const int drawn = R1 == R2 && C1 == C2 ? 1 : samples;
  L->n = 0;
  bool full = false;
  for (int64_t kk = 0; kk < rows && !full; kk += step)
    for (int i = 0; i < drawn; ++i) {
      if (!room(*L)) {
        full = true;
        break;
      }
      const float u = value(0, kk, i), v = value(1, kk, i), w = wv >= 0 ? value(2, kk, i) : 0.0f;
      if (is_missing(u) || is_missing(v) || is_missing(w)) continue;
      const float row = R1 + static_cast<float>(i) * dr, col = C1 + static_cast<float>(i) * dc;
      const float lev = static_cast<float>(kk + low);
      float d[3];
      wind_vector(ctx, u, v, w, kd, clamp_index(static_cast<int64_t>(row), nr - 1),
                  clamp_index(static_cast<int64_t>(col), nc - 1), clamp_index(kk + low, lmax), d);
      const float B[3] = {row, col, lev};
      sample(*L, sigma, barbs, u, v, w, d, B, side, MIN_ARROW_V, static_cast<int>(step));
    }
  give_back();

  vwind_graphic result{};
  result.numboxverts = make_vertical_rectangle(ctx, time, uv, ctx->CurvedBox, R1, C1, R2, C2,
                                               samples, &result.boxverts);
  compress(ctx, time, uv, *L, result);
  result.uvar = uv, result.vvar = vv, result.wvar = wv;
  result.r1 = r1, result.c1 = c1, result.r2 = r2, result.c2 = c2;
  result.density = density;
  result.scale = scale;
  result.barbs = ctx->WindBarbs;
  store_vwind(ctx, time, set, result);
}

}  // namespace talvor::engine
