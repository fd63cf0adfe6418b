// Seams of context initialisation (see init_seams.h). Every function here
// stands in for a set-up whose module is not written yet: it does nothing
// and reports success, or that no optional file was loaded. Replace a body
// with the call to the real module when that module exists.
#include "api/init_seams.h"

#include "engine/context.h"
#include "engine/trajectory.h"
#include "engine/map.h"
#include "engine/texture.h"
#include "engine/topography.h"
#include "engine/volume.h"
#include "render/texture_draw.h"
#include "render/topo_draw.h"

namespace talvor::api::seams {

// Topography: the terrain mesh, drawn by the 3-D pass.
int init_topo(talvor_context* ctx, const char* filename, int textureflag, int hires) {
  talvor::render::install_topo_drawing();
  return talvor::engine::init_topo(ctx, filename, textureflag, hires);
}

// Release of the topography file's heights.
void free_topo(talvor_context* ctx) { talvor::engine::free_topo(ctx); }

// Texture table, still image and image sequence.
void init_image(talvor_context* ctx) { talvor::engine::init_image(ctx); }
int read_texture_image(talvor_context* ctx, const char* filename) {
  talvor::render::install_texture_size_query();
  return talvor::engine::read_texture_image(ctx, filename);
}
int read_texture_sequence(talvor_context* ctx, const char* filename) {
  talvor::render::install_texture_size_query();
  return talvor::engine::read_texture_sequence(ctx, filename);
}

// Map outlines, drawn by the 3-D pass.
int init_map(talvor_context* ctx, const char* filename) {
  talvor::render::install_map_drawing();
  return talvor::engine::init_map(ctx, filename);
}

// Trajectory step, trail length and wind scales.
int init_traj(talvor_context* ctx) { return talvor::engine::init_traj(ctx); }

// The volume buffers, drawn by the 3-D pass.
volume_graphic* alloc_volume(talvor_context* ctx, int nr, int nc, int nl) {
  talvor::render::install_volume_drawing();
  return talvor::engine::alloc_volume(ctx, nr, nc, nl);
}

}  // namespace talvor::api::seams
