// The defaults a variable gets, however it or its data set is made: a data
// set opened at start-up, one a script opens in another context, a clone, an
// expression, an external function, an empty new variable or a variable read
// from a binary settings file all start from the same settings.
//
// The settings: the isosurface level, the slice positions, contour intervals
// and limits (init_graphics_pos), and the color tables. A variable's tables
// are those of the isosurface, both colored slices, the volume, the
// trajectories and the terrain colored by it: each is rebuilt from the
// default curve with a constant opacity of 255, except the volume's, whose
// opacity follows its curve. A data set adds the terrain's table by height
// (opacity 255) and the terrain's height colors.
#pragma once

struct talvor_context;

namespace talvor::api {

// The default color tables of one variable of the context in slot index.
void init_var_color_tables(int index, int var);

// Every variable's tables, then the terrain's table by height and its
// height colors.
void init_data_set_color_tables(int index);

// A variable just made (or recomputed from nothing): its default graphic
// settings from its range and levels, and its default tables.
void init_new_variable(talvor_context* ctx, int var);

}  // namespace talvor::api
