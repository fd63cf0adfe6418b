// Slice extraction and slice outlines (see contour_slices.h).

#include "engine/contour_slices.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <new>

#include "common/rules.h"
#include "engine/context.h"
#include "engine/contour.h"
#include "engine/discard.h"
#include "engine/graphics.h"
#include "engine/grid_cache.h"
#include "engine/locks.h"
#include "engine/pool.h"
#include "engine/tasks.h"
#include "engine/transforms.h"
#include "tlg/tlg.h"

namespace talvor::engine {
namespace {

// Grid points to an outline of float box triples in pool memory.
int make_outline(talvor_context* ctx, int time, int var, int n, const float* row, const float* col,
                 const float* lev, float (**outline)[3]) {
  *outline = nullptr;
  // One block holds the three coordinate arrays one after another, x in the first n floats, y in
  // the next n and z in the last n. The smart pointer frees it on every return below.
  std::unique_ptr<float[]> xyz(new (std::nothrow) float[size_t(3) * size_t(n)]);
  if (!xyz) return 0;
  float* x = xyz.get();
  float* y = x + n;
  float* z = y + n;
  if (!grid_to_xyz(ctx, time, var, n, row, col, lev, x, y, z)) return 0;
  // Twelve bytes are three floats of four. The pool wants the size back on release, so an outline
  // of n points must be deallocated with 12 * n.
  auto* out = static_cast<float(*)[3]>(allocate(ctx, int64_t{12} * n));
  if (!out) return 0;
  // The separate arrays are interleaved into triples here, since the conversion writes x, y and z
  // apart.
  for (int i = 0; i < n; ++i) {
    out[i][0] = x[i];
    out[i][1] = y[i];
    out[i][2] = z[i];
  }
  *outline = out;
  // The count goes with the pointer: n with a filled outline, 0 with a null one on the failures
  // above. Callers can store both without a further check.
  return n;
}

// Three coordinate arrays of n floats in one ordinary block.
struct Points {
  std::unique_ptr<float[]> mem;
  float *row = nullptr, *col = nullptr, *lev = nullptr;
  // The three pointers look into mem and live no longer than this object. When the allocation
  // fails they stay null, and the bool conversion tells the caller before anything is written.
  explicit Points(int n) : mem(new (std::nothrow) float[size_t(3) * size_t(n)]) {
    if (mem) row = mem.get(), col = row + n, lev = col + n;
  }
  explicit operator bool() const { return mem != nullptr; }
};

}  // namespace

// Decompresses count consecutive levels, starting at index first counted from the variable's own
// lowest level, into one pool block with one Nr x Nc plane after another. The caller owns the
// block and must give the same count to release_grid_levels, which works out the size from it.
float* get_grid_levels(talvor_context* ctx, int time, int var, int first, int count) {
  if (!ctx || time < 0 || time >= ctx->NumTimes || time >= MAXTIMES || var < 0 ||
      var >= ctx->NumVars || var >= MAXVARS)
    return nullptr;
  if (first < 0 || count < 1 || first + count > ctx->Nl[var]) return nullptr;
  const int64_t plane = int64_t{ctx->Nr} * ctx->Nc;
  auto* data = static_cast<float*>(allocate(ctx, plane * count * 4));
  if (!data) return nullptr;
  compressed_grid g(ctx, time, var);
  if (!g) {
    deallocate(ctx, data, plane * count * 4);
    return nullptr;
  }
  // Skips the codes of the levels below first, at CompressMode bytes a value. With planes of 100
  // points, first 3 and mode 2 the offset is 600 bytes. The ga and gb factors go by level, so they
  // advance by first alone.
  const auto* codes = static_cast<const unsigned char*>(g.data()) +
                      plane * first * static_cast<int64_t>(ctx->CompressMode);
  tlgDecompressGrid(ctx->Nr, ctx->Nc, count, ctx->CompressMode, codes, g.ga() + first,
                    g.gb() + first, data);
  return data;
}

void release_grid_levels(talvor_context* ctx, float* planes, int count) {
  if (!planes) return;
  deallocate(ctx, planes, int64_t{ctx->Nr} * ctx->Nc * count * 4);
}

// Reads just the planes needed for one horizontal slice and leaves the interpolation to
// extract_hslice. Null means bad arguments or no memory; a level outside the variable still gives
// a slice, filled with MISSING. The time is checked in get_grid_levels.
float* variable_hslice(talvor_context* ctx, int time, int var, float level, int layout) {
  if (!ctx || var < 0 || var >= MAXVARS) return nullptr;
  const int nl = ctx->Nl[var], lowlev = ctx->LowLev[var];
  // One level is read whatever the level; otherwise the two levels around
  // it (any two when it lies outside: all missing then).
  int first = 0;
  const int count = nl == 1 ? 1 : 2;
  const float l = level - static_cast<float>(lowlev);
  if (nl > 1 && l >= 0.0f && l <= static_cast<float>(nl - 1)) {
    first = static_cast<int>(l);
    // The topmost level has no plane above it, so the pair moves down by one. With 5 levels, l = 4
    // gives first = 3, and extract_hslice then finds the level at offset 1 of the two planes.
    if (first > nl - 2) first = nl - 2;
  }
  float* planes = get_grid_levels(ctx, time, var, first, count);
  if (!planes) return nullptr;
  // The planes begin at level lowlev + first, so that sum is passed as their lowest level. It
  // keeps the offset right for a partial read.
  float* slice = extract_hslice(ctx, planes, ctx->Nr, ctx->Nc, count, lowlev + first, level, layout);
  release_grid_levels(ctx, planes, count);
  return slice;
}

// Interpolates linearly between the two planes around level, or copies the plane when there is
// one. The result is a pool block of rows * columns floats that the caller releases.
float* extract_hslice(talvor_context* ctx, const float* grid, int rows, int columns, int levels,
                      int lowlev, float level, int layout) {
  if (!grid || rows < 1 || columns < 1 || levels < 1) return nullptr;
  const int64_t plane = int64_t{rows} * columns;
  auto* out = static_cast<float*>(allocate(ctx, plane * 4));
  if (!out) return nullptr;
  // Where the value of row r and column c goes.
  auto at = [&](int r, int c) -> float& {
    // A nonzero layout keeps the grid's own order, rows running fastest, which is what contour
    // reads. Zero makes columns run fastest.
    return layout ? out[r + int64_t{rows} * c] : out[c + int64_t{columns} * r];
  };
  if (levels == 1) {
    for (int c = 0; c < columns; ++c)
      for (int r = 0; r < rows; ++r) {
        const float a = grid[r + int64_t{rows} * c];
        // Values that count as missing are replaced by the one MISSING value, here and in the
        // interpolation below.
        at(r, c) = is_missing(a) ? MISSING : a;
      }
    return out;
  }
  const float l = level - static_cast<float>(lowlev);
  // The test is written as a negation because a comparison with NaN is false, so NaN lands here
  // and never reaches the integer conversion below.
  if (!(l >= 0.0f) || l > static_cast<float>(levels - 1)) {  // NaN too
    for (int64_t i = 0; i < plane; ++i) out[i] = MISSING;
    return out;
  }
  const int l0 = static_cast<int>(l);
  const float f = l - static_cast<float>(l0);
  // On a whole level both planes are the same one, so a missing value in the level above cannot
  // spoil the result and nothing is read past the last plane. For l = 2.25 the planes are 2 and 3,
  // weighted 0.75 and 0.25.
  const int l1 = f == 0.0f ? l0 : (l0 + 1 < levels ? l0 + 1 : levels - 1);
  const float* g0 = grid + plane * l0;
  const float* g1 = grid + plane * l1;
  for (int c = 0; c < columns; ++c)
    for (int r = 0; r < rows; ++r) {
      const int64_t p = r + int64_t{rows} * c;
      const float a = g0[p], b = g1[p];
      at(r, c) = (is_missing(a) || is_missing(b)) ? MISSING : a * (1.0f - f) + b * f;
    }
  return out;
}

// Samples the grid at evenly spaced points from (r1, c1) to (r2, c2), bilinearly in row and
// column, at every level. No interpolation between levels takes place. The caller releases levels
// * samples * 4 bytes.
float* extract_vslice(talvor_context* ctx, const float* grid, float r1, float c1, float r2,
                      float c2, int levels, int samples, int layout) {
  const int nr = ctx->Nr, nc = ctx->Nc;
  if (!grid || nr < 2 || nc < 2 || levels < 1 || samples < 1) return nullptr;
  auto* out = static_cast<float*>(allocate(ctx, int64_t{levels} * samples * 4));
  if (!out) return nullptr;
  const float rmax = static_cast<float>(nr - 1), cmax = static_cast<float>(nc - 1);
  r1 = clamp_to(r1, rmax), r2 = clamp_to(r2, rmax);
  c1 = clamp_to(c1, cmax), c2 = clamp_to(c2, cmax);
  // A single sample would divide by zero, so the divisor is at least 1 and that sample sits at the
  // first end point.
  const float steps = static_cast<float>(samples > 1 ? samples - 1 : 1);
  const float dr = (r2 - r1) / steps, dc = (c2 - c1) / steps;
  const int64_t plane = int64_t{nr} * nc;
  for (int i = 0; i < samples; ++i) {
    // Clamped again because rounding in start + i * step can carry the last sample slightly past
    // the edge.
    const float row = clamp_to(r1 + static_cast<float>(i) * dr, rmax);
    const float col = clamp_to(c1 + static_cast<float>(i) * dc, cmax);
    int ir = static_cast<int>(row), ic = static_cast<int>(col);
    // On the last row or column the cell before it is used with a fraction of 1. With nr = 50, row
    // 49 gives ir = 48 and fr = 1, so g[1] is still inside the grid.
    if (ir > nr - 2) ir = nr - 2;
    if (ic > nc - 2) ic = nc - 2;
    const float fr = row - static_cast<float>(ir), fc = col - static_cast<float>(ic);
    const int64_t p = ir + int64_t{nr} * ic;
    for (int k = 0; k < levels; ++k) {
      const float* g = grid + plane * k + p;
      // A neighbour of weight 0 is not read, so it cannot make the value missing.
      const float a = g[0];
      const float b = fr != 0.0f ? g[1] : 0.0f;
      const float c = fc != 0.0f ? g[nr] : 0.0f;
      const float d = fc != 0.0f && fr != 0.0f ? g[nr + 1] : 0.0f;
      float v;
      if (is_missing(a) || is_missing(b) || is_missing(c) || is_missing(d))
        v = MISSING;
      else
        v = (a * (1.0f - fr) + b * fr) * (1.0f - fc) + (c * (1.0f - fr) + d * fr) * fc;
      // With a nonzero layout each sample is a run of levels, top level first, ready for contour
      // with levels as its first index. Otherwise each level is a run of samples, lowest level
      // first.
      if (layout)
        out[int64_t{i} * levels + (levels - 1 - k)] = v;
      else
        out[int64_t{k} * samples + i] = v;
    }
  }
  return out;
}

int make_horizontal_rectangle(talvor_context* ctx, int time, int var, int curved, float level,
                              float (**outline)[3]) {
  *outline = nullptr;
  const int nr = ctx->Nr, nc = ctx->Nc;
  if (nr < 2 || nc < 2) return 0;
  // The curved outline follows every grid point of the border and repeats the first to close. For
  // nr = 3 and nc = 4 the loops below put 4 + 2 + 3 + 2 = 11 points, which is 2 * 3 + 2 * 4 - 3.
  // Count and loops must change together, as put does not check the bounds.
  const int n = curved ? 2 * nr + 2 * nc - 3 : 5;
  Points p(n);
  if (!p) return 0;
  int k = 0;
  auto put = [&](int r, int c) {
    p.row[k] = static_cast<float>(r);
    p.col[k] = static_cast<float>(c);
    p.lev[k] = level;
    ++k;
  };
  if (curved) {
    // Each later side starts one step past the corner the previous one ended on, so no corner is
    // doubled, and the last side ends at (0, 0) again.
    for (int c = 0; c < nc; ++c) put(0, c);
    for (int r = 1; r < nr; ++r) put(r, nc - 1);
    for (int c = nc - 2; c >= 0; --c) put(nr - 1, c);
    for (int r = nr - 2; r >= 0; --r) put(r, 0);
  } else {
    put(0, 0), put(0, nc - 1), put(nr - 1, nc - 1), put(nr - 1, 0), put(0, 0);
  }
  return make_outline(ctx, time, var, n, p.row, p.col, p.lev, outline);
}

int make_vertical_rectangle(talvor_context* ctx, int time, int var, int curved, float r1,
                            float c1, float r2, float c2, int samples, float (**outline)[3]) {
  *outline = nullptr;
  if (var < 0 || var >= MAXVARS) return 0;
  // At least one level is assumed, which keeps the point count positive and top no lower than
  // bottom.
  const int nl = ctx->Nl[var] > 0 ? ctx->Nl[var] : 1;
  const float bottom = static_cast<float>(ctx->LowLev[var]);
  const float top = bottom + static_cast<float>(nl - 1);
  if (samples < 2) samples = 2;
  // For 4 samples and 3 levels the curved path has 4 + 2 + 3 + 2 = 11 points. With one level the
  // two upright sides vanish and 2 * samples - 1 points remain.
  const int n = curved ? 2 * samples + 2 * nl - 3 : 5;
  Points p(n);
  if (!p) return 0;
  int k = 0;
  auto put = [&](float r, float c, float l) {
    p.row[k] = r;
    p.col[k] = c;
    p.lev[k] = l;
    ++k;
  };
  if (curved) {
    const float steps = static_cast<float>(samples - 1);
    const float dr = (r2 - r1) / steps, dc = (c2 - c1) / steps;
    auto along = [&](int i, float l) {
      put(r1 + static_cast<float>(i) * dr, c1 + static_cast<float>(i) * dc, l);
    };
    // The path runs along the top to the second end point, down there, back along the bottom and
    // up at the first end point, closing where it began.
    for (int i = 0; i < samples; ++i) along(i, top);
    for (int l = nl - 2; l >= 0; --l) put(r2, c2, bottom + static_cast<float>(l));
    for (int i = samples - 2; i >= 0; --i) along(i, bottom);
    for (int l = 1; l < nl; ++l) put(r1, c1, bottom + static_cast<float>(l));
  } else {
    put(r1, c1, bottom), put(r1, c1, top), put(r2, c2, top), put(r2, c2, bottom);
    put(r1, c1, bottom);
  }
  return make_outline(ctx, time, var, n, p.row, p.col, p.lev, outline);
}

}  // namespace talvor::engine

