// Stand-ins for the computing tasks that are not written yet: each stores an
// empty, valid result through the storing protocol, so that dispatch,
// locking, stamping and redraw work end to end. Delete a task's line when its
// real computation arrives (the isosurface line already forwards to it).

#include <cstring>

#include "engine/context.h"
#include "engine/isosurface.h"
#include "engine/pool.h"
#include "engine/tasks.h"

namespace talvor::engine {
namespace {

// A trajectory record with no vertices and zeroed per-step arrays.
void store_empty_trajectory(talvor_context* c, float row, float col, float lev, int t, int set,
                            int ribbon, float sm, float lm, int cv) {
  auto* tr = static_cast<traj_graphic*>(allocate(c, sizeof(traj_graphic)));
  if (!tr) return;
  std::memset(tr, 0, sizeof *tr);
  tr->start = static_cast<uint16_t*>(allocate(c, int64_t{2} * c->NumTimes));
  tr->len = static_cast<uint16_t*>(allocate(c, int64_t{2} * c->NumTimes));
  if (tr->start) std::memset(tr->start, 0, size_t{2} * c->NumTimes);
  if (tr->len) std::memset(tr->len, 0, size_t{2} * c->NumTimes);
  tr->row = row, tr->column = col, tr->level = lev, tr->timestep = t, tr->group = set;
  tr->kind = ribbon ? 1 : 0, tr->stepmult = sm, tr->lengthmult = lm, tr->colorvar = cv;
  store_trajectory(c, tr);
}

}  // namespace

void calc_isosurface(talvor_context* c, int t, int v, float lev, int cv, int th) { isosurface_task(c, t, v, lev, cv, th); }
void calc_hslice(talvor_context* c, int t, int v, float in, float lo, float hi, float lev, int) { hslice_graphic g{}; g.interval = in; g.lowlimit = lo; g.highlimit = hi; g.level = lev; store_hslice(c, t, v, g); }
void calc_vslice(talvor_context* c, int t, int v, float in, float lo, float hi, float r1, float c1, float r2, float c2, int) { vslice_graphic g{}; g.interval = in; g.lowlimit = lo; g.highlimit = hi; g.r1 = r1; g.c1 = c1; g.r2 = r2; g.c2 = c2; store_vslice(c, t, v, g); }
void calc_chslice(talvor_context* c, int t, int v, float lev, int) { chslice_graphic g{}; g.level = lev; store_chslice(c, t, v, g); }
void calc_cvslice(talvor_context* c, int t, int v, float r1, float c1, float r2, float c2, int) { cvslice_graphic g{}; g.r1 = r1; g.c1 = c1; g.r2 = r2; g.c2 = c2; store_cvslice(c, t, v, g); }
void calc_hwindslice(talvor_context* c, int t, int s, float lev, float sc, float de, int) { hwind_graphic g{}; g.barbs = c->WindBarbs; g.uvar = c->Uvar[s]; g.vvar = c->Vvar[s]; g.wvar = c->Wvar[s]; g.level = lev; g.scale = sc; g.density = de; store_hwind(c, t, s, g); }
void calc_vwindslice(talvor_context* c, int t, int s, float r1, float c1, float r2, float c2, float sc, float de, int) { vwind_graphic g{}; g.barbs = c->WindBarbs; g.uvar = c->Uvar[s]; g.vvar = c->Vvar[s]; g.wvar = c->Wvar[s]; g.r1 = r1; g.c1 = c1; g.r2 = r2; g.c2 = c2; g.scale = sc; g.density = de; store_vwind(c, t, s, g); }
void calc_traj(talvor_context* c, float row, float col, float lev, int t, int s, int rib, float sm, float lm, int cv) { store_empty_trajectory(c, row, col, lev, t, s, rib, sm, lm, cv); }
int calc_ext_func(talvor_context*, int, int, int) { return 0; }
void calc_hstreamslice(talvor_context* c, int t, int s, float lev, float de, int) { hstream_graphic g{}; g.uvar = c->Uvar[s]; g.vvar = c->Vvar[s]; g.level = lev; g.density = de; store_hstream(c, t, s, g); }
void calc_vstreamslice(talvor_context* c, int t, int s, float r1, float c1, float r2, float c2, float de, int) { vstream_graphic g{}; g.uvar = c->Uvar[s]; g.vvar = c->Vvar[s]; g.wvar = c->Wvar[s]; g.r1 = r1; g.c1 = c1; g.r2 = r2; g.c2 = c2; g.density = de; store_vstream(c, t, s, g); }
void recolor_traj_set(talvor_context* c, int) { c->Redraw = 1; }

}  // namespace talvor::engine
