// The simple create-and-write interface: one file at a time, its record kept
// here, steps and variables counted from 1, the header's contents passed as
// whole arrays. Each function has a by-reference form (name in lower case
// with a trailing underscore) for callers that pass every argument by
// reference and texts as blank-padded fixed-length fields; the by-reference
// create checks every argument and names the first bad one.
#include <cstdio>
#include <cstring>

#include "tlg/tlg.h"

namespace {

// The record of the file open through this interface, null when none is.
tlgstruct* Simple = nullptr;

// The projection code decides how many leading proj_args tlgcreate_ checks: 4 for codes 0 and 1, 6
// for code 2, 5 for code 3 and 7 for code 4.
constexpr int PROJ_GENERIC = 0;
constexpr int PROJ_LINEAR = 1;
constexpr int PROJ_LAMBERT = 2;
constexpr int PROJ_STEREO = 3;
constexpr int PROJ_ROTATED = 4;
constexpr int VERT_EQUAL_KM = 1;
// The one vertical system whose arguments reach tlgCreate as pressures; they are stored as
// heights.
constexpr int VERT_NONEQUAL_MB = 3;

// An argument still holding the missing value 1.0e35 is at or above this limit, so tlgcreate_
// refuses it.
constexpr float TOO_BIG = 1.0e30f;

}  // namespace

namespace talvor::tlg {

// Stops at the first blank, so the blank padding of a fixed-length field is dropped and the text
// itself cannot contain a blank: "out.tlg   " gives "out.tlg" and 7. With len 0 or less nothing is
// written.
int copy_string(char* dst, const char* src, int len) {
  int n = 0;
  while (n < len - 1 && src[n] != ' ' && src[n] != 0) {
    dst[n] = src[n];
    n++;
  }
  if (len > 0) dst[n] = 0;
  return n;
}

// Unlike copy_string, keeps blanks inside the text: with len 10, "MY VAR    " gives "MY VAR" and
// 6. A field of ten non-blank characters loses its tenth to the terminator. An all-blank field
// gives 0, which tlgcreate_ takes as a name that was not set.
int copy_string2(char* dst, const char* src, int len) {
  if (len <= 0) return 0;
  int n = 0;
  // Stopping at NUL keeps a terminated text shorter than len from being read past its end.
  while (n < len && src[n] != 0) {
    dst[n] = src[n];
    n++;
  }
  for (int i = n; i < len; i++) dst[i] = 0;
  dst[len - 1] = 0;
  int end = len - 1;
  while (end > 0 && (dst[end - 1] == ' ' || dst[end - 1] == 0)) dst[--end] = 0;
  return static_cast<int>(std::strlen(dst));
}

}  // namespace talvor::tlg

