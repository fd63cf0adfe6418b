// Isosurface extraction on a plain float grid (the method is explained at
// the top of march.cpp). The engine's `main_march` (isosurface.h) runs it with
// scratch memory from the context's pool.
#pragma once

#include <cstddef>

namespace talvor::engine {

// Where the extractor takes its scratch memory from. alloc returns null when
// the memory is exhausted; release is given the size that alloc was asked for.
struct MarchScratch {
  void* (*alloc)(void* user, std::size_t bytes);
  void (*release)(void* user, void* p, std::size_t bytes);
  void* user;
};

// Scratch from the ordinary allocator.
MarchScratch march_plain_scratch();

struct MarchCounts {
  int numverts;  // vertices written to x, y, z, nx, ny, nz
  int numindex;  // full length of the strip (index[] holds at most index_limit)
  int numpolys;  // polygons the classification counted
  int fourth;    // always 0
};

// Extracts the surface at isolevel of grid (value of row i, column j, level k
// at i + rows * (j + columns * k); values >= 1.0e30 are missing). Writes at
// most vertex_limit vertices and index_limit strip entries into the caller's
// arrays. Vertex coordinates are x = column, y = row, z = level + lowlev, each
// multiplied by its factor when the factor is not 1; normals are unit vectors
// in the same axes pointing toward higher values. Returns 0 (and all counts 0)
// when scratch memory ran out, else 1.
int march_grid(const MarchScratch& scratch, const float* grid, int columns, int rows,
               int levels, int lowlev, float isolevel, float xfactor, float yfactor,
               float zfactor, int vertex_limit, float* x, float* y, float* z, float* nx,
               float* ny, float* nz, int index_limit, int* index, MarchCounts* counts);

// As march_grid, for a caller that keeps only the strip's first strip_stop
// entries: the strip is chained only until it has that many, so numindex is
// the full length when that is below strip_stop, else at least strip_stop.
// The entries written are those of the full strip.
int march_grid_upto(const MarchScratch& scratch, const float* grid, int columns, int rows,
                    int levels, int lowlev, float isolevel, float xfactor, float yfactor,
                    float zfactor, int vertex_limit, float* x, float* y, float* z, float* nx,
                    float* ny, float* nz, int index_limit, int* index, MarchCounts* counts,
                    std::size_t strip_stop);

}  // namespace talvor::engine
