// Stream slices and the streamline engine.
//
// The engine traces streamlines through a 2-D field of two speeds (a along
// the columns, b along the rows, in grid units per second) by Euler steps of
// dt = TrajStep / density, with the field bilinear between grid points. It
// keeps three byte grids over the field:
//
//   start cells  n x n: where streamlines begin, one from the centre of each
//                cell that no streamline has crossed yet; the cells
//                (1 + 3i, 1 + 3j) start at 0 and put an arrow head on the
//                first streamline through them.
//   used cells   n x n: crossed or started cells; none starts there again.
//   end cells    4n x 4n: crossed cells; a streamline entering one stops,
//                so neighbouring streamlines do not run on top of each
//                other. More than 100 steps in one end cell (a stagnation
//                point, a closed eddy) stop it too.
//
// Each streamline is traced forward and then backward from its start; it
// ends at the field's last row or column, at a missing value, in a crossed
// cell, where a step no longer moves it (calm air), or when the vertex list
// is full (which ends all tracing). Every trace is bounded: it either leaves
// its end cell within 100 steps or stops, and it can enter each of the
// 16 n^2 end cells once.
//
// The tasks build the fields from the wind variables (speeds scaled to grid
// units), run the engine and store the segments through the storing
// protocol; a slice that cannot get its grids or memory leaves the record as
// it was.
#include "engine/stream_slices.h"

#include <cmath>
#include <cstdint>
#include <cstring>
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

constexpr int MAX_STEPS_IN_CELL = 100;

struct Tracer {
  const float* a;
  const float* b;
  int nr, nc, n;
  float sr, sc, dt;
  uint8_t *start, *used, *end;
  float *rows, *cols;
  int limit, count;

  static int cell_of(float x, int cells, int points) {
    const float f = x * static_cast<float>(cells) / static_cast<float>(points - 1);
    const int i = f > 0.0f ? static_cast<int>(f) : 0;
    return i < cells ? i : cells - 1;
  }
  int cell(float row, float col) const { return cell_of(row, n, nr) * n + cell_of(col, n, nc); }
  int end_cell(float row, float col) const {
    return cell_of(row, 4 * n, nr) * 4 * n + cell_of(col, 4 * n, nc);
  }
  void put(float row, float col) {
    rows[count] = row;
    cols[count] = col;
    ++count;
  }

  // One streamline from (row, col) in direction dir (+1 or -1), starting in
  // end cell ecell; 0 when the vertex list is full.
  int trace(float row, float col, float dir, int ecell) {
    int same = 0;
    for (;;) {
      int r0 = static_cast<int>(row), c0 = static_cast<int>(col);
      if (r0 > nr - 2) r0 = nr - 2;
      if (c0 > nc - 2) c0 = nc - 2;
      const float fr = row - static_cast<float>(r0), fc = col - static_cast<float>(c0);
      const int64_t i00 = int64_t{r0} * nc + c0, i10 = i00 + nc;
      const float a00 = a[i00], a01 = a[i00 + 1], a10 = a[i10], a11 = a[i10 + 1];
      const float b00 = b[i00], b01 = b[i00 + 1], b10 = b[i10], b11 = b[i10 + 1];
      if (is_missing(a00) || is_missing(a01) || is_missing(a10) || is_missing(a11) ||
          is_missing(b00) || is_missing(b01) || is_missing(b10) || is_missing(b11))
        return 1;
      const float w00 = (1.0f - fr) * (1.0f - fc), w01 = (1.0f - fr) * fc;
      const float w10 = fr * (1.0f - fc), w11 = fr * fc;
      const float va = a00 * w00 + a01 * w01 + a10 * w10 + a11 * w11;
      const float vb = b00 * w00 + b01 * w01 + b10 * w10 + b11 * w11;

      if (count > limit - 2) return 0;
      const float step_r = vb * dt, step_c = va * dt;
      const float nrow = row + dir * step_r, ncol = col + dir * step_c;
      // A step that does not move (calm air) draws nothing and never will.
      if (nrow == row && ncol == col) return 1;
      if (!(nrow >= 0.0f && nrow < static_cast<float>(nr - 1) && ncol >= 0.0f &&
            ncol < static_cast<float>(nc - 1)))
        return 1;
      const int ec = end_cell(nrow, ncol);
      if (ec != ecell) {
        if (end[ec]) return 1;
        end[ec] = 1;
        ecell = ec;
        same = 0;
      }
      if (++same > MAX_STEPS_IN_CELL) return 1;
      put(row, col);
      put(nrow, ncol);
      const int uc = cell(nrow, ncol);
      used[uc] = 1;
      if (start[uc] == 0) {
        if (count > limit - 4) return 0;
        start[uc] = 1;
        // The head points downstream on the backward trace too: along the
        // wind, not along the direction of tracing.
        float p = step_r, q = step_c;
        const float len = std::sqrt(p * p + q * q);
        if (len >= 1.0e-9f) p /= len, q /= len;
        put(nrow, ncol);
        put(nrow - sr * (p + q), ncol + sc * (p - q));
        put(nrow, ncol);
        put(nrow - sr * (p - q), ncol - sc * (p + q));
      }
      row = nrow;
      col = ncol;
    }
  }
};

