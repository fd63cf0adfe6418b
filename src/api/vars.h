// The interface for the data set of a context: time steps and their stamps,
// variables and their descriptions, grids, projection and vertical system,
// topography, map and texture presence, the wind variables, the
// topography's coloring, very-large mode and the derived variables (clones,
// external-function results, expression results, empty new variables).
//
// Conventions of talvor.h: the context check first, TALVOR_OK unless said
// otherwise, answers written only on success. A variable number outside
// 0..NumVars-1 gives TALVOR_BAD_VAR_NUMBER, a time step outside
// 0..NumTimes-1 TALVOR_BAD_TIME_STEP, a null answer pointer or another
// argument out of range TALVOR_BAD_VALUE. Text is copied into a caller's
// buffer of `size` bytes, cut to fit with its terminator.
#pragma once

#include "api/talvor.h"

// Time steps.
int talvor_get_numtimes(int index, int* numtimes);
// Day number (1 January 1900 is day 1) and seconds since midnight of step t.
int talvor_get_time_stamp(int index, int t, int* day, int* seconds);
// seconds must lie in 0..86399 and day be at least 0.
int talvor_set_time_stamp(int index, int t, int day, int seconds);
int talvor_set_timestep(int index, int t);
int talvor_get_timestep(int index, int* t);

// Variables.
int talvor_get_numvars(int index, int* numvars);
// The number of the first variable named exactly name, or TALVOR_FAIL.
int talvor_find_var(int index, const char* name);
int talvor_get_var_name(int index, int var, char* name, int size);
int talvor_get_var_units(int index, int var, char* units, int size);
int talvor_get_var_type(int index, int var, int* type);
// By kind: a clone writes its source variable's number (an int, size at
// least sizeof(int)); an external-function variable its name; an expression
// variable its expression text; the other kinds write nothing.
int talvor_get_var_info(int index, int var, void* info, int size);
int talvor_get_var_range(int index, int var, float* min, float* max);
// U, V, W of wind and stream slice set 0, of set 1, and of trajectories;
// each a variable number or any negative number for none (kept as -1).
// Shown wind and stream slices are computed again from the new variables.
int talvor_set_wind_vars(int index, int u0, int v0, int w0, int u1, int v1, int w1, int traju,
                         int trajv, int trajw);
int talvor_get_wind_vars(int index, int* u0, int* v0, int* w0, int* u1, int* v1, int* w1,
                         int* traju, int* trajv, int* trajw);
// Slice positions and contour intervals of the variable back to their defaults.
int talvor_reset_var_graphics(int index, int var);
// Every answer may be null; nl and lowlev receive NumVars values each.
int talvor_get_size(int index, int* nr, int* nc, int* nl, int* lowlev, int* maxnl, int* maxnlvar,
                    int* windnl, int* windlow);

// Grids, Nr*Nc*Nl[var] floats (row fastest, then column, then level).
int talvor_get_grid(int index, int t, int var, float* data);
// Only into a variable made with talvor_make_new_var; another kind gives TALVOR_FAIL.
int talvor_put_grid(int index, int t, int var, const float* data);
// The value at a real grid position of the current time step; lev counts
// the variable's own levels (0..Nl-1).
int talvor_get_grid_value(int index, int var, float row, float col, float lev, float* value);

// Data-set description.
// OFF, ON, TOGGLE or GET; the mode afterwards (0 or 1), or TALVOR_BAD_MODE.
int talvor_verylarge_mode(int index, int mode);
// The projection in use and its 100 arguments.
int talvor_get_projection(int index, int* projection, float* args);
// The vertical system in use and max(MaxNl, 2) of its arguments.
int talvor_get_vertical(int index, int* system, float* args);
int talvor_get_curved(int index, int* curved);
int talvor_check_topo(int index, int* flag);
int talvor_check_map(int index, int* flag);
int talvor_check_texture(int index, int* flag);
int talvor_get_topo_range(int index, float* min, float* max);

// Topography coloring and textures.
int talvor_reset_topo_colors(int index);
// var: the coloring variable, -1 to color by height.
int talvor_set_topo_color_var(int index, int var);
int talvor_get_topo_color_var(int index, int* var);
// components 1 to 4; the image stays the caller's.
int talvor_texture_image(int index, int t, int width, int height, int components, void* image);

// Derived variables.
int talvor_make_clone_variable(int index, int var, const char* name, int* newvar);
int talvor_compute_ext_func(int index, const char* path, int* newvar);
// name_size and message_size: the bytes of newname and message.
int talvor_make_expr_var(int index, const char* expression, char* newname, int name_size,
                         char* message, int message_size, int* newvar, int* recompute);
int talvor_make_new_var(int index, const char* name, int nl, int lowlev, int* newvar);
