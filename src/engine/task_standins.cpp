// Stand-ins for the computing tasks that are not written yet: each stores an
// empty, valid result through the storing protocol, so that dispatch,
// locking, stamping and redraw work end to end. Delete a task's line when its
// real computation arrives (the isosurface line already forwards to it).

#include <cstring>

#include "engine/context.h"
#include "engine/isosurface.h"
#include "engine/pool.h"
#include "engine/tasks.h"

namespace talvor::engine {

void calc_isosurface(talvor_context* c, int t, int v, float lev, int cv, int th) { isosurface_task(c, t, v, lev, cv, th); }

}  // namespace talvor::engine
