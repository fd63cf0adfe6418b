// The 3-D box.
//
// Extent: an aspect given by the user is normalised by its largest value and
// used as the half-sides; otherwise the footprint follows the grid's shape in
// the projection (the longer horizontal side spans -1..1, the height is half
// the shorter side). The cylindrical display spans -1..1 across with a thin
// slab in z, the spherical one a cube.
//
// Outline: the rectangular box is its bottom and top rectangles, four
// vertical edges and a north arrow with the letter N; the flat
// latitude-longitude and generic grids add six tick marks, which is also
// what turns the number labels on. Curved boxes trace the grid's edges
// through grid_to_xyz and carry no labels.
#include "engine/box.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/transforms.h"
#include "tlg/tlg.h"

namespace talvor::engine {

// Three pairs of perpendicular vectors that box_labels hands out with the labels: the x pair for
// west and east, the y pair for north and south, the z pair for bottom and top.
const float box_bx[3] = {0.05f, 0.0f, 0.0f};
const float box_ux[3] = {0.0f, 0.05f, 0.05f};
const float box_by[3] = {-0.035f, 0.0f, -0.035f};
const float box_uy[3] = {0.0f, 0.07f, 0.0f};
const float box_bz[3] = {-0.035f, -0.035f, 0.0f};
const float box_uz[3] = {0.0f, 0.0f, 0.07f};

namespace {

// Once the array is full, further vertices are dropped silently, so the count never passes
// MAX_BOX_VERTS and an oversized outline is cut short.
void add_vert(talvor_context* ctx, float x, float y, float z) {
  if (ctx->NumBoxVerts >= MAX_BOX_VERTS) return;
  float* v = ctx->BoxVerts[ctx->NumBoxVerts++];
  v[0] = x;
  v[1] = y;
  v[2] = z;
}

// A break takes up a whole entry and counts toward the limit. Only its first component is set; the
// other two keep whatever was there, so a reader must test the first before using the rest.
void pen_up(talvor_context* ctx) {
  if (ctx->NumBoxVerts >= MAX_BOX_VERTS) return;
  ctx->BoxVerts[ctx->NumBoxVerts++][0] = BOX_PEN_UP;
}

// A point the transform rejects is left out without a pen-up, so the line runs on from the
// previous accepted point to the next one.
void add_grid_point(talvor_context* ctx, float row, float col, float lev) {
  float x, y, z;
  if (grid_to_xyz(ctx, 0, ctx->MaxNlVar, 1, &row, &col, &lev, &x, &y, &z)) add_vert(ctx, x, y, z);
}

void add_geo_point(talvor_context* ctx, float lat, float lon, float hgt) {
  float x, y, z;
  if (geo_to_xyz(ctx, 0, ctx->MaxNlVar, 1, &lat, &lon, &hgt, &x, &y, &z)) add_vert(ctx, x, y, z);
}

// One bad component rejects all three. Zeros, negatives, infinities and NaN thus all make make_box
// derive the extent from the grid.
bool usable_aspect(float ax, float ay, float az) {
  for (float a : {ax, ay, az})
    if (!std::isfinite(a) || !(a > 0.0f)) return false;
  return true;
}

// The flat footprint from two horizontal sides w and h.
void footprint(talvor_context* ctx, float w, float h) {
  // Dividing by the longer side keeps both half-sides within 1. Sides of 100 by 50 give Xmax 1,
  // Ymax 0.5 and Zmax 0.25; equal sides take the other branch and give 1, 1 and 0.5.
  if (h < w) {
    ctx->Xmax = 1.0f;
    ctx->Ymax = h / w;
  } else {
    ctx->Xmax = w / h;
    ctx->Ymax = 1.0f;
  }
  ctx->Zmax = std::min(ctx->Xmax, ctx->Ymax) / 2.0f;
}

// Arcs along the columns shared by the cylindrical and spherical boxes.
void column_arcs(talvor_context* ctx, float top) {
  const float nr1 = static_cast<float>(ctx->Nr - 1);
  // Row and level pairs, counted from 0: the last and first rows, each at the bottom and the top
  // level.
  const float at[4][2] = {{nr1, 0.0f}, {nr1, top}, {0.0f, top}, {0.0f, 0.0f}};
  for (const auto& rl : at) {
    // Every column is sampled, so the polyline can follow the curvature that two end points would
    // miss.
    for (int c = 0; c < ctx->Nc; c++) add_grid_point(ctx, rl[0], static_cast<float>(c), rl[1]);
    pen_up(ctx);
  }
}

void vertical_edges(talvor_context* ctx, float top) {
  const float nr1 = static_cast<float>(ctx->Nr - 1), nc1 = static_cast<float>(ctx->Nc - 1);
  // Row and column of the four grid corners. Two points are enough for each, as the edge is drawn
  // as one straight segment from level 0 to the top.
  const float at[4][2] = {{nr1, 0.0f}, {0.0f, 0.0f}, {0.0f, nc1}, {nr1, nc1}};
  for (const auto& rc : at) {
    add_grid_point(ctx, rc[0], rc[1], 0.0f);
    add_grid_point(ctx, rc[0], rc[1], top);
    pen_up(ctx);
  }
}

}  // namespace

void make_box(talvor_context* ctx, float ax, float ay, float az) {
  const bool aspect = usable_aspect(ax, ay, az);
  if (aspect) {
    // An aspect of 4, 2, 1 becomes half-sides 1, 0.5 and 0.25. The flat projections keep these
    // values; the curved cases below overwrite them.
    const float m = std::max({ax, ay, az});
    ax /= m;
    ay /= m;
    az /= m;
    ctx->Xmax = ax;
    ctx->Ymax = ay;
    ctx->Zmax = az;
    ctx->Xmin = -ax;
    ctx->Ymin = -ay;
    ctx->Zmin = -az;
  }

  switch (ctx->Projection) {
    case PROJ_GENERIC:
    case PROJ_LINEAR:
    case PROJ_LAMBERT:
    case PROJ_STEREO:
    case PROJ_ROTATED:
      ctx->CurvedBox = 0;
      if (!aspect) {
        // Sides are lengths: a grid whose columns or rows run the other way
        // round (negative increment) still gets a box the right way out.
        if (ctx->Projection == PROJ_GENERIC) {
          const float w = std::fabs(ctx->ColInc * ctx->Nc);
          const float h = std::fabs(ctx->RowInc * ctx->Nr);
          float d = std::fabs(ctx->TopBound - ctx->BottomBound);
          // Equal bounds would give a box of no height, so a depth of 1 stands in. With w 20 and h
          // 10 the half-sides become 1, 0.5 and 0.05, because here all three sides share one
          // scale, unlike in footprint.
          if (ctx->TopBound == ctx->BottomBound) d = 1.0f;
          const float m = std::max({w, h, d});
          ctx->Xmax = w / m;
          ctx->Ymax = h / m;
          ctx->Zmax = d / m;
        } else if (ctx->Projection == PROJ_LINEAR || ctx->Projection == PROJ_ROTATED) {
          // Meridians draw together away from the equator, so the width shrinks by the cosine of
          // the middle latitude. Centered on 60 degrees, 40 columns of 1 degree are about as wide
          // as 20 rows of 1 degree are high, which gives a square footprint.
          const float c = (ctx->NorthBound + ctx->SouthBound) / 2.0f;
          const float w = static_cast<float>(std::fabs(std::cos(c * 3.14159 / 180.0) * ctx->ColInc * ctx->Nc));
          const float h = std::fabs(ctx->RowInc * ctx->Nr);
          footprint(ctx, w, h);
        } else if (ctx->Projection == PROJ_LAMBERT) {
          // ColInc scales both sides and cancels in the ratio, so the shape depends on Nc and Nr
          // alone.
          footprint(ctx, std::fabs(ctx->ColInc * ctx->Nc), std::fabs(ctx->ColInc * ctx->Nr));
        } else {
          footprint(ctx, static_cast<float>(ctx->Nc), static_cast<float>(ctx->Nr));
        }
        // The box is centered on the origin; a user aspect has already set its minima above.
        ctx->Xmin = -ctx->Xmax;
        ctx->Ymin = -ctx->Ymax;
        ctx->Zmin = -ctx->Zmax;
      }
      break;
    case PROJ_CYLINDRICAL:
      ctx->CurvedBox = 1;
      ctx->Xmin = ctx->Ymin = -1.0f;
      ctx->Xmax = ctx->Ymax = 1.0f;
      if (aspect) {
        // Only the ratio of height to x side matters, so the normalisation above cancels out and
        // ay has no effect. An aspect of 2, 2, 1 gives 0.0625.
        ctx->Zmax = 0.125f * az / ax;
      } else {
        ctx->Zmax = 0.125f;
      }
      ctx->Zmin = -ctx->Zmax;
      break;
    case PROJ_SPHERICAL:
      ctx->CurvedBox = 1;
      // A user aspect is ignored here: all six limits are replaced by the cube.
      ctx->Xmin = ctx->Ymin = ctx->Zmin = -1.0f;
      ctx->Xmax = ctx->Ymax = ctx->Zmax = 1.0f;
      break;
    default:
      printf("Error in setup_box\n");
      break;
  }

  // The outline has to come after the extents, because make_square_box reads the limits just set.
  switch (ctx->Projection) {
    case PROJ_GENERIC:
    case PROJ_LINEAR:
    case PROJ_LAMBERT:
    case PROJ_STEREO:
    case PROJ_ROTATED:
      make_square_box(ctx);
      break;
    case PROJ_CYLINDRICAL:
      make_cylinder_box(ctx);
      break;
    case PROJ_SPHERICAL:
      make_sphere_box(ctx);
      break;
    default:
      printf("Error in setup_box\n");
      break;
  }
}

void make_square_box(talvor_context* ctx) {
  // Starting again from zero makes a repeated call replace the outline rather than add to it.
  ctx->NumBoxVerts = 0;
  ctx->TickFlag = 0;
  const float x0 = ctx->Xmin, x1 = ctx->Xmax, y0 = ctx->Ymin, y1 = ctx->Ymax;
  const float z0 = ctx->Zmin, z1 = ctx->Zmax;

  // The first corner is repeated to close the rectangle, so each of the two takes five vertices
  // and a break.
  for (float z : {z0, z1}) {
    add_vert(ctx, x0, y1, z);
    add_vert(ctx, x1, y1, z);
    add_vert(ctx, x1, y0, z);
    add_vert(ctx, x0, y0, z);
    add_vert(ctx, x0, y1, z);
    pen_up(ctx);
  }
  const float edges[4][2] = {{x1, y1}, {x1, y0}, {x0, y0}, {x0, y1}};
  for (const auto& e : edges) {
    add_vert(ctx, e[0], e[1], z1);
    add_vert(ctx, e[0], e[1], z0);
    pen_up(ctx);
  }

  // North arrow: head, shaft and the letter N beyond the northern edge.
  add_vert(ctx, 0.025f, y1 + 0.05f, z0);
  add_vert(ctx, 0.0f, y1 + 0.1f, z0);
  add_vert(ctx, -0.025f, y1 + 0.05f, z0);
  pen_up(ctx);
  add_vert(ctx, 0.0f, y1, z0);
  add_vert(ctx, 0.0f, y1 + 0.1f, z0);
  pen_up(ctx);
  // The letter is one stroke: up the left side, diagonally down to the lower right, then up the
  // right side.
  add_vert(ctx, -0.025f, y1 + 0.15f, z0);
  add_vert(ctx, -0.025f, y1 + 0.25f, z0);
  add_vert(ctx, 0.025f, y1 + 0.15f, z0);
  add_vert(ctx, 0.025f, y1 + 0.25f, z0);
  pen_up(ctx);

  if (ctx->Projection == PROJ_GENERIC || ctx->Projection == PROJ_LINEAR) {
    const float t = 0.05f;
    // Each row holds a start corner and an end point. The marks lean outward at the corners where
    // box_labels puts its text: east, west, north, south, top, bottom.
    const float ticks[6][6] = {
        {x1, y0, z0, x1, y0 - t, z0 - t}, {x0, y0, z0, x0, y0 - t, z0 - t},
        {x0, y1, z0, x0 - t, y1, z0 - t}, {x0, y0, z0, x0 - t, y0, z0 - t},
        {x0, y0, z1, x0 - t, y0 - t, z1}, {x0, y0, z0, x0 - t, y0 - t, z0},
    };
    for (const auto& k : ticks) {
      add_vert(ctx, k[0], k[1], k[2]);
      add_vert(ctx, k[3], k[4], k[5]);
      pen_up(ctx);
    }
    // Set only after the marks exist; box_labels returns nothing while this is 0.
    ctx->TickFlag = 1;
  }
}

void make_cylinder_box(talvor_context* ctx) {
  ctx->NumBoxVerts = 0;
  ctx->TickFlag = 0;
  // Levels count from 0, so the top one is MaxNl - 1.
  const float top = static_cast<float>(ctx->MaxNl - 1);
  const float nr1 = static_cast<float>(ctx->Nr - 1), nc1 = static_cast<float>(ctx->Nc - 1);

  column_arcs(ctx, top);
  // Column and level pairs. Just the first and last rows are sampled, so each of these edges is a
  // single straight segment.
  const float along_rows[4][2] = {{nc1, top}, {nc1, 0.0f}, {0.0f, top}, {0.0f, 0.0f}};
  for (const auto& cl : along_rows) {
    add_grid_point(ctx, 0.0f, cl[0], cl[1]);
    add_grid_point(ctx, nr1, cl[0], cl[1]);
    pen_up(ctx);
  }
  vertical_edges(ctx, top);
}

void make_sphere_box(talvor_context* ctx) {
  ctx->NumBoxVerts = 0;
  ctx->TickFlag = 0;
  const float top = static_cast<float>(ctx->MaxNl - 1);
  const float nc1 = static_cast<float>(ctx->Nc - 1);

  // The axis, drawn as a line from pole to pole.
  add_geo_point(ctx, 90.0f, 0.0f, 0.0f);
  add_geo_point(ctx, -90.0f, 0.0f, 0.0f);
  pen_up(ctx);
  // The equator in steps of 10 degrees. Running through 360 repeats the starting point and closes
  // the ring with 37 points.
  for (int lon = 0; lon <= 360; lon += 10) add_geo_point(ctx, 0.0f, static_cast<float>(lon), 0.0f);
  pen_up(ctx);

  column_arcs(ctx, top);
  // These pairs hold level first and column second, hence the swapped indices in the call below.
  const float along_cols[4][2] = {{0.0f, 0.0f}, {top, 0.0f}, {top, nc1}, {0.0f, nc1}};
  for (const auto& lc : along_cols) {
    for (int r = 0; r < ctx->Nr; r++) add_grid_point(ctx, static_cast<float>(r), lc[1], lc[0]);
    pen_up(ctx);
  }
  vertical_edges(ctx, top);
}

int box_labels(const talvor_context* ctx, box_label out[6]) {
  // Without tick marks the caller's array is left unwritten, so only the returned number of
  // entries may be read.
  if (!ctx->TickFlag) return 0;
  // Grid coordinates are shown counting from 1, with row 1 at the north edge and row Nr at the
  // south.
  const bool grid = ctx->CoordFlag != 0;
  float bottom = ctx->BottomBound, top = ctx->TopBound;
  // Bounds are heights, converted so the labels read as pressures. Grid coordinates, when chosen,
  // override both values.
  if (ctx->VerticalSystem == VERT_NONEQUAL_MB) {
    bottom = height_to_pressure(bottom);
    top = height_to_pressure(top);
  }
  // While the cursor is displayed, a label within 0.1 of it along its own axis gets a false last
  // field. With x0 at -1 and CursorX at -0.95 the distance is 0.05, so the west label is switched
  // off; a cursor beyond the edge gives a negative distance and does the same.
  const bool cur = ctx->DisplayCursor != 0;
  const float x0 = ctx->Xmin, x1 = ctx->Xmax, y0 = ctx->Ymin, y1 = ctx->Ymax;
  const float z0 = ctx->Zmin, z1 = ctx->Zmax;

  out[0] = {BOX_WEST, grid ? 1.0f : ctx->WestBound, {x0 - 0.02f, y0 - 0.1f, z0 - 0.125f},
            box_bx, box_ux, 0, !(cur && ctx->CursorX - x0 <= 0.1f)};
  out[1] = {BOX_EAST, grid ? static_cast<float>(ctx->Nc) : ctx->EastBound,
            {x1 - 0.05f, y0 - 0.1f, z0 - 0.125f}, box_bx, box_ux, 0,
            !(cur && x1 - ctx->CursorX <= 0.1f)};
  out[2] = {BOX_NORTH, grid ? 1.0f : ctx->NorthBound, {x0 - 0.075f, y1 - 0.03f, z0 - 0.075f},
            box_by, box_uy, 1, !(cur && y1 - ctx->CursorY <= 0.1f)};
  out[3] = {BOX_SOUTH, grid ? static_cast<float>(ctx->Nr) : ctx->SouthBound,
            {x0 - 0.075f, y0 - 0.02f, z0 - 0.075f}, box_by, box_uy, 1,
            !(cur && ctx->CursorY - y0 <= 0.1f)};
  out[4] = {BOX_BOTTOM, grid ? 1.0f : bottom, {x0 - 0.07f, y0 - 0.07f, z0 + 0.005f}, box_bz,
            box_uz, 1, !(cur && ctx->CursorZ - z0 <= 0.1f)};
  out[5] = {BOX_TOP, grid ? static_cast<float>(ctx->MaxNl) : top,
            {x0 - 0.07f, y0 - 0.07f, z1 + 0.005f}, box_bz, box_uz, 1,
            !(cur && z1 - ctx->CursorZ <= 0.1f)};
  return 6;
}

}  // namespace talvor::engine