// Fills a new record from the arrays and hands it to tlgCreateFile. Whatever the projection and
// vertical system, proj_args must hold MAXPROJARGS floats and vert_args MAXVERTARGS, because both
// are read in full; nl, varnames, times and dates need one entry per variable or step.
int tlgCreate(const char* name, int numtimes, int numvars, int nr, int nc, const int* nl,
              const char (*varnames)[10], const int* times, const int* dates, int compressmode,
              int projection, const float* proj_args, int vertical, const float* vert_args) {
  tlgstruct* s = tlgNewStruct();
  if (!s) {
    std::printf("Error in tlgCreate: out of memory\n");
    return 0;
  }
  // Set before anything is checked, so the record stays in place when the create fails further
  // down, until tlgClose frees it.
  Simple = s;
  s->NumTimes = numtimes;
  s->NumVars = numvars;
  s->Nr = nr;
  s->Nc = nc;
  // Counts beyond the record's arrays fill what the arrays hold, so that the
  // header check names the counts and nothing that is not wrong.
  const int nv = numvars < 0 ? 0 : (numvars > MAXVARS ? MAXVARS : numvars);
  // The record keeps the caller's count while the copy is bounded: numtimes 500 leaves NumTimes at
  // 500 but nt at 400, and that difference makes the create fail below.
  const int nt = numtimes < 0 ? 0 : (numtimes > MAXTIMES ? MAXTIMES : numtimes);
  for (int v = 0; v < nv; v++) {
    s->Nl[v] = nl[v];
    s->LowLev[v] = 0;
    std::strncpy(s->VarName[v], varnames[v], 10);
    // strncpy adds no terminator when the name fills all ten characters.
    s->VarName[v][9] = 0;
  }
  for (int t = 0; t < nt; t++) {
    s->TimeStamp[t] = times[t];
    s->DateStamp[t] = dates[t];
  }
  s->CompressMode = compressmode;
  s->Projection = projection;
  std::memcpy(s->ProjArgs, proj_args, sizeof s->ProjArgs);
  s->VerticalSystem = vertical;
  for (int k = 0; k < MAXVERTARGS; k++) {
    // Pressures become heights here. Entries of 1.0e-6 or less, such as the zeros after the last
    // level used, are stored as 0 without going through the conversion.
    if (vertical == VERT_NONEQUAL_MB)
      s->VertArgs[k] = vert_args[k] > 1.0e-6f ? pressure_to_height(vert_args[k]) : 0.0f;
    else
      s->VertArgs[k] = vert_args[k];
  }
  if (nv != numvars || nt != numtimes) {
    // Called for the messages it prints; the create fails here whatever it returns, and no file is
    // created.
    tlgVerifyStruct(s);
    std::printf("Error in tlgCreateSimpleFile: unable to create %s\n", name);
    return 0;
  }
  if (!tlgCreateFile(name, s)) {
    std::printf("Error in tlgCreateSimpleFile: unable to create %s\n", name);
    return 0;
  }
  return 1;
}

int tlgCreateSimple(const char* name, int numtimes, int numvars, int nr, int nc, int nl,
                    const char (*varnames)[10], const int* times, const int* dates,
                    float northlat, float latinc, float westlon, float loninc, float bottomhgt,
                    float hgtinc) {
  // All MAXVARS entries are filled, so tlgCreate finds a level count for every variable it copies.
  int levels[MAXVARS];
  for (int& l : levels) l = nl;
  float proj_args[MAXPROJARGS] = {};
  float vert_args[MAXVERTARGS] = {};
  // The array order differs from the parameter order: both corner coordinates come first, then
  // both increments.
  proj_args[0] = northlat;
  proj_args[1] = westlon;
  proj_args[2] = latinc;
  proj_args[3] = loninc;
  vert_args[0] = bottomhgt;
  vert_args[1] = hgtinc;
  return tlgCreate(name, numtimes, numvars, nr, nc, levels, varnames, times, dates, 1, PROJ_LINEAR,
                   proj_args, VERT_EQUAL_KM, vert_args);
}

// Changes only the record in memory; the values reach the file when tlgClose has the header
// rewritten. lowlev needs one entry per variable.
int tlgSetLowLev(const int* lowlev) {
  if (!Simple) {
    std::printf("Error: must call tlgCreate before tlgSetLowLev\n");
    return 0;
  }
  // NumVars may exceed the array after a create that failed on its counts, hence the second bound.
  for (int v = 0; v < Simple->NumVars && v < MAXVARS; v++) Simple->LowLev[v] = lowlev[v];
  return 1;
}

int tlgSetUnits(int var, const char* units) {
  if (!Simple) {
    std::printf("Error: must call tlgCreate before tlgSetUnits\n");
    return 0;
  }
  if (var < 1 || var > Simple->NumVars || var > MAXVARS) {
    std::printf("Error: bad variable number in tlgSetUnits\n");
    return 0;
  }
  // Longer units are cut to 19 characters; strncpy fills the rest with NUL, so nothing of an
  // earlier, longer text remains.
  std::strncpy(Simple->Units[var - 1], units, 19);
  Simple->Units[var - 1][19] = 0;
  return 1;
}

int tlgWrite(int time, int var, const float* data) {
  if (!Simple) {
    std::printf("Error: must call tlgCreate before tlgWrite\n");
    return 0;
  }
  if (time < 1 || time > Simple->NumTimes) {
    std::printf("Error in tlgWrite: bad timestep number: %d\n", time);
    return 0;
  }
  if (var < 1 || var > Simple->NumVars) {
    std::printf("Error in tlgWrite: bad variable number: %d\n", var);
    return 0;
  }
  // From here on steps and variables count from 0: step 1, variable 1 becomes grid 0, 0.
  return tlgWriteGrid(Simple, time - 1, var - 1, data);
}

