// Isosurfaces: extraction with the context's pool as scratch, the task that
// makes and stores a variable's surface at a time step, and its coloring by
// another variable.
#pragma once

#include <cstddef>

struct talvor_context;

namespace talvor::engine {

// Limits of one stored surface.
inline constexpr int ISO_MAX_VERTS = 120000;
inline constexpr int ISO_INDEX_ARRAY = 240000;  // entries the task's index array holds
inline constexpr int ISO_MAX_INDEX = 120000;    // entries kept in the stored strip

// Scratch memory of the extractor, from the context's pool. xfree ignores null.
void* xalloc(talvor_context* ctx, std::size_t bytes);
void xfree(talvor_context* ctx, void* ptr, std::size_t bytes);

// Extracts the surface at isolevel of a grid of columns x rows x levels
// floats (rows vary fastest). Vertices: x = column, y = row, z = level +
// lowlev, each times its factor when the factor is not 1; unit normals toward
// higher values; index[] receives at most index_limit entries of the one
// triangle strip, *numindex its full length; *numpolys the polygons counted,
// *fourth always 0. All counts 0 when there is no surface or no scratch.
// Returns 1, or 0 when the scratch memory ran out.
int main_march(talvor_context* ctx, const float* grid, int columns, int rows, int levels,
               int lowlev, float isolevel, float xfactor, float yfactor, float zfactor,
               int vertex_limit, float x[], float y[], float z[], float nx[], float ny[],
               float nz[], int index_limit, int index[], int* numverts, int* numindex,
               int* numpolys, int* fourth);

// main_march with every scalar by reference and lowest level 0.
int marchcube_(talvor_context* ctx, const float* grid, const int* columns, const int* rows,
               const int* levels, const float* isolevel, const float* xfactor,
               const float* yfactor, const float* zfactor, const int* vertex_limit, float x[],
               float y[], float z[], float nx[], float ny[], float nz[], const int* index_limit,
               int index[], int* numverts, int* numindex, int* numpolys, int* fourth);

// Makes and stores Surf[var][time] at isolevel, colored by colorvar (-1 for
// one color); a surface already stored at that isolevel is only recolored.
// The dispatcher's calc_isosurface (tasks.h) runs it.
void isosurface_task(talvor_context* ctx, int time, int var, float isolevel, int colorvar,
                     int threadnum);

// Replaces the color indexes of the stored surface (colorvar -1: none).
void color_isosurface(talvor_context* ctx, int time, int var, int colorvar);

}  // namespace talvor::engine