// ---- Contour slice tasks ----------------------------------------------------------

namespace talvor::engine {
namespace {

// These are the limits passed to contour. The first must stay the largest, because row, col and
// lev are sized by it and serve all three lists in turn.
constexpr int LIST1_POINTS = 40000, LIST2_POINTS = 20000, LIST3_POINTS = 20000;

// The contour lists of one slice and the grid coordinates of their points.
struct ContourLists {
  float f1[LIST1_POINTS], s1[LIST1_POINTS];
  float f2[LIST2_POINTS], s2[LIST2_POINTS];
  float f3[LIST3_POINTS], s3[LIST3_POINTS];
  float row[LIST1_POINTS], col[LIST1_POINTS], lev[LIST1_POINTS];
  // The counts say how much of the arrays is valid; contour resets them at the start of a call,
  // and the floats beyond them are leftovers.
  int n1 = 0, n2 = 0, n3 = 0;
};

ContourLists* contour_lists() {
  // One task runs at a time; the storage is kept between calls.
  static std::unique_ptr<ContourLists> lists(new (std::nothrow) ContourLists);
  return lists.get();
}

// Both the count in use and the fixed table size are checked, since the index goes into tables of
// that size.
bool time_ok(const talvor_context* c, int t) { return t >= 0 && t < c->NumTimes && t < MAXTIMES; }
bool var_ok(const talvor_context* c, int v) { return v >= 0 && v < c->NumVars && v < MAXVARS; }

// Contours a slice field; the base is 0 when the low limit is the
// variable's minimum, else the low limit. False when the contouring lacked
// memory (settings that draw no lines, such as interval 0, give empty lists).
bool contour_field(talvor_context* ctx, int var, const float* field, int nr, int nc,
                   float interval, float low, float high, ContourLists& L) {
  // With interval 10, a low limit of 5 gives the levels 5, 15, 25. When the low limit is the
  // variable's minimum, say -3.2, the base of 0 gives the round levels 0, 10, 20 instead.
  const float base = low == ctx->MinVal[var] ? 0.0f : low;
  const int ok = contour(ctx, field, nr, nc, interval, low, high, base, L.f1, L.s1, LIST1_POINTS,
                         &L.n1, L.f2, L.s2, LIST2_POINTS, &L.n2, L.f3, L.s3, LIST3_POINTS, &L.n3);
  // contour returns 0 both for unusable settings and for lack of memory. Its settings test is
  // repeated here to tell them apart, so the two must stay in step.
  return ok || interval == 0.0f || !std::isfinite(interval) || !std::isfinite(base);
}

// Compressed box vertices of n grid points (pool memory); null for none or
// when out of memory.
int16_t (*compress_list(talvor_context* ctx, int time, int var, int n, const float* row,
                        const float* col, const float* lev))[3] {
  if (n <= 0) return nullptr;
  auto* v = static_cast<int16_t(*)[3]>(allocate(ctx, int64_t{6} * n));
  if (!v) return nullptr;
  if (!grid_to_compXYZ(ctx, time, var, n, row, col, lev, v)) {
    deallocate(ctx, v, int64_t{6} * n);
    return nullptr;
  }
  return v;
}

// Converts the three lists with map(first, second, &row, &col, &lev) into
// the record's vertex lists; a list without memory is left empty.
template <typename G, typename Map>
void store_lists(talvor_context* ctx, int time, int var, ContourLists& L, G& result, Map map) {
  // A list is expanded into L.row, L.col and L.lev and compressed at once, before the next list
  // overwrites them.
  const float* f[3] = {L.f1, L.f2, L.f3};
  const float* s[3] = {L.s1, L.s2, L.s3};
  const int n[3] = {L.n1, L.n2, L.n3};
  int16_t(*out[3])[3] = {nullptr, nullptr, nullptr};
  for (int l = 0; l < 3; ++l) {
    for (int p = 0; p < n[l]; ++p) map(f[l][p], s[l][p], &L.row[p], &L.col[p], &L.lev[p]);
    out[l] = compress_list(ctx, time, var, n[l], L.row, L.col, L.lev);
  }
  // The count follows the pointer, so a list that could not be compressed never claims points it
  // does not have.
  result.verts1 = out[0], result.num1 = out[0] ? n[0] : 0;
  result.verts2 = out[1], result.num2 = out[1] ? n[1] : 0;
  result.verts3 = out[2], result.num3 = out[2] ? n[2] : 0;
}

}  // namespace

void calc_hslice(talvor_context* ctx, int time, int var, float interval, float lowlimit,
                 float highlimit, float level, int /*threadnum*/) {
  if (!ctx || !time_ok(ctx, time) || !var_ok(ctx, var) || !level_ok(level)) return;
  hslice_graphic& rec = ctx->HSliceTable[var][time];
  // The level is left out on purpose: the shortcut below is for a record that differs in nothing
  // but its level.
  auto same = [&] {
    return rec.valid && rec.interval == interval && rec.lowlimit == lowlimit &&
           rec.highlimit == highlimit;
  };

  // A one-level variable has the same lines at every level: on a flat box
  // moving the slice only moves its vertices in z and makes a new outline.
  if (ctx->Nl[var] == 1 && !ctx->CurvedBox && same()) {
    // The outline is made first: finding its memory may discard graphics,
    // and nothing may be discarded while the record is being changed.
    float(*outline)[3] = nullptr;
    const int numbox = make_horizontal_rectangle(ctx, time, var, 0, level, &outline);
    const int16_t z = saturate_cast<int16_t>(
        static_cast<double>(gridlevel_to_z(ctx, time, var, level) * comp_coord_scale));
    write_lock_guard guard(&rec.lock);
    // Checked again under the lock, because the record may have been changed or discarded while
    // the outline was being made.
    if (same()) {
      for (int p = 0; p < rec.num1; ++p) rec.verts1[p][2] = z;
      for (int p = 0; p < rec.num2; ++p) rec.verts2[p][2] = z;
      for (int p = 0; p < rec.num3; ++p) rec.verts3[p][2] = z;
      // The old outline goes before its count is overwritten, since the count gives the size to
      // release.
      deallocate(ctx, rec.boxverts, int64_t{12} * rec.numboxverts);
      rec.boxverts = outline;
      rec.numboxverts = numbox;
      rec.level = level;
      recent(ctx, RECENT_HSLICE, var);
      return;
    }
    // Discarded meanwhile: computed afresh below.
    deallocate(ctx, outline, int64_t{12} * numbox);
  }

  ContourLists* L = contour_lists();
  if (!L) return;
  // Layout 1 keeps rows as the first index, so the points contour returns are already (row,
  // column) pairs.
  float* slice = variable_hslice(ctx, time, var, level, 1);
  if (!slice) return;
  const int nr = ctx->Nr, nc = ctx->Nc;
  const bool contoured = contour_field(ctx, var, slice, nr, nc, interval, lowlimit, highlimit, *L);
  deallocate(ctx, slice, int64_t{nr} * nc * 4);
  if (!contoured) return;  // no memory: the previous slice stays

  hslice_graphic result{};
  store_lists(ctx, time, var, *L, result, [level](float f, float s, float* r, float* c, float* l) {
    *r = f, *c = s, *l = level;
  });
  // When the outline fails, its count is 0 and its pointer null, and the slice is stored with its
  // lines alone.
  result.numboxverts = make_horizontal_rectangle(ctx, time, var, ctx->CurvedBox, level, &result.boxverts);
  result.interval = interval;
  result.lowlimit = lowlimit;
  result.highlimit = highlimit;
  result.level = level;
  store_hslice(ctx, time, var, result);
}

void calc_vslice(talvor_context* ctx, int time, int var, float interval, float lowlimit,
                 float highlimit, float r1, float c1, float r2, float c2, int /*threadnum*/) {
  if (!ctx || !time_ok(ctx, time) || !var_ok(ctx, var)) return;
  const int levels = ctx->Nl[var];
  // The longer grid side sets the number of samples, so a slice along that whole side has one
  // sample on each grid line.
  const int samples = ctx->Nr > ctx->Nc ? ctx->Nr : ctx->Nc;
  // One level passes this test but gives contour no cells, so such a slice is stored with an
  // outline and empty line lists.
  if (levels < 1 || samples < 2) return;
  ContourLists* L = contour_lists();
  if (!L) return;
  // End points outside the grid are moved onto its edge, for the values and
  // the lines alike.
  const float rmax = static_cast<float>(ctx->Nr - 1), cmax = static_cast<float>(ctx->Nc - 1);
  const float R1 = clamp_to(r1, rmax), C1 = clamp_to(c1, cmax);
  const float R2 = clamp_to(r2, rmax), C2 = clamp_to(c2, cmax);

  float* grid = get_grid(ctx, time, var);
  if (!grid) return;
  // Layout 1 makes contour's first coordinate count levels down from the top and its second count
  // samples from the first end point.
  float* slice = extract_vslice(ctx, grid, R1, C1, R2, C2, levels, samples, 1);
  release_grid(ctx, time, var, grid);
  if (!slice) return;
  const bool contoured =
      contour_field(ctx, var, slice, levels, samples, interval, lowlimit, highlimit, *L);
  deallocate(ctx, slice, int64_t{levels} * samples * 4);
  if (!contoured) return;  // no memory: the previous slice stays

  recent(ctx, RECENT_VSLICE, var);
  vslice_graphic result{};
  const float top = static_cast<float>(ctx->LowLev[var] + levels - 1);
  const float steps = static_cast<float>(samples - 1);
  // Turns slice coordinates back into grid coordinates. With 10 levels from level 2, top is 11, so
  // a = 0 is level 11 and a = 9 is level 2; b = samples - 1 gives s = 1, the second end point.
  store_lists(ctx, time, var, *L, result, [&](float a, float b, float* r, float* c, float* l) {
    const float s = b / steps;
    *r = R1 + s * (R2 - R1), *c = C1 + s * (C2 - C1), *l = top - a;
  });
  result.numboxverts =
      make_vertical_rectangle(ctx, time, var, ctx->CurvedBox, R1, C1, R2, C2, samples, &result.boxverts);
  result.interval = interval;
  result.lowlimit = lowlimit;
  result.highlimit = highlimit;
  // The record keeps the end points as they were given, while its lines and outline use the
  // clamped ones.
  result.r1 = r1, result.c1 = c1, result.r2 = r2, result.c2 = c2;
  store_vslice(ctx, time, var, result);
}

}  // namespace talvor::engine
