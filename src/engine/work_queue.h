// The work queue: one ring of entries shared by every context.
//
// A request for a computed graphic becomes an entry; a waiting request for
// the same graphic is replaced instead of queued twice; urgent requests (the
// current time step) go in front, the most recent first. A request is
// dropped before it reaches the queue when the graphic is already stored
// with the current settings.
//
// The program runs on one thread, so nothing ever waits here: a request that
// meets a full queue is refused with a warning, and taking from an empty
// queue gives nothing.
#pragma once

struct talvor_context;

// One queue entry.
struct qentry {
  talvor_context* context;  // the data set the task works on
  int type;                 // task code; 0 = cancelled entry
  int i1, i2, i3;
  float f1, f2, f3, f4, f5;
};

namespace talvor::engine {

// Task codes.
inline constexpr int TASK_NULL = 0;
inline constexpr int TASK_ISOSURFACE = 1;
inline constexpr int TASK_HSLICE = 2;
inline constexpr int TASK_VSLICE = 3;
inline constexpr int TASK_CHSLICE = 4;
inline constexpr int TASK_CVSLICE = 5;
inline constexpr int TASK_HWIND = 6;
inline constexpr int TASK_VWIND = 7;
inline constexpr int TASK_TRAJ = 8;
inline constexpr int TASK_EXT_FUNC = 9;
inline constexpr int TASK_HSTREAM = 10;
inline constexpr int TASK_VSTREAM = 11;
inline constexpr int TASK_TRAJ_RECOLOR = 12;
inline constexpr int TASK_TOPO_RECOLOR = 13;
inline constexpr int TASK_QUIT = 100;

inline constexpr int QUEUE_SLOTS = 3000;
inline constexpr int QUEUE_MAX_WAITING = 2998;

void init_queue();
void terminate_queue();
void get_queue_info(int* size, int* waiters);

// Adds or merges one entry; 1 when queued or merged, 0 when the queue was
// full (a warning is printed and the request is lost).
int add_qentry(talvor_context* ctx, int urgent, int type, int i1, int i2, int i3, float f1,
               float f2, float f3, float f4, float f5);
// Takes the first entry (the quit entry stays); 0 when the queue is empty.
int get_qentry(talvor_context** ctx, int* type, int* i1, int* i2, int* i3, float* f1, float* f2,
               float* f3, float* f4, float* f5);
// Code of the first waiting entry, -1 when the queue is empty.
int peek_qentry_type();
// Cancels every waiting entry of a context (code 0, context null); the
// context is being cleared or destroyed.
void cancel_context_entries(const talvor_context* ctx);

int request_isosurface(talvor_context* ctx, int time, int var, int urgent);
int request_hslice(talvor_context* ctx, int time, int var, int urgent);
int request_vslice(talvor_context* ctx, int time, int var, int urgent);
int request_chslice(talvor_context* ctx, int time, int var, int urgent);
int request_cvslice(talvor_context* ctx, int time, int var, int urgent);
int request_hwindslice(talvor_context* ctx, int time, int set, int urgent);
int request_vwindslice(talvor_context* ctx, int time, int set, int urgent);
int request_hstreamslice(talvor_context* ctx, int time, int set, int urgent);
int request_vstreamslice(talvor_context* ctx, int time, int set, int urgent);
int request_traj(talvor_context* ctx, float row, float col, float lev, int time, int set,
                 int ribbon, float stepmult, float lengthmult);
int request_traj_recoloring(talvor_context* ctx, int set);
int request_topo_recoloring(talvor_context* ctx);
int request_quit(talvor_context* ctx);
// An external-function time step is not queued: it runs at once on instance
// 1 (calc_ext_func). Its result, or 0 for a step or variable outside the
// data set.
int request_ext_func(talvor_context* ctx, int time, int var);

}  // namespace talvor::engine
