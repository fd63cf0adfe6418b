// The interface for how the 3-D box is seen: the view matrix itself, six
// fixed orthographic views, a view given as rotations (degrees), scale and
// translation, the camera (perspective, front clipping, zoom) and the box
// extent. Every change asks for a redraw; changes of the matrix also discard
// the cached animation frames, which were rendered with the old view. The
// camera keeps them.
#pragma once

#include "api/talvor.h"

// 16 floats, row by row; every value finite.
int talvor_set_matrix(int index, const float* m);
int talvor_get_matrix(int index, float* m);
// TALVOR_NORTH .. TALVOR_BOTTOM; also resets front clip (0) and zoom (1).
int talvor_set_ortho_view(int index, int view);
// Finite values, scale above 0.
int talvor_set_view(int index, float xrot, float yrot, float zrot, float scale, float xtrans,
                    float ytrans, float ztrans);
int talvor_get_view(int index, float* xrot, float* yrot, float* zrot, float* scale, float* xtrans,
                    float* ytrans, float* ztrans);
// perspective 0 or 1; frontclip limited to 0..0.99; zoom finite, above 0.
int talvor_set_camera(int index, int perspective, float frontclip, float zoom);
int talvor_get_camera(int index, int* perspective, float* frontclip, float* zoom);
int talvor_get_box_bounds(int index, float* xmin, float* xmax, float* ymin, float* ymax,
                          float* zmin, float* zmax);
