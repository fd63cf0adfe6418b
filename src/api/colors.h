// The interface for colors: the single packed colors of graphics, the
// 256-entry color tables that color graphics by a variable, the curve that
// builds such a table from a few parameters, and three drawing settings
// (transparency mode, font, line width).
//
// A packed color is red in the low byte, then green, blue and alpha in the
// high byte. Numbers: for the per-variable kinds a variable (checked against
// NumVars, TALVOR_BAD_VAR_NUMBER), for wind and stream slices a slice set 0..1,
// for trajectories a set 0..7 (TALVOR_BAD_VALUE outside); the box,
// background, label and map colors ignore it.
#pragma once

#include <cstdint>

#include "api/talvor.h"

// The address of a single color; an unknown type gives TALVOR_BAD_CONSTANT.
int get_graphics_color_address(int index, int type, int number, uint32_t** color);
// Each fraction is limited to 0..1 and cut to a byte (x 255, toward zero).
int talvor_set_color(int index, int type, int number, float r, float g, float b, float a);
int talvor_get_color(int index, int type, int number, float* r, float* g, float* b, float* a);
// The 3-D cursor takes the color of trajectory set `set` (0..7) from now on.
int talvor_set_cursor_color(int index, int set);

// Color tables: TALVOR_ISOSURF, TALVOR_CHSLICE, TALVOR_CVSLICE, TALVOR_VOLUME,
// TALVOR_TRAJ by coloring variable; TALVOR_TOPO by variable, or the table by
// height for a negative var.
int talvor_get_color_table_address(int index, int type, int var, uint32_t** table);
// Another type gives TALVOR_FAIL.
int talvor_get_color_table_params(int index, int type, int var, float** params);
// Takes the caller's steepness, middle, alpha exponent and constant alpha
// (params[0..3], finite; params[3] -1 or 0..255) over the table's present
// set and rebuilds the whole table from it.
int talvor_set_color_table_params(int index, int type, int var, const float* params);

// Curve parameters (no context). A set is seven floats: steepness, twice
// the middle, alpha exponent, constant alpha or -1 for the ramp, unused,
// smallest and largest alpha of the table.
int talvor_color_table_init_params(float* params, int color, int alpha);
int talvor_color_table_recompute(uint32_t* table, int size, float* params, int color, int alpha);
int talvor_color_table_set_alpha(float* params, float alpha);

// Drawing settings.
int talvor_alpha_mode(int index, int mode);
int talvor_font(int index, const char* name, int size);
int talvor_linewidth(int index, float width);
