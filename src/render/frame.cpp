// The 3-D pass of a frame.
//
// A graphic is considered when its display switch is on and its record is
// valid. Its read lock is taken (tried only, while animating, and also for
// trajectories always), it is stamped for the memory manager and drawn, and
// the lock is released. A valid record whose lists are empty draws nothing.
// Surfaces and colored slices are split over two passes by their alpha: the
// opaque pass draws what is fully opaque, the transparent pass the rest, so
// that transparent graphics blend over everything opaque.
//
// Slice position marks are drawn after their slice (also when its lock was
// busy) while the box is shown on a flat display; they use the stroke font.
#include "render/frame.h"

#include <GL/gl.h>

#include <cmath>
#include <cstdio>

#include "engine/box.h"
#include "engine/context.h"
#include "engine/discard.h"
#include "engine/locks.h"
#include "engine/transforms.h"
#include "render/frame_cache.h"
#include "render/gl_window.h"
#include "render/matrices.h"
#include "render/overlay.h"
#include "render/primitives.h"
#include "tlg/tlg.h"

namespace talvor::render {

// Draws one complete frame of a data set. render_everything ends early when get_frame supplies the
// picture; otherwise it sets the 3-D view, runs render_3d_only, adds the 2-D pass and saves the
// result while recording. render_3d_only clears the window and calls one function per kind of
// graphic, in an order that leaves transparent things for the end. Those functions read the
// settings in the context and the records of one time step, each record under its read lock.
// Colour, line width and depth cue are drawing state shared by all of them, so each function sets
// the colour it needs and puts width and depth cue back.
void (*draw_topo_hook)(talvor_context*, int, int, int) = nullptr;
// The hooks start out null and each call tests its pointer first, so without them a frame is drawn
// that simply lacks terrain, map or volume.
void (*draw_map_hook)(talvor_context*, int, int) = nullptr;
void (*draw_volume_hook)(talvor_context*, int, int, const uint32_t*) = nullptr;

}  // namespace talvor::render

