// Colored slices: a variable on a horizontal grid level or on the vertical
// plane between two grid points, as a mesh of compressed box vertices whose
// points carry color indexes into the variable's color table.
//
// Horizontal mesh: Nr rows by Nc columns, point r * Nc + c at grid (r, c,
// level). Vertical mesh: Nl rows (the variable's levels, from its lowest up)
// by max(Nr, Nc) columns (samples from end 1 to end 2), point k * columns + i.
//
// Nothing is stored unless every list was made: without the grid, the slice
// or the memory the record keeps its previous contents.
#include <cstdint>
#include <memory>
#include <new>

#include "common/rules.h"
#include "engine/context.h"
#include "engine/contour_slices.h"
#include "engine/discard.h"
#include "engine/graphics.h"
#include "engine/grid_cache.h"
#include "engine/locks.h"
#include "engine/pool.h"
#include "engine/tasks.h"
#include "engine/transforms.h"

namespace talvor::engine {
namespace {

bool time_ok(const talvor_context* c, int t) { return t >= 0 && t < c->NumTimes && t < MAXTIMES; }
bool var_ok(const talvor_context* c, int v) { return v >= 0 && v < c->NumVars && v < MAXVARS; }

// Three coordinate arrays of n floats in one ordinary block.
struct Points {
  std::unique_ptr<float[]> mem;
  float *row = nullptr, *col = nullptr, *lev = nullptr;
  explicit Points(int64_t n) : mem(new (std::nothrow) float[size_t(3) * size_t(n)]) {
    if (mem) row = mem.get(), col = row + n, lev = col + n;
  }
  explicit operator bool() const { return mem != nullptr; }
};

// The mesh's two lists from the slice values and the grid points; false
// (nothing left allocated) when memory or the transform fails.
bool make_mesh(talvor_context* ctx, int time, int var, int64_t n, const Points& p,
               const float* values, int16_t (**verts)[3], uint8_t** colors) {
  *verts = nullptr;
  *colors = nullptr;
  auto* v = static_cast<int16_t(*)[3]>(allocate(ctx, n * 6));
  auto* c = v ? static_cast<uint8_t*>(allocate(ctx, n)) : nullptr;
  if (!c || !grid_to_compXYZ(ctx, time, var, static_cast<int>(n), p.row, p.col, p.lev, v)) {
    deallocate(ctx, c, n);
    deallocate(ctx, v, n * 6);
    return false;
  }
  const float lo = ctx->MinVal[var], hi = ctx->MaxVal[var];
  for (int64_t i = 0; i < n; ++i) c[i] = color_index(values[i], lo, hi);
  *verts = v;
  *colors = c;
  return true;
}

}  // namespace

void calc_chslice(talvor_context* ctx, int time, int var, float level, int /*threadnum*/) {
  if (!ctx || !time_ok(ctx, time) || !var_ok(ctx, var) || !level_ok(level)) return;
  const int nr = ctx->Nr, nc = ctx->Nc;
  const int64_t n = int64_t{nr} * nc;
  chslice_graphic& rec = ctx->CHSliceTable[var][time];

  // A one-level variable shows the same values at every level: on a flat box
  // moving the slice only moves its vertices in z.
  if (ctx->Nl[var] == 1 && !ctx->CurvedBox) {
    write_lock_guard guard(&rec.lock);
    if (rec.valid && rec.verts && rec.rows == nr && rec.columns == nc) {
      const int16_t z = saturate_cast<int16_t>(
          static_cast<double>(gridlevel_to_z(ctx, time, var, level) * comp_coord_scale));
      for (int64_t i = 0; i < n; ++i) rec.verts[i][2] = z;
      rec.level = level;
      recent(ctx, RECENT_CHSLICE, var);
      return;
    }
  }

  float* slice = variable_hslice(ctx, time, var, level, 0);
  if (!slice) return;
  Points p(n);
  chslice_graphic result{};
  bool ok = static_cast<bool>(p);
  if (ok) {
    for (int r = 0; r < nr; ++r)
      for (int c = 0; c < nc; ++c) {
        const int64_t i = int64_t{r} * nc + c;
        p.row[i] = static_cast<float>(r);
        p.col[i] = static_cast<float>(c);
        p.lev[i] = level;
      }
    ok = make_mesh(ctx, time, var, n, p, slice, &result.verts, &result.colors);
  }
  deallocate(ctx, slice, n * 4);
  if (!ok) return;
  result.level = level;
  result.rows = nr;
  result.columns = nc;
  store_chslice(ctx, time, var, result);
}

void calc_cvslice(talvor_context* ctx, int time, int var, float r1, float c1, float r2, float c2,
                  int /*threadnum*/) {
  if (!ctx || !time_ok(ctx, time) || !var_ok(ctx, var)) return;
  const int rows = ctx->Nl[var];
  const int columns = ctx->Nr > ctx->Nc ? ctx->Nr : ctx->Nc;
  if (rows < 1 || columns < 2) return;
  const int64_t n = int64_t{rows} * columns;
  // End points outside the grid are moved onto its edge, for the values and
  // the mesh alike.
  const float rmax = static_cast<float>(ctx->Nr - 1), cmax = static_cast<float>(ctx->Nc - 1);
  const float R1 = clamp_to(r1, rmax), C1 = clamp_to(c1, cmax);
  const float R2 = clamp_to(r2, rmax), C2 = clamp_to(c2, cmax);

  float* grid = get_grid(ctx, time, var);
  if (!grid) return;
  float* slice = extract_vslice(ctx, grid, R1, C1, R2, C2, rows, columns, 0);
  release_grid(ctx, time, var, grid);
  if (!slice) return;

  Points p(n);
  cvslice_graphic result{};
  bool ok = static_cast<bool>(p);
  if (ok) {
    const float steps = static_cast<float>(columns - 1);
    const float low = static_cast<float>(ctx->LowLev[var]);
    for (int k = 0; k < rows; ++k)
      for (int i = 0; i < columns; ++i) {
        const int64_t j = int64_t{k} * columns + i;
        const float s = static_cast<float>(i);
        p.row[j] = R1 + s * (R2 - R1) / steps;
        p.col[j] = C1 + s * (C2 - C1) / steps;
        p.lev[j] = low + static_cast<float>(k);
      }
    ok = make_mesh(ctx, time, var, n, p, slice, &result.verts, &result.colors);
  }
  deallocate(ctx, slice, n * 4);
  if (!ok) return;

  // The tick at the top of the slice's middle.
  const float tr = (R1 + R2) / 2.0f, tc = (C1 + C2) / 2.0f;
  const float tl = static_cast<float>(ctx->LowLev[var] + rows - 1);
  float x = 0.0f, y = 0.0f, z = 0.0f;
  if (!grid_to_xyz(ctx, time, var, 1, &tr, &tc, &tl, &x, &y, &z)) {
    deallocate(ctx, result.colors, n);
    deallocate(ctx, result.verts, n * 6);
    return;
  }
  result.tick[0][0] = x, result.tick[0][1] = y, result.tick[0][2] = z + 0.02f;
  result.tick[1][0] = x, result.tick[1][1] = y, result.tick[1][2] = z - 0.02f;
  result.r1 = r1, result.c1 = c1, result.r2 = r2, result.c2 = c2;
  result.rows = rows;
  result.columns = columns;
  store_cvslice(ctx, time, var, result);
}

}  // namespace talvor::engine
