// tlgimport's records: the in-memory database of input grids, the shared
// projection and vertical-system entries the grids point to, and the
// program's few globals.
//
// Terms used throughout the importer:
//   - a grid is one variable at one time step of one input file, all its
//     levels; its values, once read, are 4-byte floats at index
//     row + Nr * (column + Nc * level), row 0 the northern edge, column 0 the
//     western edge, level 0 the variable's lowest level;
//   - a value of 1.0e30 or more (or NaN) is missing; 1.0e35 is written for one;
//   - a cell is the chain of grids of one database variable at one database
//     time step (first in Grid[t][v], the rest linked by Sibling);
//   - a grid is included when its four selection bits (time step, variable,
//     projection, vertical system) are all set: SelectBits == 15.
//
// Vertical systems count levels from the bottom of the whole system. An
// entry's grids hold the levels LowLev .. LowLev + Nl - 1 of it, and its
// grids' values are indexed from their own lowest level (level 0 of the
// values is level LowLev of the system). LowLev is above 0 only for
// variables of grid files that start above the bottom level and for the
// output writer's per-variable systems. Unequally spaced systems (kinds 2
// and 3) hold one height (km) for each of the LowLev + Nl levels from the
// bottom.
//
// Records own what they point to except Proj and Vcs, which are shared
// entries of the database's lists. The database frees everything it holds.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tlg/tlg.h"

namespace talvor::importer {

// Limits of the database and of its lists.
inline constexpr int MAX_DB_TIMES = 1000;
inline constexpr int MAX_DB_VARS = 70;
inline constexpr int MAX_PROJ = 100;
inline constexpr int MAX_VCS = 100;

// Input format codes (grid_info::Format).
enum input_format : int32_t {
  FORMAT_UNKNOWN = 0,
  FORMAT_KBDF = 1,   // KBDF 3-D grid file of the Sarvic system
  FORMAT_EPA = 2,    // EPA MM4 or RADM model output (recognised, not read)
  FORMAT_TLG = 3,    // grid file, current or older compressed form
  FORMAT_GRADS = 4,  // GrADS descriptor and data file
  FORMAT_QMVIS = 5,  // QM-PEL model VIS text file
  FORMAT_GRID = 6,   // Sarvic GRID file (recognised, not read)
};

// Selection bits of a grid.
enum select_bit : int32_t {
  SELECT_TIME = 1,
  SELECT_VAR = 2,
  SELECT_PROJ = 4,
  SELECT_VCS = 8,
  SELECT_ALL = 15,
};

// A block of grid values; null means none.
using values = std::unique_ptr<float[]>;
// n floats, uninitialised; null when n is not positive or memory is short.
values alloc_values(int64_t n);

// A horizontal grid: a projection kind with its arguments on Nr x Nc points.
struct proj_info {
  int32_t Nr = 0, Nc = 0;
  int32_t Kind = 0;         // 0 generic, 1 cylindrical equidistant, 2 Lambert, 3 stereographic, 4 rotated
  std::vector<float> Args;  // as many as the kind keeps (proj_arg_count)
  std::vector<float> Aux;   // kind 2: hemisphere, cone factor, cone; else empty
};

// A vertical coordinate system, or the part of one that a variable occupies.
struct vcs_info {
  int32_t Nl = 0;
  int32_t Kind = 0;         // 0 generic linear, 1 equal km, 2 unequal km, 3 unequal mb (heights)
  std::vector<float> Args;  // kinds 0 and 1: bottom, increment; 2 and 3: LowLev + Nl heights
  int32_t LowLev = 0;
};

// One input grid: one variable at one time step, all its levels.
struct grid_info {
  std::string FileName;           // file the grid is read from
  int32_t Format = 0;             // input_format
  int32_t TimeStep = -1;          // time step inside its file, from 0
  int32_t VarNum = -1;            // variable inside its file, from 0
  int64_t Position = -1;          // byte position of its data in the file
  int32_t Nr = 0, Nc = 0, Nl = 0;
  int32_t DateStamp = 0;          // YYDDD
  int32_t TimeStamp = 0;          // HHMMSS
  std::string VarName;
  std::string Units;              // empty: none
  proj_info* Proj = nullptr;      // shared entry, or none
  vcs_info* Vcs = nullptr;        // shared entry, or none
  float Missing = 0.0f;           // value marking missing data in the file (GrADS)
  values Data;                    // values held in memory (combined grids only)
  int32_t SelectBits = SELECT_ALL;
  int32_t Changed = 0;            // set whenever SelectBits is written
  grid_info* Next = nullptr;      // next grid of the database
  grid_info* Sibling = nullptr;   // next grid of the same cell
};

// The database: every grid read, the variables and time steps they make, the
// cells, the projection and vertical-system lists and the selections.
struct grid_db {
  int32_t NumGrids = 0;
  grid_info* FirstGrid = nullptr;
  grid_info* LastGrid = nullptr;
  int32_t NumTimes = 0;
  int32_t DateStamp[MAX_DB_TIMES] = {};
  int32_t TimeStamp[MAX_DB_TIMES] = {};
  int32_t NumVars = 0;
  std::string VarName[MAX_DB_VARS];
  std::string Units[MAX_DB_VARS];
  int32_t NumProj = 0;
  proj_info* ProjList[MAX_PROJ] = {};
  int32_t NumVcs = 0;
  vcs_info* VcsList[MAX_VCS] = {};
  grid_info* Grid[MAX_DB_TIMES][MAX_DB_VARS] = {};
  int32_t VarSelected[MAX_DB_VARS] = {};
  int32_t TimeSelected[MAX_DB_TIMES] = {};
  int32_t ProjSelected[MAX_PROJ] = {};
  int32_t VcsSelected[MAX_VCS] = {};
  int32_t Sorted = 0;

  grid_db() = default;
  grid_db(const grid_db&) = delete;
  grid_db& operator=(const grid_db&) = delete;
  ~grid_db();
};

// Program globals: -debug, the -path directory (empty: none), the database
// and output header the interfaces work on.
extern int Debug;
extern std::string path;
extern grid_db* DB;
extern tlgstruct* TLGout;

}  // namespace talvor::importer
