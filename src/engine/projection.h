// Projection and vertical coordinate system set-up: turns the projection and
// vertical system numbers and argument arrays of a data set into the derived
// constants of the context that every coordinate transform reads.
#pragma once

#include "engine/constants.h"
#include "engine/context.h"

namespace talvor::engine {

// Derives the projection constants from the user's projection when one was
// given, else from the open file's. 1 on success; 0 after printing why not.
int setup_projection(talvor_context* ctx);

// Derives the level heights, bounds and box-end pressures of the vertical
// system. Run after a successful setup_projection. 1 on success, 0 on failure.
int setup_vertical_system(talvor_context* ctx);

// The projection number and its 100 arguments in use: the user's when a user
// projection exists (its arguments, or the file's when it came without any),
// else the file's.
void get_projection(const talvor_context* ctx, int* projection, float* args);

// The vertical system and its arguments in use, as for get_projection;
// copies max(MaxNl, 2) floats (at most 101).
void get_vertical_system(const talvor_context* ctx, int* system, float* args);

// -1, 0 or 1.
float sign(float x);

}  // namespace talvor::engine
