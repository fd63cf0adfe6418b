// Freeing computed graphics, use stamps and least-recently-used discard,
// and the small helpers of the same module (default slice positions and
// intervals, rounding to one significant digit, program look-up, fatal exit).
//
// Every release function frees one record's lists with the sizes they were
// allocated with, clears its valid flag and returns the bytes released (0
// when the record was not valid). deallocate_lru is what the pool calls when
// a request fails: it discards the graphic kind viewed least recently, or in
// very-large mode whole time steps far from the current one.
#pragma once

#include <string>

struct talvor_context;
struct traj_graphic;

namespace talvor::engine {

// Use-stamp kinds of recent().
inline constexpr int RECENT_ISO = 0;
inline constexpr int RECENT_HSLICE = 1;
inline constexpr int RECENT_VSLICE = 2;
inline constexpr int RECENT_CHSLICE = 3;
inline constexpr int RECENT_CVSLICE = 4;
inline constexpr int RECENT_HWIND = 6;
inline constexpr int RECENT_VWIND = 7;
inline constexpr int RECENT_TRAJ = 8;
inline constexpr int RECENT_HSTREAM = 9;
inline constexpr int RECENT_VSTREAM = 10;

int free_isosurface(talvor_context* ctx, int time, int var);
int free_hslice(talvor_context* ctx, int time, int var);
int free_vslice(talvor_context* ctx, int time, int var);
int free_chslice(talvor_context* ctx, int time, int var);
int free_cvslice(talvor_context* ctx, int time, int var);
int free_hwind(talvor_context* ctx, int time, int set);
int free_vwind(talvor_context* ctx, int time, int set);
int free_hstream(talvor_context* ctx, int time, int set);
int free_vstream(talvor_context* ctx, int time, int set);

// Frees one trajectory record and its lists; bytes released.
int free_traj(talvor_context* ctx, traj_graphic* t);
// Frees the last trajectory of TrajTable.
void del_last_traj(talvor_context* ctx);
// Frees every trajectory of a set, keeping the order of the others; bytes released.
int del_traj_group(talvor_context* ctx, int set);

// Isosurfaces and the four kinds of slice of a variable at every step. 0.
int free_param_graphics(talvor_context* ctx, int var);
// Every graphic of a time step; bytes released.
int free_time(talvor_context* ctx, int time);
// Every graphic but the trajectories.
void free_all_graphics(talvor_context* ctx);

// Stamps a graphic kind as just used.
void recent(talvor_context* ctx, int kind, int index);
// The process-wide use counter (starts at 1).
int access_time();

// value wrapped into 0..n-1 by adding or subtracting n.
int adjust(int value, int n);

// Frees something for the pool: positive when it made progress, 0 when there
// is nothing left to free.
int deallocate_lru(talvor_context* ctx);

// Default graphic settings of one variable from its range and levels.
void init_graphics_pos(talvor_context* ctx, int var);
// Box z and height of a real grid level.
void new_hslice_pos(talvor_context* ctx, float level, float* z, float* height);
// Box and geographic position of a grid point (at level 0).
void new_vslice_pos(talvor_context* ctx, float row, float col, float* x, float* y, float* lat,
                    float* lon);

// x rounded to one significant digit, halves away from zero.
float round(float x);
// Finds an executable program along PATH, then in the working directory.
int which(const char* program, std::string* fullpath);
int installed(const char* program);
// Prints "Error: %s\n" and aborts.
[[noreturn]] void die(const char* message);

}  // namespace talvor::engine
