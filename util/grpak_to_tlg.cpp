// grpak_to_tlg: converts a file of the older compressed format into a grid
// file of the tagged format.
//
// The older file is read strictly in order with a reader of its own (header,
// then the grid records step by step, variable by variable), every grid is
// decoded to floats and written through the simple create-and-write
// interface at the compression the user asks for (1, 2 or 4 bytes per value).
//
// Variant A (0x80808080 small, 0x80808081 large) has one scale A and offset B
// per grid and fixed tables of T time entries and M names; variant B
// (0x80808082, and 0x80808083 with two grid-origin numbers in front of each
// grid) has one pair per level and a height for every level. A signed code c
// decodes as (c - B) / A; code 127 is missing.
//
// Every count of the header is checked against the format's limits before
// anything is allocated. The levels keep their true heights: equally spaced
// heights become an equally spaced system, any other spacing an unequally
// spaced one, so every level of the new file lies where it lay in the old.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "binio/binio.h"
#include "tlg/tlg.h"

namespace {

constexpr uint32_t kSmallA = 0x80808080u;
constexpr uint32_t kLargeA = 0x80808081u;
constexpr uint32_t kB = 0x80808082u;
constexpr uint32_t kBOrigins = 0x80808083u;

constexpr int PROJ_LINEAR = 1;
constexpr int VERT_EQUAL_KM = 1;
constexpr int VERT_NONEQUAL_KM = 2;

// The data set being converted.
int NumTimes, NumVars, Nr, Nc, Nl;
int nl[MAXVARS];
float NorthLat[MAXTIMES], WestLon[MAXTIMES];
float LatInc, LonInc, Bottom, HgtInc;
float Heights[MAXLEVELS];
bool EqualLevels = true;
int TimeStamp[MAXTIMES], DateStamp[MAXTIMES];
char VarName[MAXVARS][10];
float MinVal[MAXVARS], MaxVal[MAXVARS];
int projection, vertical;
float proj_args[MAXPROJARGS], vert_args[MAXVERTARGS];

struct FileGuard {
  int fd;
  ~FileGuard() {
    if (fd >= 0) close(fd);
  }
};

bool read_ints(int fd, int32_t* v, int n) { return n == 0 || read_int4_array(fd, v, n) == n; }
bool read_floats(int fd, float* v, int n) { return n == 0 || read_float4_array(fd, v, n) == n; }

void short_header() { printf("Error:  Unexpected end of file in the header.\n"); }

bool count_ok(const char* what, int32_t v, int lo, int hi) {
  if (v >= lo && v <= hi) return true;
  printf("Error: bad %s in header: %d (must be in %d..%d)\n", what, v, lo, hi);
  return false;
}

// Names are blank padded to the field width; from the eighth character back to
// the second each blank or NUL becomes NUL up to the first other character.
bool read_names(int fd, int count, int width) {
  for (int v = 0; v < count; v++) {
    char field[8];
    if (read_bytes(fd, field, width) != width) {
      printf("Error:  Unable to read parameter names.\n");
      return false;
    }
    // Variables beyond NumVars (variant A's fixed table) are read and dropped.
    if (v >= MAXVARS) continue;
    memset(VarName[v], 0, sizeof VarName[v]);
    memcpy(VarName[v], field, static_cast<size_t>(width));
    for (int i = 7; i >= 1; i--) {
      if (VarName[v][i] != ' ' && VarName[v][i] != '\0') break;
      VarName[v][i] = '\0';
    }
  }
  return true;
}

// Reads the header; returns the magic, or 0 when it cannot be read.
uint32_t read_comp_header(int fd) {
  int32_t w = 0;
  if (!read_int4(fd, &w)) {
    short_header();
    return 0;
  }
  const uint32_t magic = static_cast<uint32_t>(w);
  if (magic == kSmallA || magic == kLargeA) {
    const int M = magic == kSmallA ? 20 : 30;
    const int T = magic == kSmallA ? 300 : 400;
    int32_t head[5];
    float geo[6];
    if (!read_ints(fd, head, 5) || !read_floats(fd, geo, 6)) {
      short_header();
      return 0;
    }
    if (!count_ok("number of time steps", head[0], 1, T) ||
        !count_ok("number of variables", head[1], 1, M) ||
        !count_ok("number of rows", head[2], 2, MAXROWS) ||
        !count_ok("number of columns", head[3], 2, MAXCOLUMNS) ||
        !count_ok("number of levels", head[4], 1, MAXLEVELS))
      return 0;
    NumTimes = head[0];
    NumVars = head[1];
    Nr = head[2];
    Nc = head[3];
    Nl = head[4];
    NorthLat[0] = geo[0];
    WestLon[0] = geo[1];
    LatInc = geo[3];
    LonInc = geo[4];
    HgtInc = geo[5];
    Bottom = geo[2] - HgtInc * static_cast<float>(Nl - 1);
    // A single level has no spacing; 1 km keeps the vertical system valid.
    if (Nl == 1 && HgtInc == 0.0f) HgtInc = 1.0f;
    for (int t = 1; t < NumTimes; t++) {
      NorthLat[t] = NorthLat[0];
      WestLon[t] = WestLon[0];
    }
    if (!read_ints(fd, DateStamp, T) || !read_ints(fd, TimeStamp, T)) {
      short_header();
      return 0;
    }
    if (!read_names(fd, M, 4)) return 0;
  } else if (magic == kB || magic == kBOrigins) {
    int32_t head[6];
    float inc[2];
    if (!read_ints(fd, head, 6) || !read_floats(fd, inc, 2)) {
      short_header();
      return 0;
    }
    const int32_t E = head[0];
    if (!count_ok("number of time entries", E, 0, MAXTIMES) ||
        !count_ok("number of variables", head[1], 1, MAXVARS) ||
        !count_ok("number of time steps", head[2], 1, E) ||
        !count_ok("number of rows", head[3], 2, MAXROWS) ||
        !count_ok("number of columns", head[4], 2, MAXCOLUMNS) ||
        !count_ok("number of levels", head[5], 1, MAXLEVELS))
      return 0;
    NumVars = head[1];
    NumTimes = head[2];
    Nr = head[3];
    Nc = head[4];
    Nl = head[5];
    LatInc = inc[0];
    LonInc = inc[1];
    if (!read_floats(fd, Heights, Nl)) {
      short_header();
      return 0;
    }
    Bottom = Heights[0];
    // Equal spacing is judged as the library's own reader judges it: every
    // difference equal to the first, exactly, in single precision.
    HgtInc = Nl >= 2 ? Heights[1] - Heights[0] : 1.0f;
    for (int k = 2; k < Nl; k++)
      if (Heights[k] - Heights[k - 1] != HgtInc) EqualLevels = false;
    if (!read_names(fd, NumVars, 8)) return 0;
    if (!read_floats(fd, MinVal, NumVars) || !read_floats(fd, MaxVal, NumVars) ||
        !read_ints(fd, TimeStamp, E) || !read_ints(fd, DateStamp, E) ||
        !read_floats(fd, NorthLat, E) || !read_floats(fd, WestLon, E)) {
      short_header();
      return 0;
    }
  } else {
    printf("Error: not a file of the older compressed format (magic 0x%08x)\n", magic);
    return 0;
  }
  for (int t = 0; t < NumTimes; t++) {
    TimeStamp[t] = tlgSecondsToHHMMSS(TimeStamp[t]);
    DateStamp[t] = tlgDaysToYYDDD(DateStamp[t]);
  }
  return magic;
}

// Reads and decodes the next grid record. 1 when it arrived whole; 0 when it
// was short, in which case what did not arrive is missing.
int read_grid(int fd, uint32_t magic, float* values, std::vector<int8_t>& codes) {
  const int64_t plane = static_cast<int64_t>(Nr) * Nc;
  const int64_t count = plane * Nl;
  const int64_t P = (count + 3) / 4 * 4;
  float A[MAXLEVELS] = {}, B[MAXLEVELS] = {};
  bool whole = true;
  if (magic == kSmallA || magic == kLargeA) {
    float ab[2] = {0, 0};
    whole = read_floats(fd, ab, 2);
    for (int k = 0; k < Nl; k++) {
      A[k] = ab[0];
      B[k] = ab[1];
    }
  } else {
    if (magic == kBOrigins) {
      int32_t origin[2];
      whole = read_ints(fd, origin, 2);
    }
    whole = whole && read_floats(fd, A, Nl) && read_floats(fd, B, Nl);
  }
  int64_t got = 0;
  if (whole) {
    while (got < P) {
      const int r = read_bytes(fd, codes.data() + got, static_cast<int>(P - got));
      if (r <= 0) break;
      got += r;
    }
    if (got < P) printf("read_bytes failed\n");
  }
  if (got < count) whole = false;

  float min = 10000.0f, max = -10000.0f;
  int missing = 0;
  for (int k = 0; k < Nl; k++) {
    // A stored scale of 0 decodes every value as 0, as the library's reader does.
    const float s = A[k] == 0.0f ? 0.0f : 1.0f / A[k];
    const float b = A[k] == 0.0f ? 0.0f : B[k];
    for (int64_t i = k * plane; i < (k + 1) * plane; i++) {
      if (i >= got || codes[static_cast<size_t>(i)] == 127) {
        values[i] = MISSING;
        missing++;
        continue;
      }
      const float v = (static_cast<float>(codes[static_cast<size_t>(i)]) - b) * s;
      values[i] = v;
      if (v < min) min = v;
      if (v > max) max = v;
    }
  }
  printf("min=%g max=%g missing=%d\n", min, max, missing);
  return whole ? 1 : 0;
}

int usage() {
  printf("Usage:\n");
  printf("   grpak_to_tlg compfile outfile.tlg\n");
  printf("Options:\n");
  printf("   -compress N\n");
  printf("      Specifies compress to N bytes per grid point where\n");
  printf("      N = 1, 2 or 4.\n");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  setvbuf(stdout, nullptr, _IOLBF, 0);
  if (argc < 2) return usage();
  if (argc < 3) {
    usage();
    return 1;
  }
  const char* inname = argv[1];
  const char* outname = argv[2];
  int compress = 1;
  for (int i = 3; i + 1 < argc; i++) {
    if (strcmp(argv[i], "-compress") == 0) {
      compress = static_cast<int>(strtol(argv[i + 1], nullptr, 10));
      i++;
    }
  }

  FileGuard in{open(inname, O_RDONLY)};
  if (in.fd < 0) {
    printf("Error:  couldn't open %s for reading\n", inname);
    return 1;
  }
  // Creating the output truncates it: it must not be the file being read.
  struct stat in_st {}, out_st {};
  if (fstat(in.fd, &in_st) == 0 && stat(outname, &out_st) == 0 && in_st.st_dev == out_st.st_dev &&
      in_st.st_ino == out_st.st_ino) {
    printf("Error:  %s and %s are the same file\n", inname, outname);
    return 1;
  }
  const uint32_t magic = read_comp_header(in.fd);
  if (magic == 0) return 1;

  for (int v = 0; v < NumVars; v++) nl[v] = Nl;
  projection = PROJ_LINEAR;
  proj_args[0] = NorthLat[0];
  proj_args[1] = WestLon[0];
  proj_args[2] = LatInc;
  proj_args[3] = LonInc;
  if (EqualLevels) {
    vertical = VERT_EQUAL_KM;
    vert_args[0] = Bottom;
    vert_args[1] = HgtInc;
  } else {
    vertical = VERT_NONEQUAL_KM;
    for (int k = 0; k < Nl; k++) vert_args[k] = Heights[k];
  }
  if (!tlgCreate(outname, NumTimes, NumVars, Nr, Nc, nl, VarName, TimeStamp, DateStamp, compress,
                 projection, proj_args, vertical, vert_args)) {
    printf("Error:  couldn't create output file: %s\n", outname);
    return 1;
  }

  const size_t count = static_cast<size_t>(Nr) * Nc * Nl;
  std::vector<float> values(count);
  std::vector<int8_t> codes((count + 3) / 4 * 4);
  bool ok = true;
  for (int t = 0; t < NumTimes; t++) {
    for (int v = 0; v < NumVars; v++) {
      if (!read_grid(in.fd, magic, values.data(), codes)) {
        printf("Error: grid of step %d, variable %s is incomplete in %s\n", t + 1, VarName[v],
               inname);
        ok = false;
      }
      if (!tlgWrite(t + 1, v + 1, values.data())) ok = false;
    }
  }
  if (!tlgClose()) ok = false;
  if (!ok) {
    printf("Error: conversion of %s into %s failed\n", inname, outname);
    return 1;
  }
  return 0;
}
