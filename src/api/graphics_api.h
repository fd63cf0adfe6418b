// Placing and making the graphics of a context: isosurfaces, contour and
// colored slices, wind and stream slices, and trajectories.
//
// A set function stores the parameters of one kind for one variable or
// slice set and brings the slice's derived position up to date; it never
// queues work or asks for a redraw. A make function queues the computation
// of one graphic at one time step (in very-large mode only at the current
// step). A get function reads the parameters back, writing them only on
// success.
//
// Numbers are checked before anything is touched: a variable outside
// 0 .. NumVars-1 gives TALVOR_BAD_VAR_NUMBER, a time step outside
// 0 .. NumTimes-1 TALVOR_BAD_TIME_STEP, a wind or stream slice set other
// than 0 or 1, a trajectory set outside 0 .. 7 or a value that is not a
// finite number TALVOR_BAD_VALUE. Levels, rows and columns are limited to
// the grid where noted.
#pragma once

#include "api/talvor.h"

struct talvor_context;

int talvor_make_isosurface(int index, int time, int var, int urgent);
int talvor_make_hslice(int index, int time, int var, int urgent);
int talvor_make_vslice(int index, int time, int var, int urgent);
int talvor_make_chslice(int index, int time, int var, int urgent);
int talvor_make_cvslice(int index, int time, int var, int urgent);
int talvor_make_hwindslice(int index, int time, int set, int urgent);
int talvor_make_vwindslice(int index, int time, int set, int urgent);
int talvor_make_hstreamslice(int index, int time, int set, int urgent);
int talvor_make_vstreamslice(int index, int time, int set, int urgent);

int talvor_set_isosurface(int index, int var, float level);
int talvor_get_isosurface(int index, int var, float* level);
// colorvar -1: a single color.
int talvor_set_isosurface_color_var(int index, int var, int colorvar);
int talvor_get_isosurface_color_var(int index, int var, int* colorvar);

// The level (in the common level scale) is limited to the variable's levels,
// LowLev .. LowLev+Nl-1, or to 0 .. MaxNl-1 for a one-level variable.
int talvor_set_hslice(int index, int var, float interval, float low, float high, float level);
int talvor_get_hslice(int index, int var, float* interval, float* low, float* high, float* level);
// Rows are limited to 0 .. Nr-1, columns to 0 .. Nc-1.
int talvor_set_vslice(int index, int var, float interval, float low, float high, float r1,
                      float c1, float r2, float c2);
int talvor_get_vslice(int index, int var, float* interval, float* low, float* high, float* r1,
                      float* c1, float* r2, float* c2);
int talvor_set_chslice(int index, int var, float level);
int talvor_get_chslice(int index, int var, float* level);
int talvor_set_cvslice(int index, int var, float r1, float c1, float r2, float c2);
int talvor_get_cvslice(int index, int var, float* r1, float* c1, float* r2, float* c2);

// The level is limited to the levels of the set's U variable (0 .. MaxNl-1
// when it has one level or the set has none).
int talvor_set_hwindslice(int index, int set, float density, float scale, float level);
int talvor_get_hwindslice(int index, int set, float* density, float* scale, float* level);
int talvor_set_vwindslice(int index, int set, float density, float scale, float r1, float c1,
                          float r2, float c2);
int talvor_get_vwindslice(int index, int set, float* density, float* scale, float* r1, float* c1,
                          float* r2, float* c2);
int talvor_set_hstreamslice(int index, int set, float density, float level);
int talvor_get_hstreamslice(int index, int set, float* density, float* level);
int talvor_set_vstreamslice(int index, int set, float density, float r1, float c1, float r2,
                            float c2);
int talvor_get_vstreamslice(int index, int set, float* density, float* r1, float* c1, float* r2,
                            float* c2);

// Queues one trajectory from a grid position and time step into a set, with
// the ribbon flag and step and length multipliers in force now.
int talvor_make_traj(int index, float row, float col, float lev, int time, int set);
int talvor_set_traj(int index, float step, float length, int ribbon);
int talvor_get_traj(int index, float* step, float* length, int* ribbon);
// A new coloring variable (-1: none) queues the set's recoloring; the same
// one does nothing.
int talvor_set_trajectory_color_var(int index, int set, int var);
int talvor_get_trajectory_color_var(int index, int set, int* var);
int talvor_delete_last_traj(int index);
int talvor_delete_traj_set(int index, int set);
// The number of trajectories itself (or TALVOR_BAD_CONTEXT).
int talvor_get_num_traj(int index);
// The n-th trajectory (0 .. NumTraj-1): start row, column, level and time
// step, step and length multipliers, set and kind (1 ribbon, 0 line).
int talvor_get_traj_info(int index, int n, float* row, float* col, float* lev, int* time,
                         float* step, float* length, int* set, int* ribbon);

namespace talvor::api {

// Recomputes the derived position of one slice just set (kinds 1 to 4 and
// 6, 7, 9, 10: horizontal and vertical contour, colored, wind and stream
// slices). TALVOR_OK.
int new_slice_pos(talvor_context* ctx, int kind, int index);

}  // namespace talvor::api