namespace {

namespace eng = talvor::engine;

// Text directions of the marks (box units).
const float level_along[3] = {0.035f, -0.035f, 0.0f}, level_up[3] = {0.0f, 0.0f, 0.07f};
const float pos_along[3] = {0.05f, 0.0f, 0.0f}, pos_up[3] = {0.0f, 0.05f, 0.0f};
const float west_along[3] = {-0.05f, 0.0f, 0.0f};
// The cursor texts lean with their tick lines: the x mark runs down by equal steps in y and z, so
// its text's up direction is (0, 0.05, 0.05), while the y and z texts run along their ticks.
// Change these together with the vertices in draw_cursor_marks.
const float cur_x_along[3] = {0.05f, 0.0f, 0.0f}, cur_x_up[3] = {0.0f, 0.05f, 0.05f};
const float cur_y_along[3] = {-0.035f, 0.0f, -0.035f}, cur_y_up[3] = {0.0f, 0.07f, 0.0f};
const float cur_z_along[3] = {-0.035f, -0.035f, 0.0f}, cur_z_up[3] = {0.0f, 0.0f, 0.07f};

// Read lock of one record: only tried while animating.
bool take_read(sync_lock* lk, int animflag) {
  // A busy lock gives false, and the graphic is left out of this frame so that the animation does
  // not stall. Otherwise the call waits, and a still picture has everything. The lock is held only
  // after true.
  if (animflag) return eng::cond_read_lock(lk) != 0;
  eng::wait_read_lock(lk);
  return true;
}

// Gives the lock back on every way out of the scope, including the continue statements in the
// loops below. Create it only after take_read or cond_read_lock succeeded, and do not copy it,
// since each copy would release the lock once more.
struct read_release {
  sync_lock* lk;
  ~read_release() { eng::done_read_lock(lk); }
};

void number_at(float value, float x, float y, float z, const float* along, const float* up,
               int right) {
  char text[talvor::render::FLOAT2STRING_SIZE];
  talvor::render::float2string(value, text);
  plot_string(text, x, y, z, along, up, right);
}

// disjointpolyline takes its vertices in pairs, so two vertices make one separate line.
void segment(float x1, float y1, float z1, float x2, float y2, float z2) {
  const float v[2][3] = {{x1, y1, z1}, {x2, y2, z2}};
  disjointpolyline(v, 2);
}

bool marks_on(const talvor_context* ctx) { return ctx->DisplayBox && !ctx->CurvedBox; }

// Box z of the top and bottom level of a variable (var < 0: the whole scale).
void level_range_z(const talvor_context* ctx, int time, int var, float* ztop, float* zbot) {
  // Grid levels count from 0, hence the - 1. A variable may cover only part of the common scale:
  // with LowLev 3 and Nl 10 it reaches from level 3 to level 12.
  float low = 0.0f, top = static_cast<float>(ctx->MaxNl - 1);
  if (var >= 0 && var < MAXVARS) {
    low = static_cast<float>(ctx->LowLev[var]);
    top = static_cast<float>(ctx->LowLev[var] + ctx->Nl[var] - 1);
  }
  *ztop = eng::gridlevel_to_z(ctx, time, var, top);
  *zbot = eng::gridlevel_to_z(ctx, time, var, low);
}

// Both end marks and the two handles of a vertical slice, in its color.
void vertical_marks(talvor_context* ctx, int time, int var, uint32_t color, float r1, float c1,
                    float x1, float y1, float lat1, float lon1, float r2, float c2, float x2,
                    float y2, float lat2, float lon2) {
  set_color(color);
  draw_vertical_slice_tick(ctx, r1, c1, x1, y1, lat1, lon1);
  draw_vertical_slice_tick(ctx, r2, c2, x2, y2, lat2, lon2);
  float ztop, zbot;
  level_range_z(ctx, time, var, &ztop, &zbot);
  // The handles stand at the middle of the slice: one line goes up 0.05 from the top level, the
  // other down 0.05 from the bottom level, as two vertex pairs in one call.
  const float mx = (x1 + x2) / 2.0f, my = (y1 + y2) / 2.0f;
  const float v[4][3] = {{mx, my, ztop}, {mx, my, ztop + 0.05f}, {mx, my, zbot - 0.05f},
                         {mx, my, zbot}};
  // The width stays set for whatever is drawn next, so it is put back to the context's own after
  // the thick handles.
  set_line_width(5.0);
  disjointpolyline(v, 4);
  set_line_width(ctx->LineWidth);
}

// Uses the current colour, so the callers set it first. A missing or empty outline draws nothing.
void draw_outline(const float (*boxverts)[3], int n) {
  if (boxverts && n > 0) polyline(boxverts, n);
}

// The contour lists of a slice: the lines, then the labels or the pieces
// that give way to them.
template <typename Slice>
void draw_contours(const Slice& s, int labels, uint32_t color) {
  // The slice's record must be locked by the caller, as the lists are read directly. Each list is
  // tested for itself, so a slice with only some of them still draws those.
  if (s.num1 > 0 && s.verts1) draw_disjoint_lines(s.num1, s.verts1, color);
  if (labels) {
    if (s.num3 > 0 && s.verts3) draw_disjoint_lines(s.num3, s.verts3, color);
  } else {
    if (s.num2 > 0 && s.verts2) draw_disjoint_lines(s.num2, s.verts2, color);
  }
  set_color(color);
  draw_outline(s.boxverts, s.numboxverts);
}

// Transparent pass or opaque pass for an alpha (-1: mixed alphas).
bool in_pass(int alpha, int opaque) { return opaque ? alpha == 255 : (alpha <= 254); }

// Tests against the number of variables and the size of the tables, since a colour variable stored
// in a record or setting may be negative or out of range.
bool var_ok(const talvor_context* ctx, int v) { return v >= 0 && v < ctx->NumVars && v < MAXVARS; }

void draw_cursor_marks(talvor_context* ctx, int time) {
  if (ctx->Projection != PROJ_GENERIC && ctx->Projection != PROJ_LINEAR) return;
  // CursorColor is a pointer; when it is null the marks keep the colour that is current.
  if (ctx->CursorColor) set_color(*ctx->CursorColor);
  set_depthcue(ctx->DepthCue);
  const float cx = ctx->CursorX, cy = ctx->CursorY, cz = ctx->CursorZ;
  const float x0 = ctx->Xmin, y0 = ctx->Ymin, z0 = ctx->Zmin;
  // Three vertex pairs, one for each axis: every tick starts on a box edge at the cursor's x, y or
  // z and runs outwards by 0.05.
  const float v[6][3] = {{cx, y0, z0}, {cx, y0 - 0.05f, z0 - 0.05f}, {x0, cy, z0},
                         {x0 - 0.05f, cy, z0 - 0.05f}, {x0, y0, cz}, {x0 - 0.05f, y0 - 0.05f, cz}};
  disjointpolyline(v, 6);
  float a = 0, b = 0, c = 0;
  bool ok;
  if (ctx->CoordFlag) {
    ok = eng::xyz_to_grid(ctx, time, -1, cx, cy, cz, &a, &b, &c) != 0;  // row, col, lev
    if (ok) {
      // The grid result is row, column, level from 0, but a belongs to the x axis and b to the y
      // axis. Row 4, column 9, level 2 thus becomes 10, 5, 3. The copies are needed because a and
      // b are overwritten.
      const float row = a + 1.0f, col = b + 1.0f, lev = c + 1.0f;
      a = col, b = row, c = lev;
    }
  } else {
    float lat, lon, hgt;
    ok = eng::xyz_to_geo(ctx, time, -1, cx, cy, cz, &lat, &lon, &hgt) != 0;
    if (ctx->VerticalSystem == VERT_NONEQUAL_MB) hgt = height_to_pressure(hgt);
    a = lon, b = lat, c = hgt;
  }
  // Where the position has no grid or geographic value, the ticks stand without numbers.
  if (ok) {
    number_at(a, cx - 0.04f, y0 - 0.1f, z0 - 0.125f, cur_x_along, cur_x_up, 0);
    number_at(b, x0 - 0.075f, cy - 0.02f, z0 - 0.075f, cur_y_along, cur_y_up, 1);
    number_at(c, x0 - 0.07f, y0 - 0.07f, cz + 0.005f, cur_z_along, cur_z_up, 1);
  }
  // Depth cue is switched off again for the graphics that follow.
  set_depthcue(0);
}

}  // namespace