// Closing comes before freeing because tlgCloseFile still needs the record to rewrite the header.
// The record is freed even if closing fails, and the result tells the caller which it was.
int tlgClose() {
  if (!Simple) {
    std::printf("Error: tlgClose: no file to close\n");
    return 0;
  }
  int result = tlgCloseFile(Simple);
  tlgFreeStruct(Simple);
  // Makes later calls fail at their null check instead of using the freed record, until the next
  // create.
  Simple = nullptr;
  return result;
}

extern "C" {

int tlgcreate_(const char* name, const int* numtimes, const int* numvars, const int* nr,
               const int* nc, const int* nl, const char* varnames, const int* times,
               const int* dates, const int* compressmode, const int* projection,
               const float* proj_args, const int* vertical, const float* vert_args) {
  using talvor::tlg::copy_string;
  using talvor::tlg::copy_string2;
  // Returns 0 so that a check can print its message and leave in one statement.
  auto fail = [](const char* message) {
    std::printf("%s", message);
    return 0;
  };
  if (*numtimes < 1) return fail("Error: numtimes invalid\n");
  if (*numvars < 1) return fail("Error: numvars invalid\n");
  if (*nr < 2) return fail("Error: nr invalid\n");
  if (*nc < 2) return fail("Error: nc invalid\n");

  char filename[101];
  copy_string(filename, name, 100);
  char names[MAXVARS][10] = {};
  // This must come before the loops below, which run to the full *numvars and would index names
  // past its end.
  if (*numvars > MAXVARS || *numtimes > MAXTIMES) {
    // More than the record holds: the create reports the counts.
    for (int v = 0; v < *numvars && v < MAXVARS; v++) copy_string2(names[v], varnames + 10 * v, 10);
    return tlgCreate(filename, *numtimes, *numvars, *nr, *nc, nl, names, times, dates,
                     *compressmode, *projection, proj_args, *vertical, vert_args);
  }

  // Largest level count of any variable; it sets how many vert_args are checked. Counts 10, 25 and
  // 5 give 25.
  int top = 0;
  for (int v = 0; v < *numvars; v++) {
    if (nl[v] < 1) {
      std::printf("Error: nl(%d) invalid\n", v + 1);
      return 0;
    }
    if (nl[v] > top) top = nl[v];
  }
  for (int v = 0; v < *numvars; v++) {
    if (copy_string2(names[v], varnames + 10 * v, 10) == 0) {
      std::printf("Error: unitialized varname(%d)\n", v + 1);
      return 0;
    }
  }
  // Only negative stamps are refused here; whether the digits form a real time or date is not
  // looked at.
  for (int t = 0; t < *numtimes; t++) {
    if (times[t] < 0) {
      std::printf("Error: times(%d) invalid\n", t + 1);
      return 0;
    }
    if (dates[t] < 0) {
      std::printf("Error: dates(%d) invalid\n", t + 1);
      return 0;
    }
  }
  if (*compressmode != 1 && *compressmode != 2 && *compressmode != 4)
    return fail("Error: compressmode invalid\n");
  if (*projection < 0 || *projection > 4) return fail("Error: projection invalid\n");
  if (*projection == PROJ_LINEAR) {
    if (proj_args[0] >= TOO_BIG) return fail("Error: northlat (proj_args(1)) invalid\n");
    if (proj_args[1] >= TOO_BIG) return fail("Error: westlon (proj_args(2)) invalid\n");
    if (proj_args[2] >= TOO_BIG) return fail("Error: latinc (proj_args(3)) invalid\n");
    if (proj_args[3] >= TOO_BIG) return fail("Error: loninc (proj_args(4)) invalid\n");
  } else {
    // The final 0 is not reached: the range check leaves 0 to 4, and 1 was handled above.
    int count = *projection == PROJ_GENERIC ? 4
              : *projection == PROJ_LAMBERT ? 6
              : *projection == PROJ_STEREO  ? 5
              : *projection == PROJ_ROTATED ? 7
                                            : 0;
    for (int i = 0; i < count; i++) {
      // Not-a-number passes: only the missing-value range is refused.
      if (proj_args[i] >= TOO_BIG) {
        std::printf("Error: proj_args(%d) invalid\n", i + 1);
        return 0;
      }
    }
  }
  if (*vertical < 0 || *vertical > 3) return fail("Error: vertical invalid\n");
  // Systems 0 and 1 are described by a bottom and an increment alone; the others have one argument
  // per level.
  if (*vertical == 0 || *vertical == 1) {
    if (vert_args[0] >= TOO_BIG) return fail("Error: bottomhgt (vert_args(1)) invalid\n");
    if (vert_args[1] >= TOO_BIG) return fail("Error: hgtinc (vert_args(2)) invalid\n");
  } else {
    // Level counts have no upper check here, so the array size bounds the loop as well: a count of
    // 500 stops after 101 entries.
    for (int k = 0; k < top && k < MAXVERTARGS; k++) {
      if (vert_args[k] >= TOO_BIG) {
        std::printf("Error: vert_args(%d) invalid\n", k + 1);
        return 0;
      }
    }
  }
  return tlgCreate(filename, *numtimes, *numvars, *nr, *nc, nl, names, times, dates,
                   *compressmode, *projection, proj_args, *vertical, vert_args);
}

// Goes through tlgcreate_ rather than tlgCreateSimple, so its arguments get the same checks and
// messages. As every level entry is a copy of *nl, a bad count is reported as nl(1).
int tlgcreatesimple_(const char* name, const int* numtimes, const int* numvars, const int* nr,
                     const int* nc, const int* nl, const char* varnames, const int* times,
                     const int* dates, const float* northlat, const float* latinc,
                     const float* westlon, const float* loninc, const float* bottomhgt,
                     const float* hgtinc) {
  int levels[MAXVARS];
  for (int& l : levels) l = *nl;
  float proj_args[MAXPROJARGS] = {};
  float vert_args[MAXVERTARGS] = {};
  proj_args[0] = *northlat;
  proj_args[1] = *westlon;
  proj_args[2] = *latinc;
  proj_args[3] = *loninc;
  vert_args[0] = *bottomhgt;
  vert_args[1] = *hgtinc;
  // Named variables are needed because tlgcreate_ takes their addresses.
  const int compress = 1, projection = PROJ_LINEAR, vertical = VERT_EQUAL_KM;
  return tlgcreate_(name, numtimes, numvars, nr, nc, levels, varnames, times, dates, &compress,
                    &projection, proj_args, &vertical, vert_args);
}

int tlgsetlowlev_(const int* lowlev) { return tlgSetLowLev(lowlev); }

int tlgsetunits_(const int* var, const char* units) { return tlgSetUnits(*var, units); }

int tlgwrite_(const int* time, const int* var, const float* data) { return tlgWrite(*time, *var, data); }

int tlgclose_() { return tlgClose(); }

// Notes in the record which Sarvic file and grid a step and variable came from; these numbers live
// in memory only and are gone after tlgClose.
int tlgsarvicfile_(const int* time, const int* var, const int16_t* file, const int16_t* grid) {
  if (!Simple) {
    std::printf("Error: must call tlgCreate before tlgsarvicfile\n");
    return 0;
  }
  // A create that failed on its counts keeps them in the record: the arrays
  // bound the numbers too.
  if (*time < 1 || *time > Simple->NumTimes || *time > MAXTIMES) {
    std::printf("Bad time argument to tlgSetSarvicgrid: %d\n", *time);
    return 0;
  }
  if (*var < 1 || *var > Simple->NumVars || *var > MAXVARS) {
    std::printf("Bad var argument to tlgSetSarvicgrid: %d\n", *var);
    return 0;
  }
  Simple->SarvicFile[*time - 1][*var - 1] = *file;
  Simple->SarvicGrid[*time - 1][*var - 1] = *grid;
  return 1;
}

}  // extern "C"
