// The grid database: records, sorting into time steps and variables, cells,
// selections, the default output parameters and the grid list.
#pragma once

#include <string>
#include <vector>

#include "import/importer.h"

namespace talvor::importer {

grid_info* alloc_grid_info();
void free_grid_info(grid_info* grid);
grid_db* alloc_grid_db();
void free_grid_db(grid_db* db);

// Appends at the end of the list and clears Sorted.
void append_grid(grid_info* grid, grid_db* db);
// Frees every grid and every list entry; the database is empty again.
void free_all_grids(grid_db* db);

// Sorts the grids (date, time, order of first appearance of the variable),
// lists the time steps and builds the cells. Run after every reader call.
void analyze_grids(grid_db* db);

// Selection of whole time steps, variables, projection and vertical-system
// entries; select_all sets or clears the given bits on every cell.
void select_time(grid_db* db, int t, int on);
void select_variable(grid_db* db, int v, int on);
void select_projection(grid_db* db, int i, int on);
void select_vcs(grid_db* db, int i, int on);
void select_all(grid_db* db, int bits, int on);

// Derives output parameters from the selected entries: size (rows, columns
// and each variable's level count), proj (projection) and vcs (vertical
// system) choose which are set.
void setup_defaults(grid_db* db, tlgstruct* out, int size, int proj, int vcs);

// The output takes a list entry's kind and arguments (the rest of its
// arguments 0).
void copy_projection(tlgstruct* out, const proj_info* proj);
void copy_vcs(tlgstruct* out, const vcs_info* vcs);

// The most levels any output variable has.
int compute_maxnl(const tlgstruct* out);

// Levels from the bottom of the whole system that an entry needs: LowLev + Nl.
int system_levels(const vcs_info* vcs);

// The grid list: printed with its heading, or as lines for a list widget
// (bounded to 999 characters; empty for an empty database).
void print_grid_list(const grid_db* db);
std::vector<std::string> sprint_grid_list(const grid_db* db);

// "min=%g  max=%g  missing=%d" of n values.
void print_min_max(const float* values, int64_t n);

// Lines for the list widgets hold at most this many characters.
inline constexpr size_t MAX_LINE = 999;
// snprintf into a string of at most MAX_LINE characters.
std::string bounded_format(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace talvor::importer