// The alpha is the top byte of a colour. One differing entry gives -1, as does a missing or empty
// table, and in_pass sends -1 to the transparent pass. The callers here pass 255, so entries 0 to
// 254 decide: all of 0xff give 255, a single 0x80 among them gives -1.
int get_alpha(const uint32_t* table, int count) {
  if (!table || count <= 0) return -1;
  const uint32_t a = table[0] >> 24;
  for (int i = 1; i < count; i++)
    if ((table[i] >> 24) != a) return -1;
  return static_cast<int>(a);
}

void render_isosurfaces(talvor_context* ctx, int time, int opaque, int animflag) {
  for (int var = 0; var < ctx->NumVars && var < MAXVARS; var++) {
    iso_graphic& s = ctx->Surf[var][time];
    if (!ctx->DisplaySurf[var] || !s.valid) continue;
    // The lock comes before the pass test because colors and colorvar belong to the record and
    // decide the alpha.
    if (!take_read(&s.lock, animflag)) continue;
    read_release rel{&s.lock};
    // A surface is coloured by another variable only when it has colour indices and that variable
    // exists; otherwise it falls back to the plain colour of its own variable.
    const bool colored = s.colors && var_ok(ctx, s.colorvar);
    const int alpha = colored ? get_alpha(ctx->IsoColors[s.colorvar], 255)
                              : static_cast<int>(ctx->Color[var][0] >> 24);
    // Alpha 255 passes only when opaque is set, everything else only when it is not, so a surface
    // is drawn in one of the two passes. The lock is released by rel on this continue too.
    if (!in_pass(alpha, opaque)) continue;
    // Stamped after the pass test, so once a frame, but before the test for empty lists, so an
    // empty surface also counts as in use.
    eng::recent(ctx, eng::RECENT_ISO, var);
    if (s.numindex <= 0 || s.numverts <= 0 || !s.index || !s.verts || !s.norms) continue;
    if (colored)
      draw_colored_isosurface(s.numindex, s.index, s.verts, s.norms, s.colors,
                              ctx->IsoColors[s.colorvar], alpha);
    else
      draw_isosurface(s.numindex, s.index, s.verts, s.norms, ctx->Color[var][0]);
  }
}

