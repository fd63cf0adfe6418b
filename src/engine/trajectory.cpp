// Wind trajectories.
//
// Terms. The wind scales turn metres per second into grid units per second:
// Uscale[r][c] columns per metre, Vscale[r][c] minus rows per metre (rows
// grow southward) and Wscale[l] levels per metre, so the scaled wind moves a
// position in grid coordinates directly. Times are elapsed seconds since the
// first time step (Elapsed); the wind at a time between two steps is the
// linear blend of the two steps' trilinearly interpolated winds.
//
// Tracing. From the start point p0 at step s0 the parcel is first followed
// backward in time, filling the point arrays from their end, then the
// backward points are moved to the front (oldest first) and the parcel is
// followed forward from p0 again, so p0 occurs twice in a row. Each pass ends
// when the parcel leaves the grid (or the trajectory wind's levels), meets a
// missing wind value, passes the data's first or last time, or the arrays are
// full. The time-step cursor follows the time over as many steps as one
// trajectory step spans, so the blend weights always lie in [0, 1].
//
// Ribbons. Each point gets a tangent (central difference) and a bend vector
// (the normal of the plane of three consecutive points); a side vector is
// carried along the path, flipped to agree with each bend, made
// perpendicular to the tangent and kept at a fixed length; the two ribbon
// edges are the point minus and plus the side vector times the half-width.
// Where no bend has given the side a direction yet (a path that starts
// straight, or runs straight all along, or has two points) the side lies
// across the path and the vertical, so a ribbon always has its width and
// unit normals across the path.
//
// Windows. A trajectory is drawn at time step k from the first vertex whose
// time is at least Elapsed[k] minus the trail length, over the vertices not
// later than Elapsed[k]: the parcel's recent trail at that step.
//
// Memory. Vertex, normal and color lists, the per-step windows and the
// record come from the context's pool. A pool allocation can discard the
// least recently viewed graphics, trajectory sets among them, so coloring a
// trajectory that is already in TrajTable stamps its set first and checks,
// after the allocation, that the trajectory is still in the table.
#include "engine/trajectory.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "common/rules.h"
#include "engine/constants.h"
#include "engine/context.h"
#include "engine/discard.h"
#include "engine/graphics.h"
#include "engine/grid_cache.h"
#include "engine/locks.h"
#include "engine/pool.h"
#include "engine/tasks.h"
#include "engine/transforms.h"

