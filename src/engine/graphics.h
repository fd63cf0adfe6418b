// The records of the computed graphics.
//
// Encodings shared by every record:
//  - vertices: int16 triples, each box coordinate x 10000 truncated toward
//    zero, drawn under a scale of 1/10000 (box coordinates stay within
//    +-3.2767);
//  - normals: int8 triples, each unit-normal component x 125 truncated;
//  - color indexes: uint8 per vertex or grid point into the graphic type's
//    256-entry table of the coloring variable, 255 for a missing value;
//  - outlines (boxverts): float triples in box coordinates, one polyline.
// Every list comes from the context's memory pool and is released by the
// freeing functions with the sizes that the counts in the record give.
//
// Every record but the volume buffers begins with its lock word; all but the
// trajectory and volume records then have `valid`: 1 once a task has stored a
// result, 0 for an empty record (which owns no memory). A record also keeps
// the settings it was computed with, so that a request for the same settings
// can be dropped.
#pragma once

#include <cstdint>

#include "engine/locks.h"

// One isosurface of a variable at a time step.
struct iso_graphic {
  sync_lock lock;
  int valid;
  float isolevel;        // level the surface was extracted at
  int numverts;          // vertices
  int16_t (*verts)[3];   // compressed vertices
  int8_t (*norms)[3];    // compressed normals
  uint8_t* colors;       // color index per vertex, null for a single color
  int colorvar;          // coloring variable, -1 for none
  int numindex;          // entries of index
  int* index;            // vertex numbers of one triangle strip
};

// Horizontal contour slice. Three lists of segments drawn in vertex pairs:
// 1 the contour lines outside the label gaps, 2 the pieces filling those
// gaps, 3 the strokes of the label digits.
struct hslice_graphic {
  sync_lock lock;
  int valid;
  float interval;   // contour interval
  float lowlimit;   // lowest contour value
  float highlimit;  // highest contour value
  float level;      // grid level of the slice
  int num1;
  int16_t (*verts1)[3];
  int num2;
  int16_t (*verts2)[3];
  int num3;
  int16_t (*verts3)[3];
  float (*boxverts)[3];  // outline of the slice
  int numboxverts;
};

// Vertical contour slice; the same lists.
struct vslice_graphic {
  sync_lock lock;
  int valid;
  float interval;
  float lowlimit;
  float highlimit;
  float r1, c1, r2, c2;  // end points in grid rows and columns
  int num1;
  int16_t (*verts1)[3];
  int num2;
  int16_t (*verts2)[3];
  int num3;
  int16_t (*verts3)[3];
  float (*boxverts)[3];
  int numboxverts;
};

// Horizontal colored slice: a quad mesh of rows x columns points.
struct chslice_graphic {
  sync_lock lock;
  int valid;
  float level;          // grid level of the slice
  int rows, columns;    // mesh size
  int16_t (*verts)[3];  // rows x columns compressed vertices
  uint8_t* colors;      // rows x columns color indexes
};

// Vertical colored slice.
struct cvslice_graphic {
  sync_lock lock;
  int valid;
  float r1, c1, r2, c2;  // end points in grid rows and columns
  int rows, columns;
  int16_t (*verts)[3];
  uint8_t* colors;
  float tick[2][3];  // end points (box coordinates) of the tick at the top middle
};

// Horizontal wind vector slice: arrows (four vertices each: base, tip, two
// head points) or barbs (vertex pairs).
struct hwind_graphic {
  sync_lock lock;
  int valid;
  int barbs;             // 1 barbs, 0 arrows
  int uvar, vvar, wvar;  // wind variables used (wvar -1 for none)
  float level;           // grid level
  float density, scale;
  int numverts;
  int16_t (*verts)[3];
  float (*boxverts)[3];
  int numboxverts;
};

// Vertical wind vector slice.
struct vwind_graphic {
  sync_lock lock;
  int valid;
  int barbs;
  int uvar, vvar, wvar;
  float r1, c1, r2, c2;  // end points
  float density, scale;
  int numverts;
  int16_t (*verts)[3];
  float (*boxverts)[3];
  int numboxverts;
};

// Horizontal stream slice: vertex pairs, each a segment.
struct hstream_graphic {
  sync_lock lock;
  int valid;
  int uvar, vvar;
  float level;
  float density;
  int numverts;
  int16_t (*verts)[3];
  float (*boxverts)[3];
  int numboxverts;
};

// Vertical stream slice.
struct vstream_graphic {
  sync_lock lock;
  int valid;
  int uvar, vvar;
  int wvar;
  float r1, c1, r2, c2;
  float density;
  int numverts;
  int16_t (*verts)[3];
  float (*boxverts)[3];
  int numboxverts;
};

// One trajectory, a pool record of its own pointed to by TrajTable.
struct traj_graphic {
  sync_lock lock;
  float row, column, level;  // start point in grid coordinates
  int timestep;              // start time step
  float stepmult, lengthmult;
  int length;                // vertices
  int16_t (*verts)[3];       // a line, or a ribbon
  int8_t (*norms)[3];        // ribbon normals, null for a line
  uint8_t* colors;           // color index per vertex, or null
  int colorvar;              // coloring variable, -1 for none
  uint16_t* start;           // per time step: first vertex drawn (NumTimes entries)
  uint16_t* len;             // per time step: vertices drawn (0: nothing)
  int group;                 // trajectory set, 0 to 7
  int kind;                  // 1 ribbon, 0 line
};

// The volume buffers of a context.
struct volume_graphic {
  int dir;                   // viewing direction the buffers were built for, 0 to 5
  int valid;                 // 1 when the buffers hold a computed volume
  int slices, rows, cols;    // number of slices and the size of each
  float (*vertex)[3];        // box coordinates of every sample
  uint8_t* index;            // color index of every sample
};