bool time_ok(const talvor_context* c, int t) { return t >= 0 && t < c->NumTimes && t < MAXTIMES; }
bool var_ok(const talvor_context* c, int v) { return v >= 0 && v < c->NumVars && v < MAXVARS; }

int clamp_index(int64_t i, int hi) { return i < 0 ? 0 : (i > hi ? hi : static_cast<int>(i)); }

// The working lists of a stream slice; one task runs at a time, so the
// storage is kept between calls.
struct StreamList {
  float row[STREAM_MAX_VERTS], col[STREAM_MAX_VERTS], lev[STREAM_MAX_VERTS];
};

StreamList* stream_list() {
  static std::unique_ptr<StreamList> list(new (std::nothrow) StreamList);
  return list.get();
}

// A speed times its grid-unit scale; missing stays missing (a scaled
// missing value could fall below the missing threshold).
float scaled(float v, float s) { return is_missing(v) ? MISSING : v * s; }

template <typename G>
void compress(talvor_context* ctx, int time, int var, const StreamList& L, int n, G& result) {
  result.verts = nullptr;
  result.numverts = 0;
  if (n <= 0) return;
  auto* v = static_cast<int16_t(*)[3]>(allocate(ctx, int64_t{6} * n));
  if (!v) return;
  if (!grid_to_compXYZ(ctx, time, var, n, L.row, L.col, L.lev, v)) {
    deallocate(ctx, v, int64_t{6} * n);
    return;
  }
  result.verts = v;
  result.numverts = n;
}

}  // namespace