namespace talvor::engine {
namespace {

// The ribbon's half-width in box units (it is 0.026666667 wide).
constexpr float RIBBON_HALF_WIDTH = 0.0013333333f;
// Length of the carried side vector.
constexpr float SIDE_LENGTH = 10.0f;
// Lengths below this count as this when normalising.
constexpr float MIN_LENGTH = 1.0e-10f;
// The sine of the smallest angle between two steps that counts as a bend:
// below it the turn is the rounding of the positions.
constexpr float MIN_BEND = 1.0e-3f;
// A carried side shorter than this (of its length 10, or 1 after the first
// bend) has no direction left across the path.
constexpr float MIN_SIDE = 1.0e-3f;
// Level differences below this (km) count as this.
constexpr float MIN_LEVEL_KM = 1.0e-6f;
// Grid spacings below this (metres) count as this: a row of points that all
// lie on a pole would otherwise give infinite scales.
constexpr float MIN_SPACING_M = 1.0e-3f;

bool time_ok(const talvor_context* c, int t) { return t >= 0 && t < c->NumTimes && t < MAXTIMES; }
bool var_ok(const talvor_context* c, int v) { return v >= 0 && v < c->NumVars && v < MAXVARS; }

float at_least(float d, float floor) { return std::fabs(d) < floor ? floor : d; }

struct vec3 {
  float x, y, z;
};
vec3 operator-(vec3 a, vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
vec3 operator+(vec3 a, vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
vec3 operator*(vec3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
float dot(vec3 a, vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
vec3 cross(vec3 a, vec3 b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float length(vec3 a) {
  const float l = std::sqrt(dot(a, a));
  return l < MIN_LENGTH ? MIN_LENGTH : l;
}
vec3 unit(vec3 a) { return a * (1.0f / length(a)); }
constexpr vec3 UP{0.0f, 0.0f, 1.0f}, EAST{1.0f, 0.0f, 0.0f};

// A unit vector across a path of unit tangent t and the vertical; across the
// east-west axis for a vertical path; east when t is 0 (a parcel that does
// not move).
vec3 side_of_path(vec3 t) {
  if (dot(t, t) < 0.25f) return EAST;
  vec3 s = cross(t, UP);
  if (dot(s, s) < 1.0e-6f) s = cross(t, EAST);
  return unit(s);
}

// The scaled winds at the eight corners of one grid cell at one time step.
// A parcel crosses a cell in many trace steps, so a trace keeps the last
// cell of each step's parity (the two steps it blends are s and s + 1) and
// reads the grids again only when it leaves it.
struct CellWinds {
  bool known = false, ok = false;
  int time = 0, r[2] = {}, c[2] = {}, l[2] = {};
  float v[2][2][2][3] = {};
  bool holds(int t, const int rr[2], const int cc[2], const int ll[2]) const {
    return known && time == t && r[0] == rr[0] && r[1] == rr[1] && c[0] == cc[0] &&
           c[1] == cc[1] && l[0] == ll[0] && l[1] == ll[1];
  }
};
struct TraceWinds {
  CellWinds cell[2];
};

// The trilinear wind of one time step at a position whose corner indexes
// and fractions are given; false when a corner value is missing. With
// `cells`, the corner winds of the trace's last cells are used again.
bool blend_step(talvor_context* ctx, int time, const int r[2], const int c[2], const int l[2],
                float fr, float fc, float fl, float out[3], TraceWinds* cells) {
  CellWinds scratch;
  CellWinds& cw = cells ? cells->cell[time & 1] : scratch;
  if (!cw.holds(time, r, c, l)) {
    cw.known = true, cw.ok = true, cw.time = time;
    for (int i = 0; i < 2; i++) cw.r[i] = r[i], cw.c[i] = c[i], cw.l[i] = l[i];
    for (int i = 0; i < 2 && cw.ok; i++)
      for (int j = 0; j < 2 && cw.ok; j++)
        for (int k = 0; k < 2 && cw.ok; k++) {
          float* p = cw.v[i][j][k];
          cw.ok = get_discrete_uvw(ctx, time, r[i], c[j], l[k], &p[0], &p[1], &p[2]) != 0;
        }
  }
  if (!cw.ok) return false;
  const auto& v = cw.v;
  for (int m = 0; m < 3; m++) {
    auto plane = [&](int k) {
      return (1.0f - fr) * (1.0f - fc) * v[0][0][k][m] + fr * (1.0f - fc) * v[1][0][k][m] +
             (1.0f - fr) * fc * v[0][1][k][m] + fr * fc * v[1][1][k][m];
    };
    out[m] = (1.0f - fl) * plane(0) + fl * plane(1);
  }
  return true;
}

// The wind of `count` (1 or 2) time steps with their weights at a real
// position; false when it lies outside the grid or a value is missing.
bool wind_at(talvor_context* ctx, int count, const int times[2], const float weights[2],
             float row, float col, float lev, float* u, float* v, float* w,
             TraceWinds* cells = nullptr) {
  const int nr = ctx->Nr, nc = ctx->Nc, nl = ctx->MaxNl;
  // Written so that NaN positions fail too.
  if (!(row >= 0.0f && row <= static_cast<float>(nr - 1))) return false;
  if (!(col >= 0.0f && col <= static_cast<float>(nc - 1))) return false;
  if (!(lev >= 0.0f && lev <= static_cast<float>(nl - 1))) return false;
  const int r0 = static_cast<int>(row), c0 = static_cast<int>(col), l0 = static_cast<int>(lev);
  const float fr = row - static_cast<float>(r0);
  const float fc = col - static_cast<float>(c0);
  const float fl = lev - static_cast<float>(l0);
  // The next point along an axis only when the position lies past this one
  // and there is a next one.
  const int r[2] = {r0, (r0 == nr - 1 || fr == 0.0f) ? r0 : r0 + 1};
  const int c[2] = {c0, (c0 == nc - 1 || fc == 0.0f) ? c0 : c0 + 1};
  const int l[2] = {l0, (l0 == nl - 1 || fl == 0.0f) ? l0 : l0 + 1};
  float sum[3] = {0.0f, 0.0f, 0.0f};
  for (int s = 0; s < count; s++) {
    float one[3];
    if (!blend_step(ctx, times[s], r, c, l, fr, fc, fl, one, cells)) return false;
    for (int m = 0; m < 3; m++) sum[m] += weights[s] * one[m];
  }
  *u = sum[0], *v = sum[1], *w = sum[2];
  return true;
}

// The wind at time t (elapsed seconds) while the cursor is at step s, with
// s + 1 < NumTimes and Elapsed[s + 1] != Elapsed[s].
bool wind_between(talvor_context* ctx, int s, int64_t t, float row, float col, float lev,
                  float* u, float* v, float* w, TraceWinds* cells) {
  const float a = static_cast<float>(ctx->Elapsed[s + 1] - t) /
                  static_cast<float>(int64_t{ctx->Elapsed[s + 1]} - ctx->Elapsed[s]);
  const int times[2] = {s, s + 1};
  const float weights[2] = {a, 1.0f - a};
  return wind_at(ctx, 2, times, weights, row, col, lev, u, v, w, cells);
}

int clamp_time(int64_t t) {
  return static_cast<int>(std::clamp<int64_t>(t, INT32_MIN, INT32_MAX));
}

// Scratch arrays of the trajectory task, kept between tasks (one thread).
struct Scratch {
  std::vector<float> rows, cols, levs, x, y, z, nx, ny, nz;
  std::vector<int> times;
  Scratch() {
    rows.resize(TRAJ_MAX_POINTS), cols.resize(TRAJ_MAX_POINTS), levs.resize(TRAJ_MAX_POINTS);
    // A ribbon doubles the points.
    for (auto* a : {&x, &y, &z, &nx, &ny, &nz}) a->resize(2 * TRAJ_MAX_POINTS);
    times.resize(2 * TRAJ_MAX_POINTS);
  }
};
Scratch& scratch() {
  static Scratch s;
  return s;
}

// The per-step windows of vertex times vt[0..n-1] (see the top of the file).
void make_windows(const talvor_context* ctx, int n, const int vt[], int64_t trail, uint16_t start[],
                  uint16_t len[]) {
  const int nt = ctx->NumTimes;
  // Running maximum of the times: the first vertex whose time reaches a
  // bound is the first whose running maximum does, and that is monotone.
  std::vector<int> runmax(static_cast<size_t>(n));
  for (int i = 0; i < n; i++) runmax[i] = i == 0 ? vt[0] : std::max(runmax[i - 1], vt[i]);
  for (int k = 0; k < nt; k++) {
    const int64_t now = ctx->Elapsed[k];
    const int64_t lower = now - trail;
    start[k] = len[k] = 0;
    auto first = std::lower_bound(runmax.begin(), runmax.end(), lower,
                                  [](int a, int64_t b) { return a < b; });
    if (first == runmax.end()) continue;
    const int s = static_cast<int>(first - runmax.begin());
    int count = 0;
    while (s + count < n && vt[s + count] <= now) count++;
    start[k] = static_cast<uint16_t>(s);
    len[k] = static_cast<uint16_t>(count >= 2 ? count : 0);
  }
}

// Color indexes of the vertices of tr for variable w into out (length bytes).
void compute_colors(talvor_context* ctx, const traj_graphic* tr, int w, uint8_t out[]) {
  const int last = ctx->NumTimes - 1;
  const float lo = ctx->MinVal[w], hi = ctx->MaxVal[w];
  int k = 0;
  for (int i = 0; i < tr->length; i++) {
    while (k < last && tr->start[k] < i) k++;
    float row = 0, col = 0, lev = 0;
    const float x = tr->verts[i][0] * 0.0001f, y = tr->verts[i][1] * 0.0001f,
                z = tr->verts[i][2] * 0.0001f;
    float value = MISSING;
    if (xyz_to_grid(ctx, k, w, x, y, z, &row, &col, &lev))
      value = interpolate_grid_value(ctx, k, w, row, col, lev);
    out[i] = color_index(value, lo, hi);
  }
}

bool in_table(const talvor_context* ctx, const traj_graphic* tr) {
  const int n = std::min(ctx->NumTraj, TRAJ_MAX_COUNT);
  for (int i = 0; i < n; i++)
    if (ctx->TrajTable[i] == tr) return true;
  return false;
}

// Colors a trajectory; `listed` when it is in TrajTable (and so can be
// discarded by the allocation).
void color_one(talvor_context* ctx, traj_graphic* tr, int w, bool listed) {
  {
    write_lock_guard lock(&tr->lock);
    if (tr->colors) deallocate(ctx, tr->colors, tr->length);
    tr->colors = nullptr;
    tr->colorvar = -1;
  }
  // An unknown variable counts as none.
  if (!var_ok(ctx, w)) return;
  uint8_t* colors = nullptr;
  if (tr->length > 0 && tr->verts && tr->start) {
    const int before = ctx->NumTraj;
    if (listed) recent(ctx, RECENT_TRAJ, tr->group);
    colors = static_cast<uint8_t*>(allocate(ctx, tr->length));
    if (listed && ctx->NumTraj != before && !in_table(ctx, tr)) {
      // Discarded meanwhile: its memory is no longer its own.
      deallocate(ctx, colors, -1);
      return;
    }
    if (!colors) return;
    compute_colors(ctx, tr, w, colors);
  }
  write_lock_guard lock(&tr->lock);
  tr->colors = colors;
  tr->colorvar = w;
}

}  // namespace

int init_traj(talvor_context* ctx) {
  const int proj = ctx->Projection;
  switch (proj) {
    case PROJ_GENERIC: case PROJ_LINEAR: case PROJ_LAMBERT: case PROJ_STEREO: case PROJ_ROTATED:
    case PROJ_CYLINDRICAL: case PROJ_SPHERICAL:
      break;
    default:
      std::printf("Error in init_traj: Projection=%d\n", proj);
      return 0;
  }
  const int vs = ctx->VerticalSystem;
  if (vs < VERT_GENERIC || vs > VERT_NONEQUAL_MB) {
    std::printf("Error in init_traj: ctx->VerticalSystem=%d\n", vs);
    return 0;
  }
  const int nr = std::clamp(ctx->Nr, 1, MAXROWS), nc = std::clamp(ctx->Nc, 1, MAXCOLUMNS);
  const int nl = std::clamp(ctx->MaxNl, 1, MAXLEVELS);

  // Step and trail length from the width of the domain along its middle row.
  if (proj == PROJ_GENERIC) {
    ctx->TrajStep = ctx->TrajLength = 1.0f;
  } else {
    const float mid = static_cast<float>(nr / 2);
    float lat[3], lon[3];
    const float cols[3] = {0.0f, static_cast<float>(nc / 2), static_cast<float>(nc - 1)};
    for (int i = 0; i < 3; i++) rowcol_to_latlon(ctx, 0, 0, mid, cols[i], &lat[i], &lon[i]);
    const float d = earth_distance(lat[0], lon[0], lat[1], lon[1]) +
                    earth_distance(lat[1], lon[1], lat[2], lon[2]);
    // At least a second: a step of 0 would trace nothing and draw no winds.
    const int step = saturate_cast<int>(d / 100.0f / 25.0f);
    ctx->TrajStep = static_cast<float>(std::max(step, 1));
    ctx->TrajLength = 5.0f * ctx->TrajStep;
  }
  ctx->UserTrajStep = ctx->UserTrajLength = 1.0f;

  if (proj == PROJ_GENERIC) {
    const float us = 1.0f / ctx->ColInc, vsc = -1.0f / ctx->RowInc;
    for (int r = 0; r < nr; r++)
      for (int c = 0; c < nc; c++) ctx->Uscale[r][c] = us, ctx->Vscale[r][c] = vsc;
  } else {
    std::vector<float> lat(size_t(nr) * nc), lon(size_t(nr) * nc);
    for (int r = 0; r < nr; r++)
      for (int c = 0; c < nc; c++)
        rowcol_to_latlon(ctx, 0, 0, static_cast<float>(r), static_cast<float>(c),
                         &lat[size_t(r) * nc + c], &lon[size_t(r) * nc + c]);
    auto dist = [&](int r1, int c1, int r2, int c2) {
      const size_t a = size_t(r1) * nc + c1, b = size_t(r2) * nc + c2;
      return earth_distance(lat[a], lon[a], lat[b], lon[b]);
    };
    for (int r = 0; r < nr; r++)
      for (int c = 0; c < nc; c++) {
        float dx, dy;
        if (nc == 1) dx = 0.0f;
        else if (c == 0) dx = dist(r, 0, r, 1);
        else if (c == nc - 1) dx = dist(r, c - 1, r, c);
        else dx = (dist(r, c - 1, r, c) + dist(r, c, r, c + 1)) / 2.0f;
        if (nr == 1) dy = 0.0f;
        else if (r == 0) dy = dist(0, c, 1, c);
        else if (r == nr - 1) dy = dist(r - 1, c, r, c);
        else dy = (dist(r - 1, c, r, c) + dist(r, c, r + 1, c)) / 2.0f;
        ctx->Uscale[r][c] = 1.0f / at_least(dx, MIN_SPACING_M);
        ctx->Vscale[r][c] = -1.0f / at_least(dy, MIN_SPACING_M);
      }
  }

  // With one level the increment may be 0; the floor keeps the scale finite.
  if (vs == VERT_GENERIC) {
    for (int l = 0; l < nl; l++) ctx->Wscale[l] = 1.0f / at_least(ctx->LevInc, MIN_LEVEL_KM);
  } else if (vs == VERT_EQUAL_KM) {
    for (int l = 0; l < nl; l++)
      ctx->Wscale[l] = 1.0f / (1000.0f * at_least(ctx->LevInc, MIN_LEVEL_KM));
  } else {
    auto h = [&](int l) { return gridlevel_to_height(ctx, static_cast<float>(l)); };
    auto inv = [](float d) { return 1.0f / (1000.0f * at_least(d, MIN_LEVEL_KM)); };
    for (int l = 0; l < nl; l++) {
      if (l == 0) ctx->Wscale[l] = inv(h(1) - h(0));
      else if (l == nl - 1) ctx->Wscale[l] = inv(h(l) - h(l - 1));
      else ctx->Wscale[l] = (inv(h(l) - h(l - 1)) + inv(h(l + 1) - h(l))) / 2.0f;
    }
  }
  return 1;
}

int get_discrete_uvw(talvor_context* ctx, int time, int row, int col, int lev, float* u,
                     float* v, float* w) {
  if (!var_ok(ctx, ctx->TrajU) || !var_ok(ctx, ctx->TrajV)) return 0;
  if (row < 0 || row >= ctx->Nr || row >= MAXROWS || col < 0 || col >= ctx->Nc ||
      col >= MAXCOLUMNS || lev < 0 || lev >= MAXLEVELS)
    return 0;
  const float uu = get_grid_value(ctx, time, ctx->TrajU, row, col, lev);
  const float vv = get_grid_value(ctx, time, ctx->TrajV, row, col, lev);
  // Without a vertical wind the parcel keeps its level.
  const float ww = ctx->TrajW < 0 ? 0.0f : get_grid_value(ctx, time, ctx->TrajW, row, col, lev);
  if (is_missing(uu) || is_missing(vv) || is_missing(ww)) return 0;
  *u = uu * ctx->Uscale[row][col];
  *v = vv * ctx->Vscale[row][col];
  *w = ww * ctx->Wscale[lev];
  return 1;
}

int get_uvw(talvor_context* ctx, int time1, int time2, float weight1, float weight2, float row,
            float col, float lev, float* u, float* v, float* w) {
  const int times[2] = {time1, time2};
  const float weights[2] = {weight1, weight2};
  return wind_at(ctx, 2, times, weights, row, col, lev, u, v, w) ? 1 : 0;
}

int trace(talvor_context* ctx, float row, float col, float lev, int time, int step, int limit,
          float rows[], float cols[], float levs[], int times[]) {
  if (limit <= 0 || !time_ok(ctx, time)) return 0;
  if (!var_ok(ctx, ctx->TrajU) || !var_ok(ctx, ctx->TrajV)) return 0;
  if (ctx->TrajW >= 0 && !var_ok(ctx, ctx->TrajW)) return 0;
  // A step below a second would never advance the time.
  const int64_t dt = std::max(step, 1);
  const int nt = std::min(ctx->NumTimes, MAXTIMES);
  const int* el = ctx->Elapsed;
  const int u = ctx->TrajU;
  const float lo = static_cast<float>(std::max(ctx->LowLev[u], 0));
  const float hi = static_cast<float>(ctx->LowLev[u] + ctx->Nl[u] - 1);
  const float rmax = static_cast<float>(ctx->Nr - 1), cmax = static_cast<float>(ctx->Nc - 1);
  auto inside = [&](float r, float c, float l) {
    return r >= 0.0f && r <= rmax && c >= 0.0f && c <= cmax && l >= lo && l <= hi;
  };
  TraceWinds cells;  // one trace's cells, for both passes

  // Backward, from the end of the arrays.
  int nb = 0;
  {
    float r = row, c = col, l = lev;
    int64_t t = el[time];
    int s = time;
    while (inside(r, c, l) && nb < limit) {
      const int i = limit - 1 - nb++;
      rows[i] = r, cols[i] = c, levs[i] = l, times[i] = clamp_time(t);
      if (nb == limit || t < 0) break;
      float wu, wv, ww;
      bool ok;
      if (s + 1 >= nt) {
        const int ts[2] = {s, s};
        const float ws[2] = {1.0f, 0.0f};
        ok = wind_at(ctx, 1, ts, ws, r, c, l, &wu, &wv, &ww, &cells);
      } else {
        if (el[s + 1] == el[s]) break;
        ok = wind_between(ctx, s, t, r, c, l, &wu, &wv, &ww, &cells);
      }
      if (!ok) break;
      const float fdt = static_cast<float>(dt);
      r -= fdt * wv, c -= fdt * wu, l -= fdt * ww;
      t -= dt;
      while (s > 0 && el[s] > t) s--;
    }
  }
  if (nb > 0 && nb < limit) {
    std::memmove(rows, rows + (limit - nb), sizeof(float) * nb);
    std::memmove(cols, cols + (limit - nb), sizeof(float) * nb);
    std::memmove(levs, levs + (limit - nb), sizeof(float) * nb);
    std::memmove(times, times + (limit - nb), sizeof(int) * nb);
  }

  // Forward, appending.
  int n = nb;
  {
    float r = row, c = col, l = lev;
    int64_t t = el[time];
    int s = time;
    while (inside(r, c, l) && n < limit) {
      rows[n] = r, cols[n] = c, levs[n] = l, times[n] = clamp_time(t);
      n++;
      if (n == limit || t >= el[nt - 1] || s + 1 >= nt || el[s + 1] == el[s]) break;
      float wu, wv, ww;
      if (!wind_between(ctx, s, t, r, c, l, &wu, &wv, &ww, &cells)) break;
      const float fdt = static_cast<float>(dt);
      r += fdt * wv, c += fdt * wu, l += fdt * ww;
      t += dt;
      while (s + 2 < nt && el[s + 1] < t) s++;
    }
  }
  return n;
}

int to_ribbon(int n, float x[], float y[], float z[], int times[], float nx[], float ny[],
              float nz[]) {
  if (n <= 1) return 0;
  std::vector<vec3> p(static_cast<size_t>(n));
  std::vector<int> pt(times, times + n);
  for (int i = 0; i < n; i++) p[i] = {x[i], y[i], z[i]};
  vec3 side{0.0f, 0.0f, 0.0f};  // carried from bend to bend; 0 until the first
  for (int i = 0; i < n; i++) {
    const vec3 tangent = unit(p[std::min(i + 1, n - 1)] - p[std::max(i - 1, 0)]);
    if (n >= 3) {
      int a = i + 1, b = i, c = i - 1;
      if (i == 0) a = 2, b = 1, c = 0;
      if (i == n - 1) a = n - 1, b = n - 2, c = n - 3;
      const vec3 u = p[a] - p[b], w = p[b] - p[c];
      const vec3 normal_of_bend = cross(u, w);
      // A bend below a thousandth of a radian is rounding, not turning.
      const float sine = std::sqrt(dot(normal_of_bend, normal_of_bend));
      if (sine > MIN_BEND * std::sqrt(dot(u, u)) * std::sqrt(dot(w, w))) {
        const vec3 bend = unit(normal_of_bend);
        side = dot(side, bend) > 0.0f ? side + bend : side - bend;
      }
    }
    side = side - tangent * dot(side, tangent);
    vec3 across;
    if (std::sqrt(dot(side, side)) > MIN_SIDE) {
      side = side * (SIDE_LENGTH / length(side));
      across = side;
    } else {
      // No bend yet, or the path turned onto the side: the side lies across
      // the path and the vertical (across the east-west axis when the path
      // is vertical, or the parcel does not move).
      side = vec3{0.0f, 0.0f, 0.0f};
      across = side_of_path(tangent) * SIDE_LENGTH;
    }
    const vec3 half = across * RIBBON_HALF_WIDTH;
    const vec3 normal = dot(tangent, tangent) > 0.25f ? unit(cross(half, tangent)) : UP;
    const vec3 a = p[i] - half, b = p[i] + half;
    x[2 * i] = a.x, y[2 * i] = a.y, z[2 * i] = a.z;
    x[2 * i + 1] = b.x, y[2 * i + 1] = b.y, z[2 * i + 1] = b.z;
    nx[2 * i] = nx[2 * i + 1] = normal.x;
    ny[2 * i] = ny[2 * i + 1] = normal.y;
    nz[2 * i] = nz[2 * i + 1] = normal.z;
    times[2 * i] = 0;
    times[2 * i + 1] = pt[i];
  }
  return 2 * n;
}

void color_traj(talvor_context* ctx, traj_graphic* traj, int colorvar) {
  if (traj == nullptr) return;
  color_one(ctx, traj, colorvar, true);
}

void calc_traj(talvor_context* ctx, float row, float col, float lev, int time, int set,
               int ribbon, float stepmult, float lengthmult, int colorvar) {
  if (ctx->NumTraj >= TRAJ_MAX_COUNT) return;
  if (Debug) std::printf("calc_traj( %f %f %f %d %d )\n", row, col, lev, time, set);
  if (!time_ok(ctx, time) || set < 0 || set > 7) return;

  Scratch& sc = scratch();
  const int step = saturate_cast<int>(stepmult * ctx->TrajStep);
  int n = trace(ctx, row, col, lev, time, step, TRAJ_MAX_POINTS, sc.rows.data(), sc.cols.data(),
                sc.levs.data(), sc.times.data());
  if (n <= 0) return;
  if (!grid_to_xyz(ctx, time, ctx->TrajU, n, sc.rows.data(), sc.cols.data(), sc.levs.data(),
                   sc.x.data(), sc.y.data(), sc.z.data()))
    return;
  if (ribbon) {
    n = to_ribbon(n, sc.x.data(), sc.y.data(), sc.z.data(), sc.times.data(), sc.nx.data(),
                  sc.ny.data(), sc.nz.data());
    if (n == 0) return;
  }

  auto* verts = static_cast<int16_t(*)[3]>(allocate(ctx, int64_t{6} * n));
  if (verts) {
    for (int i = 0; i < n; i++) {
      verts[i][0] = saturate_cast<int16_t>(sc.x[i] * comp_coord_scale);
      verts[i][1] = saturate_cast<int16_t>(sc.y[i] * comp_coord_scale);
      verts[i][2] = saturate_cast<int16_t>(sc.z[i] * comp_coord_scale);
    }
  }
  int8_t(*norms)[3] = nullptr;
  if (verts && ribbon) {
    norms = static_cast<int8_t(*)[3]>(allocate(ctx, int64_t{3} * n));
    if (norms) {
      for (int i = 0; i < n; i++) {
        norms[i][0] = saturate_cast<int8_t>(-comp_normal_scale * sc.nx[i]);
        norms[i][1] = saturate_cast<int8_t>(comp_normal_scale * sc.ny[i]);
        norms[i][2] = saturate_cast<int8_t>(comp_normal_scale * sc.nz[i]);
      }
    } else {
      deallocate(ctx, verts, int64_t{6} * n);
      verts = nullptr;
    }
  }
  const int length = verts ? n : 0;

  auto* tr = static_cast<traj_graphic*>(allocate(ctx, sizeof(traj_graphic)));
  const int64_t window_bytes = int64_t{2} * ctx->NumTimes;
  auto* start = tr ? static_cast<uint16_t*>(allocate(ctx, window_bytes)) : nullptr;
  auto* len = start ? static_cast<uint16_t*>(allocate(ctx, window_bytes)) : nullptr;
  if (!len) {
    deallocate(ctx, start, window_bytes);
    deallocate(ctx, tr, sizeof(traj_graphic));
    deallocate(ctx, norms, int64_t{3} * n);
    deallocate(ctx, verts, int64_t{6} * n);
    return;
  }
  std::memset(tr, 0, sizeof *tr);
  tr->lock = 0;
  tr->row = row, tr->column = col, tr->level = lev, tr->timestep = time;
  tr->stepmult = stepmult, tr->lengthmult = lengthmult;
  tr->length = length;
  tr->verts = verts;
  tr->norms = norms;
  tr->colors = nullptr;
  tr->colorvar = -1;
  tr->start = start;
  tr->len = len;
  tr->group = set;
  tr->kind = ribbon ? 1 : 0;

  std::memset(start, 0, static_cast<size_t>(window_bytes));
  std::memset(len, 0, static_cast<size_t>(window_bytes));
  if (length > 0) {
    const int64_t trail = saturate_cast<int>(lengthmult * ctx->TrajLength);
    make_windows(ctx, length, sc.times.data(), trail, start, len);
  }

  if (colorvar >= 0) color_one(ctx, tr, colorvar, false);
  store_trajectory(ctx, tr);
}

void recolor_traj_set(talvor_context* ctx, int set) {
  if (set < 0 || set > 7) return;
  const int w = ctx->TrajColorVar[set];
  bool changed = false;
  for (int i = 0; i < std::min(ctx->NumTraj, TRAJ_MAX_COUNT); i++) {
    traj_graphic* tr = ctx->TrajTable[i];
    if (!tr || tr->group != set || tr->colorvar == w) continue;
    const int before = ctx->NumTraj;
    color_traj(ctx, tr, w);
    changed = true;
    // Trajectories were discarded and the table closed up: look again from
    // the start (those done already are skipped).
    if (ctx->NumTraj != before) i = -1;
  }
  // The set is drawn with the new variable's table from now on.
  if (changed) ctx->Redraw = 1;
}

}  // namespace talvor::engine
