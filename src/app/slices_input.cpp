// Slice mode of the 3-D window: the right button picks the handle of a shown
// slice near the pointer, dragging moves the slice (horizontal slices up and
// down, vertical slices by a corner along the grid's edges or, in a flat
// box, whole by a middle handle), and the release stores the new position
// and queues the slice for every time step.
#include <X11/Xlib.h>

#include <cmath>
#include <vector>

#include "api/graphics_api.h"
#include "api/redraw.h"
#include "api/talvor.h"
#include "api/vars.h"
#include "api/window_api.h"
#include "app/input.h"
#include "app/gui.h"

namespace talvor::app {

namespace {

// One drag at a time for the whole program.
int flag = 0, contype = -1, contour = -1, corner = -1;

// Filled by shape_of. The last row is nr - 1, the last column nc - 1, and the variable's levels
// run from low to low + nl - 1, so low 3 and nl 5 mean levels 3 to 7.
struct grid_shape {
  int nr = 0, nc = 0, maxnl = 0;
  int low = 0, nl = 0;  // levels of the shape variable
};

// Returns true only for an existing variable with at least one row, column and level, so callers
// may compute last indices without going negative. On false the struct may be partly filled and
// must not be used.
bool shape_of(int slot, int var, grid_shape* s) {
  int numvars = 0;
  talvor_get_numvars(slot, &numvars);
  if (var < 0 || var >= numvars) return false;
  // One entry per variable, as talvor_get_size answers for all of them at once; the range check
  // above keeps var a valid index.
  std::vector<int> nl(static_cast<size_t>(numvars)), low(static_cast<size_t>(numvars));
  if (talvor_get_size(slot, &s->nr, &s->nc, nl.data(), low.data(), &s->maxnl, nullptr, nullptr,
                      nullptr) != TALVOR_OK)
    return false;
  s->nl = nl[static_cast<size_t>(var)];
  s->low = low[static_cast<size_t>(var)];
  return s->nr > 0 && s->nc > 0 && s->nl > 0;
}

bool is_horizontal(int kind) {
  return kind == TALVOR_HSLICE || kind == TALVOR_CHSLICE || kind == TALVOR_HWIND ||
         kind == TALVOR_HSTREAM;
}
bool is_wind(int kind) {
  return kind == TALVOR_HWIND || kind == TALVOR_VWIND || kind == TALVOR_HSTREAM ||
         kind == TALVOR_VSTREAM;
}

// The variable whose grid gives a slice its shape.
int shape_var(int slot, int kind, int number) {
  if (!is_wind(kind)) return number;
  int w[9] = {-1, -1, -1, -1, -1, -1, -1, -1, -1};
  talvor_get_wind_vars(slot, &w[0], &w[1], &w[2], &w[3], &w[4], &w[5], &w[6], &w[7], &w[8]);
  return number == 0 ? w[0] : (number == 1 ? w[3] : -1);
}

// Window position of a grid point; false when it cannot be had.
bool window_of(int slot, int t, int var, float r, float c, float l, float* wx, float* wy) {
  // Starting from not-a-number lets the finite test below reject a point whose coordinates were
  // never filled in, even when the call reports success.
  float p[3] = {NAN, NAN, NAN};
  if (talvor_grid_to_xyz(slot, t, var, r, c, l, &p[0], &p[1], &p[2]) != TALVOR_OK) return false;
  return std::isfinite(p[0]) && talvor_project(slot, p, wx, wy) == TALVOR_OK;
}

// Squared distance, which is enough for comparing and saves the root; a limit set against it must
// be squared too.
float dist2(float ax, float ay, float bx, float by) {
  return (ax - bx) * (ax - bx) + (ay - by) * (ay - by);
}

// The parameters a slice kind has besides its position.
struct slice_params {
  float a = 0, b = 0, c = 0;  // interval, low, high / density, scale
  float level = 0;
  float r0 = 0, c0 = 0, r1 = 0, c1 = 0;
};

// Mirror of set_and_queue: both must put a kind's values in the same fields, since a drag reads
// everything, changes only the position and writes everything back.
bool get_params(int slot, int kind, int n, slice_params* p) {
  switch (kind) {
    case TALVOR_HSLICE: return talvor_get_hslice(slot, n, &p->a, &p->b, &p->c, &p->level) == TALVOR_OK;
    case TALVOR_CHSLICE: return talvor_get_chslice(slot, n, &p->level) == TALVOR_OK;
    case TALVOR_VSLICE:
      return talvor_get_vslice(slot, n, &p->a, &p->b, &p->c, &p->r0, &p->c0, &p->r1, &p->c1) == TALVOR_OK;
    case TALVOR_CVSLICE: return talvor_get_cvslice(slot, n, &p->r0, &p->c0, &p->r1, &p->c1) == TALVOR_OK;
    case TALVOR_HWIND: return talvor_get_hwindslice(slot, n, &p->a, &p->b, &p->level) == TALVOR_OK;
    case TALVOR_VWIND:
      return talvor_get_vwindslice(slot, n, &p->a, &p->b, &p->r0, &p->c0, &p->r1, &p->c1) == TALVOR_OK;
    case TALVOR_HSTREAM: return talvor_get_hstreamslice(slot, n, &p->a, &p->level) == TALVOR_OK;
    case TALVOR_VSTREAM:
      return talvor_get_vstreamslice(slot, n, &p->a, &p->r0, &p->c0, &p->r1, &p->c1) == TALVOR_OK;
    default: return false;
  }
}

// The new parameters are stored before any time step is queued, so that the jobs are requested for
// the new position.
void set_and_queue(int slot, int kind, int n, const slice_params& p, int curtime) {
  switch (kind) {
    case TALVOR_HSLICE: talvor_set_hslice(slot, n, p.a, p.b, p.c, p.level); break;
    case TALVOR_CHSLICE: talvor_set_chslice(slot, n, p.level); break;
    case TALVOR_VSLICE: talvor_set_vslice(slot, n, p.a, p.b, p.c, p.r0, p.c0, p.r1, p.c1); break;
    case TALVOR_CVSLICE: talvor_set_cvslice(slot, n, p.r0, p.c0, p.r1, p.c1); break;
    case TALVOR_HWIND: talvor_set_hwindslice(slot, n, p.a, p.b, p.level); break;
    case TALVOR_VWIND: talvor_set_vwindslice(slot, n, p.a, p.b, p.r0, p.c0, p.r1, p.c1); break;
    case TALVOR_HSTREAM: talvor_set_hstreamslice(slot, n, p.a, p.level); break;
    case TALVOR_VSTREAM: talvor_set_vstreamslice(slot, n, p.a, p.r0, p.c0, p.r1, p.c1); break;
    default: return;
  }
  // Stays zero if the count cannot be had, and then nothing is queued.
  int numtimes = 0;
  talvor_get_numtimes(slot, &numtimes);
  for (int t = 0; t < numtimes; t++) {
    // Only the step on display is marked urgent: with 5 steps and curtime 2, steps 0, 1, 3 and 4
    // are queued with 0 and step 2 with 1.
    const int urgent = t == curtime ? 1 : 0;
    switch (kind) {
      case TALVOR_HSLICE: talvor_make_hslice(slot, t, n, urgent); break;
      case TALVOR_CHSLICE: talvor_make_chslice(slot, t, n, urgent); break;
      case TALVOR_VSLICE: talvor_make_vslice(slot, t, n, urgent); break;
      case TALVOR_CVSLICE: talvor_make_cvslice(slot, t, n, urgent); break;
      case TALVOR_HWIND: talvor_make_hwindslice(slot, t, n, urgent); break;
      case TALVOR_VWIND: talvor_make_vwindslice(slot, t, n, urgent); break;
      case TALVOR_HSTREAM: talvor_make_hstreamslice(slot, t, n, urgent); break;
      case TALVOR_VSTREAM: talvor_make_vstreamslice(slot, t, n, urgent); break;
      default: break;
    }
  }
}

// Handles go round the grid's corners; with 30 rows and 40 columns, 0 is (0, 39), 1 is (29, 39), 2
// is (29, 0) and 3 is (0, 0). Picking and dragging both use this numbering, so the slice follows
// the corner that was grabbed.
void hslice_corner(const grid_shape& s, int handle, float* r, float* c) {
  const float r1 = static_cast<float>(s.nr - 1), c1 = static_cast<float>(s.nc - 1);
  switch (handle) {
    case 0: *r = 0; *c = c1; break;
    case 1: *r = r1; *c = c1; break;
    case 2: *r = r1; *c = 0; break;
    default: *r = 0; *c = 0; break;
  }
}

}  // namespace

// Returns k such that a + k * v is the point of the first line closest to the line through p along
// d. With a at the origin, v = (0, 0, 2), p = (1, -5, 1) and d = (0, 1, 0), n is (-2, 0, 0), nn is
// 4, the dot product is 2 and k is 0.5, halfway along v. The result is not limited to 0 to 1;
// callers that need a segment clamp it.
float point_nearest_line(const float a[3], const float v[3], const float p[3], const float d[3]) {
  const double n[3] = {double(v[1]) * d[2] - double(v[2]) * d[1],
                       double(v[2]) * d[0] - double(v[0]) * d[2],
                       double(v[0]) * d[1] - double(v[1]) * d[0]};
  const double nn = n[0] * n[0] + n[1] * n[1] + n[2] * n[2];
  // The cross product vanishes for parallel lines, where no single point is closest and the
  // division below would blow up.
  if (std::sqrt(nn) <= 0.0001) return 0.0f;
  const double dn[3] = {d[1] * n[2] - d[2] * n[1], d[2] * n[0] - d[0] * n[2],
                        d[0] * n[1] - d[1] * n[0]};
  const double pa[3] = {double(p[0]) - a[0], double(p[1]) - a[1], double(p[2]) - a[2]};
  return static_cast<float>((pa[0] * dn[0] + pa[1] * dn[1] + pa[2] * dn[2]) / nn);
}

// Gives the squared window distance from the pointer to the nearest corner of the slice. If no
// corner can be projected, the handle stays -1 and the distance stays huge.
float distance_to_hslice(int slot, int x, int y, int t, int var, float level, int* handle) {
  grid_shape s;
  float best = 1e30f;
  *handle = -1;
  if (!shape_of(slot, var, &s)) return best;
  for (int h = 0; h < 4; h++) {
    float r, c, wx, wy;
    hslice_corner(s, h, &r, &c);
    if (!window_of(slot, t, var, r, c, level, &wx, &wy)) continue;
    const float d = dist2(wx, wy, static_cast<float>(x), static_cast<float>(y));
    if (d < best) {
      best = d;
      *handle = h;
    }
  }
  return best;
}

float distance_to_vslice(int slot, int x, int y, int t, int var, float r0, float c0, float r1,
                         float c1, int* handle) {
  grid_shape s;
  float best = 1e30f;
  *handle = -1;
  if (!shape_of(slot, var, &s)) return best;
  const float top = static_cast<float>(s.low + s.nl - 1), bottom = static_cast<float>(s.low);
  int curved = 0;
  talvor_get_curved(slot, &curved);
  // The order fixes the handle numbers that move_vslice decodes: 0 and 1 are the top ends, 2 and 3
  // the bottom ends, 4 and 5 the top and bottom middles. Even numbers below 4 belong to the first
  // end point.
  const float pts[6][3] = {{r0, c0, top},    {r1, c1, top},
                           {r0, c0, bottom}, {r1, c1, bottom},
                           {(r0 + r1) / 2, (c0 + c1) / 2, top},
                           {(r0 + r1) / 2, (c0 + c1) / 2, bottom}};
  // The middle handles are left out in a curved box because dragging one relies on a grid level
  // being a plane of constant height.
  const int handles = curved ? 4 : 6;
  for (int h = 0; h < handles; h++) {
    float wx, wy;
    if (!window_of(slot, t, var, pts[h][0], pts[h][1], pts[h][2], &wx, &wy)) continue;
    const float d = dist2(wx, wy, static_cast<float>(x), static_cast<float>(y));
    if (d < best) {
      best = d;
      *handle = h;
    }
  }
  return best;
}

int find_nearest_slice(int slot, int x, int y, int t, int* kind, int* number, int* handle) {
  // Compared with squared distances, so 225 is 15 times 15. The test is strict: a handle 9 pixels
  // across and 12 down is exactly 15 away and is not picked.
  float best = 225.0f;  // 15 pixels
  *kind = *number = *handle = -1;
  int numvars = 0;
  talvor_get_numvars(slot, &numvars);
  const int kinds[8] = {TALVOR_HSLICE, TALVOR_CHSLICE, TALVOR_VSLICE, TALVOR_CVSLICE,
                        TALVOR_HWIND,  TALVOR_VWIND,   TALVOR_HSTREAM, TALVOR_VSTREAM};
  for (int k : kinds) {
    const int count = is_wind(k) ? 2 : numvars;
    for (int n = 0; n < count; n++) {
      // Slices that are not displayed are passed over, so the pointer cannot grab something
      // unseen.
      if (talvor_enable_graphics(slot, k, n, TALVOR_GET) != 1) continue;
      const int var = shape_var(slot, k, n);
      slice_params p;
      if (var < 0 || !get_params(slot, k, n, &p)) continue;
      int h = -1;
      const float d = is_horizontal(k)
                          ? distance_to_hslice(slot, x, y, t, var, p.level, &h)
                          : distance_to_vslice(slot, x, y, t, var, p.r0, p.c0, p.r1, p.c1, &h);
      // As best shrinks with each hit, the nearest handle over all kinds wins, and on a tie the
      // one found first stays.
      if (h >= 0 && d < best) {
        best = d;
        *kind = k;
        *number = n;
        *handle = h;
      }
    }
  }
  return *kind >= 0 ? 1 : 0;
}

// Slides the grabbed corner along the box edge that rises through it and turns the point nearest
// the pointer's ray into a grid level. Returns 1 with the new level, or 0 with the level
// untouched.
int move_hslice(int slot, int x, int y, int t, int var, float* level, int handle) {
  grid_shape s;
  if (!shape_of(slot, var, &s)) return 0;
  float r, c;
  hslice_corner(s, handle, &r, &c);
  // A one-level variable's slice moves through the whole box.
  const bool single = s.nl == 1;
  // The same choice must go to both conversions, there and back, or the level would be read on a
  // different vertical grid from the one the edge was built on.
  const int cv = single ? -1 : var;
  const float lo = single ? 0.0f : static_cast<float>(s.low);
  const float hi = single ? static_cast<float>(s.maxnl - 1) : static_cast<float>(s.low + s.nl - 1);
  float bot[3] = {NAN, NAN, NAN}, top[3] = {NAN, NAN, NAN};
  if (talvor_grid_to_xyz(slot, t, cv, r, c, lo, &bot[0], &bot[1], &bot[2]) != TALVOR_OK ||
      talvor_grid_to_xyz(slot, t, cv, r, c, hi, &top[0], &top[1], &top[2]) != TALVOR_OK)
    return 0;
  float p[3], d[3];
  if (talvor_unproject(slot, static_cast<float>(x), static_cast<float>(y), p, d) != TALVOR_OK)
    return 0;
  const float v[3] = {top[0] - bot[0], top[1] - bot[1], top[2] - bot[2]};
  const float k = point_nearest_line(bot, v, p, d);
  // Zero is the answer for a ray parallel to the edge, which says nothing about height, so the
  // slice stays put.
  if (k == 0.0f) return 0;
  const float q[3] = {bot[0] + k * v[0], bot[1] + k * v[1], bot[2] + k * v[2]};
  // The conversion leaves its answers alone where the point has no grid
  // position; they start as not-a-number so that such a point moves nothing.
  float gr = NAN, gc = NAN, gl = NAN;
  if (talvor_xyz_to_grid(slot, t, cv, q[0], q[1], q[2], &gr, &gc, &gl) != TALVOR_OK) return 0;
  if (!std::isfinite(gl)) return 0;
  *level = gl;
  return 1;
}

// Works on copies of the end points, so a return of 0 leaves the caller's values as they were. A
// return of 1 means the ends are usable, though they may be the old ones.
int move_vslice(int slot, int x, int y, int t, int var, float* r0, float* c0, float* r1,
                float* c1, int handle) {
  grid_shape s;
  if (!shape_of(slot, var, &s)) return 0;
  const float rmax = static_cast<float>(s.nr - 1), cmax = static_cast<float>(s.nc - 1);
  const bool at_top = handle == 0 || handle == 1 || handle == 4;
  const float lev = at_top ? static_cast<float>(s.low + s.nl - 1) : static_cast<float>(s.low);
  float p[3], d[3];
  if (talvor_unproject(slot, static_cast<float>(x), static_cast<float>(y), p, d) != TALVOR_OK)
    return 0;
  float nr0 = *r0, nc0 = *c0, nr1 = *r1, nc1 = *c1;
  auto clampf = [](float v, float hi) { return v < 0 ? 0.0f : (v > hi ? hi : v); };
  if (handle == 4 || handle == 5) {
    float g[3] = {NAN, NAN, NAN};
    // Any point of the level would do, as only its height g[2] is used; the ray is then cut with
    // that horizontal plane.
    if (talvor_grid_to_xyz(slot, t, var, 1, 1, lev, &g[0], &g[1], &g[2]) != TALVOR_OK) return 0;
    // A ray along the plane (within the tolerance point_nearest_line takes
    // for parallel lines; views from the side leave a few millionths) meets
    // it nowhere near the slice.
    if (std::fabs(d[2]) <= 0.0001f) return 0;
    const float k = (g[2] - p[2]) / d[2];
    float hr = NAN, hc = NAN, hl = NAN;
    if (talvor_xyz_to_grid(slot, t, var, p[0] + k * d[0], p[1] + k * d[1], g[2], &hr, &hc, &hl) !=
        TALVOR_OK)
      return 0;
    if (!std::isfinite(hr) || !std::isfinite(hc)) return 0;
    const float dr = *r1 - *r0, dc = *c1 - *c0;
    // A slice along a row or column keeps its extent and takes only the hit's row or column.
    // Handling these first also ensures that cut never divides by zero.
    if (dr == 0.0f) {
      nr0 = nr1 = hr;
    } else if (dc == 0.0f) {
      nc0 = nc1 = hc;
    } else {
      // The line through the hit point with the old direction, cut by the
      // grid rectangle.
      float smin = -1e30f, smax = 1e30f;
      // Narrows the range of steps s for which o + s * dv stays within 0 to hi. With last row 10,
      // last column 20, hit (5, 10) and direction (10, 10), rows allow -0.5 to 0.5 and columns -1
      // to 1, so the ends become (0, 5) and (10, 15). The swap handles a negative direction.
      auto cut = [&](float o, float dv, float hi) {
        float a = (0 - o) / dv, b = (hi - o) / dv;
        if (a > b) std::swap(a, b);
        smin = std::fmax(smin, a);
        smax = std::fmin(smax, b);
      };
      cut(hr, dr, rmax);
      cut(hc, dc, cmax);
      // An empty range means the line misses the grid rectangle altogether.
      if (smin > smax) return 0;
      nr0 = hr + smin * dr;
      nc0 = hc + smin * dc;
      nr1 = hr + smax * dr;
      nc1 = hc + smax * dc;
    }
  } else {
    // The picked end slides along the four edges of the grid at its level.
    const float edges[4][4] = {{0, 0, 0, cmax}, {0, 0, rmax, 0}, {rmax, 0, rmax, cmax},
                               {0, cmax, rmax, cmax}};
    float best = 10000.0f;
    // Rows are never negative, so -1 marks that no edge has been accepted yet.
    float br = -1, bc = -1;
    for (const auto& e : edges) {
      float a[3] = {NAN, NAN, NAN}, b[3] = {NAN, NAN, NAN};
      if (talvor_grid_to_xyz(slot, t, var, e[0], e[1], lev, &a[0], &a[1], &a[2]) != TALVOR_OK ||
          talvor_grid_to_xyz(slot, t, var, e[2], e[3], lev, &b[0], &b[1], &b[2]) != TALVOR_OK)
        continue;
      const float v[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
      float k = point_nearest_line(a, v, p, d);
      // Keeps the point on the edge itself, so a pointer beyond a corner stops at that corner.
      k = k < 0 ? 0.0f : (k > 1 ? 1.0f : k);
      const float q[3] = {a[0] + k * v[0], a[1] + k * v[1], a[2] + k * v[2]};
      float wx, wy;
      if (talvor_project(slot, q, &wx, &wy) != TALVOR_OK) continue;
      // Edges compete by distance in the window, not in the box, so the end goes to the edge that
      // looks closest to the pointer.
      const float dist = std::sqrt(dist2(wx, wy, static_cast<float>(x), static_cast<float>(y)));
      if (dist < best) {
        best = dist;
        br = e[0] + k * (e[2] - e[0]);
        bc = e[1] + k * (e[3] - e[1]);
      }
    }
    if (br < 0) return 0;
    if (handle == 0 || handle == 2) {
      nr0 = br;
      nc0 = bc;
    } else {
      nr1 = br;
      nc1 = bc;
    }
  }
  // Needed above all for a slice moved along a row or column, whose hit point may lie outside the
  // grid.
  nr0 = clampf(nr0, rmax);
  nr1 = clampf(nr1, rmax);
  nc0 = clampf(nc0, cmax);
  nc1 = clampf(nc1, cmax);
  // A slice squeezed to 2 grid units or less keeps its old end points.
  if (std::hypot(nr1 - nr0, nc1 - nc0) <= 2.0f) return 1;
  *r0 = nr0;
  *c0 = nc0;
  *r1 = nr1;
  *c1 = nc1;
  return 1;
}

// Each call starts from the stored parameters and the pointer's present position, so no drag
// offset builds up between events. Without recompute the new position is dropped, but the frames
// are still invalidated.
void move_slice(int slot, int x, int y, int kind, int t, int number, int handle, int recompute) {
  const int var = shape_var(slot, kind, number);
  slice_params p;
  if (var >= 0 && get_params(slot, kind, number, &p)) {
    const int moved = is_horizontal(kind)
                          ? move_hslice(slot, x, y, t, var, &p.level, handle)
                          : move_vslice(slot, x, y, t, var, &p.r0, &p.c0, &p.r1, &p.c1, handle);
    if (moved && recompute) set_and_queue(slot, kind, number, p, t);
  }
  talvor_invalidate_frames(slot);
}

// Returns 1 when the event belonged to slice mode. A right press counts as used even if it hits no
// handle.
int slice_event(int slot, union _XEvent* event, int time) {
  if (!event) return 0;
  gui_context* gtx = input_gtx(slot);
  // While the animation runs, dragging neither stores nor queues anything; the release passes 1
  // for recompute and does both.
  const int animating = gtx && gtx->Animate != 0;
  int used = 0;
  if (event->type == ButtonPress && event->xbutton.button == Button3) {
    flag = find_nearest_slice(slot, event->xbutton.x, event->xbutton.y, time, &contype, &contour,
                              &corner);
    used = 1;
  }
  // Not an else: the press that picks a slice also moves it at once to the pointer.
  if ((event->type == ButtonPress || event->type == MotionNotify) && flag == 1) {
    const int x = event->type == MotionNotify ? event->xmotion.x : event->xbutton.x;
    const int y = event->type == MotionNotify ? event->xmotion.y : event->xbutton.y;
    move_slice(slot, x, y, contype, time, contour, corner, !animating);
    used = 1;
  }
  if (event->type == ButtonRelease && event->xbutton.button == Button3) {
    if (flag == 1)
      move_slice(slot, event->xbutton.x, event->xbutton.y, contype, time, contour, corner, 1);
    // Cleared on every right release, so later pointer motion moves nothing until another press
    // picks a handle.
    flag = 0;
    used = 1;
  }
  return used;
}

}  // namespace talvor::app
