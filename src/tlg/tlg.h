// The grid file library: header record, limits, compression, file
// operations and the simple create-and-write interface.
//
// A grid file holds one data set: NumTimes time steps of NumVars variables,
// each a grid of Nr rows x Nc columns x Nl levels, stored big-endian as a
// tagged header, a block of reserved header space and one fixed-size
// compressed record per (time step, variable). An open file is described by
// a tlgstruct that belongs to the caller.
//
// Every operation returns 1 for success and 0 for failure (the open
// functions return the record or null) and prints its own message on
// standard output. Time steps and variables count from 0, except in the
// simple create-and-write interface, where they count from 1. Nothing here
// throws.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/rules.h"

// Format limits.
inline constexpr int MAXVARS = 30;       // variables per file
inline constexpr int MAXTIMES = 400;     // time steps per file
inline constexpr int MAXROWS = 200;      // rows (at least 2)
inline constexpr int MAXCOLUMNS = 200;   // columns (at least 2)
inline constexpr int MAXLEVELS = 100;    // lowest level plus level count of any variable
inline constexpr int MAXVERTARGS = 101;  // vertical coordinate arguments
inline constexpr int MAXPROJARGS = 100;  // projection arguments

// 1.0e35 is written for a missing value; 1.0e30 or more counts as missing.
using talvor::MISSING;

// The header record. Its layout is observable (tlginfo prints its size), so
// it stays a plain struct.
struct tlgstruct {
  int32_t NumTimes;                    // number of time steps
  int32_t NumVars;                     // number of variables
  int32_t Nr;                          // rows
  int32_t Nc;                          // columns
  int32_t Nl[MAXVARS];                 // levels of each variable
  int32_t LowLev[MAXVARS];             // each variable's lowest level in the common scale
  char VarName[MAXVARS][10];           // NUL-terminated, at most 9 characters
  char Units[MAXVARS][20];             // NUL-terminated, at most 19 characters
  int32_t TimeStamp[MAXTIMES];         // time of day of each step, HHMMSS
  int32_t DateStamp[MAXTIMES];         // date of each step, YYDDD
  float MinVal[MAXVARS];               // smallest value of each variable
  float MaxVal[MAXVARS];               // largest value of each variable
  int16_t SarvicFile[MAXTIMES][MAXVARS];  // Sarvic file number of each grid (memory only)
  int16_t SarvicGrid[MAXTIMES][MAXVARS];  // Sarvic grid number of each grid (memory only)
  int32_t VerticalSystem;              // 0..3, -1 none
  float VertArgs[MAXVERTARGS];
  int32_t Projection;                  // 0..4, -1 none
  float ProjArgs[MAXPROJARGS];
  int32_t CompressMode;                // bytes per stored value: 1, 2 or 4
  char FileVersion[10];                // version text as read from a file
  int32_t FileFormat;                  // 0 tagged; else the older format's magic
  int32_t FileDesc;                    // open descriptor, -1 closed
  char Mode;                           // 'r', 'w' or 0 (closed)
  int32_t CurPos;                      // running position while a header is written
  int32_t FirstGridPos;                // position of the first grid record; 0 for a new file
  int32_t GridSize[MAXVARS];           // bytes of one grid record of each variable
  int32_t SumGridSizes;                // bytes of all grid records of one time step
};

