// The work queue: a ring of QUEUE_SLOTS entries shared by every context.
// Urgent entries are stored in front of the head (so the most recent urgent
// request is taken first), others behind the tail; both ends wrap. A request
// for a graphic whose twin (same context, task, time step and index) already
// waits replaces the twin's fields in place, or, when urgent, cancels the
// twin and goes in front. Trajectory requests never merge.

#include "engine/work_queue.h"

#include <cstdio>

#include "engine/context.h"
#include "engine/tasks.h"

namespace talvor::engine {
namespace {

// Holds the waiting work and decides what gets into it. The requests for surfaces and slices check
// their indices, compare the stored graphic with the current settings and pass what is out of date
// to add_qentry, which merges it with a waiting twin or stores it at one end of the ring;
// get_qentry takes entries from the head. The shared state is this array with its head, tail and
// count, kept without a lock, so the calls must come from one thread. Cancelled entries keep their
// slot and come out as TASK_NULL.
qentry queue[QUEUE_SLOTS];
// Counts the entries from head to tail, cancelled ones included, so those use up room until they
// are taken.
int qsize = 0;
int qhead = 0;
// The next free slot behind the last entry, while qhead is the slot of the first entry.
int qtail = 0;
int qwaiters = 0;

// In C++ the remainder keeps the sign of the dividend, so the added QUEUE_SLOTS is what turns -1
// into 2999; 3000 becomes 0.
int wrap(int i) { return (i % QUEUE_SLOTS + QUEUE_SLOTS) % QUEUE_SLOTS; }

bool valid_time(const talvor_context* ctx, int time) { return time >= 0 && time < ctx->NumTimes; }
bool valid_var(const talvor_context* ctx, int var) { return var >= 0 && var < ctx->NumVars; }
bool valid_set(int set) { return set == 0 || set == 1; }

}  // namespace

// Only the indices are reset: old entries stay in the array, but no loop reaches them while the
// count is 0.
void init_queue() {
  qsize = qhead = qtail = qwaiters = 0;
}

void terminate_queue() {}

void get_queue_info(int* size, int* waiters) {
  if (size) *size = qsize;
  if (waiters) *waiters = qwaiters;
}

int add_qentry(talvor_context* ctx, int urgent, int type, int i1, int i2, int i3, float f1,
               float f2, float f3, float f4, float f5) {
  const qentry e{ctx, type, i1, i2, i3, f1, f2, f3, f4, f5};
  int match = -1;
  if (type != TASK_TRAJ) {
    for (int k = 0, i = qhead; k < qsize; k++, i = wrap(i + 1)) {
      const qentry& q = queue[i];
      // i3 and the floats take no part in the match. A twin cancelled earlier keeps its context
      // but has type TASK_NULL, so a new request does not find it again.
      if (q.context == ctx && q.type == type && q.i1 == i1 && q.i2 == i2) {
        match = i;
        break;
      }
    }
  }
  // The merge keeps the twin's place in line and needs no slot, so it works even on a full queue.
  // An urgent request goes on, since it has to change its place.
  if (match >= 0 && !urgent) {
    queue[match] = e;
    return 1;
  }
  // One thread both fills and empties the queue, so waiting for room would
  // never end: a request that meets a full queue is refused, before its twin
  // is touched.
  if (qsize >= QUEUE_MAX_WAITING) {
    std::printf("WARNING:  work queue is full, request dropped (task %d)\n", type);
    return 0;
  }
  // Taking the twin out of the middle would mean moving its neighbours, so it stays as an empty
  // task and still counts in qsize.
  if (match >= 0) queue[match].type = TASK_NULL;
  if (urgent) {
    // The head steps back before the write, from 0 to 2999 for example. The tail is written first
    // and then advanced, because it already points at a free slot.
    qhead = wrap(qhead - 1);
    queue[qhead] = e;
  } else {
    queue[qtail] = e;
    qtail = wrap(qtail + 1);
  }
  qsize++;
  return 1;
}

int get_qentry(talvor_context** ctx, int* type, int* i1, int* i2, int* i3, float* f1, float* f2,
               float* f3, float* f4, float* f5) {
  // The outputs are left untouched when nothing waits.
  if (qsize == 0) return 0;
  const qentry& e = queue[qhead];
  *ctx = e.context;
  *type = e.type;
  *i1 = e.i1;
  *i2 = e.i2;
  *i3 = e.i3;
  *f1 = e.f1;
  *f2 = e.f2;
  *f3 = e.f3;
  *f4 = e.f4;
  *f5 = e.f5;
  // The quit entry stays at the head so that every worker sees it.
  if (e.type != TASK_QUIT) {
    qhead = wrap(qhead + 1);
    qsize--;
  }
  return 1;
}

// A cancelled entry at the head reads as 0, not -1, so it still counts as something to take.
int peek_qentry_type() { return qsize > 0 ? queue[qhead].type : -1; }

// The cancelled entries stay in the count, as entries of other contexts may lie between them.
// get_qentry later hands them out with a null context, so the type must be looked at before the
// context is used.
void cancel_context_entries(const talvor_context* ctx) {
  for (int k = 0, i = qhead; k < qsize; k++, i = wrap(i + 1)) {
    if (queue[i].context == ctx) {
      queue[i].type = TASK_NULL;
      queue[i].context = nullptr;
    }
  }
}

// A result of 0 means that nothing was queued: an index outside the data set, a surface that is up
// to date, or a full queue. The range checks come first because both indices are used on the
// record table.
int request_isosurface(talvor_context* ctx, int time, int var, int urgent) {
  if (!valid_time(ctx, time) || !valid_var(ctx, var)) return 0;
  const iso_graphic& g = ctx->Surf[var][time];
  if (g.valid && g.isolevel == ctx->IsoLevel[var] && g.colorvar == ctx->IsoColorVar[var]) return 0;
  return add_qentry(ctx, urgent, TASK_ISOSURFACE, time, var, 0, 0, 0, 0, 0, 0);
}

int request_hslice(talvor_context* ctx, int time, int var, int urgent) {
  if (!valid_time(ctx, time) || !valid_var(ctx, var)) return 0;
  const hslice_graphic& g = ctx->HSliceTable[var][time];
  if (g.valid && g.level == ctx->HSliceLevel[var] && g.interval == ctx->HSliceInterval[var] &&
      g.lowlimit == ctx->HSliceLowLimit[var] && g.highlimit == ctx->HSliceHighLimit[var])
    return 0;
  return add_qentry(ctx, urgent, TASK_HSLICE, time, var, 0, 0, 0, 0, 0, 0);
}

int request_vslice(talvor_context* ctx, int time, int var, int urgent) {
  if (!valid_time(ctx, time) || !valid_var(ctx, var)) return 0;
  const vslice_graphic& g = ctx->VSliceTable[var][time];
  if (g.valid && g.r1 == ctx->VSliceR1[var] && g.c1 == ctx->VSliceC1[var] &&
      g.r2 == ctx->VSliceR2[var] && g.c2 == ctx->VSliceC2[var] &&
      g.interval == ctx->VSliceInterval[var] && g.lowlimit == ctx->VSliceLowLimit[var] &&
      g.highlimit == ctx->VSliceHighLimit[var])
    return 0;
  return add_qentry(ctx, urgent, TASK_VSLICE, time, var, 0, 0, 0, 0, 0, 0);
}

int request_chslice(talvor_context* ctx, int time, int var, int urgent) {
  if (!valid_time(ctx, time) || !valid_var(ctx, var)) return 0;
  const chslice_graphic& g = ctx->CHSliceTable[var][time];
  if (g.valid && g.level == ctx->CHSliceLevel[var]) return 0;
  return add_qentry(ctx, urgent, TASK_CHSLICE, time, var, 0, 0, 0, 0, 0, 0);
}

int request_cvslice(talvor_context* ctx, int time, int var, int urgent) {
  if (!valid_time(ctx, time) || !valid_var(ctx, var)) return 0;
  const cvslice_graphic& g = ctx->CVSliceTable[var][time];
  if (g.valid && g.r1 == ctx->CVSliceR1[var] && g.c1 == ctx->CVSliceC1[var] &&
      g.r2 == ctx->CVSliceR2[var] && g.c2 == ctx->CVSliceC2[var])
    return 0;
  return add_qentry(ctx, urgent, TASK_CVSLICE, time, var, 0, 0, 0, 0, 0, 0);
}

// WindBarbs is one setting for both sets, so switching it makes the stored wind slices of both out
// of date.
int request_hwindslice(talvor_context* ctx, int time, int set, int urgent) {
  if (!valid_time(ctx, time) || !valid_set(set)) return 0;
  const hwind_graphic& g = ctx->HWindTable[set][time];
  if (g.valid && g.uvar == ctx->Uvar[set] && g.vvar == ctx->Vvar[set] &&
      g.wvar == ctx->Wvar[set] && g.level == ctx->HWindLevel[set] &&
      g.scale == ctx->HWindScale[set] && g.density == ctx->HWindDensity[set] &&
      g.barbs == ctx->WindBarbs)
    return 0;
  return add_qentry(ctx, urgent, TASK_HWIND, time, set, 0, 0, 0, 0, 0, 0);
}

int request_vwindslice(talvor_context* ctx, int time, int set, int urgent) {
  if (!valid_time(ctx, time) || !valid_set(set)) return 0;
  const vwind_graphic& g = ctx->VWindTable[set][time];
  if (g.valid && g.uvar == ctx->Uvar[set] && g.vvar == ctx->Vvar[set] &&
      g.wvar == ctx->Wvar[set] && g.r1 == ctx->VWindR1[set] && g.c1 == ctx->VWindC1[set] &&
      g.r2 == ctx->VWindR2[set] && g.c2 == ctx->VWindC2[set] &&
      g.scale == ctx->VWindScale[set] && g.density == ctx->VWindDensity[set] &&
      g.barbs == ctx->WindBarbs)
    return 0;
  return add_qentry(ctx, urgent, TASK_VWIND, time, set, 0, 0, 0, 0, 0, 0);
}

// The W variable is not compared: a change of it leaves a horizontal stream slice current, while
// the vertical one below is queued again.
int request_hstreamslice(talvor_context* ctx, int time, int set, int urgent) {
  if (!valid_time(ctx, time) || !valid_set(set)) return 0;
  const hstream_graphic& g = ctx->HStreamTable[set][time];
  if (g.valid && g.uvar == ctx->Uvar[set] && g.vvar == ctx->Vvar[set] &&
      g.level == ctx->HStreamLevel[set] && g.density == ctx->HStreamDensity[set])
    return 0;
  return add_qentry(ctx, urgent, TASK_HSTREAM, time, set, 0, 0, 0, 0, 0, 0);
}

int request_vstreamslice(talvor_context* ctx, int time, int set, int urgent) {
  if (!valid_time(ctx, time) || !valid_set(set)) return 0;
  const vstream_graphic& g = ctx->VStreamTable[set][time];
  if (g.valid && g.uvar == ctx->Uvar[set] && g.vvar == ctx->Vvar[set] &&
      g.wvar == ctx->Wvar[set] && g.r1 == ctx->VStreamR1[set] && g.c1 == ctx->VStreamC1[set] &&
      g.r2 == ctx->VStreamR2[set] && g.c2 == ctx->VStreamC2[set] &&
      g.density == ctx->VStreamDensity[set])
    return 0;
  return add_qentry(ctx, urgent, TASK_VSTREAM, time, set, 0, 0, 0, 0, 0, 0);
}

// No stored record is compared and each accepted call adds its own entry in front, so of two
// requests in a row the second is worked on first.
int request_traj(talvor_context* ctx, float row, float col, float lev, int time, int set,
                 int ribbon, float stepmult, float lengthmult) {
  if (!valid_time(ctx, time) || set < 0 || set >= 8) return 0;
  return add_qentry(ctx, 1, TASK_TRAJ, time, set, ribbon, row, col, lev, stepmult, lengthmult);
}

// i1 carries the set here, not a time step. A second request for the same set cancels the waiting
// one.
int request_traj_recoloring(talvor_context* ctx, int set) {
  if (set < 0 || set >= 8) return 0;
  return add_qentry(ctx, 1, TASK_TRAJ_RECOLOR, set, 0, 0, 0, 0, 0, 0, 0);
}

// With 5 time steps, CurTime 2 and an empty queue, the steps come out in the order 2, 0, 1, 3, 4.
// The result counts the accepted entries, merged ones too.
int request_topo_recoloring(talvor_context* ctx) {
  int queued = 0;
  for (int t = 0; t < ctx->NumTimes; t++)
    queued += add_qentry(ctx, t == ctx->CurTime, TASK_TOPO_RECOLOR, t, 0, 0, 0, 0, 0, 0, 0);
  return queued;
}

// The entry goes in front of all work waiting now, but an urgent request made later still gets
// ahead of it.
int request_quit(talvor_context* ctx) {
  return add_qentry(ctx, 1, TASK_QUIT, 0, 0, 0, 0, 0, 0, 0, 0);
}

int request_ext_func(talvor_context* ctx, int time, int var) {
  if (!valid_time(ctx, time) || !valid_var(ctx, var)) return 0;
  return calc_ext_func(ctx, time, var, 1);
}

}  // namespace talvor::engine
