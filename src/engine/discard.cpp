// Freeing computed graphics and least-recently-used discard.
//
// Every graphic kind the renderer draws gets a use stamp from one
// process-wide counter (AccessTime). When the pool cannot meet a request it
// calls deallocate_lru, which discards the kind (over every time step) with
// the oldest positive stamp and clears that stamp, so repeated calls work
// through everything drawn, oldest first, and then report 0. In very-large
// mode memory is reclaimed by whole time steps instead, outward from the
// step opposite the current one; the current step is never freed.

#include "engine/discard.h"

#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/context.h"
#include "engine/pool.h"

namespace talvor::engine {
namespace {

// Zero is kept free to mean "no stamp", so the counter begins at 1 and even the first graphic used
// gets a positive stamp.
int AccessTime = 1;
// Shared by all contexts, so the warning is printed once per process.
bool memory_full_warned = false;

// Both bounds are needed: MAXTIMES protects the fixed record tables, NumTimes limits the work to
// steps the context has.
bool step_ok(const talvor_context* ctx, int time) { return time >= 0 && time < MAXTIMES && time < ctx->NumTimes; }
bool var_ok(int var) { return var >= 0 && var < MAXVARS; }
bool set_ok(int set) { return set == 0 || set == 1; }

// Releases one list of count elements of elem bytes; returns the bytes.
template <typename T>
int64_t release(talvor_context* ctx, T*& list, int64_t count, int64_t elem) {
  // A list that is already null adds nothing to the total, so a record with some lists missing can
  // be released with the same calls.
  if (list == nullptr) return 0;
  int64_t bytes = count > 0 ? count * elem : 0;
  deallocate(ctx, list, bytes);
  // The list is taken by reference, so this clears the pointer in the record itself and a second
  // release of it does nothing.
  list = nullptr;
  return bytes;
}

// The totals are summed in 64 bits but the public functions return int. A huge total is capped at
// the largest int, so it cannot wrap to a negative number that would look like no progress.
int clamp_int(int64_t v) { return v > 0x7fffffff ? 0x7fffffff : static_cast<int>(v); }

// Shared by the wind and stream records. The counts are the only source of the list sizes, so they
// must be zeroed after the releases. For example, 100 vertices and 5 box points give 100 * 6 + 5 *
// 12 = 660 bytes.
template <typename G>
int free_lines(talvor_context* ctx, G& g) {
  if (!g.valid) return 0;
  int64_t n = 0;
  n += release(ctx, g.verts, g.numverts, 6);
  n += release(ctx, g.boxverts, g.numboxverts, 12);
  g.numverts = 0;
  g.numboxverts = 0;
  g.valid = 0;
  return clamp_int(n);
}

// Contour slices keep three separate vertex lists, each with its own count, plus the outline. As
// with the line records, the lists go first and the counts after.
template <typename G>
int free_contours(talvor_context* ctx, G& g) {
  if (!g.valid) return 0;
  int64_t n = 0;
  n += release(ctx, g.verts1, g.num1, 6);
  n += release(ctx, g.verts2, g.num2, 6);
  n += release(ctx, g.verts3, g.num3, 6);
  n += release(ctx, g.boxverts, g.numboxverts, 12);
  g.num1 = g.num2 = g.num3 = g.numboxverts = 0;
  g.valid = 0;
  return clamp_int(n);
}

template <typename G>
int free_mesh(talvor_context* ctx, G& g) {
  if (!g.valid) return 0;
  // One factor is widened before multiplying, so the product is formed in 64 bits. The vertex and
  // color lists both hold this many elements.
  int64_t points = static_cast<int64_t>(g.rows) * g.columns;
  int64_t n = 0;
  n += release(ctx, g.verts, points, 6);
  n += release(ctx, g.colors, points, 1);
  g.rows = g.columns = 0;
  g.valid = 0;
  return clamp_int(n);
}

}  // namespace

int free_isosurface(talvor_context* ctx, int time, int var) {
  if (!step_ok(ctx, time) || !var_ok(var)) return 0;
  iso_graphic& g = ctx->Surf[var][time];
  if (!g.valid) return 0;
  int64_t n = 0;
  n += release(ctx, g.verts, g.numverts, 6);
  // Normals and colors have no counts of their own; they run parallel to the vertices, so numverts
  // must stay intact until all three lists are released.
  n += release(ctx, g.norms, g.numverts, 3);
  n += release(ctx, g.index, g.numindex, 4);
  n += release(ctx, g.colors, g.numverts, 1);
  g.numverts = g.numindex = 0;
  g.valid = 0;
  return clamp_int(n);
}

int free_hslice(talvor_context* ctx, int time, int var) {
  if (!step_ok(ctx, time) || !var_ok(var)) return 0;
  return free_contours(ctx, ctx->HSliceTable[var][time]);
}

int free_vslice(talvor_context* ctx, int time, int var) {
  if (!step_ok(ctx, time) || !var_ok(var)) return 0;
  return free_contours(ctx, ctx->VSliceTable[var][time]);
}

int free_chslice(talvor_context* ctx, int time, int var) {
  if (!step_ok(ctx, time) || !var_ok(var)) return 0;
  return free_mesh(ctx, ctx->CHSliceTable[var][time]);
}

int free_cvslice(talvor_context* ctx, int time, int var) {
  if (!step_ok(ctx, time) || !var_ok(var)) return 0;
  return free_mesh(ctx, ctx->CVSliceTable[var][time]);
}

int free_hwind(talvor_context* ctx, int time, int set) {
  if (!step_ok(ctx, time) || !set_ok(set)) return 0;
  return free_lines(ctx, ctx->HWindTable[set][time]);
}

int free_vwind(talvor_context* ctx, int time, int set) {
  if (!step_ok(ctx, time) || !set_ok(set)) return 0;
  return free_lines(ctx, ctx->VWindTable[set][time]);
}

int free_hstream(talvor_context* ctx, int time, int set) {
  if (!step_ok(ctx, time) || !set_ok(set)) return 0;
  return free_lines(ctx, ctx->HStreamTable[set][time]);
}

int free_vstream(talvor_context* ctx, int time, int set) {
  if (!step_ok(ctx, time) || !set_ok(set)) return 0;
  return free_lines(ctx, ctx->VStreamTable[set][time]);
}

// Unlike the slice and wind records, a trajectory record is itself pool memory and is given back
// here too. The caller must drop its pointer to t afterwards, as both trajectory delete functions
// do.
int free_traj(talvor_context* ctx, traj_graphic* t) {
  if (t == nullptr) return 0;
  int64_t n = 0;
  n += release(ctx, t->verts, t->length, 6);
  n += release(ctx, t->norms, t->length, 3);
  n += release(ctx, t->colors, t->length, 1);
  // These two lists have one 2-byte entry per time step, so their size follows NumTimes and not
  // the trajectory's length.
  n += release(ctx, t->start, ctx->NumTimes, 2);
  n += release(ctx, t->len, ctx->NumTimes, 2);
  deallocate(ctx, t, sizeof(traj_graphic));
  n += sizeof(traj_graphic);
  return clamp_int(n);
}

void del_last_traj(talvor_context* ctx) {
  if (ctx->NumTraj <= 0) return;
  // Decrementing first makes NumTraj the index of the last entry, which is then freed and cleared.
  ctx->NumTraj--;
  free_traj(ctx, ctx->TrajTable[ctx->NumTraj]);
  ctx->TrajTable[ctx->NumTraj] = nullptr;
}

int del_traj_group(talvor_context* ctx, int set) {
  int64_t n = 0;
  // Compacts the table in place: kept never runs ahead of i, so no entry is overwritten before it
  // has been looked at. With groups 0, 1, 0 and set 0, the middle entry moves to slot 0 and
  // NumTraj becomes 1.
  int kept = 0;
  for (int i = 0; i < ctx->NumTraj; i++) {
    traj_graphic* t = ctx->TrajTable[i];
    if (t && t->group == set) {
      n += free_traj(ctx, t);
    } else {
      ctx->TrajTable[kept++] = t;
    }
  }
  // The slots past the kept entries still hold old pointers, some of them to freed records, so
  // they are cleared.
  for (int i = kept; i < ctx->NumTraj; i++) ctx->TrajTable[i] = nullptr;
  ctx->NumTraj = kept;
  return clamp_int(n);
}

int free_param_graphics(talvor_context* ctx, int var) {
  for (int t = 0; t < ctx->NumTimes && t < MAXTIMES; t++) {
    free_isosurface(ctx, t, var);
    free_hslice(ctx, t, var);
    free_vslice(ctx, t, var);
    free_chslice(ctx, t, var);
    free_cvslice(ctx, t, var);
  }
  // This is not a byte count; the totals of the calls above are dropped.
  return 0;
}

// Makes no check against the current step; deallocate_lru keeps that step by never passing it.
int free_time(talvor_context* ctx, int time) {
  int64_t n = 0;
  for (int s = 0; s < 2; s++) {
    n += free_hwind(ctx, time, s);
    n += free_vwind(ctx, time, s);
    n += free_hstream(ctx, time, s);
    n += free_vstream(ctx, time, s);
  }
  for (int v = 0; v < ctx->NumVars && v < MAXVARS; v++) {
    n += free_isosurface(ctx, time, v);
    n += free_hslice(ctx, time, v);
    n += free_vslice(ctx, time, v);
    n += free_chslice(ctx, time, v);
    n += free_cvslice(ctx, time, v);
  }
  return clamp_int(n);
}

void free_all_graphics(talvor_context* ctx) {
  for (int v = 0; v < ctx->NumVars && v < MAXVARS; v++) free_param_graphics(ctx, v);
  for (int t = 0; t < ctx->NumTimes && t < MAXTIMES; t++) {
    for (int s = 0; s < 2; s++) {
      free_hwind(ctx, t, s);
      free_vwind(ctx, t, s);
      free_hstream(ctx, t, s);
      free_vstream(ctx, t, s);
    }
  }
}

void recent(talvor_context* ctx, int kind, int index) {
  int* stamp = nullptr;
  // The stamp arrays differ in length, so the index is checked against the one its kind uses:
  // variables, the two wind or stream sets, or the eight trajectory sets.
  bool per_var = index >= 0 && index < MAXVARS;
  bool per_set = index == 0 || index == 1;
  switch (kind) {
    case RECENT_ISO: if (per_var) stamp = &ctx->RecentIso[index]; break;
    case RECENT_HSLICE: if (per_var) stamp = &ctx->RecentHSlice[index]; break;
    case RECENT_VSLICE: if (per_var) stamp = &ctx->RecentVSlice[index]; break;
    case RECENT_CHSLICE: if (per_var) stamp = &ctx->RecentCHSlice[index]; break;
    case RECENT_CVSLICE: if (per_var) stamp = &ctx->RecentCVSlice[index]; break;
    case RECENT_HWIND: if (per_set) stamp = &ctx->RecentHWind[index]; break;
    case RECENT_VWIND: if (per_set) stamp = &ctx->RecentVWind[index]; break;
    case RECENT_TRAJ: if (index >= 0 && index < 8) stamp = &ctx->RecentTraj[index]; break;
    case RECENT_HSTREAM: if (per_set) stamp = &ctx->RecentHStream[index]; break;
    case RECENT_VSTREAM: if (per_set) stamp = &ctx->RecentVStream[index]; break;
    default: break;
  }
  if (stamp) *stamp = AccessTime;
  else std::printf("error in recent( %d, %d )\n", kind, index);
  // Advancing after each stamp gives later uses larger stamps and keeps every new stamp below the
  // counter, which the test in deallocate_lru relies on.
  AccessTime++;
}

int access_time() { return AccessTime; }

int adjust(int value, int n) {
  if (n <= 0) return 0;
  // The C++ remainder takes the sign of value, so a negative one needs n added: for value -1 and n
  // 5, r is -1 and the result is 4.
  int r = value % n;
  return r < 0 ? r + n : r;
}

int deallocate_lru(talvor_context* ctx) {
  if (!memory_full_warned) {
    std::printf("WARNING:  Memory is full, graphics may be discarded\n");
    memory_full_warned = true;
  }
  int numtimes = ctx->NumTimes < MAXTIMES ? ctx->NumTimes : MAXTIMES;
  if (ctx->VeryLarge) {
    if (numtimes <= 0) return 0;
    int cur = adjust(ctx->CurTime, numtimes);
    // With 10 steps and current step 3, back starts at 8 and forward at 9. The steps are then
    // tried in the order 9, 8, 0, 7, 1, 6, 2, 5, 4.
    int back = adjust(cur + numtimes / 2, numtimes);
    int forward = adjust(back + 1, numtimes);
    int64_t released = 0;
    while (forward != cur || back != cur) {
      // Tested once per round, so a round may free both a forward and a back step before the loop
      // stops. If every other step is empty, both indexes reach cur and the result is 0.
      if (released > 0) break;
      if (forward != cur) {
        released += free_time(ctx, forward);
        forward = adjust(forward + 1, numtimes);
      }
      if (back != cur) {
        released += free_time(ctx, back);
        back = adjust(back - 1, numtimes);
      }
    }
    return clamp_int(released);
  }

  // The kinds in scan order; the oldest positive stamp wins, the first on a tie.
  struct candidate {
    int kind;
    // Points into the context's own array, so clearing the chosen stamp through best changes the
    // context.
    int* stamps;
    int count;
  };
  const candidate kinds[] = {
      {RECENT_ISO, ctx->RecentIso, MAXVARS},         {RECENT_HSLICE, ctx->RecentHSlice, MAXVARS},
      {RECENT_VSLICE, ctx->RecentVSlice, MAXVARS},   {RECENT_CHSLICE, ctx->RecentCHSlice, MAXVARS},
      {RECENT_CVSLICE, ctx->RecentCVSlice, MAXVARS}, {RECENT_HWIND, ctx->RecentHWind, 2},
      {RECENT_VWIND, ctx->RecentVWind, 2},           {RECENT_HSTREAM, ctx->RecentHStream, 2},
      {RECENT_VSTREAM, ctx->RecentVStream, 2},       {RECENT_TRAJ, ctx->RecentTraj, 8},
  };
  int best_kind = -1, best_index = -1, best_stamp = 0;
  int* best = nullptr;
  for (const candidate& c : kinds) {
    for (int i = 0; i < c.count; i++) {
      int s = c.stamps[i];
      // A graphic that was never stamped has stamp 0 and is passed over, so drawing code must call
      // recent for its graphics to be discardable here.
      if (s > 0 && s < AccessTime && (best == nullptr || s < best_stamp)) {
        best = &c.stamps[i];
        best_stamp = s;
        best_kind = c.kind;
        best_index = i;
      }
    }
  }
  if (best == nullptr) return 0;

  int64_t released = 0;
  // Trajectories are not stored per time step, so the whole set goes in one call.
  if (best_kind == RECENT_TRAJ) {
    released = del_traj_group(ctx, best_index);
  } else {
    for (int t = 0; t < numtimes; t++) {
      switch (best_kind) {
        case RECENT_ISO: released += free_isosurface(ctx, t, best_index); break;
        case RECENT_HSLICE: released += free_hslice(ctx, t, best_index); break;
        case RECENT_VSLICE: released += free_vslice(ctx, t, best_index); break;
        case RECENT_CHSLICE: released += free_chslice(ctx, t, best_index); break;
        case RECENT_CVSLICE: released += free_cvslice(ctx, t, best_index); break;
        case RECENT_HWIND: released += free_hwind(ctx, t, best_index); break;
        case RECENT_VWIND: released += free_vwind(ctx, t, best_index); break;
        case RECENT_HSTREAM: released += free_hstream(ctx, t, best_index); break;
        case RECENT_VSTREAM: released += free_vstream(ctx, t, best_index); break;
        default: break;
      }
    }
  }
  *best = 0;
  // Nothing freed still counts as progress: the next call moves on.
  return released > 0 ? clamp_int(released) : 1;
}

float round(float x) {
  if (x == 0.0f) return 0.0f;
  // Finds the power of ten of the leading digit. For 347, b falls to 100, 3.47 + 0.5 is cut to 3
  // and the result is 300; for -250, -2.5 - 0.5 gives -3 and the result is -300.
  float b = 1000000.0f;
  while (std::fabs(x / b) < 1.0f && b > 1.0e-6f) b = b / 10.0f;
  if (x > 0.0f) return b * std::trunc(x / b + 0.5f);
  return b * std::trunc(x / b - 0.5f);
}

// Returns 1 at the first match and 0 when there is none, in which case fullpath is left untouched.
// fullpath may be null when only the answer matters.
int which(const char* program, std::string* fullpath) {
  auto executable = [](const std::string& path) {
    // stat follows symbolic links, so a link to an executable regular file is accepted, while a
    // directory of the same name is not.
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & S_IXUSR);
  };
  const char* path = std::getenv("PATH");
  if (path && *path) {
    const char* p = path;
    for (;;) {
      const char* colon = std::strchr(p, ':');
      std::string dir(p, colon ? static_cast<size_t>(colon - p) : std::strlen(p));
      // Empty PATH entries are skipped; the working directory is tried only after the whole list.
      if (!dir.empty()) {
        std::string candidate = dir + "/" + program;
        if (executable(candidate)) {
          if (fullpath) *fullpath = candidate;
          return 1;
        }
      }
      if (!colon) break;
      p = colon + 1;
    }
  }
  std::string local = std::string("./") + program;
  if (executable(local)) {
    if (fullpath) *fullpath = local;
    return 1;
  }
  return 0;
}

int installed(const char* program) { return which(program, nullptr); }

void die(const char* message) {
  std::printf("Error: %s\n", message);
  // abort need not flush stdio buffers, so without this the message could be lost when output goes
  // to a file or pipe.
  std::fflush(stdout);
  std::abort();
}

}  // namespace talvor::engine
