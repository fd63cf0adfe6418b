// Task dispatch: the work queue's entries are run here, and here is the one
// protocol by which every computing task stores its result.
//
// Storing a result: the task builds its new lists first (pool memory), then
// calls the store function of its record type, which stamps the graphic's
// use, takes the record's write lock, gives the old lists back to the pool,
// stores the new parameters, counts and lists, sets valid, releases the lock
// and sets Redraw to 1 when the time step is the current one. A new
// trajectory is appended to TrajTable without a lock and sets Redraw to 2.
//
// Every argument of a task but the queue entry's own fields is read from the
// context when the task runs, so a queued request uses the settings current
// at that moment.
#pragma once

#include "engine/graphics.h"

struct talvor_context;

namespace talvor::engine {

// When non-zero the dispatcher traces the entries it takes.
extern int Debug;

// Takes the next queue entry and runs it: 0 for the quit task (which stays in
// the queue), 1 otherwise (also when the queue was empty).
int do_one_task(int threadnum);
// Runs tasks until the next one is the quit task or the queue is empty.
void work(int threadnum);
// 1 when entries wait in the queue.
int any_work_pending();
int init_work();
int terminate_work();

// The storing protocol, one function per record type. The result's lists
// become the record's (the lock word of the argument is ignored).
void store_isosurface(talvor_context* ctx, int time, int var, const iso_graphic& result);
void store_hslice(talvor_context* ctx, int time, int var, const hslice_graphic& result);
void store_vslice(talvor_context* ctx, int time, int var, const vslice_graphic& result);
void store_chslice(talvor_context* ctx, int time, int var, const chslice_graphic& result);
void store_cvslice(talvor_context* ctx, int time, int var, const cvslice_graphic& result);
void store_hwind(talvor_context* ctx, int time, int set, const hwind_graphic& result);
void store_vwind(talvor_context* ctx, int time, int set, const vwind_graphic& result);
void store_hstream(talvor_context* ctx, int time, int set, const hstream_graphic& result);
void store_vstream(talvor_context* ctx, int time, int set, const vstream_graphic& result);
// Appends a trajectory record (pool memory, with its lists) to TrajTable and
// stamps its set; 1, or 0 when the table is full (the record is freed).
int store_trajectory(talvor_context* ctx, traj_graphic* traj);

// The computing tasks the dispatcher calls.
void calc_isosurface(talvor_context* ctx, int time, int var, float isolevel, int colorvar,
                     int threadnum);
void calc_hslice(talvor_context* ctx, int time, int var, float interval, float lowlimit,
                 float highlimit, float level, int threadnum);
void calc_vslice(talvor_context* ctx, int time, int var, float interval, float lowlimit,
                 float highlimit, float r1, float c1, float r2, float c2, int threadnum);
void calc_chslice(talvor_context* ctx, int time, int var, float level, int threadnum);
void calc_cvslice(talvor_context* ctx, int time, int var, float r1, float c1, float r2, float c2,
                  int threadnum);
void calc_hwindslice(talvor_context* ctx, int time, int set, float level, float scale,
                     float density, int threadnum);
void calc_vwindslice(talvor_context* ctx, int time, int set, float r1, float c1, float r2,
                     float c2, float scale, float density, int threadnum);
void calc_traj(talvor_context* ctx, float row, float col, float lev, int time, int set,
               int ribbon, float stepmult, float lengthmult, int colorvar);
int calc_ext_func(talvor_context* ctx, int time, int var, int instance);
void calc_hstreamslice(talvor_context* ctx, int time, int set, float level, float density,
                       int threadnum);
void calc_vstreamslice(talvor_context* ctx, int time, int set, float r1, float c1, float r2,
                       float c2, float density, int threadnum);
void recolor_traj_set(talvor_context* ctx, int set);
void recolor_topography(talvor_context* ctx, int time);

}  // namespace talvor::engine
