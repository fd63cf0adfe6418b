// Isosurfaces of a variable: extraction with pool scratch, the computing
// task and the coloring by a second variable.
//
// The task extracts in grid index space (march.cpp), converts the vertices
// and normals to the compressed box encodings of the record, and stores the
// surface through the common storing protocol (tasks.h). A request at the
// isolevel already stored only recolors: the vertex, normal and index lists
// stay exactly as they are.
//
// Coloring allocates from the pool while the stored vertices are still being
// read, and an exhausted pool discards the least recently used graphics to
// make room: the surface is stamped as used first, so that other graphics go
// before it, and it is checked again after the allocation, so that colors are
// never computed from, or stored into, a surface that was discarded meanwhile.
#include "engine/isosurface.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include "common/rules.h"
#include "engine/context.h"
#include "engine/discard.h"
#include "engine/graphics.h"
#include "engine/grid_cache.h"
#include "engine/locks.h"
#include "engine/march.h"
#include "engine/pool.h"
#include "engine/tasks.h"
#include "engine/transforms.h"

namespace talvor::engine {
namespace {

void* pool_alloc(void* user, std::size_t n) {
  return xalloc(static_cast<talvor_context*>(user), n);
}
void pool_release(void* user, void* p, std::size_t n) {
  xfree(static_cast<talvor_context*>(user), p, n);
}

bool time_ok(const talvor_context* c, int t) { return t >= 0 && t < c->NumTimes && t < MAXTIMES; }
bool var_ok(const talvor_context* c, int v) { return v >= 0 && v < c->NumVars && v < MAXVARS; }

// The task's working arrays: ordinary memory, not initialised.
struct TaskArrays {
  std::unique_ptr<float[]> x, y, z, nx, ny, nz;
  std::unique_ptr<int[]> index;
  bool ok() const { return x && y && z && nx && ny && nz && index; }
  TaskArrays() {
    auto f = [] { return std::unique_ptr<float[]>(new (std::nothrow) float[ISO_MAX_VERTS]); };
    x = f(), y = f(), z = f(), nx = f(), ny = f(), nz = f();
    index.reset(new (std::nothrow) int[ISO_INDEX_ARRAY]);
  }
};

}  // namespace

void* xalloc(talvor_context* ctx, std::size_t bytes) {
  if (bytes > static_cast<std::size_t>(INT64_MAX)) return nullptr;
  return allocate(ctx, static_cast<int64_t>(bytes));
}

void xfree(talvor_context* ctx, void* ptr, std::size_t bytes) {
  if (!ptr) return;
  deallocate(ctx, ptr, static_cast<int64_t>(bytes));
}

int main_march(talvor_context* ctx, const float* grid, int columns, int rows, int levels,
               int lowlev, float isolevel, float xfactor, float yfactor, float zfactor,
               int vertex_limit, float x[], float y[], float z[], float nx[], float ny[],
               float nz[], int index_limit, int index[], int* numverts, int* numindex,
               int* numpolys, int* fourth) {
  MarchScratch sc{pool_alloc, pool_release, ctx};
  MarchCounts c{};
  int ok = march_grid(sc, grid, columns, rows, levels, lowlev, isolevel, xfactor, yfactor,
                      zfactor, vertex_limit, x, y, z, nx, ny, nz, index_limit, index, &c);
  *numverts = c.numverts;
  *numindex = c.numindex;
  *numpolys = c.numpolys;
  *fourth = c.fourth;
  return ok;
}

int marchcube_(talvor_context* ctx, const float* grid, const int* columns, const int* rows,
               const int* levels, const float* isolevel, const float* xfactor,
               const float* yfactor, const float* zfactor, const int* vertex_limit, float x[],
               float y[], float z[], float nx[], float ny[], float nz[], const int* index_limit,
               int index[], int* numverts, int* numindex, int* numpolys, int* fourth) {
  return main_march(ctx, grid, *columns, *rows, *levels, 0, *isolevel, *xfactor, *yfactor,
                    *zfactor, *vertex_limit, x, y, z, nx, ny, nz, *index_limit, index, numverts,
                    numindex, numpolys, fourth);
}

void isosurface_task(talvor_context* ctx, int time, int var, float isolevel, int colorvar,
                     int /*threadnum*/) {
  if (!ctx || !time_ok(ctx, time) || !var_ok(ctx, var)) return;
  iso_graphic& rec = ctx->Surf[var][time];

  if (!(rec.valid && rec.isolevel == isolevel)) {
    float* grid = get_grid(ctx, time, var);
    if (!grid) return;  // nothing changes
    iso_graphic result{};
    result.isolevel = isolevel;
    result.colorvar = rec.colorvar;  // the coloring below decides
    TaskArrays a;
    int nv = 0, ni = 0;
    if (a.ok()) {
      // As main_march with the pool's scratch; the strip is chained only as
      // far as the stored surface keeps it.
      MarchScratch sc{pool_alloc, pool_release, ctx};
      MarchCounts mc{};
      march_grid_upto(sc, grid, ctx->Nc, ctx->Nr, ctx->Nl[var], ctx->LowLev[var], isolevel, 1.0f,
                      1.0f, 1.0f, ISO_MAX_VERTS, a.x.get(), a.y.get(), a.z.get(), a.nx.get(),
                      a.ny.get(), a.nz.get(), ISO_INDEX_ARRAY, a.index.get(), &mc,
                      static_cast<std::size_t>(ISO_MAX_INDEX));
      nv = mc.numverts;
      ni = mc.numindex;
    }
    release_grid(ctx, time, var, grid);
    recent(ctx, RECENT_ISO, var);
    if (ni > ISO_MAX_INDEX) ni = ISO_MAX_INDEX;

    if (nv > 0 && ni > 0) {
      auto* verts = static_cast<int16_t(*)[3]>(allocate(ctx, int64_t{6} * nv));
      auto* norms = verts ? static_cast<int8_t(*)[3]>(allocate(ctx, int64_t{3} * nv)) : nullptr;
      int* index = norms ? static_cast<int*>(allocate(ctx, int64_t{4} * ni)) : nullptr;
      // Extractor: x along columns, y along rows, z the level.
      bool ok = index &&
                grid_to_compXYZ(ctx, time, var, nv, a.y.get(), a.x.get(), a.z.get(), verts) &&
                project_normals(ctx, nv, a.y.get(), a.x.get(), a.z.get(), a.nx.get(), a.ny.get(),
                                a.nz.get(), norms);
      if (ok) {
        std::memcpy(index, a.index.get(), sizeof(int) * static_cast<std::size_t>(ni));
        result.numverts = nv;
        result.verts = verts;
        result.norms = norms;
        result.numindex = ni;
        result.index = index;
      } else {
        deallocate(ctx, index, int64_t{4} * ni);
        deallocate(ctx, norms, int64_t{3} * nv);
        deallocate(ctx, verts, int64_t{6} * nv);
      }
    }
    store_isosurface(ctx, time, var, result);
  }

  if (colorvar != -1 || rec.colorvar != -1) color_isosurface(ctx, time, var, colorvar);
  if (time == ctx->CurTime) ctx->Redraw = 1;
}

void color_isosurface(talvor_context* ctx, int time, int var, int colorvar) {
  if (!ctx || !time_ok(ctx, time) || !var_ok(ctx, var)) return;
  iso_graphic& rec = ctx->Surf[var][time];
  if (!rec.valid) return;
  {
    write_lock_guard guard(&rec.lock);
    deallocate(ctx, rec.colors, rec.numverts);
    rec.colors = nullptr;
  }
  if (colorvar == -1 || !var_ok(ctx, colorvar)) {
    write_lock_guard guard(&rec.lock);
    rec.colors = nullptr;
    rec.colorvar = -1;
    return;
  }
  const int n = rec.numverts;
  if (n <= 0) {
    write_lock_guard guard(&rec.lock);
    rec.colorvar = colorvar;
    return;
  }
  // Stamped first: a full pool discards other graphics before this one.
  recent(ctx, RECENT_ISO, var);
  const int16_t(*verts)[3] = rec.verts;
  auto* colors = static_cast<uint8_t*>(allocate(ctx, n));
  if (!colors) return;
  if (!rec.valid || rec.verts != verts || rec.numverts != n) {
    // Discarded while the memory was found: nothing left to color.
    deallocate(ctx, colors, n);
    return;
  }
  const float lo = ctx->MinVal[colorvar], hi = ctx->MaxVal[colorvar];
  const bool one_level = ctx->Nl[colorvar] == 1;
  const float rmax = static_cast<float>(ctx->Nr - 1), cmax = static_cast<float>(ctx->Nc - 1);
  const float lbot = static_cast<float>(ctx->LowLev[colorvar]);
  const float ltop = lbot + static_cast<float>(ctx->Nl[colorvar] - 1);
  for (int i = 0; i < n; ++i) {
    float row = 0, col = 0, lev = 0;
    const float bx = verts[i][0] * 0.0001f, by = verts[i][1] * 0.0001f, bz = verts[i][2] * 0.0001f;
    float v = MISSING;
    if (xyz_to_grid(ctx, time, var, bx, by, bz, &row, &col, &lev)) {
      // A vertex on the grid's side can come back a hair outside it.
      row = row < 0.0f ? 0.0f : row > rmax ? rmax : row;
      col = col < 0.0f ? 0.0f : col > cmax ? cmax : col;
      if (lev < lbot && lev > lbot - 0.001f) lev = lbot;
      if (lev > ltop && lev < ltop + 0.001f) lev = ltop;
      // A one-level variable is sampled at its only level.
      if (one_level) lev = lbot;
      v = interpolate_grid_value(ctx, time, colorvar, row, col, lev);
    }
    colors[i] = color_index(v, lo, hi);
  }
  write_lock_guard guard(&rec.lock);
  rec.colors = colors;
  rec.colorvar = colorvar;
}

}  // namespace talvor::engine