static_assert(offsetof(tlgstruct, Nl) == 16);
static_assert(offsetof(tlgstruct, LowLev) == 136);
static_assert(offsetof(tlgstruct, VarName) == 256);
static_assert(offsetof(tlgstruct, Units) == 556);
static_assert(offsetof(tlgstruct, TimeStamp) == 1156);
static_assert(offsetof(tlgstruct, DateStamp) == 2756);
static_assert(offsetof(tlgstruct, MinVal) == 4356);
static_assert(offsetof(tlgstruct, MaxVal) == 4476);
static_assert(offsetof(tlgstruct, SarvicFile) == 4596);
static_assert(offsetof(tlgstruct, SarvicGrid) == 28596);
static_assert(offsetof(tlgstruct, VerticalSystem) == 52596);
static_assert(offsetof(tlgstruct, VertArgs) == 52600);
static_assert(offsetof(tlgstruct, Projection) == 53004);
static_assert(offsetof(tlgstruct, ProjArgs) == 53008);
static_assert(offsetof(tlgstruct, CompressMode) == 53408);
static_assert(offsetof(tlgstruct, FileVersion) == 53412);
static_assert(offsetof(tlgstruct, FileFormat) == 53424);
static_assert(offsetof(tlgstruct, FileDesc) == 53428);
static_assert(offsetof(tlgstruct, Mode) == 53432);
static_assert(offsetof(tlgstruct, CurPos) == 53436);
static_assert(offsetof(tlgstruct, FirstGridPos) == 53440);
static_assert(offsetof(tlgstruct, GridSize) == 53444);
static_assert(offsetof(tlgstruct, SumGridSizes) == 53564);
static_assert(sizeof(tlgstruct) == 53568);

// ---- Header record ------------------------------------------------------

// Clears every field, then sets the initial values (MinVal 1.0e35, MaxVal
// -1.0e35, VerticalSystem and Projection -1, CompressMode 1, FileVersion
// "4.2a", FileDesc -1).
void tlgInitStruct(tlgstruct* s);
// A new initialised record, or null when out of memory; free with tlgFreeStruct.
tlgstruct* tlgNewStruct();
void tlgFreeStruct(tlgstruct* s);

// Checks the record against the limits and rules, printing one line per
// problem; 1 when none was found, 0 otherwise (and for null).
int tlgVerifyStruct(const tlgstruct* s);
// Prints the header dump on standard output.
void tlgPrintStruct(const tlgstruct* s);

// Nr * Nc * Nl * CompressMode of a variable: the bytes of the value part of
// one grid record (the same for every step).
int tlgSizeofGrid(const tlgstruct* s, int time, int var);

// The Sarvic file and grid numbers a grid came from (memory only); step and
// variable 0-based.
int tlgGetSarvicgrid(const tlgstruct* s, int time, int var, int* file, int* grid);
int tlgSetSarvicgrid(tlgstruct* s, int time, int var, int file, int grid);

// Dates (YYDDD) and days counted from 1 January 1900 as day 1; times of day
// (HHMMSS) and seconds since midnight.
int tlgYYDDDtoDays(int yyddd);
int tlgDaysToYYDDD(int days);
int tlgHHMMSStoSeconds(int hhmmss);
int tlgSecondsToHHMMSS(int seconds);

// Height in km from pressure in mb and back (single precision).
float pressure_to_height(float p);
float height_to_pressure(float h);

// ---- Compression --------------------------------------------------------

// Codes a grid of nr * nc * nl floats (level by level) at mode bytes per
// value (1, 2 or 4) into codes, with one scale (ga) and bias (gb) per level;
// gives the smallest and largest non-missing value (1.0e30 and -1.0e30 when
// all are missing). A value decodes as gb + ga * code; codes 255 (mode 1)
// and 65535 (mode 2) mark missing values.
void tlgCompressGrid(int nr, int nc, int nl, int mode, const float* data, void* codes,
                     float* ga, float* gb, float* min, float* max);
// The smallest and largest non-missing value of n values (1.0e30 and
// -1.0e30 when there is none), as tlgCompressGrid finds them in each level.
void tlgScanValues(const float* values, int64_t n, float* min, float* max);
// tlgCompressGrid of a grid whose levels were scanned already, level k
// giving level_min[k] and level_max[k] (by tlgScanValues): the same codes,
// scales, biases, minimum and maximum, without reading the values twice.
void tlgCompressGridScanned(int nr, int nc, int nl, int mode, const float* data,
                            const float* level_min, const float* level_max, void* codes,
                            float* ga, float* gb, float* min, float* max);