void render_hslices(talvor_context* ctx, int time, int labels, int animflag) {
  for (int var = 0; var < ctx->NumVars && var < MAXVARS; var++) {
    hslice_graphic& s = ctx->HSliceTable[var][time];
    if (!ctx->DisplayHSlice[var] || !s.valid) continue;
    // The second index of Color is the kind of graphic: 0 isosurface, 1 and 2 horizontal and
    // vertical contour slice, 3 and 4 horizontal and vertical coloured slice.
    const uint32_t color = ctx->Color[var][1];
    // The inner block ends the read lock before the marks are drawn, since those need only the
    // context's settings.
    if (take_read(&s.lock, animflag)) {
      read_release rel{&s.lock};
      eng::recent(ctx, eng::RECENT_HSLICE, var);
      draw_contours(s, labels, color);
    }
    if (marks_on(ctx)) {
      // The colour is set again because draw_contours did not run when the lock was busy.
      set_color(color);
      draw_horizontal_slice_tick(ctx, ctx->HSliceLevel[var], ctx->HSliceZ[var], ctx->HSliceHgt[var]);
    }
  }
}

void render_vslices(talvor_context* ctx, int time, int labels, int animflag) {
  for (int var = 0; var < ctx->NumVars && var < MAXVARS; var++) {
    vslice_graphic& s = ctx->VSliceTable[var][time];
    if (!ctx->DisplayVSlice[var] || !s.valid) continue;
    const uint32_t color = ctx->Color[var][2];
    if (take_read(&s.lock, animflag)) {
      read_release rel{&s.lock};
      eng::recent(ctx, eng::RECENT_VSLICE, var);
      draw_contours(s, labels, color);
    }
    if (marks_on(ctx))
      vertical_marks(ctx, time, var, color, ctx->VSliceR1[var], ctx->VSliceC1[var],
                     ctx->VSliceX1[var], ctx->VSliceY1[var], ctx->VSliceLat1[var],
                     ctx->VSliceLon1[var], ctx->VSliceR2[var], ctx->VSliceC2[var],
                     ctx->VSliceX2[var], ctx->VSliceY2[var], ctx->VSliceLat2[var],
                     ctx->VSliceLon2[var]);
  }
}

void render_chslices(talvor_context* ctx, int time, int opaque, int animflag) {
  for (int var = 0; var < ctx->NumVars && var < MAXVARS; var++) {
    chslice_graphic& s = ctx->CHSliceTable[var][time];
    if (!ctx->DisplayCHSlice[var] || !s.valid) continue;
    // Unlike the surfaces, the table comes from the context and not from the record, so the pass
    // can be settled first and the lock is taken only in the pass that draws.
    const int alpha = get_alpha(ctx->CHSliceColors[var], 255);
    if (in_pass(alpha, opaque) && take_read(&s.lock, animflag)) {
      read_release rel{&s.lock};
      eng::recent(ctx, eng::RECENT_CHSLICE, var);
      if (s.rows > 0 && s.columns > 0 && s.verts && s.colors)
        draw_color_quadmesh(s.rows, s.columns, s.verts, s.colors, ctx->CHSliceColors[var], alpha);
    }
    // The function runs twice a frame; tying the mark to the opaque pass draws it once, even for a
    // transparent slice.
    if (opaque && marks_on(ctx)) {
      set_color(ctx->Color[var][3]);
      draw_horizontal_slice_tick(ctx, ctx->CHSliceLevel[var], ctx->CHSliceZ[var],
                                 ctx->CHSliceHgt[var]);
    }
  }
}

void render_cvslices(talvor_context* ctx, int time, int opaque, int animflag) {
  for (int var = 0; var < ctx->NumVars && var < MAXVARS; var++) {
    cvslice_graphic& s = ctx->CVSliceTable[var][time];
    if (!ctx->DisplayCVSlice[var] || !s.valid) continue;
    const int alpha = get_alpha(ctx->CVSliceColors[var], 255);
    if (in_pass(alpha, opaque) && take_read(&s.lock, animflag)) {
      read_release rel{&s.lock};
      eng::recent(ctx, eng::RECENT_CVSLICE, var);
      if (s.rows > 0 && s.columns > 0 && s.verts && s.colors)
        draw_color_quadmesh(s.rows, s.columns, s.verts, s.colors, ctx->CVSliceColors[var], alpha);
    }
    // As with the horizontal slices, the marks belong to the opaque pass only. vertical_marks sets
    // the colour itself.
    if (opaque && marks_on(ctx))
      vertical_marks(ctx, time, var, ctx->Color[var][4], ctx->CVSliceR1[var], ctx->CVSliceC1[var],
                     ctx->CVSliceX1[var], ctx->CVSliceY1[var], ctx->CVSliceLat1[var],
                     ctx->CVSliceLon1[var], ctx->CVSliceR2[var], ctx->CVSliceC2[var],
                     ctx->CVSliceX2[var], ctx->CVSliceY2[var], ctx->CVSliceLat2[var],
                     ctx->CVSliceLon2[var]);
  }
}

