// The default color tables the front end gives every variable of a data set.
#pragma once

#include <cstdint>

namespace talvor::app {

// The 256-entry table and the curve parameters of a graphic type's table
// for a variable (-1: the topography's own); false when there is none.
bool color_table_of(int slot, int type, int var, uint32_t** table, float** params);

// Change codes of the color-table editor that change a table's curve
// parameters: colors reset, opacity reset, color curve, opacity curve.
inline constexpr int CURVE_COLORS_RESET = 4, CURVE_OPACITY_RESET = 8, CURVE_COLORS = 16,
                     CURVE_OPACITY = 32;
// Computes the color or the opacity part of a table again after such a
// change (a reset first puts that part's parameters back to their
// defaults). False, and nothing changed, for any other code.
bool recompute_from_curve(uint32_t* table, float* params, int code);

// Resets the color-curve parameters of the isosurface, colored slice,
// volume, trajectory and topography tables of one variable, with a constant
// opacity of 255 (the volume's opacity follows its curve), and rebuilds the
// tables from them.
void init_var_colortable(int slot, int var);

// Every variable's tables, then the topography's by-height table (opacity
// 255), then the topography's height colors.
void init_colortables(int slot);

}  // namespace talvor::app
