// Task dispatch and the storing protocol of the computed graphics.

#include "engine/tasks.h"

#include <cstdio>

#include "engine/context.h"
#include "engine/discard.h"
#include "engine/grid_cache.h"
#include "engine/locks.h"
#include "engine/pool.h"
#include "engine/transforms.h"
#include "engine/work_queue.h"

namespace talvor::engine {

// Runs queued engine tasks and puts their results where the renderer finds them. An entry goes
// from the queue through do_one_task to a calc_ routine, which builds a graphic and hands it to
// the matching store_ function; that one replaces the old record under its write lock and asks for
// a redraw. Index checks guard both ends, at dispatch and again at storing, because a bad time,
// variable or set would index outside the context's tables. Topography colours are recomputed here
// directly, without a record or the shared store step.
int Debug = 0;

namespace {

// The MAXTIMES test keeps the index below the compile-time limit even if NumTimes were larger;
// var_ok does the same with MAXVARS.
bool time_ok(const talvor_context* ctx, int t) { return t >= 0 && t < ctx->NumTimes && t < MAXTIMES; }
bool var_ok(const talvor_context* ctx, int v) { return v >= 0 && v < ctx->NumVars && v < MAXVARS; }
bool set_ok(int s) { return s == 0 || s == 1; }

// The common part of every store: stamp the use, swap the record's contents
// under its write lock, flag a redraw for the current step.
template <typename G, typename Free>
void store(talvor_context* ctx, int kind, int index, int time, G& record, const G& result,
           Free free_old) {
  recent(ctx, kind, index);
  {
    write_lock_guard guard(&record.lock);
    // Frees the old contents before the assignment below overwrites the only pointers to them. It
    // runs inside the guard, so a reader holding the lock never sees half-freed data.
    free_old();
    // The assignment copies the whole struct, lock included, and the caller's result carries a
    // lock of its own. The record's held lock is saved and put back so that the guard releases the
    // same lock state it acquired.
    const sync_lock held = record.lock;
    record = result;
    record.lock = held;
    // Set last, still under the lock, whatever the result contains: an empty graphic with no
    // vertices counts as valid too.
    record.valid = 1;
  }
  // Results for other time steps are stored silently; they are not on screen now.
  if (time == ctx->CurTime) ctx->Redraw = 1;
}

}  // namespace

// The record takes over the arrays that result points to, so the caller must not free them after a
// successful store. The same holds for the other store functions that take a result by reference.
void store_isosurface(talvor_context* ctx, int time, int var, const iso_graphic& result) {
  if (!time_ok(ctx, time) || !var_ok(ctx, var)) return;
  store(ctx, RECENT_ISO, var, time, ctx->Surf[var][time], result,
        [&] { free_isosurface(ctx, time, var); });
}

void store_hslice(talvor_context* ctx, int time, int var, const hslice_graphic& result) {
  if (!time_ok(ctx, time) || !var_ok(ctx, var)) return;
  store(ctx, RECENT_HSLICE, var, time, ctx->HSliceTable[var][time], result,
        [&] { free_hslice(ctx, time, var); });
}

void store_vslice(talvor_context* ctx, int time, int var, const vslice_graphic& result) {
  if (!time_ok(ctx, time) || !var_ok(ctx, var)) return;
  store(ctx, RECENT_VSLICE, var, time, ctx->VSliceTable[var][time], result,
        [&] { free_vslice(ctx, time, var); });
}

void store_chslice(talvor_context* ctx, int time, int var, const chslice_graphic& result) {
  if (!time_ok(ctx, time) || !var_ok(ctx, var)) return;
  store(ctx, RECENT_CHSLICE, var, time, ctx->CHSliceTable[var][time], result,
        [&] { free_chslice(ctx, time, var); });
}

void store_cvslice(talvor_context* ctx, int time, int var, const cvslice_graphic& result) {
  if (!time_ok(ctx, time) || !var_ok(ctx, var)) return;
  store(ctx, RECENT_CVSLICE, var, time, ctx->CVSliceTable[var][time], result,
        [&] { free_cvslice(ctx, time, var); });
}

void store_hwind(talvor_context* ctx, int time, int set, const hwind_graphic& result) {
  if (!time_ok(ctx, time) || !set_ok(set)) return;
  store(ctx, RECENT_HWIND, set, time, ctx->HWindTable[set][time], result,
        [&] { free_hwind(ctx, time, set); });
}

void store_vwind(talvor_context* ctx, int time, int set, const vwind_graphic& result) {
  if (!time_ok(ctx, time) || !set_ok(set)) return;
  store(ctx, RECENT_VWIND, set, time, ctx->VWindTable[set][time], result,
        [&] { free_vwind(ctx, time, set); });
}

// Stream and wind graphics are indexed by slice set (0 or 1), not by variable, hence set_ok in
// place of var_ok.
void store_hstream(talvor_context* ctx, int time, int set, const hstream_graphic& result) {
  if (!time_ok(ctx, time) || !set_ok(set)) return;
  store(ctx, RECENT_HSTREAM, set, time, ctx->HStreamTable[set][time], result,
        [&] { free_hstream(ctx, time, set); });
}

void store_vstream(talvor_context* ctx, int time, int set, const vstream_graphic& result) {
  if (!time_ok(ctx, time) || !set_ok(set)) return;
  store(ctx, RECENT_VSTREAM, set, time, ctx->VStreamTable[set][time], result,
        [&] { free_vstream(ctx, time, set); });
}

// Takes ownership of traj in either case: it is kept in the table, or freed when 10000 are already
// there. After a return of 0 the caller must not touch the pointer.
int store_trajectory(talvor_context* ctx, traj_graphic* traj) {
  if (traj == nullptr) return 0;
  if (ctx->NumTraj >= 10000) {
    free_traj(ctx, traj);
    return 0;
  }
  recent(ctx, RECENT_TRAJ, traj->group);
  // Nothing can draw it before it is in the table, so no lock is needed.
  ctx->TrajTable[ctx->NumTraj++] = traj;
  // Not compared with CurTime as in store, since the table holds whole trajectories rather than
  // one record per time step.
  ctx->Redraw = 2;
  return 1;
}

// Returns 0 only for a quit entry. An unavailable entry, a null task, a refused index and an
// unknown type all give 1, so the result does not tell whether anything was computed.
int do_one_task(int threadnum) {
  talvor_context* ctx = nullptr;
  int type = 0, i1 = 0, i2 = 0, i3 = 0;
  float f1 = 0, f2 = 0, f3 = 0, f4 = 0, f5 = 0;
  if (!get_qentry(&ctx, &type, &i1, &i2, &i3, &f1, &f2, &f3, &f4, &f5)) return 1;
  if (Debug) {
    std::printf("got entry: %d\n", type);
    std::printf("\ntask type=%d\n", type);
  }
  // Tested before the context check, so that a quit entry carrying no context still ends the loop.
  if (type == TASK_QUIT) {
    if (Debug) std::printf("TASK_QUIT\n");
    return 0;
  }
  if (type == TASK_NULL || ctx == nullptr) return 1;

  // The request functions check their arguments; an entry that does not fit
  // the context (a corrupted or stale entry) runs nothing.
  const int t = i1, v = i2;
  // Slice and isosurface entries carry only a time and a variable or set. Their levels, limits and
  // end points are read from the context now, so a task uses the settings in force when it runs,
  // not when it was queued.
  switch (type) {
    case TASK_ISOSURFACE:
      if (time_ok(ctx, t) && var_ok(ctx, v))
        calc_isosurface(ctx, t, v, ctx->IsoLevel[v], ctx->IsoColorVar[v], threadnum);
      break;
    case TASK_HSLICE:
      if (time_ok(ctx, t) && var_ok(ctx, v))
        calc_hslice(ctx, t, v, ctx->HSliceInterval[v], ctx->HSliceLowLimit[v],
                    ctx->HSliceHighLimit[v], ctx->HSliceLevel[v], threadnum);
      break;
    case TASK_VSLICE:
      if (time_ok(ctx, t) && var_ok(ctx, v))
        calc_vslice(ctx, t, v, ctx->VSliceInterval[v], ctx->VSliceLowLimit[v],
                    ctx->VSliceHighLimit[v], ctx->VSliceR1[v], ctx->VSliceC1[v],
                    ctx->VSliceR2[v], ctx->VSliceC2[v], threadnum);
      break;
    case TASK_CHSLICE:
      if (time_ok(ctx, t) && var_ok(ctx, v)) calc_chslice(ctx, t, v, ctx->CHSliceLevel[v], threadnum);
      break;
    case TASK_CVSLICE:
      if (time_ok(ctx, t) && var_ok(ctx, v))
        calc_cvslice(ctx, t, v, ctx->CVSliceR1[v], ctx->CVSliceC1[v], ctx->CVSliceR2[v],
                     ctx->CVSliceC2[v], threadnum);
      break;
    case TASK_HWIND:
      if (time_ok(ctx, t) && set_ok(v))
        calc_hwindslice(ctx, t, v, ctx->HWindLevel[v], ctx->HWindScale[v], ctx->HWindDensity[v],
                        threadnum);
      break;
    case TASK_VWIND:
      if (time_ok(ctx, t) && set_ok(v))
        calc_vwindslice(ctx, t, v, ctx->VWindR1[v], ctx->VWindC1[v], ctx->VWindR2[v],
                        ctx->VWindC2[v], ctx->VWindScale[v], ctx->VWindDensity[v], threadnum);
      break;
    case TASK_TRAJ:
      // Here i2 is the trajectory set, 0 to 7, and the remaining numbers come from the entry
      // itself, so several queued trajectories of one set can differ. Only the colour variable is
      // looked up in the context.
      if (time_ok(ctx, t) && v >= 0 && v < 8)
        calc_traj(ctx, f1, f2, f3, t, v, i3, f4, f5, ctx->TrajColorVar[v]);
      break;
    case TASK_EXT_FUNC:
      if (time_ok(ctx, t) && var_ok(ctx, v)) calc_ext_func(ctx, t, v, threadnum);
      break;
    case TASK_HSTREAM:
      if (time_ok(ctx, t) && set_ok(v))
        calc_hstreamslice(ctx, t, v, ctx->HStreamLevel[v], ctx->HStreamDensity[v], threadnum);
      break;
    case TASK_VSTREAM:
      if (time_ok(ctx, t) && set_ok(v))
        calc_vstreamslice(ctx, t, v, ctx->VStreamR1[v], ctx->VStreamC1[v], ctx->VStreamR2[v],
                          ctx->VStreamC2[v], ctx->VStreamDensity[v], threadnum);
      break;
    case TASK_TRAJ_RECOLOR:
      // This entry has no time: i1 is the trajectory set.
      if (i1 >= 0 && i1 < 8) recolor_traj_set(ctx, i1);
      break;
    case TASK_TOPO_RECOLOR:
      if (time_ok(ctx, t)) recolor_topography(ctx, t);
      break;
    default:
      std::printf("TALVOR INTERNAL ERROR:  Undefined task code!!\n");
      break;
  }
  return 1;
}

void work(int threadnum) {
  // The quit entry never leaves the queue: stop when it is next, and when
  // nothing is left, since on this one thread nobody else adds work.
  for (;;) {
    int size = 0;
    get_queue_info(&size, nullptr);
    // The size is tested first, so the type is only looked at when an entry exists. Peeking leaves
    // the quit entry in place for a later call to see as well.
    if (size == 0 || peek_qentry_type() == TASK_QUIT) return;
    if (do_one_task(threadnum) == 0) return;
  }
}

// Uses the same stop condition as work, so a queue holding a quit entry at its front counts as
// idle.
int any_work_pending() {
  int size = 0;
  get_queue_info(&size, nullptr);
  return size > 0 && peek_qentry_type() != TASK_QUIT;
}

void recolor_topography(talvor_context* ctx, int time) {
  if (!time_ok(ctx, time)) return;
  const int64_t points = int64_t{ctx->TopoRows} * ctx->TopoCols;
  const int w = ctx->TopoColorVar;
  // No usable colour variable: the step's index array is dropped and its pointer cleared, so
  // nothing keeps using freed memory.
  if (w < 0 || !var_ok(ctx, w)) {
    if (ctx->TopoIndexes[time]) {
      deallocate(ctx, ctx->TopoIndexes[time], points);
      ctx->TopoIndexes[time] = nullptr;
    }
  } else if (ctx->TopoVertex && points > 0) {
    auto* index = static_cast<uint8_t*>(allocate(ctx, points));
    // Failing here or at the grid below returns early, leaving the previous colours in place and
    // requesting no redraw. The new array replaces the old one only once it is complete.
    if (!index) return;
    float* grid = get_grid(ctx, time, w);
    if (!grid) {
      deallocate(ctx, index, points);
      return;
    }
    const int nr = ctx->Nr, nc = ctx->Nc;
    const float lo = ctx->MinVal[w], hi = ctx->MaxVal[w];
    for (int64_t i = 0; i < points; i++) {
      float row = 0, col = 0, lev = 0;
      const float* p = ctx->TopoVertex[i];
      if (!xyz_to_grid(ctx, time, w, p[0], p[1], p[2], &row, &col, &lev)) row = col = 0;
      // Rounding at the box's edge may put a vertex just outside the grid.
      if (!(row >= 0)) row = 0;
      // Written as a negated comparison so that NaN also becomes 0. The clamping must come before
      // the conversion to int, which then gives valid indexes.
      if (!(col >= 0)) col = 0;
      if (row > nr - 1) row = static_cast<float>(nr - 1);
      if (col > nc - 1) col = static_cast<float>(nc - 1);
      const int r0 = static_cast<int>(row), c0 = static_cast<int>(col);
      const float fr = row - r0, fc = col - c0;
      // The neighbour is the point itself at the last row or when the fraction is 0. This avoids
      // reading past the grid, and keeps a missing neighbour of zero weight from marking the
      // vertex missing. With nr = 5 and row = 4, r0 and r1 are both 4.
      const int r1 = (r0 == nr - 1 || fr == 0.0f) ? r0 : r0 + 1;
      const int c1 = (c0 == nc - 1 || fc == 0.0f) ? c0 : c0 + 1;
      // Rows vary fastest, and there is no level term: the values come from the first nr * nc
      // entries of the grid, and lev is not used.
      const float P = grid[r0 + nr * c0], Q = grid[r1 + nr * c0];
      const float R = grid[r0 + nr * c1], S = grid[r1 + nr * c1];
      if (talvor::is_missing(P) || talvor::is_missing(Q) || talvor::is_missing(R) ||
          talvor::is_missing(S)) {
        // 255 marks a vertex with a missing value among its corners.
        index[i] = 255;
      } else {
        // Bilinear weights that add up to 1. For row 2.25 and column 1.5, fr is 0.25 and fc 0.5,
        // so P and R weigh 0.375 each, Q and S 0.125 each.
        const float v = P * (1 - fr) * (1 - fc) + Q * fr * (1 - fc) + R * (1 - fr) * fc + S * fr * fc;
        index[i] = talvor::color_index(v, lo, hi);
      }
    }
    release_grid(ctx, time, w, grid);
    if (ctx->TopoIndexes[time]) deallocate(ctx, ctx->TopoIndexes[time], points);
    ctx->TopoIndexes[time] = index;
  }
  if (time == ctx->CurTime) ctx->Redraw = 1;
}

int init_work() { return 0; }

int terminate_work() { return 0; }

}  // namespace talvor::engine
