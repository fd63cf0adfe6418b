// Library internals shared by the files of the grid file library (the header
// reader and writer, the grid operations and the older-format reader).
#pragma once

#include <cstdint>

#include "tlg/tlg.h"

namespace talvor::tlg {

// Bytes reserved behind the end item of a new header, so that a later rewrite
// with more steps fits before the first grid.
inline constexpr int RESERVED_HEADER_SPACE = 10000;

// Header bytes, end item included, for n variables and t steps.
constexpr int64_t header_bytes(int64_t n, int64_t t) { return 946 + 118 * n + 32 * t; }

// Byte position of the record of (time, var): FirstGridPos + time *
// SumGridSizes + the GridSize of the variables before var, in 64 bits.
// time and var must be in range.
int64_t grid_position(const tlgstruct* s, int time, int var);

// Current offset of a descriptor (-1 on error).
int64_t file_offset(int fd);

// Reads the header at the start of s->FileDesc into s; 1 or 0.
int read_tlg_header(tlgstruct* s);
// Writes (or rewrites) the header of s->FileDesc from s; 1 or 0.
int write_tlg_header(tlgstruct* s);

// True for the magic numbers of the older compressed format.
inline bool is_grpak_magic(int32_t w) {
  uint32_t u = static_cast<uint32_t>(w);
  return u >= 0x80808080u && u <= 0x80808083u;
}

}  // namespace talvor::tlg
