// View set-up and the view-matrix module.
//
// The 3-D view is a camera transform (perspective frustum or orthographic box,
// front clip, zoom) applied after the context's 4x4 view matrix `CTM`. Both
// matrices are computed here on the CPU, loaded into GL as they are and kept
// in the current context (`ModelMat`, `ProjMat`), so window points can be
// projected and unprojected between frames without asking GL.
//
// View matrices are float[4][4], [row][column], points are row vectors
// (p' = p.M) and the translation is row 3; the same 16 floats read column by
// column are the GL model-view matrix.
#pragma once

namespace talvor::render {

// The camera part of a 3-D set-up, in GL (column-major) order.
struct view_setup {
  double model[16];
  double proj[16];
  float near_plane, far_plane;
  float fog_start, fog_end;
  float front_clip;  // after clamping to 0..0.99
};

// The matrices `set_3d` loads for a window of width x height pixels.
view_setup compute_view(int perspective, float front_clip, float zoom, const float ctm[16],
                        int width, int height);

// GL order 4x4 helpers (column-major, r = a*b as GL composes them).
void gl_mat_mul(double r[16], const double a[16], const double b[16]);
bool gl_mat_invert(double r[16], const double m[16]);

// The GLU projection formulas over explicit matrices and viewport; false when
// the point maps to infinity (w = 0) or the matrix cannot be inverted.
bool project_point(const double model[16], const double proj[16], const int viewport[4],
                   double x, double y, double z, double* wx, double* wy, double* wz);
bool unproject_point(const double model[16], const double proj[16], const int viewport[4],
                     double wx, double wy, double wz, double* x, double* y, double* z);

}  // namespace talvor::render

// Projection, model-view, fog range and depth test for the 3-D pass of the
// current context; the matrices are kept in the context.
void set_3d(int perspec, float frontclip, float zoom, const float* ctm);
// Pixel projection for the 2-D overlay.
void set_2d();
// Window position of a graphics point (y counted from the top).
void project(const float p[3], float* x, float* y);
// View ray through a window position: its point at depth 0 and its unit direction.
void unproject(float x, float y, float p[3], float d[3]);

void make_matrix(float rotx, float roty, float rotz, float scale, float transx, float transy,
                 float transz, float mat[4][4]);
void unmake_matrix(float* rotx, float* roty, float* rotz, float* scale, float* transx,
                   float* transy, float* transz, const float mat[4][4]);
void mat_mul(float res[4][4], const float a[4][4], const float b[4][4]);
void mat_copy(float dest[4][4], const float source[4][4]);

// The same over flat float[16] arrays (the context's `CTM`).
void make_matrix(float rotx, float roty, float rotz, float scale, float transx, float transy,
                 float transz, float* mat16);
void unmake_matrix(float* rotx, float* roty, float* rotz, float* scale, float* transx,
                   float* transy, float* transz, const float* mat16);
