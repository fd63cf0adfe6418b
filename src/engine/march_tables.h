// Case tables of the isosurface extractor.
//
// A cube of the grid has eight corners; each corner is flagged 1 when its
// value is at or above the isolevel and 0 below, and the eight flags make the
// cube's configuration code (bit b = corner b):
//
//   bit  corner (row, column, level)      bit  corner
//    0   (i,   j,   k)                     4   (i,   j,   k+1)
//    1   (i,   j+1, k)                     5   (i,   j+1, k+1)
//    2   (i+1, j,   k)                     6   (i+1, j,   k+1)
//    3   (i+1, j+1, k)                     7   (i+1, j+1, k+1)
//
// The twelve edges are numbered 1 to 12 (see march_edge_corner); a surface
// vertex lies on every edge whose two corners differ.
//
// `pol_edges` holds one row per code (0..255) and the alternative
// polygonisations (256..315) that join the two polygons meeting an ambiguous
// face. None of it is typed in: march_tables.cpp derives every row from the
// geometry of the cube, by one rule:
//
//   On each face, each cut edge is joined to the other cut edge of that face.
//   A face whose diagonal corners agree has four cut edges; there the two
//   corners of the cube's minority flag (flag 1 when four or fewer corners
//   are 1) are cut off separately. The segments close into loops; each loop
//   is a polygon whose normal (q1 - q0) x (q2 - q0), in (column, row, level)
//   space, points toward the flag-1 corners.
//
// An alternative row does the same with the rule reversed on one named face.
// A joined loop of seven edges (the alternatives of class 230) is stored as
// two polygons sharing a diagonal, because a polygon holds at most six
// vertices: one of the base row's two polygons, unchanged, and the rest of
// the loop.
#pragma once

#include <cstdint>

namespace talvor::engine {

inline constexpr int MARCH_ROWS = 316;

// Row fields of pol_edges.
inline constexpr int ROW_CLASS = 0;     // class id of the configuration
inline constexpr int ROW_NPOLY = 1;     // polygons, 0 to 4
inline constexpr int ROW_SIZES = 2;     // polygon sizes, 4 bits each, first lowest
inline constexpr int ROW_EDGEMASK = 3;  // bit e for each cut edge e (1..12)
inline constexpr int ROW_EDGES = 4;     // edge numbers, polygon after polygon

// Neighbour directions of case_E9 and of the ambiguous-face search.
enum MarchDirection : int {
  DIR_LEVEL_UP = 0,
  DIR_LEVEL_DOWN = 1,
  DIR_ROW_UP = 2,
  DIR_ROW_DOWN = 3,
  DIR_COL_UP = 4,
  DIR_COL_DOWN = 5,
};

struct MarchTables {
  int pol_edges[MARCH_ROWS][16];
  int sp_cases[256];
  int case_E9[8][6];  // rows in e9_codes order
  int STAB[4];
  int NTAB[86];
  int ITAB[86];
  // Codes of class 233 in the order of case_E9's rows.
  int e9_codes[8];
  // 1 when every reference row (march_tables.cpp) came out of the
  // generator unchanged (up to where each polygon starts and the order of the
  // polygons); the table then holds those rows exactly as written.
  int pinned_rows_agree;
};

// The tables, built on first use.
const MarchTables& march_tables();

// Corners of edge e (1..12): first the lower corner along the edge's axis.
int march_edge_corner(int e, int which);
// Axis of edge e: 0 column, 1 row, 2 level.
int march_edge_axis(int e);
// Corners of the face toward direction d, in order around the face.
int march_face_corner(int d, int which);
// Bit mask of the faces (1 << direction) whose diagonal corners agree.
int march_ambiguous_faces(int code);
// Class id of a code 0..255 (0 for 0 and 255).
int march_class_of(int code);

}  // namespace talvor::engine
