// Saving what a user has set up in a context as a script of interface
// commands (colors, labels, view, derived variables, graphics and their
// parameters, trajectories, color tables). Running the file as a script
// against a context that holds the same data set, with the script variable
// ctx set to it, rebuilds the setup.
#pragma once

#include "api/talvor.h"

// Writes the settings script of a context to file, replacing an existing
// file only once the new one is written whole. TALVOR_OK; TALVOR_BAD_CONTEXT
// for a bad context; TALVOR_BAD_VALUE when the file cannot be created;
// TALVOR_FAIL when writing it failed (the old file, if any, is kept).
int tcl_save(int index, const char* file);

// Copies the seven curve parameters of a color table into params and
// answers 1 when any of the table's entries 0 .. 254 differs from what the
// curve gives (the table was edited by hand), else 0. The context's own
// parameters are not changed. A negative code when the table cannot be had.
int get_colorbar_params(int index, int type, int var, float* params);
