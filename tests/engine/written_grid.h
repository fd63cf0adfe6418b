// Opening a grid file a test has just written into a new heap context.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "engine/context.h"
#include "engine/grid_cache.h"
#include "engine/pool.h"
#include "engine/projection.h"

namespace engine_test {

// Makes c and, when ok, opens file into it: a pool of megabytes (none when
// 0) with two fifths of it for the grid cache (100 MiB when there is no
// pool), a box of -1..1 x -ybox..ybox x -zbox..zbox, then the projection and
// the vertical system. Gives ok after every step (false once one fails).
inline bool open_written_grid(talvor_context*& c, const std::string& file, int megabytes,
                              float ybox, float zbox, bool ok) {
  using namespace talvor::engine;
  c = new_context();
  float frac = 0;
  char name[1000];
  std::snprintf(name, sizeof name, "%s", file.c_str());
  const int64_t pool = int64_t(megabytes) << 20;
  ok = ok && c && init_memory(c, pool) && open_gridfile(c, name) &&
       init_grid_cache(c, megabytes ? pool * 2 / 5 : 104857600, &frac);
  if (ok) {
    c->Xmin = -1.0f, c->Xmax = 1.0f, c->Ymin = -ybox, c->Ymax = ybox;
    c->Zmin = -zbox, c->Zmax = zbox;
    ok = setup_projection(c) && setup_vertical_system(c);
  }
  return ok;
}

}  // namespace engine_test
