// Reader of the older compressed grid format ("grpak"): four variants told
// apart by the file's first word (0x80808080 .. 0x80808083). The grid file
// library hands such a file over here when it opens it and when it reads one
// of its grids; the library never writes this format.
#pragma once

#include <cstdint>

#include "tlg/tlg.h"

namespace talvor::tlg {

// Reads the header of an older-format file open on fd into s, which has been
// initialised and holds the magic in FileFormat; fills the counts, names,
// stamps, projection and vertical system, FirstGridPos, GridSize and
// SumGridSizes. 1 on success, 0 on failure.
int read_comp_header(int fd, tlgstruct* s);

// Reads grid (time, var) of an older-format file: Nl scales into ga, Nl
// biases into gb and Nr * Nc * Nl one-byte codes into codes, ready for
// tlgDecompressGrid in mode 1. time and var have been checked. 1 or 0.
int read_comp_grid(tlgstruct* s, int time, int var, float* ga, float* gb, uint8_t* codes);

}  // namespace talvor::tlg
