// Slices of a variable's grid: the horizontal and vertical 2-D fields cut out
// of a grid, the outlines of a slice in box coordinates, and the contour
// slice tasks (calc_hslice, calc_vslice, declared in tasks.h). The
// extractors and outline builders serve the colored, wind and stream slices
// too.
//
// Grid values are at r + rows * (c + columns * k) (row r, column c, level k
// of the variable's own levels). A value of 1.0e30 or more is missing; an
// extracted value is 1.0e35 wherever a value it needs is missing.
#pragma once

#include <cmath>

struct talvor_context;

namespace talvor::engine {

// A grid coordinate kept inside [0, hi]; NaN gives 0. Slice end points
// outside the grid are moved onto its edge with it.
inline float clamp_to(float x, float hi) {
  if (!(x > 0.0f)) return 0.0f;
  return x > hi ? hi : x;
}

// A horizontal slice's level must be a number to place the slice (levels
// outside the variable's give all-missing fields); with any other the
// horizontal slice tasks leave the record as it is.
inline bool level_ok(float level) { return std::isfinite(level); }

// Levels first .. first + count - 1 (counted in the variable's own levels)
// of a grid, decoded exactly as get_grid decodes the whole grid: count
// planes of Nr x Nc floats in the pool, null when the grid cannot be had or
// the levels are not the variable's. A horizontal slice needs at most two
// planes, so it need not decode the whole grid. Give back with
// release_grid_levels.
float* get_grid_levels(talvor_context* ctx, int time, int var, int first, int count);
void release_grid_levels(talvor_context* ctx, float* planes, int count);

// extract_hslice of variable var at a time step, decoding only the levels it
// needs: Nr x Nc floats in the pool, null when the grid or the memory is
// lacking. Give back with deallocate (Nr * Nc * 4 bytes).
float* variable_hslice(talvor_context* ctx, int time, int var, float level, int layout);

// The field of a horizontal slice at a real grid level of the common scale
// (lowlev: the variable's lowest level): rows x columns floats from the pool,
// null when out of memory. One level: that level whatever the grid level.
// Otherwise linear between the two neighbouring levels; all missing outside
// the variable's levels. layout 1 keeps the grid's order (r + rows * c),
// layout 0 gives row by row (c + columns * r).
float* extract_hslice(talvor_context* ctx, const float* grid, int rows, int columns, int levels,
                      int lowlev, float level, int layout);

// The field of a vertical slice of an Nr x Nc grid from (r1, c1) to
// (r2, c2): samples positions in equal steps (kept inside the grid),
// bilinear in each level; levels x samples floats from the pool, null when
// out of memory. layout 1: sample i, level k at i * levels + (levels - 1 - k)
// (each sample's column from the top down); layout 0: at k * samples + i.
float* extract_vslice(talvor_context* ctx, const float* grid, float r1, float c1, float r2,
                      float c2, int levels, int samples, int layout);

// Outline of a horizontal slice at a grid level (float box triples, pool
// memory, in *outline): 5 corners on a flat box, every edge grid point on a
// curved one. The number of points; 0 and null when out of memory.
int make_horizontal_rectangle(talvor_context* ctx, int time, int var, int curved, float level,
                              float (**outline)[3]);

// Outline of a vertical slice from (r1, c1) to (r2, c2) over the variable's
// levels; samples points along the top and bottom on a curved box.
int make_vertical_rectangle(talvor_context* ctx, int time, int var, int curved, float r1,
                            float c1, float r2, float c2, int samples, float (**outline)[3]);

}  // namespace talvor::engine
