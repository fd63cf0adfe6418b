// The database's projection and vertical-system lists: shared entries, found
// again when equal, with their checks and printed lines.
#pragma once

#include <string>
#include <vector>

#include "import/importer.h"

namespace talvor::importer {

// Arguments a projection kind keeps and compares (0 generic and 1
// cylindrical 4, 2 Lambert 6, 3 stereographic 5, 4 rotated 7); -1 for a kind
// outside 0..4.
int proj_arg_count(int kind);
// Arguments of a vertical system: 2 for kinds 0 and 1, lowlev + nl for 2
// and 3; -1 for a kind outside 0..3.
int vcs_arg_count(int kind, int nl, int lowlev);

// The listed equal entry (every argument within 0.001) or a new one; none,
// with a message, when the arguments fail their checks or the list is full.
proj_info* new_projection(grid_db* db, int kind, int nr, int nc, const float* args);
vcs_info* new_vcs(grid_db* db, int kind, int nl, int lowlev, const float* args);

// Remove an entry from its list (later entries and their selections move
// down) and free it.
void free_projection(grid_db* db, proj_info* proj);
void free_vcs(grid_db* db, vcs_info* vcs);
// Removes the entries beyond the first nproj projections and nvcs vertical
// systems, the last added first.
void trim_lists(grid_db* db, int nproj, int nvcs);

// 1-based number of a listed entry; 0 when it is none or not listed.
int lookup_proj(const grid_db* db, const proj_info* proj);
int lookup_vcs(const grid_db* db, const vcs_info* vcs);

// The arguments of a vertical system seen from its own level LowLev as level
// 0 (for kinds 0 and 1 the height of that level and the increment, for 2 and
// 3 the heights from it up); the rest of the n slots are 0.
void rebased_args(const vcs_info* vcs, float* out, int n);

void print_projection_list(const grid_db* db);
void print_vcs_list(const grid_db* db);
std::vector<std::string> sprint_projection_list(const grid_db* db);
std::vector<std::string> sprint_vcs_list(const grid_db* db);

}  // namespace talvor::importer
