// The output writer: the included grids of the database, resampled and
// combined, into one grid file.
#pragma once

#include <memory>
#include <vector>

#include "import/importer.h"

namespace talvor::importer {

// Writes the file name from the included grids: maxnl output levels,
// combine 0 for the finer grid of co-located ones and non-zero for their
// mean, compress bytes per stored value (1, 2 or 4). Returns 1 when the file
// was written whole; on failure (after its messages) nothing new is left
// under the name and an existing file of that name is untouched.
int make_output_file(grid_db* db, tlgstruct* out, const char* name, int maxnl, int combine, int compress);

// The output size checks: rows and columns 2..200, levels 1..100; 1 when
// they pass, else 0 after the message.
int check_output_size(int nr, int nc, int levels);

// Each database variable's level range in the full output system.
void compute_grid_levels(grid_db* db, const vcs_info* outvcs, int* lowlev, int* nl);
// The lowest and highest height of a variable's included grids.
void find_min_max_heights(grid_db* db, int var, float* min, float* max);

// Cell (t, v) resampled onto the output systems: outproj's Nr x Nc x outnl
// values, or none when the cell gives no data.
values get_combined_resampled_data(grid_db* db, int t, int v, proj_info* outproj, vcs_info* outvcs, int outnl,
                                   int combine);
// One grid resampled; a combined grid's values are taken from it.
values get_resampled_3d_data(grid_db* db, grid_info* grid, proj_info* outproj, vcs_info* outvcs, int outnl);

// Replaces groups of single-level grids on one projection by combined 3-D
// grids, in place; the combined records are kept in made.
void find_and_combine_2d_grids(grid_db* db, std::vector<grid_info*>* grids,
                               std::vector<std::unique_ptr<grid_info>>* made);
// A combined grid of a group of single-level grids on one projection, or
// none when fewer than two distinct heights remain or it cannot be made.
std::unique_ptr<grid_info> combine_2d_grids(grid_db* db, const std::vector<grid_info*>& group);

void average_values(int64_t n, const std::vector<const float*>& arrays, float* out);
void merge_values(int64_t n, const std::vector<const float*>& arrays, float* out);

// A grid of nr x nc x nl missing values at (t, v); tlgWriteGrid's result.
int write_missing_grid(tlgstruct* out, int t, int v, int nr, int nc, int nl);

}  // namespace talvor::importer