int stream(talvor_context* ctx, const float a[], const float b[], int nr, int nc, float density,
           float rows[], float cols[], int limit, int* count) {
  *count = 0;
  if (!(density == density)) density = 1.0f;
  density = density < 0.5f ? 0.5f : (density > 2.0f ? 2.0f : density);
  const int n = static_cast<int>(15.0001f * density);
  const int64_t cells = int64_t{n} * n;
  auto* start = static_cast<uint8_t*>(allocate(ctx, cells));
  auto* used = start ? static_cast<uint8_t*>(allocate(ctx, cells)) : nullptr;
  auto* end = used ? static_cast<uint8_t*>(allocate(ctx, 16 * cells)) : nullptr;
  if (!end) {
    deallocate(ctx, used, cells);
    deallocate(ctx, start, cells);
    return 0;
  }
  std::memset(start, 1, size_t(cells));
  for (int i = 1; i < n; i += 3)
    for (int j = 1; j < n; j += 3) start[i * n + j] = 0;
  std::memset(used, 0, size_t(cells));
  std::memset(end, 0, size_t(16 * cells));

  // A field of one row or column has no cell to trace through.
  if (nr >= 2 && nc >= 2 && a && b && rows && cols && limit > 0) {
    Tracer T{a,     b,    nr,   nc,   n,     0.02f * static_cast<float>(nr) / density,
             0.02f * static_cast<float>(nc) / density, ctx->TrajStep / density,
             start, used, end,  rows, cols, limit, 0};
    bool full = false;
    for (int i = 0; i < n && !full; ++i)
      for (int j = 0; j < n && !full; ++j) {
        const int idx = j * n + i;  // row cell j, column cell i
        if (used[idx]) continue;
        used[idx] = 1;
        const float row = static_cast<float>(nr - 1) * (static_cast<float>(j) + 0.5f) / static_cast<float>(n);
        const float col = static_cast<float>(nc - 1) * (static_cast<float>(i) + 0.5f) / static_cast<float>(n);
        const int ec = T.end_cell(row, col);
        end[ec] = 1;
        full = !T.trace(row, col, 1.0f, ec) || !T.trace(row, col, -1.0f, ec);
      }
    *count = T.count;
  }
  deallocate(ctx, end, 16 * cells);
  deallocate(ctx, used, cells);
  deallocate(ctx, start, cells);
  return 1;
}

void calc_hstreamslice(talvor_context* ctx, int time, int set, float level, float density,
                       int /*threadnum*/) {
  if (!ctx || !time_ok(ctx, time) || set < 0 || set > 1 || !level_ok(level)) return;
  const int uv = ctx->Uvar[set], vv = ctx->Vvar[set];
  if (!var_ok(ctx, uv) || !var_ok(ctx, vv)) return;
  StreamList* L = stream_list();
  if (!L) return;
  const int nr = ctx->Nr, nc = ctx->Nc;
  const int64_t plane = int64_t{nr} * nc;
  float* U = variable_hslice(ctx, time, uv, level, 0);
  float* V = U ? variable_hslice(ctx, time, vv, level, 0) : nullptr;
  if (!V) {
    deallocate(ctx, U, plane * 4);
    return;
  }
  for (int r = 0; r < nr; ++r)
    for (int c = 0; c < nc; ++c) {
      const int64_t i = int64_t{r} * nc + c;
      U[i] = scaled(U[i], ctx->Uscale[r][c]);
      V[i] = scaled(V[i], ctx->Vscale[r][c]);
    }
  int n = 0;
  stream(ctx, U, V, nr, nc, density, L->row, L->col, STREAM_MAX_VERTS, &n);
  for (int i = 0; i < n; ++i) L->lev[i] = level;
  deallocate(ctx, V, plane * 4);
  deallocate(ctx, U, plane * 4);

  hstream_graphic result{};
  result.numboxverts =
      make_horizontal_rectangle(ctx, time, uv, ctx->CurvedBox, level, &result.boxverts);
  compress(ctx, time, uv, *L, n, result);
  result.uvar = uv, result.vvar = vv;
  result.level = level;
  result.density = density;
  store_hstream(ctx, time, set, result);
}