// The inverse: codes to floats, missing codes to MISSING.
void tlgDecompressGrid(int nr, int nc, int nl, int mode, const void* codes, const float* ga,
                       const float* gb, float* data);

// ---- File operations ----------------------------------------------------

// Opens an existing file for reading ('r') or for update ('w') into the given
// record (reinitialised) or, when s is null, into a new record. Null on failure.
tlgstruct* tlgOpenFile(const char* name, tlgstruct* s);
tlgstruct* tlgUpdateFile(const char* name, tlgstruct* s);
// Creates a file from a filled-in record and writes its header: with new
// reserved space, or, for a record copied from an open file whose first grid
// position leaves at least that much room, ending at that position.
int tlgCreateFile(const char* name, tlgstruct* s);
// Closes the file; a file open for writing gets its header rewritten first.
// The record stays with the caller.
int tlgCloseFile(tlgstruct* s);

// One grid as stored: Nl scales, Nl biases and Nr * Nc * Nl codes of
// CompressMode bytes (tlgSizeofGrid bytes), codes in host byte order.
int tlgReadCompressedGrid(tlgstruct* s, int time, int var, float* ga, float* gb, void* codes);
int tlgWriteCompressedGrid(tlgstruct* s, int time, int var, const float* ga, const float* gb,
                           const void* codes);
// One grid as Nr * Nc * Nl floats. tlgWriteGrid widens the variable's
// MinVal and MaxVal, which reach the file when it is closed.
int tlgReadGrid(tlgstruct* s, int time, int var, float* data);
int tlgWriteGrid(tlgstruct* s, int time, int var, const float* data);

// ---- Simple create-and-write interface ----------------------------------
// One file at a time, held by the library; steps and variables count from 1.

int tlgCreate(const char* name, int numtimes, int numvars, int nr, int nc, const int* nl,
              const char (*varnames)[10], const int* times, const int* dates, int compressmode,
              int projection, const float* proj_args, int vertical, const float* vert_args);
// Every variable with nl levels, compress mode 1, cylindrical equidistant
// projection and equally spaced km levels.
int tlgCreateSimple(const char* name, int numtimes, int numvars, int nr, int nc, int nl,
                    const char (*varnames)[10], const int* times, const int* dates,
                    float northlat, float latinc, float westlon, float loninc, float bottomhgt,
                    float hgtinc);
int tlgSetLowLev(const int* lowlev);
int tlgSetUnits(int var, const char* units);
int tlgWrite(int time, int var, const float* data);
int tlgClose();

// The same with every argument by reference, texts as blank-padded fields
// (variable names 10 characters, the file name up to 100).
extern "C" {
int tlgcreate_(const char* name, const int* numtimes, const int* numvars, const int* nr,
               const int* nc, const int* nl, const char* varnames, const int* times,
               const int* dates, const int* compressmode, const int* projection,
               const float* proj_args, const int* vertical, const float* vert_args);
int tlgcreatesimple_(const char* name, const int* numtimes, const int* numvars, const int* nr,
                     const int* nc, const int* nl, const char* varnames, const int* times,
                     const int* dates, const float* northlat, const float* latinc,
                     const float* westlon, const float* loninc, const float* bottomhgt,
                     const float* hgtinc);
int tlgsetlowlev_(const int* lowlev);
int tlgsetunits_(const int* var, const char* units);
int tlgwrite_(const int* time, const int* var, const float* data);
int tlgclose_();
int tlgsarvicfile_(const int* time, const int* var, const int16_t* file, const int16_t* grid);
}

namespace talvor::tlg {

// Text helpers of the by-reference forms. copy_string copies up to the first
// blank, at most len - 1 characters, ends with NUL and returns the count;
// copy_string2 copies len characters, then turns the last one and the
// trailing blanks before it into NUL and returns the length of the result.
int copy_string(char* dst, const char* src, int len);
int copy_string2(char* dst, const char* src, int len);

}  // namespace talvor::tlg
