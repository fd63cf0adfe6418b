// Seams of context initialisation (see init_seams.h). Every function here
// stands in for a set-up whose module is not written yet: it does nothing
// and reports success, or that no optional file was loaded. Replace a body
// with the call to the real module when that module exists.
#include "api/init_seams.h"

#include "engine/context.h"
#include "engine/trajectory.h"
#include "engine/map.h"
#include "engine/topography.h"
#include "render/topo_draw.h"

namespace talvor::api::seams {

// Topography: the terrain mesh, drawn by the 3-D pass.
int init_topo(talvor_context* ctx, const char* filename, int textureflag, int hires) {
  talvor::render::install_topo_drawing();
  return talvor::engine::init_topo(ctx, filename, textureflag, hires);
}

// Release of the topography file's heights.
void free_topo(talvor_context* ctx) { talvor::engine::free_topo(ctx); }

// SEAM: texture images.
void init_image(talvor_context*) {}

// SEAM: texture images and sequences; none is read meanwhile.
int read_texture_image(talvor_context*, const char*) { return 0; }
int read_texture_sequence(talvor_context*, const char*) { return 0; }

// Map outlines, drawn by the 3-D pass.
int init_map(talvor_context* ctx, const char* filename) {
  talvor::render::install_map_drawing();
  return talvor::engine::init_map(ctx, filename);
}

// Trajectory step, trail length and wind scales.
int init_traj(talvor_context* ctx) { return talvor::engine::init_traj(ctx); }

// SEAM: the volume buffers; none meanwhile (volume rendering not offered).
volume_graphic* alloc_volume(talvor_context*, int, int, int) { return nullptr; }

}  // namespace talvor::api::seams