namespace {

// Works for horizontal and vertical wind slices alike, under the caller's lock. The outline is
// drawn even when there are no vectors.
template <typename Wind>
void draw_wind(const Wind& s, uint32_t color) {
  set_color(color);
  draw_outline(s.boxverts, s.numboxverts);
  if (s.numverts <= 0 || !s.verts) return;
  // The record's own barbs flag decides, not the current setting: the vertices keep the layout
  // they were built with after the setting is switched. Arrows count four vertices each, so 12
  // vertices give 3 arrows, and a remainder below 4 is not drawn.
  if (s.barbs)
    draw_disjoint_lines(s.numverts, s.verts, color);
  else if (s.numverts / 4 > 0)
    draw_wind_lines(s.numverts / 4, s.verts, color);
}

// The counterpart of draw_wind for streamlines, whose vertices are always separate pairs.
template <typename Stream>
void draw_stream(const Stream& s, uint32_t color) {
  set_color(color);
  draw_outline(s.boxverts, s.numboxverts);
  if (s.numverts > 0 && s.verts) draw_disjoint_lines(s.numverts, s.verts, color);
}

}  // namespace

void render_hwind_slices(talvor_context* ctx, int time, int animflag) {
  for (int set = 0; set < 2; set++) {
    hwind_graphic& s = ctx->HWindTable[set][time];
    if (!ctx->DisplayHWind[set] || !s.valid) continue;
    if (take_read(&s.lock, animflag)) {
      read_release rel{&s.lock};
      eng::recent(ctx, eng::RECENT_HWIND, set);
      draw_wind(s, ctx->HWindColor[set]);
    }
    if (marks_on(ctx)) {
      set_color(ctx->HWindColor[set]);
      draw_horizontal_slice_tick(ctx, ctx->HWindLevel[set], ctx->HWindZ[set], ctx->HWindHgt[set]);
    }
  }
}

void render_vwind_slices(talvor_context* ctx, int time, int animflag) {
  for (int set = 0; set < 2; set++) {
    vwind_graphic& s = ctx->VWindTable[set][time];
    if (!ctx->DisplayVWind[set] || !s.valid) continue;
    if (take_read(&s.lock, animflag)) {
      read_release rel{&s.lock};
      eng::recent(ctx, eng::RECENT_VWIND, set);
      draw_wind(s, ctx->VWindColor[set]);
    }
    // The handles reach over the levels of the set's U variable; with a negative Uvar
    // level_range_z takes the whole scale.
    if (marks_on(ctx))
      vertical_marks(ctx, time, ctx->Uvar[set], ctx->VWindColor[set], ctx->VWindR1[set],
                     ctx->VWindC1[set], ctx->VWindX1[set], ctx->VWindY1[set],
                     ctx->VWindLat1[set], ctx->VWindLon1[set], ctx->VWindR2[set],
                     ctx->VWindC2[set], ctx->VWindX2[set], ctx->VWindY2[set],
                     ctx->VWindLat2[set], ctx->VWindLon2[set]);
  }
}

void render_hstream_slices(talvor_context* ctx, int time, int animflag) {
  for (int set = 0; set < 2; set++) {
    hstream_graphic& s = ctx->HStreamTable[set][time];
    if (!ctx->DisplayHStream[set] || !s.valid) continue;
    if (take_read(&s.lock, animflag)) {
      read_release rel{&s.lock};
      eng::recent(ctx, eng::RECENT_HSTREAM, set);
      draw_stream(s, ctx->HStreamColor[set]);
    }
    if (marks_on(ctx)) {
      set_color(ctx->HStreamColor[set]);
      draw_horizontal_slice_tick(ctx, ctx->HStreamLevel[set], ctx->HStreamZ[set],
                                 ctx->HStreamHgt[set]);
    }
  }
}

