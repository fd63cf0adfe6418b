// The program side of an external function: what a function program that
// the visualizer starts (with its socket path as the one argument) runs,
// and the routines its user routine may call. The program is this module,
// the tools' program entry and one user routine, `userfunc_`, that turns a
// time step's input grids into one output grid; speedfn.cpp's computes the
// wind speed.
//
// The exchange, over the visualizer's socket (engine/sockio's encoding:
// native ints and floats, strings as a length and their bytes):
//
//   greeting  this side sends int 4660;
//   header    it receives NumTimes, NumVars, Nr, Nc, NumVars level counts,
//             NumVars lowest levels, NumVars names, the projection and its
//             100 floats, the vertical system and its 100 floats, and the
//             cursor as 6 floats (grid row, column, level from 0; latitude,
//             longitude, height);
//   each step it receives int t (the end marker when negative), the date
//             (day number) and time (seconds), NumVars probe values, and
//             per variable a Sarvic file and grid number followed, when
//             both are 0, by its grid of Nr x Nc x Nl floats (row fastest,
//             then column, then level); otherwise the grid is read from that
//             KBDF file of the working folder. It answers int status (0
//             success), then int levels, int lowest level and the grid.
//
// The header is checked before anything is sized from it: at most 30
// variables, 1 to 200 rows and columns, 1 to 100 levels a variable, lowest
// levels from 0 with the levels inside the 100 a data set may have, names
// shorter than 100 characters. A header that fails is answered with -1 (the
// visualizer's first step fails) and the program ends.
#pragma once

#include <cstdint>

#include "sarvic/runtime.h"

namespace talvor::extprog {

inline constexpr int MAXVARS = 30;
inline constexpr int MAXLEVELS = 100;
inline constexpr int MAXROWS = 200;
inline constexpr int MAXCOLUMNS = 200;
inline constexpr int NAMELEN = 8;       // the name table's entries, blank-padded
inline constexpr int NAMEBUFFER = 100;  // a received name, with its terminator
inline constexpr int PROTOCOL_ARGS = 100;
inline constexpr int32_t GREETING = 4660;

// Filled from the header.
extern int NumTimes, NumVars, Nr, Nc;
extern int Nl[MAXLEVELS], LowLev[MAXLEVELS];
extern int MaxNl;  // the largest Nl received
extern int Projection, Vertical;
extern float Proj_Args[PROTOCOL_ARGS], Vert_Args[PROTOCOL_ARGS];
extern float ProbeRow, ProbeCol, ProbeLev, ProbeLat, ProbeLon, ProbeHgt;
extern char VarNames[MAXVARS][NAMELEN];
// For the current time step.
extern float ProbeValue[MAXVARS];
// Values for the user routine; nothing sets them, so they are 0.
extern float Argument[5];

// A local stream socket connected to path, or -1 after the reports (on
// standard error). Tries 5 times, a quarter of a second apart, so the
// visualizer has a second to set up its end.
int create_socket(const char* path);

// Reads and checks the header: 1, or 0 after a message (the header cannot
// be read or does not fit the limits above).
int read_header(int socket);

// The whole exchange after the greeting: the header, then every time step
// until the end marker (or until the visualizer closes the connection): 1;
// 0 when the header is refused, the buffers cannot be had (the first step
// is then answered with -1) or the connection fails within a step.
int call_user_function(int socket);

// Reads grid g of KBDF file f into dest, the slot of input variable var
// (Nr x Nc x MaxNl floats, cleared first; both numbers 0 leave it zero): 1,
// or 0 after a message when the grid cannot be read or its shape is not
// Nr x Nc x Nl[var].
int get_sarvicgrid(int f, int g, float* dest, int var);

}  // namespace talvor::extprog

extern "C" {

// The user routine: fills the output grid (Nr x Nc x its level count,
// from its lowest level) from the input grids, variable j's in the j-th
// slot of Nr x Nc x MaxNl floats; names are 8 characters each. 0 for
// success, anything else for failure (sent to the visualizer as the step's
// status).
int userfunc_(float* out, int* out_nl, int* out_lowlev, const float* in, const int* nr, const int* nc,
              const int* nl, const int* lowlev, const int* maxnl, const int* numvars, const char* names,
              const int* date, const int* time, const int* projection, const float* proj_args,
              const int* vertical, const float* vert_args, ftnlen names_len);

// For user routines: the cursor with row, column and level counted from 1;
// the probe value of input variable k (from 1) at the current step, or
// 1.0e30 outside 1 .. NumVars; argument k (1 to 5, else 0); x printed.
void probepos_(float* row, float* col, float* lev, float* lat, float* lon, float* hgt);
float probeval_(const int* k);
float argument_(const int* k);
void pf_(const float* x);

}  // extern "C"