void calc_vstreamslice(talvor_context* ctx, int time, int set, float r1, float c1, float r2,
                       float c2, float density, int /*threadnum*/) {
  if (!ctx || !time_ok(ctx, time) || set < 0 || set > 1) return;
  const int uv = ctx->Uvar[set], vv = ctx->Vvar[set], wv = ctx->Wvar[set];
  if (!var_ok(ctx, uv) || !var_ok(ctx, vv) || !var_ok(ctx, wv)) return;
  const int low = ctx->LowLev[uv];
  if (ctx->LowLev[vv] != low || ctx->LowLev[wv] != low) return;
  const int rows = ctx->Nl[uv];
  const int nr = ctx->Nr, nc = ctx->Nc;
  const int samples = nr > nc ? nr : nc;
  if (rows < 1 || nr < 2 || nc < 2) return;
  StreamList* L = stream_list();
  if (!L) return;
  const float rmax = static_cast<float>(nr - 1), cmax = static_cast<float>(nc - 1);
  const float R1 = clamp_to(r1, rmax), C1 = clamp_to(c1, cmax);
  const float R2 = clamp_to(r2, rmax), C2 = clamp_to(c2, cmax);
  const int64_t field = int64_t{rows} * samples;

  // A variable with fewer levels than U has no values above its top.
  const int vars[3] = {uv, vv, wv};
  int levels[3] = {0, 0, 0};
  float* slice[3] = {nullptr, nullptr, nullptr};
  float* a = nullptr;
  float* b = nullptr;
  auto give_back = [&] {
    deallocate(ctx, b, field * 4);
    deallocate(ctx, a, field * 4);
    for (int j = 2; j >= 0; --j) deallocate(ctx, slice[j], int64_t{levels[j]} * samples * 4);
  };
  for (int j = 0; j < 3; ++j) {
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
  a = static_cast<float*>(allocate(ctx, field * 4));
  b = a ? static_cast<float*>(allocate(ctx, field * 4)) : nullptr;
  if (!b) {
    give_back();
    return;
  }

  const float steps = static_cast<float>(samples - 1);
  const float dr = (R2 - R1) / steps, dc = (C2 - C1) / steps;
  const float DR = R2 - R1, DC = C2 - C1;
  float L2 = DR * DR + DC * DC;
  if (!(L2 > 1.0e-7f)) L2 = 1.0f;
  const int lmax = (ctx->MaxNl > 0 && ctx->MaxNl <= MAXLEVELS ? ctx->MaxNl : MAXLEVELS) - 1;
  auto value = [&](int j, int k, int i) {
    return k < levels[j] ? slice[j][int64_t{k} * samples + i] : MISSING;
  };
  for (int i = 0; i < samples; ++i) {
    const int r = clamp_index(static_cast<int64_t>(R1 + static_cast<float>(i) * dr), nr - 1);
    const int c = clamp_index(static_cast<int64_t>(C1 + static_cast<float>(i) * dc), nc - 1);
    for (int k = 0; k < rows; ++k) {
      const int64_t p = int64_t{k} * samples + i;
      const float u = scaled(value(0, k, i), ctx->Uscale[r][c]);
      const float v = scaled(value(1, k, i), ctx->Vscale[r][c]);
      b[p] = scaled(value(2, k, i), ctx->Wscale[clamp_index(int64_t{k} + low, lmax)]);
      // Along-slice speed in samples per second: the samples are L / (samples
      // - 1) apart.
      a[p] = is_missing(u) || is_missing(v) ? MISSING : (DC * u + DR * v) * steps / L2;
    }
  }
  // A slice between two equal end points has no width to draw streamlines
  // across: it shows its outline only.
  int n = 0;
  if (R1 != R2 || C1 != C2)
    stream(ctx, a, b, rows, samples, density, L->col, L->row, STREAM_MAX_VERTS, &n);
  // The engine's rows are levels and its columns samples along the slice;
  // its two lists are turned into grid points in place.
  for (int i = 0; i < n; ++i) {
    const float y = L->col[i], x = L->row[i];
    L->row[i] = R1 + dr * x;
    L->col[i] = C1 + dc * x;
    L->lev[i] = y + static_cast<float>(low);
  }
  give_back();

  vstream_graphic result{};
  result.numboxverts = make_vertical_rectangle(ctx, time, uv, ctx->CurvedBox, R1, C1, R2, C2,
                                               samples, &result.boxverts);
  compress(ctx, time, uv, *L, n, result);
  result.uvar = uv, result.vvar = vv, result.wvar = wv;
  result.r1 = r1, result.c1 = c1, result.r2 = r2, result.c2 = c2;
  result.density = density;
  store_vstream(ctx, time, set, result);
}

}  // namespace talvor::engine
