// Grid geometry of the importer's projection entries and the level and
// height conversions of its vertical-system entries.
#pragma once

#include "import/importer.h"

namespace talvor::importer {

// Grid position (row from the north edge, column from the west edge, both
// from 0) to latitude and longitude (degrees, longitude positive west).
// Always 1.
int rowcol_to_latlon(float row, float col, float* lat, float* lon, const proj_info* proj);
// The inverse: 1 when the position lies on the grid (0 <= row <= Nr - 1 and
// 0 <= col <= Nc - 1), else 0; row and col are written in both cases.
int latlon_to_rowcol(float lat, float lon, float* row, float* col, const proj_info* proj);
// A positive measure of grid spacing, smaller for finer grids.
float proj_resolution(const proj_info* proj);

// How far float rounding of heights may put a level beyond the one it is on.
inline constexpr float LEVEL_SLACK = 1.0e-4f;

// Level from the bottom of the whole system to height. Always 1.
int level_to_height(float level, float* height, const vcs_info* vcs, float elevation);
// Height to level from the bottom of the whole system: 1 when the level lies
// among the entry's levels (LowLev <= level <= LowLev + Nl - 1), else 0 and
// level unwritten.
int height_to_level(float height, float* level, const vcs_info* vcs, float elevation);
// Fractional position of a value in an ascending table of n, or -1 outside it.
float binary_search(float value, const float* table, int n);

// level_to_height as a value, with no terrain.
float level_to_height(float level, const vcs_info* vcs);

}  // namespace talvor::importer