void render_vstream_slices(talvor_context* ctx, int time, int animflag) {
  for (int set = 0; set < 2; set++) {
    vstream_graphic& s = ctx->VStreamTable[set][time];
    if (!ctx->DisplayVStream[set] || !s.valid) continue;
    if (take_read(&s.lock, animflag)) {
      read_release rel{&s.lock};
      eng::recent(ctx, eng::RECENT_VSTREAM, set);
      draw_stream(s, ctx->VStreamColor[set]);
    }
    // The level range again comes from the U variable, as for the vertical wind slices.
    if (marks_on(ctx))
      vertical_marks(ctx, time, ctx->Uvar[set], ctx->VStreamColor[set], ctx->VStreamR1[set],
                     ctx->VStreamC1[set], ctx->VStreamX1[set], ctx->VStreamY1[set],
                     ctx->VStreamLat1[set], ctx->VStreamLon1[set], ctx->VStreamR2[set],
                     ctx->VStreamC2[set], ctx->VStreamX2[set], ctx->VStreamY2[set],
                     ctx->VStreamLat2[set], ctx->VStreamLon2[set]);
  }
}

void render_trajectories(talvor_context* ctx, int time) {
  // start and len have one entry per time step, so a step outside the data set must not reach
  // them.
  if (time < 0 || time >= ctx->NumTimes) return;
  const int n = ctx->NumTraj < 10000 ? ctx->NumTraj : 10000;
  for (int i = 0; i < n; i++) {
    traj_graphic* t = ctx->TrajTable[i];
    if (!t || t->group < 0 || t->group >= 8 || !ctx->DisplayTraj[t->group]) continue;
    // The lock is only tried, even in a still frame, so a trajectory that is being worked on is
    // missing from this picture.
    if (!eng::cond_read_lock(&t->lock)) continue;
    read_release rel{&t->lock};
    // Shown, even when it has nothing to draw at this step.
    eng::recent(ctx, eng::RECENT_TRAJ, t->group);
    if (!t->start || !t->len || !t->verts) continue;
    const int start = t->start[time], len = t->len[time];
    // A start of 0xffff or a length of 0 means no piece at this step. The last test keeps the
    // piece inside the stored vertices: with length 100, start 90 and len 12 would end at 102, so
    // it is skipped.
    if (start == 0xffff || len == 0 || start + len > t->length) continue;
    const int cv = ctx->TrajColorVar[t->group];
    const bool colored = var_ok(ctx, cv) && t->colors;
    const uint32_t color = ctx->TrajColor[t->group];
    // A nonzero kind is drawn as a triangle strip, zero as a line. A plain strip needs normals and
    // is left out without them, while the coloured one uses none.
    if (t->kind) {
      if (colored)
        draw_colored_triangle_strip(len, t->verts + start, t->colors + start, ctx->TrajColors[cv]);
      else if (t->norms)
        draw_triangle_strip(len, t->verts + start, t->norms + start, color);
    } else {
      if (colored)
        draw_colored_polylines(len, t->verts + start, t->colors + start, ctx->TrajColors[cv]);
      else
        draw_polylines(len, t->verts + start, color);
    }
  }
}

// The tick leaves the box corner at Xmax, Ymin diagonally, and the number continues in the same
// direction. With CoordFlag it shows the level counted from 1, so level 0 reads 1; otherwise
// height, or pressure on a scale of millibar levels.
void draw_horizontal_slice_tick(talvor_context* ctx, float level, float z, float height) {
  segment(ctx->Xmax, ctx->Ymin, z, ctx->Xmax + 0.05f, ctx->Ymin - 0.05f, z);
  float value;
  if (ctx->CoordFlag)
    value = level + 1.0f;
  else if (ctx->VerticalSystem == VERT_NONEQUAL_MB)
    value = height_to_pressure(height);
  else
    value = height;
  number_at(value, ctx->Xmax + 0.07f, ctx->Ymin - 0.07f, z, level_along, level_up, 0);
}

// The end's grid position picks the side on which tick and number stand. On the first and last
// column the row or latitude is shown, as the column is fixed there; on the other sides the column
// or longitude. The compares are exact and in order: with Nc 50, column 49 is the far side, and
// the corner at row 0, column 0 counts as a column edge. A point inside the box takes the last
// branch.
void draw_vertical_slice_tick(talvor_context* ctx, float row, float col, float x, float y,
                              float lat, float lon) {
  const float z = ctx->Zmax;
  const bool grid = ctx->CoordFlag != 0;
  if (col == 0.0f) {
    segment(x, y, z, x - 0.05f, y, z);
    number_at(grid ? row + 1.0f : lat, x - 0.07f, y, z, west_along, pos_up, 1);
  } else if (col == static_cast<float>(ctx->Nc - 1)) {
    segment(x, y, z, x + 0.05f, y, z);
    number_at(grid ? row + 1.0f : lat, x + 0.07f, y, z, pos_along, pos_up, 0);
  } else if (row == 0.0f) {
    segment(x, y, z, x, y + 0.05f, z);
    number_at(grid ? col + 1.0f : lon, x - 0.07f, y + 0.07f, z, pos_along, pos_up, 0);
  } else {
    segment(x, y, z, x, y - 0.05f, z);
    number_at(grid ? col + 1.0f : lon, x - 0.07f, y - 0.12f, z, pos_along, pos_up, 0);
  }
}

