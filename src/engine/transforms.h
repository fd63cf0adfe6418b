// Coordinate transforms between grid coordinates (row, column, level, real
// numbers counted from 0), geographic coordinates (latitude, longitude
// positive west, height), box coordinates of the 3-D display and the
// compressed box coordinates of graphics records, for every projection and
// vertical coordinate system that setup_projection / setup_vertical_system
// accept. The time and variable arguments are accepted and not used: all
// variables and time steps share one geometry.
#pragma once

#include <cstdint>

#include "engine/context.h"

namespace talvor::engine {

// Scale of compressed box coordinates and of compressed normals.
inline constexpr float comp_coord_scale = 10000.0f;
inline constexpr float comp_normal_scale = 125.0f;

// Fractional position of value in an increasing table of count entries:
// 0 below the first entry (or for a table of one), count - 1 above the last.
float binary_search(float value, const float* table, int count);

// Level and height transforms. The level is a real-numbered grid level of the
// common level scale; heights are in the vertical system's units.
float gridlevel_to_z(const talvor_context* ctx, int time, int var, float level);
float z_to_gridlev(const talvor_context* ctx, float z);
float gridlevel_to_height(const talvor_context* ctx, float level);
float height_to_gridlev(const talvor_context* ctx, float height);
float height_to_z(const talvor_context* ctx, float height);
float z_to_height(const talvor_context* ctx, float z);

// n grid points to box points. 1 on success, 0 (outputs unwritten) when the
// projection or vertical system has no transform.
int grid_to_xyz(const talvor_context* ctx, int time, int var, int n, const float row[],
                const float col[], const float lev[], float x[], float y[], float z[]);

// n grid points to compressed box points: trunc(10000 x box coordinate),
// saturated to the int16 range.
int grid_to_compXYZ(const talvor_context* ctx, int time, int var, int n, const float row[],
                    const float col[], const float lev[], int16_t xyz[][3]);

// n geographic points to box points.
int geo_to_xyz(const talvor_context* ctx, int time, int var, int n, const float lat[],
               const float lon[], const float hgt[], float x[], float y[], float z[]);

// One grid position to latitude and longitude.
int rowcol_to_latlon(const talvor_context* ctx, int time, int var, float row, float col,
                     float* lat, float* lon);

// One box point to grid coordinates.
int xyz_to_grid(const talvor_context* ctx, int time, int var, float x, float y, float z,
                float* row, float* col, float* lev);

// One box point to latitude, longitude and height.
int xyz_to_geo(const talvor_context* ctx, int time, int var, float x, float y, float z,
               float* lat, float* lon, float* hgt);

// n grid-space normals (x along columns, y along rows, z along levels) at the
// given grid points to compressed box-space normals: trunc(125 x component),
// saturated to the int8 range.
int project_normals(const talvor_context* ctx, int n, const float row[], const float col[],
                    const float lev[], const float nx[], const float ny[], const float nz[],
                    int8_t normals[][3]);

// Great-circle distance in metres between two geographic points.
float earth_distance(float lat1, float lon1, float lat2, float lon2);

// Latitude and longitude extremes of the grid's four corners (west is the
// greatest longitude, east the least).
int latlon_bounds(const talvor_context* ctx, float* south, float* north, float* west, float* east);

}  // namespace talvor::engine
