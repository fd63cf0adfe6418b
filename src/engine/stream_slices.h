// Stream slices: streamlines with arrow heads through the wind of a slice
// set on a horizontal grid level or on the vertical plane between two grid
// points (the tasks calc_hstreamslice and calc_vstreamslice are declared in
// tasks.h), and the streamline engine they share.
#pragma once

struct talvor_context;

namespace talvor::engine {

// Capacity of a stream slice's vertex list.
inline constexpr int STREAM_MAX_VERTS = 160000;

// Streamlines of a 2-D field of nr rows and nc columns (value of row r,
// column c at r * nc + c) with the column speed a and the row speed b in
// grid units per second; a value of 1.0e30 or more is missing. Writes
// segments (vertex pairs) of (row, column) positions into rows and cols, at
// most limit vertices, and their number into *count. 1, or 0 (no lines)
// when the engine's cell grids cannot be had from the pool.
int stream(talvor_context* ctx, const float a[], const float b[], int nr, int nc, float density,
           float rows[], float cols[], int limit, int* count);

}  // namespace talvor::engine
