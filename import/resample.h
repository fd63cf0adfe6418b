// Resampling of grids from one (projection, vertical system) pair onto
// another, and the topography the vertical tables are built over.
#pragma once

#include <cstdint>
#include <vector>

#include "import/importer.h"

namespace talvor::importer {

inline constexpr int MAX_RESAMPLERS = 1000;

// One output point's bilinear interpolation: the offset of input point
// (ir, ic) in a level, the steps to the next row and column (0 on the last
// one) and the fractions; offset -1 for a point off the input grid.
struct horizontal_tap {
  int32_t offset;
  int32_t row_step, col_step;
  float dr, dc;
};

struct resampler {
  proj_info* inproj = nullptr;
  vcs_info* invcs = nullptr;
  proj_info* outproj = nullptr;
  vcs_info* outvcs = nullptr;
  int32_t inR = 0, inC = 0, inL = 0;
  int32_t outR = 0, outC = 0, outL = 0;
  int32_t do_vertical = 0;
  // For output level k (0 .. outL - 1): the fractional input level (in the
  // input values' own indexing) at that level's height, or -1. No vertical
  // system depends on the terrain, so one column serves every input point.
  std::vector<float> vert_table;
  int32_t do_horizontal = 0;
  // For output point (i, j), at i * outC + j: fractional input row and
  // column at its position, or -1.
  std::vector<float> row_table, col_table;
  // The same in output order (row fastest), ready to apply.
  std::vector<horizontal_tap> taps;
};

// The cached resampler for the five (entries compared by identity), or a new
// one; all four entries must be present. When the cache is full it is
// emptied first: resamplers are used one grid at a time.
resampler* get_resampler(proj_info* inproj, vcs_info* invcs, proj_info* outproj, vcs_info* outvcs, int outL);
// in: inR x inC x inL values; out: inR x inC x outL.
void resample_vertical(const resampler* r, const float* in, float* out);
// in: inR x inC x outL values; out: outR x outC x outL.
void resample_horizontal(const resampler* r, const float* in, float* out);
void free_resamplers();
int cached_resamplers();

// The topography file: loaded once per run (1 when it is, or already was).
int load_topo(const char* name);
// Averaging window of elevation from a grid spacing in degrees.
void set_topo_sampling(float dlat, float dlon);
// Mean terrain height in metres around a position; 0 outside the
// topography. water, when given, tells whether most of the window is water.
float elevation(float lat, float lon, int* water);
// Forgets the loaded topography (the program keeps it to the end).
void unload_topo();

}  // namespace talvor::importer
