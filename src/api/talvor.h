// The public talvor_ interface: up to six data sets, each in a context slot
// (0 to 5) that every function but the library-level ones takes first.
//
// Every function returns an int result code (TALVOR_OK, or a negative code
// below; a positive answer where a function says so) and passes answers back
// through pointer arguments, written only on success. A function given a
// slot number outside 0..5, or an empty slot, prints "bad context in %s\n"
// with its own name and returns TALVOR_BAD_CONTEXT. The interface never
// throws.
//
// The result codes, mode arguments, graphic types, views, variable kinds,
// image formats and projection and vertical-system numbers are those of
// engine/constants.h, included here.
#pragma once

#include <string>

#include "engine/constants.h"

struct talvor_context;

// Library level.
int talvor_initialize(int cave);
int talvor_terminate(int free_windows);
int talvor_workers(int n);
int talvor_do_work();
int talvor_check_work(int* pending);
int talvor_finish_work();
int talvor_alloc_context();
int talvor_destroy_context(int index, int free_window);

// Context initialisation, in this order: begin; the setters, the window and
// the grid file in any order (window and grid file before the end); end.
int talvor_init_begin(int index);
int talvor_init_window(int index, const char* title, int xpos, int ypos, int width, int height);
// Adopts a window and GLX context made by the caller (void* so this header
// needs no X headers: a Display*, a Window and a GLXContext); 1 when adopted.
int talvor_init_opengl_window(int index, void* display, unsigned long window, void* glx_context);
int talvor_init_memory(int index, int megabytes);
int talvor_init_box(int index, float lon_aspect, float lat_aspect, float hgt_aspect);
int talvor_init_log(int index, float scale, float exponent);
int talvor_init_map(int index, const char* mapname);
int talvor_init_topo(int index, const char* toponame, int highres);
int talvor_init_path(int index, const char* path);
int talvor_init_texture(int index, const char* texturename);
int talvor_init_firstarea(int index, int area);
int talvor_init_sequence(int index, const char* sequencename);
int talvor_init_projection(int index, int projection, const float* projargs);
int talvor_init_vertical(int index, int vertical, const float* vertargs);
int talvor_open_gridfile(int index, const char* name, int preload);
int talvor_init_end(int index);

namespace talvor::api {

// The record in a slot after the context check, or null when the check
// failed (the message is printed with `name`).
talvor_context* context_check(int index, const char* name);

// The record in a slot without any message; null for a bad or empty slot.
talvor_context* context_at(int index);

// Destroys a record (its window too when free_window is set), with the
// argument copies it owns.
void discard_record(talvor_context* ctx, int free_window);

// Pool bytes for a memory setting in megabytes (0: no pool).
long long pool_bytes_for(int megabytes);

// The least memory setting in megabytes, from `from` (and 10) up to `most`,
// with which talvor_init_end builds the data set whose grid file is open in
// ctx; -1 when none does.
int least_memory_to_open(const talvor_context* ctx, int from, int most);

// For a memory setting left at its default, once the grid file is open:
// raises the setting to the least that opens the data set, within the
// machine's memory, printing one line that says so (or a warning when even
// all the machine's memory is too little). Nothing for no pool, for a
// setting that opens the data set already, or when no grid file is open.
void grow_memory_to_open(int index);

// The map outline file a data set gets: Path and MapName, or with no
// MapName the default for the data's region.
std::string map_file_name(const talvor_context* ctx);

// The number of threads that run queued tasks (the caller plus workers).
int num_threads();

}  // namespace talvor::api
