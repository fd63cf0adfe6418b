// The volume tests' data set: a context on a grid file, with the buffers of
// volume rendering.
#pragma once

#include <cstdio>
#include <string>

#include "engine/context.h"
#include "engine/grid_cache.h"
#include "engine/pool.h"
#include "engine/projection.h"
#include "engine/volume.h"

namespace render_test {

// A context on the grid file (8 MB of memory, 4 MB of it the grid cache) in
// the box -x..x, -y..y, -z..z, with the volume buffers of an nr x nc x nl
// grid; null, with nothing left behind, when a step fails.
inline talvor_context* open_volume_data_set(const std::string& file, float x, float y, float z,
                                            int nr, int nc, int nl) {
  using namespace talvor::engine;
  talvor_context* c = new_context();
  if (!c) return nullptr;
  char name[1000];
  std::snprintf(name, sizeof name, "%s", file.c_str());
  float frac = 0;
  bool ok = init_memory(c, 8 << 20) && open_gridfile(c, name) &&
            init_grid_cache(c, 4 << 20, &frac);
  if (ok) {
    c->Xmin = -x, c->Xmax = x, c->Ymin = -y, c->Ymax = y, c->Zmin = -z, c->Zmax = z;
    ok = setup_projection(c) && setup_vertical_system(c);
  }
  if (ok) c->VolumeFlag = alloc_volume(c, nr, nc, nl);
  if (!ok || !c->VolumeFlag) {
    destroy_context(c, 0);
    return nullptr;
  }
  return c;
}

}  // namespace render_test
