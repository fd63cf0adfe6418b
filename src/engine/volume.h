// Volume rendering: the buffers of semi-transparent slices of one variable,
// their computation for one viewing direction, and (in the render library)
// their drawing as blended quad strips from the back of the box to the front.
#pragma once

#include <cstdint>

struct talvor_context;
struct volume_graphic;

namespace talvor::engine {

// The volume buffers for nr x nc x nl samples, one permanent pool block; null
// (with a warning) when nl <= 1 or the pool cannot give the memory.
volume_graphic* alloc_volume(talvor_context* ctx, int nr, int nc, int nl);
// Samples the buffers can hold (0 for null).
int64_t volume_capacity(const volume_graphic* v);
// Fills the buffers for direction dir (0..5) from a decompressed grid of
// (time, var). 1; a bad direction or a size the buffers cannot hold fills
// nothing (and reports it). The positions are rewritten only when the
// direction, the sizes, the box or the level heights differ from those they
// were last built for.
int compute_volume(talvor_context* ctx, const float* grid, int time, int var, int nr, int nc,
                   int nl, int low, float min, float max, int dir, volume_graphic* v);
// Notes that the buffers are drawn for (time, var): when that differs from
// the pair of their last draw (none at first) they are marked invalid, to be
// rebuilt. Each context's buffers remember their own pair.
void volume_note_draw(volume_graphic* v, int time, int var);
// Slicing direction for column-major projection p and modelview m: the box
// axis along which clip depth grows fastest, the sign choosing back to front.
int volume_direction(const float p[16], const float m[16]);

}  // namespace talvor::engine

namespace talvor::render {

// Draws the buffers with the 256-entry packed color table; 0 when there is
// nothing to draw, else 1.
int render_volume(talvor_context* ctx, const volume_graphic* v, const uint32_t* table);
// The volume of (time, var) for the current view, rebuilt when the step, the
// variable or the direction changed. 0 without buffers.
int draw_volume(talvor_context* ctx, int time, int var, const uint32_t* table);
// Points draw_volume_hook (frame.h) at draw_volume.
void install_volume_drawing();

}  // namespace talvor::render