void draw_box(talvor_context* ctx) {
  set_color(ctx->BoxColor);
  set_depthcue(ctx->DepthCue);
  if (ctx->NumBoxVerts > 0) {
    // The count is held to the size of the vertex array.
    const int n = ctx->NumBoxVerts < eng::MAX_BOX_VERTS ? ctx->NumBoxVerts : eng::MAX_BOX_VERTS;
    draw_multi_lines(n, ctx->BoxVerts, ctx->BoxColor);
  }
  eng::box_label labels[6];
  const int n = eng::box_labels(ctx, labels);
  for (int i = 0; i < n; i++) {
    const eng::box_label& l = labels[i];
    // A label can be switched off singly; its value, place and text directions come ready from
    // box_labels.
    if (l.shown) number_at(l.value, l.pos[0], l.pos[1], l.pos[2], l.along, l.up, l.right);
  }
  set_depthcue(0);
}

void draw_logo(talvor_context* ctx, uint32_t color) {
  // The name in strokes, one strip per piece: T, the A's legs and bar, L
  // with V, O and R. Points are (px, py) below each origin line.
  static const int16_t t[7][2] = {{0, 0}, {20, 0}, {20, 1}, {10, 1}, {10, 41}, {11, 41}, {11, 1}};
  static const int16_t a1[4][2] = {{0, 41}, {10, 0}, {11, 0}, {21, 41}};
  static const int16_t a2[4][2] = {{5, 24}, {16, 24}, {16, 25}, {5, 25}};
  // L and V share one strip: the L's foot runs on to the V's point.
  static const int16_t lv[24][2] = {{-1, 0},  {-1, 41}, {0, 41},  {0, 0},   {0, 40},  {8, 40},
                                    {8, 41},  {16, 41}, {11, 0},  {12, 0},  {16, 36}, {20, 0},
                                    {21, 0},  {16, 41}, {16, 41}, {16, 41}, {16, 41}, {16, 41},
                                    {16, 41}, {16, 41}, {16, 41}, {16, 41}, {16, 41}, {16, 41}};
  static const int16_t o[18][2] = {{10, 0},  {15, 2},  {19, 8},  {21, 16}, {21, 25}, {19, 33},
                                   {15, 39}, {10, 41}, {5, 39},  {1, 33},  {-1, 25}, {-1, 16},
                                   {1, 8},   {5, 2},   {10, 0},  {11, 0},  {11, 1},  {10, 1}};
  static const int16_t r[14][2] = {{0, 41}, {0, 0},   {14, 0},  {19, 3},  {21, 9},  {21, 14},
                                   {19, 19}, {14, 22}, {0, 22},  {8, 22},  {21, 41}, {20, 41},
                                   {1, 41},  {1, 0}};
  // One strip of points, its length, and the distance of its origin from the right window edge.
  // The A's legs and bar share the origin 112, so that they meet.
  struct piece {
    const int16_t (*pts)[2];
    int n;
    int origin;
  };
  const piece pieces[6] = {{t, 7, 132}, {a1, 4, 112}, {a2, 4, 112},
                           {lv, 24, 90}, {o, 18, 60},  {r, 14, 30}};
  set_color(color);
  // Has room for the longest piece, the 24 points of lv; a longer one needs a larger array.
  int16_t strip[24][2];
  for (const piece& p : pieces) {
    // y counts downwards from 50 above the lower edge. In a window of 800 by 600 the T starts at
    // (668, 550) and its stem ends at y 591.
    const int ox = ctx->WinWidth - p.origin, oy = ctx->WinHeight - 50;
    for (int i = 0; i < p.n; i++) {
      strip[i][0] = static_cast<int16_t>(ox + p.pts[i][0]);
      strip[i][1] = static_cast<int16_t>(oy + p.pts[i][1]);
    }
    polyline2d(strip, p.n);
  }
}

