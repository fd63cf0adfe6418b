// Drawing of the topography and the map outlines in the 3-D pass, and the
// installation of both into the pass's hooks (frame.h).
#pragma once

struct talvor_context;

// The terrain of the context: textured (flat or not) or lit and colored by
// height or by the coloring variable's indexes of the time step.
void draw_topo(talvor_context* ctx, int time, int textureflag, int flat);
// The map polylines, from the floor form when flat, in the current color. 0.
int draw_map(talvor_context* ctx, int time, int flat);

namespace talvor::render {
// Points draw_topo_hook / draw_map_hook at the functions above.
void install_topo_drawing();
void install_map_drawing();
}  // namespace talvor::render
