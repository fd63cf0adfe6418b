// Reader of the older compressed grid format ("grpak").
//
// The older format came in four variants, told apart by the file's first
// word, which the record keeps in FileFormat:
//
//   0x80808080  variant A, small: tables of 300 time entries and 20 names
//   0x80808081  variant A, large: tables of 400 time entries and 30 names
//   0x80808082  variant B: per-level scales, a height for every level
//   0x80808083  variant B with grid origins: each grid record starts with the
//               Sarvic file and grid number it came from
//
// Variant A stores one scale A and offset B per grid; variant B one pair per
// level. A value v was stored as the signed byte s = v * A + B, so that s runs
// from -125 to 125 over the grid's range and 127 marks a missing value. Here
// every grid is handed out the way the tagged format hands out a one-byte
// grid: per-level ga and gb and unsigned codes c = s + 128, so that the
// library's decompression gives c * ga + gb = (s - B) / A.
//
// Every count of the header is checked against what the record and the
// variant's tables can hold before anything is read into them, and variant
// A's opening walk over the grids (which yields the value ranges) checks each
// record against the file's real size, since a seek past the end of a file
// does not fail on its own.

#include "tlg/grpak.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <utility>

#include "binio/binio.h"
#include "tlg/tlg_internal.h"

namespace talvor::tlg {

namespace {

enum Magic : uint32_t {
  SmallA = 0x80808080u,
  LargeA = 0x80808081u,
  VariantB = 0x80808082u,
  VariantBOrigins = 0x80808083u,
};

bool is_variant_a(int32_t format) {
  uint32_t u = static_cast<uint32_t>(format);
  return u == SmallA || u == LargeA;
}

bool has_origins(int32_t format) { return static_cast<uint32_t>(format) == VariantBOrigins; }

void unexpected_eof() {
  std::printf("Error:  Unexpected end of file, ");
  std::printf("file may be corrupted.\n");
}

bool read_ints(int fd, int32_t* v, int n) { return n == 0 || read_int4_array(fd, v, n) == n; }
bool read_floats(int fd, float* v, int n) { return n == 0 || read_float4_array(fd, v, n) == n; }

// A count of the header must lie in lo..hi, the room the record (or the
// variant's fixed tables) has for it.
bool count_ok(const char* what, int32_t v, int lo, int hi) {
  if (v >= lo && v <= hi) return true;
  std::printf("Error: bad %s in grpak header: %d (must be in %d..%d)\n", what, v, lo, hi);
  return false;
}

// Stored names are blank padded: from the last character back to the second,
// blanks and NULs become NUL up to the first other character. The first is
// kept as it is, so a name of blanks keeps one blank.
void read_name(char* dst, const char* src, int width) {
  std::memcpy(dst, src, static_cast<size_t>(width));
  dst[width] = '\0';
  for (int i = width - 1; i >= 1; i--) {
    if (dst[i] != ' ' && dst[i] != '\0') break;
    dst[i] = '\0';
  }
}

int64_t padded_codes(const tlgstruct* s, int levels) {
  return (static_cast<int64_t>(s->Nr) * s->Nc * levels + 3) / 4 * 4;
}

int read_variant_a(int fd, tlgstruct* s) {
  const bool small = static_cast<uint32_t>(s->FileFormat) == SmallA;
  const int M = small ? 20 : 30;    // names in the table
  const int T = small ? 300 : 400;  // time entries in the tables

  int32_t head[6];  // the magic (already read), then five counts
  float geo[6];
  if (!read_ints(fd, head + 1, 5) || !read_floats(fd, geo, 6)) {
    unexpected_eof();
    return 0;
  }
  const int32_t n = head[5];
  if (!count_ok("number of time steps", head[1], 0, T) ||
      !count_ok("number of variables", head[2], 0, M) ||
      !count_ok("number of rows", head[3], 0, MAXROWS) ||
      !count_ok("number of columns", head[4], 0, MAXCOLUMNS) ||
      !count_ok("number of levels", n, 0, MAXLEVELS))
    return 0;
  s->NumTimes = head[1];
  s->NumVars = head[2];
  s->Nr = head[3];
  s->Nc = head[4];
  for (int v = 0; v < s->NumVars; v++) {
    s->Nl[v] = n;
    s->LowLev[v] = 0;
  }
  s->ProjArgs[0] = geo[0];
  s->ProjArgs[1] = geo[1];
  s->ProjArgs[2] = geo[3];
  s->ProjArgs[3] = geo[4];
  s->VerticalSystem = 1;
  s->VertArgs[0] = geo[2] - geo[5] * static_cast<float>(n - 1);
  s->VertArgs[1] = geo[5];
  // A single level stored without a spacing gets 1 km, as in variant B, so
  // the equally spaced system never has a zero increment.
  if (n == 1 && geo[5] == 0.0f) s->VertArgs[1] = 1.0f;

  int32_t days[MAXTIMES], seconds[MAXTIMES];
  char names[30 * 4];
  if (!read_ints(fd, days, T) || !read_ints(fd, seconds, T) ||
      read_bytes(fd, names, 4 * M) != 4 * M) {
    unexpected_eof();
    return 0;
  }
  for (int t = 0; t < T; t++) {
    s->DateStamp[t] = tlgDaysToYYDDD(days[t]);
    s->TimeStamp[t] = tlgSecondsToHHMMSS(seconds[t]);
  }
  for (int v = 0; v < M; v++) read_name(s->VarName[v], names + 4 * v, 4);

  s->FirstGridPos = 4 * M + 8 * T + 48;
  const int64_t codes = padded_codes(s, n);
  for (int v = 0; v < s->NumVars; v++) s->GridSize[v] = static_cast<int32_t>(codes + 8);
  s->SumGridSizes = static_cast<int32_t>((codes + 8) * s->NumVars);

  // Walk the grids once for the value range of every variable.
  struct stat st {};
  if (fstat(fd, &st) != 0) {
    unexpected_eof();
    return 0;
  }
  for (int v = 0; v < s->NumVars; v++) {
    s->MinVal[v] = 1.0e30f;
    s->MaxVal[v] = -1.0e30f;
  }
  int64_t pos = s->FirstGridPos;
  for (int t = 0; t < s->NumTimes; t++) {
    for (int v = 0; v < s->NumVars; v++) {
      float ab[2];
      if (pos + 8 + codes > static_cast<int64_t>(st.st_size) ||
          lseek(fd, static_cast<off_t>(pos), SEEK_SET) < 0 || !read_floats(fd, ab, 2)) {
        unexpected_eof();
        return 0;
      }
      pos += 8 + codes;
      const float A = ab[0], B = ab[1];
      float lo, hi;
      if (A == 0.0f) {
        lo = hi = 0.0f;  // the grid decodes to 0 wherever it is not missing
      } else {
        lo = -(B + 125.0f) / A;
        hi = (125.0f - B) / A;
        if (lo > hi) std::swap(lo, hi);
      }
      if (lo < s->MinVal[v]) s->MinVal[v] = lo;
      if (hi > s->MaxVal[v]) s->MaxVal[v] = hi;
    }
  }
  return 1;
}

int read_variant_b(int fd, tlgstruct* s) {
  int32_t head[6];
  float inc[2];
  if (!read_ints(fd, head, 6) || !read_floats(fd, inc, 2)) {
    unexpected_eof();
    return 0;
  }
  const int32_t E = head[0], n = head[5];
  if (!count_ok("number of time entries", E, 0, MAXTIMES) ||
      !count_ok("number of variables", head[1], 0, MAXVARS) ||
      !count_ok("number of time steps", head[2], 0, MAXTIMES) ||
      !count_ok("number of rows", head[3], 0, MAXROWS) ||
      !count_ok("number of columns", head[4], 0, MAXCOLUMNS) ||
      !count_ok("number of levels", n, 0, MAXLEVELS))
    return 0;
  s->NumVars = head[1];
  s->NumTimes = head[2];
  s->Nr = head[3];
  s->Nc = head[4];
  for (int v = 0; v < s->NumVars; v++) s->Nl[v] = n;
  s->ProjArgs[2] = inc[0];
  s->ProjArgs[3] = inc[1];

  s->VerticalSystem = 1;
  if (!read_floats(fd, s->VertArgs, n)) {
    unexpected_eof();
    return 0;
  }
  if (n >= 2) {
    const float d = s->VertArgs[1] - s->VertArgs[0];
    for (int k = 2; k < n; k++) {
      const float dk = s->VertArgs[k] - s->VertArgs[k - 1];
      if (dk != d) s->VerticalSystem = 2;
    }
    if (s->VerticalSystem == 1) s->VertArgs[1] = d;
  } else {
    // A single level has no spacing to take; 1 km keeps the system valid.
    s->VertArgs[1] = 1.0f;
  }

  char names[MAXVARS * 8];
  const int nv = s->NumVars;
  if (read_bytes(fd, names, 8 * nv) != 8 * nv && nv > 0) {
    unexpected_eof();
    return 0;
  }
  for (int v = 0; v < nv; v++) read_name(s->VarName[v], names + 8 * v, 8);
  if (!read_floats(fd, s->MinVal, nv) || !read_floats(fd, s->MaxVal, nv)) {
    unexpected_eof();
    return 0;
  }
  int32_t seconds[MAXTIMES], days[MAXTIMES];
  float lats[MAXTIMES], lons[MAXTIMES];
  if (!read_ints(fd, seconds, E) || !read_ints(fd, days, E) || !read_floats(fd, lats, E) ||
      !read_floats(fd, lons, E)) {
    unexpected_eof();
    return 0;
  }
  for (int e = 0; e < E; e++) {
    s->TimeStamp[e] = tlgSecondsToHHMMSS(seconds[e]);
    s->DateStamp[e] = tlgDaysToYYDDD(days[e]);
  }
  if (E > 0) {
    s->ProjArgs[0] = lats[0];
    s->ProjArgs[1] = lons[0];
  }

  const int64_t codes = padded_codes(s, n);
  const int64_t size = 8 * n + codes + (has_origins(s->FileFormat) ? 8 : 0);
  for (int v = 0; v < nv; v++) s->GridSize[v] = static_cast<int32_t>(size);
  s->SumGridSizes = static_cast<int32_t>(size * nv);
  s->FirstGridPos = 4 * n + 16 * nv + 16 * E + 36;
  return 1;
}

}  // namespace

int read_comp_header(int fd, tlgstruct* s) {
  int32_t magic = 0;
  if (lseek(fd, 0, SEEK_SET) < 0 || !read_int4(fd, &magic)) {
    unexpected_eof();
    return 0;
  }
  s->FileFormat = magic;
  int ok = is_variant_a(magic) ? read_variant_a(fd, s) : read_variant_b(fd, s);
  if (!ok) return 0;
  s->CompressMode = 1;
  s->Projection = 1;
  s->FileVersion[0] = '\0';
  return 1;
}

int read_comp_grid(tlgstruct* s, int time, int var, float* ga, float* gb, uint8_t* codes) {
  const int fd = s->FileDesc;
  const int n = s->Nl[var];
  if (n < 0 || n > MAXLEVELS) return 0;
  if (lseek(fd, static_cast<off_t>(grid_position(s, time, var)), SEEK_SET) < 0) return 0;

  if (has_origins(s->FileFormat)) {
    int32_t origin[2];
    if (!read_ints(fd, origin, 2)) return 0;
    // Kept, cut to 16 bits, as the record's Sarvic numbers of the grid.
    s->SarvicFile[time][var] = static_cast<int16_t>(static_cast<uint16_t>(origin[0]));
    s->SarvicGrid[time][var] = static_cast<int16_t>(static_cast<uint16_t>(origin[1]));
  }
  if (is_variant_a(s->FileFormat)) {
    float ab[2];
    if (!read_floats(fd, ab, 2)) return 0;
    const float A = ab[0], B = ab[1];
    for (int k = 0; k < n; k++) {
      if (A == 0.0f) {
        ga[k] = gb[k] = 0.0f;
      } else {
        ga[k] = 1.0f / A;
        gb[k] = -(B + 128.0f) / A;
      }
    }
  } else {
    if (!read_floats(fd, ga, n) || !read_floats(fd, gb, n)) return 0;
    for (int k = 0; k < n; k++) {
      if (ga[k] == 0.0f) {
        ga[k] = gb[k] = 0.0f;
      } else {
        gb[k] = -(gb[k] + 128.0f) / ga[k];
        ga[k] = 1.0f / ga[k];
      }
    }
  }

  const int64_t count = static_cast<int64_t>(s->Nr) * s->Nc * n;
  int64_t got = 0;
  while (got < count) {
    const int64_t want = count - got < (1 << 30) ? count - got : (1 << 30);
    const int r = read_bytes(fd, codes + got, static_cast<int>(want));
    if (r <= 0) return 0;
    got += r;
  }
  // Signed code s to the unsigned code s + 128 (modulo 256).
  for (int64_t i = 0; i < count; i++) codes[i] = static_cast<uint8_t>(codes[i] + 128);
  return 1;
}

}  // namespace talvor::tlg
