// Input format recognition and the dispatch to the readers.
#pragma once

#include "import/importer.h"

namespace talvor::importer {

// The format code of a file from its base name and first 200 bytes (1 to
// 6), or 0 for an unknown, unreadable or shorter file.
int determine_file_format(const char* name);
// Recognises the file and lets its reader append its grids; the caller runs
// analyze_grids afterwards.
void get_file_info(const char* name, grid_db* db);
// A file read while the program runs: its grids appended, the database
// analysed and every grid selected; when these are the database's first
// grids, the output parameters are derived from them, and the result is true.
bool read_input_file(const char* name, grid_db* db, tlgstruct* out);
// The grid's values through its format's data reader, or none.
values get_file_data(const grid_info* grid);

}  // namespace talvor::importer
