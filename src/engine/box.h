// The 3-D box: the extent in box coordinates that every graphic is placed
// in, the outline the 3-D pass draws, and the data of its six axis labels.
//
// The extent (Xmin .. Zmax, always symmetric about 0) is fixed once per data
// file from the projection and the user's aspect. The outline is a list of
// float triples drawn as connected line strips; an entry whose x is -999.0
// lifts the pen. Drawing lives in the render layer (draw_box), which reads
// the outline and the labels made here.
#pragma once

#include "engine/context.h"

namespace talvor::engine {

// Maximum entries of the outline.
inline constexpr int MAX_BOX_VERTS = 2000;
// x of a pen-up entry.
inline constexpr float BOX_PEN_UP = -999.0f;

// Sets the extent, CurvedBox, the outline and TickFlag from the projection
// (set up before) and the aspect (longitude, latitude, height). An aspect is
// used only when all three values are finite and positive; anything else
// (all 0 included) derives the extent from the grid.
void make_box(talvor_context* ctx, float ax, float ay, float az);

// Outlines of the rectangular, cylindrical and spherical boxes.
void make_square_box(talvor_context* ctx);
void make_cylinder_box(talvor_context* ctx);
void make_sphere_box(talvor_context* ctx);

// Direction vectors of the label text: along the text and its up stroke.
extern const float box_bx[3], box_ux[3];  // labels along x
extern const float box_by[3], box_uy[3];  // labels along y
extern const float box_bz[3], box_uz[3];  // labels along z

enum box_label_kind { BOX_WEST, BOX_EAST, BOX_NORTH, BOX_SOUTH, BOX_BOTTOM, BOX_TOP };

// One number label of the box.
struct box_label {
  box_label_kind kind;
  float value;       // grid number or geographic bound (pressure for system 3)
  float pos[3];      // start point (end point when right-justified)
  const float* along;
  const float* up;
  int right;         // right-justified
  int shown;         // 0 when the cursor is shown within 0.1 of this end
};

// The six labels in the order west, east, north, south, bottom, top; the
// number written (6, or 0 when TickFlag is clear).
int box_labels(const talvor_context* ctx, box_label out[6]);

}  // namespace talvor::engine
