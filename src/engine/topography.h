// Topography: the height field of the earth's surface read from a topography
// file, the elevation and water flag at any latitude and longitude, the
// terrain mesh in box coordinates and its color table by height.
//
// Topography file (big-endian, no padding): a 40-byte identifier "TOPO" or
// "TOPO2" ended by a zero byte; west, east, north and south bounds (int32
// hundredths of a degree for "TOPO", float degrees for "TOPO2"; longitudes
// west positive); rows and columns (int32); then rows x columns int16 words,
// row by row from north to south, each row from west to east. A word holds
// twice the height in metres, its lowest bit flagging water.
#pragma once

#include <cstdint>

struct talvor_context;

namespace talvor::engine {

// Size of the file's header in bytes.
inline constexpr int64_t TOPO_HEADER_BYTES = 64;

// Reads the file's bounds, size and heights into the context. 1 when read,
// else 0 (TopoData stays null).
int read_topo(talvor_context* ctx, const char* filename);

// Gives the file's heights back to the pool; nothing when there are none.
void free_topo(talvor_context* ctx);

// Height in metres at a latitude and longitude (degrees, west positive),
// averaged over the window LatSamples x LonSamples; *water (when not null)
// is 1 when most words of the window are water. 0 and land outside the file.
float elevation(const talvor_context* ctx, float lat, float lon, int* water);

// Color table of size entries by height over min..max km; the last entry is
// the water color.
void init_topo_color_table(uint32_t* table, int size, float minhgt, float maxhgt);

// Reads the file and builds the terrain mesh and its height colors. 1 when a
// mesh was built, else 0.
int init_topo(talvor_context* ctx, const char* filename, int textureflag, int hires);

// Frees the mesh arrays (ordinary memory) and empties the mesh fields.
void free_topo_mesh(talvor_context* ctx);

}  // namespace talvor::engine
