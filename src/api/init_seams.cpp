// Seams of context initialisation (see init_seams.h). Every function here
// stands in for a set-up whose module is not written yet: it does nothing
// and reports success, or that no optional file was loaded. Replace a body
// with the call to the real module when that module exists.
#include "api/init_seams.h"

#include "engine/context.h"

namespace talvor::api::seams {

// SEAM: topography; no topography is loaded meanwhile.
int init_topo(talvor_context*, const char*, int, int) { return 0; }

// SEAM: release of the topography file's heights.
void free_topo(talvor_context*) {}

// SEAM: texture images.
void init_image(talvor_context*) {}

// SEAM: texture images and sequences; none is read meanwhile.
int read_texture_image(talvor_context*, const char*) { return 0; }
int read_texture_sequence(talvor_context*, const char*) { return 0; }

// SEAM: map outlines; no map is loaded meanwhile.
int init_map(talvor_context*, const char*) { return 0; }

// SEAM: trajectory step and length set-up.
int init_traj(talvor_context*) { return 1; }

// SEAM: the volume buffers; none meanwhile (volume rendering not offered).
volume_graphic* alloc_volume(talvor_context*, int, int, int) { return nullptr; }

}  // namespace talvor::api::seams
