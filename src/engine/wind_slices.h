// Wind vector slices: the wind of a slice set on a horizontal grid level or
// on the vertical plane between two grid points, as arrows or wind barbs
// (the tasks calc_hwindslice and calc_vwindslice are declared in tasks.h).
//
// Vectors are built in grid coordinates (row, column, level of the common
// level scale) and stored as compressed box vertices: an arrow is four
// vertices (base, tip, two head points), a barb a list of vertex pairs.
#pragma once

struct talvor_context;

namespace talvor::engine {

// Capacity of the working vertex list, and the room every sample must find
// in it before it is processed.
inline constexpr int WIND_MAX_VERTS = 160000;
inline constexpr int WIND_SAMPLE_ROOM = 40;

// 1 knot in metres per second, as the barbs count it.
inline constexpr double WIND_KNOTS_PER_MS = 1.9425354836481679;

// The side on which a barb's feathers lie: -1 on a generic projection,
// otherwise +1 when the grid centre lies in the southern hemisphere, else -1.
float barb_side_sign(const talvor_context* ctx);

// The number of vertices the barb of a wind of u, v, w (m/s) takes.
long long barb_vertex_count(float u, float v, float w);

// Appends one barb at (row, col, lev) for the components u, v, w (m/s) and
// the wind vector d in grid units (rescaled here to the shaft length step),
// with feathers along d x side. The list holds limit vertices; a barb that
// does not fit in what is left is not written and 0 is returned; a barb with
// no direction (d of length 0) appends nothing and returns 1.
int make_barb(const talvor_context* ctx, float u, float v, float w, float d[3], const float side[3],
              float row, float col, float lev, float rows[], float cols[], float levs[], int step,
              int* count, int limit);

}  // namespace talvor::engine