void render_3d_only(talvor_context* ctx, int animflag) {
  // Must come first, so that the drawing calls below go to this context's window.
  set_current_window(ctx);
  const int time = ctx->CurTime;
  // The record tables are indexed by time without further checks, so a bad step ends the pass
  // here, before the window is cleared.
  if (time < 0 || time >= MAXTIMES) return;
  // While animating the contour-number setting is inverted.
  const int labels = animflag ? (ctx->ContnumFlag == 0) : ctx->ContnumFlag;

  // The high-quality mode would repeat this pass nine times into an
  // accumulation buffer that the window does not have: the nine passes
  // would draw one image nine times, so it is drawn once.
  clear_color(ctx->BgColor);
  clear_3d_window();

  render_trajectories(ctx, time);
  if (ctx->DisplayBox) draw_box(ctx);
  if (ctx->DisplayCursor) {
    // Opaque white stands in when the context has no cursor colour.
    const uint32_t cursor = ctx->CursorColor ? *ctx->CursorColor : 0xffffffffu;
    draw_cursor(ctx->RibbonFlag, ctx->CursorX, ctx->CursorY, ctx->CursorZ, cursor);
    if (ctx->DisplayBox) draw_cursor_marks(ctx, time);
  }
  render_hslices(ctx, time, labels, animflag);
  render_vslices(ctx, time, labels, animflag);
  render_hwind_slices(ctx, time, animflag);
  render_vwind_slices(ctx, time, animflag);
  render_hstream_slices(ctx, time, animflag);
  render_vstream_slices(ctx, time, animflag);

  using talvor::render::draw_map_hook;
  using talvor::render::draw_topo_hook;
  // With terrain shown, both hooks get 0 as last argument; in the branches without terrain they
  // get 1. The map is black over terrain or texture, and in MapColor with the depth cue only when
  // neither lies under it.
  if (ctx->TopoFlag && ctx->DisplayTopo) {
    if (draw_topo_hook) draw_topo_hook(ctx, time, ctx->DisplayTexture, 0);
    if (ctx->MapFlag && ctx->DisplayMap) {
      set_color(0xff000000u);
      if (draw_map_hook) draw_map_hook(ctx, time, 0);
    }
  } else if (ctx->MapFlag && ctx->DisplayMap) {
    if (ctx->DisplayTexture) {
      if (draw_topo_hook) draw_topo_hook(ctx, time, 1, 1);
      set_depthcue(0);
      set_color(0xff000000u);
    } else {
      set_color(ctx->MapColor);
      set_depthcue(ctx->DepthCue);
    }
    if (draw_map_hook) draw_map_hook(ctx, time, 1);
    set_depthcue(0);
  } else if (ctx->DisplayTexture) {
    if (draw_topo_hook) draw_topo_hook(ctx, time, 1, 1);
  }

  // The pass is the outer loop, so every opaque surface and slice is drawn before the first
  // transparent one. With the loops the other way round, a transparent isosurface would blend
  // before an opaque slice behind it is there.
  for (int opaque : {1, 0}) {
    render_isosurfaces(ctx, time, opaque, animflag);
    render_chslices(ctx, time, opaque, animflag);
    render_cvslices(ctx, time, opaque, animflag);
  }
  // The volume comes last, over the finished surfaces and slices. An index outside the variable
  // tables means that no volume is drawn.
  if (ctx->CurrentVolume >= 0 && ctx->CurrentVolume < MAXVARS && talvor::render::draw_volume_hook)
    talvor::render::draw_volume_hook(ctx, time, ctx->CurrentVolume,
                                     ctx->VolumeColors[ctx->CurrentVolume]);
}

void render_everything(talvor_context* ctx, int animflag) {
  if (talvor::render::get_frame(ctx, ctx->CurTime)) return;
  // The view must be set before the 3-D pass, and set_2d must follow it before anything is drawn
  // in window coordinates.
  set_3d(ctx->GfxProjection, ctx->FrontClip, ctx->Zoom, ctx->CTM);
  render_3d_only(ctx, animflag);
  set_2d();
  render_2d_only(ctx);
  // Saved after both passes, so that the stored picture includes the 2-D part and the early return
  // above can stand for the whole frame.
  if (ctx->AnimRecord) talvor::render::save_frame(ctx, ctx->CurTime);
}
