// The 3-D cursor, the legend placement, the window's handle and size,
// saving and printing the window's picture, and the conversions between
// window, box, grid and geographic coordinates.
#pragma once

#include "api/talvor.h"

// Cursor in box coordinates; a value that is not finite gives
// TALVOR_BAD_VALUE. No redraw is asked for.
int talvor_set_cursor(int index, float x, float y, float z);
int talvor_get_cursor(int index, float* x, float* y, float* z);

// position TALVOR_TOP, TALVOR_BOTTOM, TALVOR_RIGHT or TALVOR_LEFT and size
// 10 to 1000 pixels; otherwise TALVOR_BAD_VALUE and nothing changes.
int talvor_set_legends(int index, int position, int size);

// The 3-D window (an X window id) and its size.
int talvor_get_window(int index, unsigned long* window, int* width, int* height);
// Resizes the drawing area; TALVOR_BAD_VALUE for a size below 1 pixel,
// TALVOR_FAIL when the context has no window.
int talvor_resize_3d_window(int index, int width, int height);

// Bit set of the image formats that can be written now (TALVOR_RGB ..).
int talvor_get_image_formats();
// Writes the window's picture; TALVOR_FAIL for an empty name, no window or
// a failed write.
int talvor_save_window(int index, const char* file, int format);
// Prints the window's picture; TALVOR_FAIL when it could not be printed.
int talvor_print_window(int index);

// Window position (pixels, y from the top) of the box point p.
int talvor_project(int index, const float p[3], float* wx, float* wy);
// The view ray through a window position: a point and its unit direction.
int talvor_unproject(int index, float wx, float wy, float p[3], float d[3]);

// Conversions at time step t (-1 .. NumTimes-1, -1 for none) for variable
// var (-1 .. NumVars-1, -1 for none); TALVOR_BAD_TIME_STEP and
// TALVOR_BAD_VAR_NUMBER outside. TALVOR_OK whatever the conversion met (it
// reports its own errors); the answers are written when it gave any.
int talvor_xyz_to_grid(int index, int t, int var, float x, float y, float z, float* row,
                       float* col, float* lev);
int talvor_grid_to_xyz(int index, int t, int var, float row, float col, float lev, float* x,
                       float* y, float* z);
int talvor_xyz_to_geo(int index, int t, int var, float x, float y, float z, float* lat,
                      float* lon, float* hgt);
int talvor_geo_to_xyz(int index, int t, int var, float lat, float lon, float hgt, float* x,
                      float* y, float* z);
