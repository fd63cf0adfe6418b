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

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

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

// ---- The GrADS reader's parts ----------------------------------------------
// An absolute time "[hh[:mm]Z][dd]mmmyy[yy]" (month in any case; no day
// means the first): its YYDDD date and HHMMSS time; 1, or 0 when it is not
// one.
int parse_time(const char* text, int* date, int* time);
// An increment "n" and a unit mn, hr, dy, mo (30 days and 10 hours) or yr:
// days and seconds; 1, or 0 (both 0) when it is not one.
int parse_time_inc(const char* text, int* days, int* seconds);
// One level from GrADS order (rows from the south, west to east) into the
// importer's (rows from the north, row fastest), in place; values equal to
// missing become 1.0e35.
void flip_layer(float* layer, int nr, int nc, float missing);

// ---- The VIS reader's parts -------------------------------------------------
// The digit table of the packed numbers, built once.
void init_visreader();
// One block at the file's current place: the descriptive words of an
// integer block; the values of a value block (count set); or passed over.
// False or none (after a message) when the block is not whole.
bool read_int_block(std::FILE* f, std::vector<int32_t>* words);
values read_float_block(std::FILE* f, int64_t* count);
bool skip_float_block(std::FILE* f, int64_t* count);

// ---- Shared by the readers ----------------------------------------------------
// Prints "Error: <name> <why>, file ignored"; 0.
int refuse_file(const char* name, const char* why);
// A variable's name, or, when it is empty (a grid file needs one), prefix
// and number, with a warning naming what (a "slot", a "variable") of file.
std::string name_or_placeholder(std::string name, const char* what, const char* prefix, int number, const char* file);
// Opens a regular file for reading, never waiting on it (a pipe or a device
// named where a data file belongs is not one): the descriptor or stream, and
// the file's size in bytes when size is given; or -1 and none, with errno
// set: that of the failed open, or EINVAL when name is not a regular file.
int open_regular_file(const char* name, int64_t* size = nullptr);
std::FILE* fopen_regular_file(const char* name);
// The entries that a grid's descriptive words give, numbered as in a KBDF
// directory entry: a latitude-longitude projection from the latitude of row
// 1, the longitude of column 1 (positive west) and the row and column
// spacings, in ten-thousandths of a degree; an equally spaced km system of
// nl levels from the top level's height and the level spacing, in metres.
// None, after a message, as new_projection and new_vcs give.
proj_info* words_projection(grid_db* db, int nr, int nc, int32_t lat, int32_t lon, int32_t rowinc, int32_t colinc);
vcs_info* words_vcs(grid_db* db, int nl, int32_t top, int32_t levinc);
// Closes an open descriptor on every way out of a scope.
struct fd_closer {
  int fd;
  ~fd_closer();
};
// Reads exactly bytes bytes at position; false when the file holds fewer.
bool read_exactly(int fd, int64_t position, void* buffer, int64_t bytes);

}  // namespace talvor::importer
