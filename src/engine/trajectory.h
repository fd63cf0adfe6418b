// Wind trajectories: the path of an air parcel through the time-varying 3-D
// wind (TrajU, TrajV, TrajW), traced backward and forward in time from a
// start point and time step, stored as a traj_graphic in TrajTable, as a line
// or as a ribbon, with per-time-step windows (start, len) that show the
// parcel's recent trail at each step of an animation.
//
// This module also owns the wind scales (Uscale, Vscale, Wscale: metres per
// second to grid columns, rows and levels per second) and the default
// trajectory step and trail length, which the wind and stream slices read
// too.
//
// The tasks calc_traj (code 8) and recolor_traj_set (code 12) are declared
// with the other tasks in tasks.h.
#pragma once

struct talvor_context;
struct traj_graphic;

namespace talvor::engine {

// Points of one traced trajectory; a ribbon doubles them into vertices.
inline constexpr int TRAJ_MAX_POINTS = 5000;
// Trajectories one context holds (TrajTable).
inline constexpr int TRAJ_MAX_COUNT = 10000;

// Sets TrajStep, TrajLength, UserTrajStep = UserTrajLength = 1 and the wind
// scales from the projection and vertical system. 1, or 0 with a message
// for an unsupported projection or vertical system (nothing is changed then).
int init_traj(talvor_context* ctx);

// The scaled wind (grid columns, rows and levels per second) at one grid
// point of a time step, level in the common scale. 1, or 0 when a component
// is missing, the point lies outside the grid or U or V has no variable
// (without a W variable w is 0).
int get_discrete_uvw(talvor_context* ctx, int time, int row, int col, int lev, float* u,
                     float* v, float* w);

// The scaled wind at a real position: the trilinear blend of the 8
// surrounding grid points at time1 weighted by weight1 plus the same at
// time2 weighted by weight2. 1, or 0 when any of the values is missing.
// Neighbours beyond the last row, column or level are not read.
int get_uvw(talvor_context* ctx, int time1, int time2, float weight1, float weight2, float row,
            float col, float lev, float* u, float* v, float* w);

// Traces the parcel from (row, col, lev) at time step `time`, backward then
// forward, with a step of `step` seconds, into arrays of `limit` entries:
// the backward points oldest first (ending with the start), then the forward
// points (beginning with the start again). times[] are elapsed seconds.
// Returns the number of points (0 for a start outside the grid).
int trace(talvor_context* ctx, float row, float col, float lev, int time, int step, int limit,
          float rows[], float cols[], float levs[], int times[]);

// Turns n box points (x, y, z, times) into 2n ribbon vertices in place: the
// four arrays must hold 2n entries; the unit normals go to nx, ny, nz (2n
// entries). Vertex 2i has time 0, vertex 2i+1 the time of point i. Returns
// 2n, or 0 when n <= 1.
int to_ribbon(int n, float x[], float y[], float z[], int times[], float nx[], float ny[],
              float nz[]);

// Replaces the color indexes of a trajectory in TrajTable by those of
// coloring variable colorvar (-1: none).
void color_traj(talvor_context* ctx, traj_graphic* traj, int colorvar);

}  // namespace talvor::engine
