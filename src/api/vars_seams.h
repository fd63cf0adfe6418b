// Computations the variable family of the interface hands to other modules:
// the expression language, external function programs, the topography's
// height colors and the per-step texture table. Each is a function pointer
// whose default is the module, so tests may point them elsewhere.
#pragma once

#include <cstdint>

struct talvor_context;

namespace talvor::api::seams {

// Parses and evaluates "name = expression" for every time step: the index of
// the computed variable, or -1 with a message. name receives the destination
// name (at least 100 bytes), message the reason of a failure (at least 149
// bytes, empty on success), recompute 1 when an existing expression variable
// was recomputed in place, 0 when a new one was made.
extern int (*compute_var)(talvor_context* ctx, const char* text, char* name, char* message,
                          int* recompute);

// Runs the external function program at path for every time step into the
// variable var, one copy of the program per worker (at least one): 1 when
// every step succeeded, 0 otherwise.
extern int (*compute_analysis_variable)(talvor_context* ctx, int var, const char* path);

// Rebuilds a topography color table of size entries over min..max km.
extern void (*init_topo_color_table)(uint32_t* table, int size, float min, float max);

// Stores the texture image of step t (0 <= t < NumTimes).
extern void (*define_texture)(talvor_context* ctx, int t, int width, int height, int components,
                              void* image);

}  // namespace talvor::api::seams
