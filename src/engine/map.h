// Map outlines: latitude/longitude polylines of a map outline file placed in
// box coordinates twice (following the terrain and on the box floor) and
// clipped to the box, stored in the context record.
//
// Map outline file (big-endian int32 words): N, then N directory entries of
// six words (four identifying words, an entry with all four 0 is skipped;
// the position of the entry's point words counted in words from the start of
// the file; their number), and the point words: (latitude, longitude) pairs
// in units of 0.0001 degree, longitude west positive.
#pragma once

struct talvor_context;

namespace talvor::engine {

// Room of the store in the context record.
inline constexpr int MAP_MAX_VERTS = 30000;
inline constexpr int MAP_MAX_LINES = 3000;

// The terrain lift of curved boxes, shared by every context of the process
// (0 until the first curved-box segment sets it).
extern float height_kludge;

// Reads the file into the store. 1 when read (even with no line inside the
// box), else 0.
int init_map(talvor_context* ctx, const char* filename);

// Appends the segment between two geographic points (heights in km) clipped
// to the box; *newline is 1 at the start of a line and is cleared once a
// piece is stored.
void add_line(talvor_context* ctx, float lat1, float lon1, float hgt1, float lat2, float lon2,
              float hgt2, int* newline);

// Clips a segment to the clipping rectangle of the store. 1 when a part lies
// inside (the end points are moved onto the rectangle), else 0.
int clip(const talvor_context* ctx, float* x1, float* y1, float* x2, float* y2, float limit);

}  // namespace talvor::engine
