// The input readers, one pair per format, all with one contract:
//
//   header reader (file name, db) -> int: reads the file's description and
//     appends one grid_info per (time step, variable) with FileName (the name
//     as given), Format, Nr, Nc, Nl, DateStamp, TimeStamp, VarName, Units,
//     Position where the format needs one (64-bit byte offset), TimeStep and
//     VarNum where it needs those, and Proj and Vcs from new_projection and
//     new_vcs; returns the number appended (0 on failure, after a message).
//     Counts and sizes read from a file are checked against the format
//     limits (rows and columns 2..200, levels 1..100) before anything is
//     allocated from them.
//   data reader (grid) -> values: opens the grid's file again and returns
//     Nr x Nc x Nl floats in the importer's layout (row fastest, row 0 north,
//     column 0 west, level 0 lowest), missing values as 1.0e35; none (after
//     a message) when they cannot be had.
//
// Every reader prints on standard output and never ends the program.
#pragma once

#include "import/importer.h"

namespace talvor::importer {

// 1: KBDF 3-D grid files of the Sarvic system.
int get_kbdf_info(const char* name, grid_db* db);
values get_kbdf_data(const grid_info* grid);
// 2: EPA MM4 and RADM model output: recognised, not read.
int get_epa_info(const char* name, grid_db* db);
values get_epa_data(const grid_info* grid);
// 3: grid files, current and older compressed forms.
int get_tlg_info(const char* name, grid_db* db);
values get_tlg_data(const grid_info* grid);
// 4: GrADS descriptor (the name given) and its data file.
int get_grads_info(const char* name, grid_db* db);
values get_grads_data(const grid_info* grid);
// 5: QM-PEL model VIS text files.
int get_qmvis_info(const char* name, grid_db* db);
values get_qmvis_data(const grid_info* grid);
// 6: Sarvic GRID files: recognised, not read.
int get_grid_info(const char* name, grid_db* db);
values get_grid_data(const grid_info* grid);

}  // namespace talvor::importer
