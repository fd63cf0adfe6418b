// Reading the older binary settings file into a context: a sequence of
// tagged little-endian blocks with colors, color tables, slice and
// isosurface parameters, the view matrix, text labels, derived variables
// with their grids, and whole computed graphics. The program only reads this
// format; it saves the settings script instead (api/settings.h).
#pragma once

#include "api/talvor.h"

struct talvor_context;

// TALVOR_OK; TALVOR_BAD_VALUE when the file cannot be opened for reading;
// TALVOR_FAIL when it proved damaged (what was read before stays).
int talvor_restore(int index, const char* file);

namespace talvor::api {

// The reader itself, on a context record.
int restore(talvor_context* ctx, const char* file);

}  // namespace talvor::api
