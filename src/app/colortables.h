// The default color tables the front end gives every variable of a data set.
#pragma once

namespace talvor::app {

// Resets the color-curve parameters of the isosurface, colored slice,
// volume, trajectory and topography tables of one variable, with a constant
// opacity of 255 (the volume's opacity follows its curve), and rebuilds the
// tables from them.
void init_var_colortable(int slot, int var);

// Every variable's tables, then the topography's by-height table (opacity
// 255), then the topography's height colors.
void init_colortables(int slot);

}  // namespace talvor::app
