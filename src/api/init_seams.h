// Set-ups that context initialisation runs but whose modules are not part of
// the system yet: topography, texture images and sequences, map outlines,
// trajectories and the volume buffers. Each seam is one function in init_seams.cpp; while its module is
// missing it does nothing and reports success (or "nothing loaded" for the
// optional files), so that a context still initialises fully from a grid
// file. When the module arrives, its seam calls it.
#pragma once

struct talvor_context;
struct volume_graphic;

namespace talvor::api::seams {

// 1 when a topography was loaded.
int init_topo(talvor_context* ctx, const char* filename, int textureflag, int hires);
void free_topo(talvor_context* ctx);
void init_image(talvor_context* ctx);
// 1 when a texture image or sequence was read.
int read_texture_image(talvor_context* ctx, const char* filename);
int read_texture_sequence(talvor_context* ctx, const char* filename);
// 1 when a map was loaded.
int init_map(talvor_context* ctx, const char* filename);
// 1 on success, 0 when the projection has no trajectories.
int init_traj(talvor_context* ctx);
// The volume buffers, null when volume rendering is not possible.
volume_graphic* alloc_volume(talvor_context* ctx, int nr, int nc, int nl);

}  // namespace talvor::api::seams
