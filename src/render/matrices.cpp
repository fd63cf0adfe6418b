// The view-matrix module and the CPU side of the 3-D view set-up.
//
// make_matrix composes, on the identity, a rotation about z, then about x,
// then about y (each applied to the columns of every row, so for row vectors
// the rotations act in that order), a uniform scale of the 3x3 part and a
// translation in row 3. unmake_matrix takes such a matrix apart again: the
// scale is the root mean square row length, the x angle comes from element
// [2][1], the y and z angles from the remaining elements of row 2 and column
// 1 divided by cos x; with cos x near 0 (gimbal lock) y is taken as 0.
//
// The camera matrices follow glFrustum and glOrtho exactly, composed the way
// GL's matrix stack composes them, so loading them gives what the GL calls
// would have given, and project/unproject can use them between frames.
#include "render/matrices.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace talvor::render {

namespace {

// Indices 0, 5, 10 and 15 are the diagonal in row-major and column-major order alike.
void identity(double m[16]) {
  std::memset(m, 0, 16 * sizeof(double));
  m[0] = m[5] = m[10] = m[15] = 1.0;
}

// Column-major, so m[8] and m[9] are the off-centre terms, which are 0 for the symmetric extents
// compute_view passes. The differences r - l, t - b and f - n are divisors and must not be 0.
void frustum(double m[16], double l, double r, double b, double t, double n, double f) {
  std::memset(m, 0, 16 * sizeof(double));
  m[0] = 2.0 * n / (r - l);
  m[5] = 2.0 * n / (t - b);
  m[8] = (r + l) / (r - l);
  m[9] = (t + b) / (t - b);
  m[10] = -(f + n) / (f - n);
  // Makes clip w equal to minus the eye-space z, so the later division by w shrinks distant
  // points.
  m[11] = -1.0;
  m[14] = -2.0 * f * n / (f - n);
}

void ortho(double m[16], double l, double r, double b, double t, double n, double f) {
  // Starting from the identity leaves the bottom row at 0 0 0 1, so w stays 1 and there is no
  // perspective shrinking.
  identity(m);
  m[0] = 2.0 / (r - l);
  m[5] = 2.0 / (t - b);
  m[10] = -2.0 / (f - n);
  m[12] = -(r + l) / (r - l);
  m[13] = -(t + b) / (t - b);
  m[14] = -(f + n) / (f - n);
}

// Half extents of the view: the longer window side gets `half`.
void half_extents(float half, int width, int height, float* hw, float* hh) {
  // With half 1.5, an 800x400 window gets hw 1.5 and hh 0.75. Pixels therefore stay square
  // whatever the window's shape.
  if (width > height) {
    *hw = half;
    *hh = half * static_cast<float>(height) / static_cast<float>(width);
  } else {
    *hh = half;
    *hw = height > 0 ? half * static_cast<float>(width) / static_cast<float>(height) : half;
  }
}

// Treats the point as a column vector. in and out must be different arrays, because out is written
// while in is still being read.
void transform(const double m[16], const double in[4], double out[4]) {
  for (int i = 0; i < 4; i++)
    out[i] = m[i] * in[0] + m[4 + i] * in[1] + m[8 + i] * in[2] + m[12 + i] * in[3];
}

}  // namespace

// Applied to a point, b acts first and a second. The product is built in t, so r may be the same
// array as a or b, which compute_view relies on when it updates cam in place.
void gl_mat_mul(double r[16], const double a[16], const double b[16]) {
  double t[16];
  for (int c = 0; c < 4; c++)
    for (int row = 0; row < 4; row++) {
      double s = 0.0;
      for (int k = 0; k < 4; k++) s += a[k * 4 + row] * b[c * 4 + k];
      t[c * 4 + row] = s;
    }
  std::memcpy(r, t, sizeof t);
}

// Builds the transposed cofactor matrix and divides it by the determinant. r is written only after
// every element of m has been read, so both may be the same array; on false r is left untouched.
bool gl_mat_invert(double r[16], const double m[16]) {
  double inv[16];
  inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] +
           m[9] * m[7] * m[14] + m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
  inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] -
           m[8] * m[7] * m[14] - m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
  inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] +
           m[8] * m[7] * m[13] + m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
  inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] -
            m[8] * m[6] * m[13] - m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
  inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] -
           m[9] * m[3] * m[14] - m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
  inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] +
           m[8] * m[3] * m[14] + m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
  inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] -
           m[8] * m[3] * m[13] - m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
  inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] +
            m[8] * m[2] * m[13] + m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
  inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] +
           m[5] * m[3] * m[14] + m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
  inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] -
           m[4] * m[3] * m[14] - m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
  inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] +
            m[4] * m[3] * m[13] + m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
  inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] -
            m[4] * m[2] * m[13] - m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
  inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] -
           m[5] * m[3] * m[10] - m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
  inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] +
           m[4] * m[3] * m[10] + m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
  inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] -
            m[4] * m[3] * m[9] - m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
  inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] +
            m[4] * m[2] * m[9] + m[8] * m[1] * m[6] - m[8] * m[2] * m[5];
  // Reuses four finished cofactors: the first column of m times the first row of inv gives the
  // determinant.
  double det = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
  if (det == 0.0 || !std::isfinite(det)) return false;
  for (int i = 0; i < 16; i++) r[i] = inv[i] / det;
  return true;
}

// Goes from model to eye to clip space, divides by w and maps -1..1 onto the viewport. With
// viewport {0, 0, 800, 600}, a point at the centre of the view gives wx 400 and wy 300. Nothing is
// clipped, so results can lie outside the viewport, and wy grows upwards as in GL. The outputs are
// not set on false.
bool project_point(const double model[16], const double proj[16], const int viewport[4],
                   double x, double y, double z, double* wx, double* wy, double* wz) {
  double in[4] = {x, y, z, 1.0}, eye[4], clip[4];
  transform(model, in, eye);
  transform(proj, eye, clip);
  if (clip[3] == 0.0) return false;
  double nx = clip[0] / clip[3], ny = clip[1] / clip[3], nz = clip[2] / clip[3];
  *wx = viewport[0] + viewport[2] * (nx + 1.0) / 2.0;
  *wy = viewport[1] + viewport[3] * (ny + 1.0) / 2.0;
  *wz = (nz + 1.0) / 2.0;
  return true;
}

// Reverses project_point by inverting proj times model in one step. wz is a depth where 0 is the
// near plane and 1 the far plane, so two calls with different wz give two points on one view ray.
// The outputs are not set on false.
bool unproject_point(const double model[16], const double proj[16], const int viewport[4],
                     double wx, double wy, double wz, double* x, double* y, double* z) {
  double both[16], inv[16];
  gl_mat_mul(both, proj, model);
  if (!gl_mat_invert(inv, both)) return false;
  // The viewport size is a divisor just below.
  if (viewport[2] == 0 || viewport[3] == 0) return false;
  double in[4] = {2.0 * (wx - viewport[0]) / viewport[2] - 1.0,
                  2.0 * (wy - viewport[1]) / viewport[3] - 1.0, 2.0 * wz - 1.0, 1.0};
  double out[4];
  transform(inv, in, out);
  if (out[3] == 0.0) return false;
  *x = out[0] / out[3];
  *y = out[1] / out[3];
  *z = out[2] / out[3];
  return true;
}

// Both projections cover the same slab, 1.8 units in front of and behind the origin of the viewed
// space, and show the same half extent of 1.5 there at zoom 1. front_clip moves the near plane
// through that slab towards the far plane.
view_setup compute_view(int perspective, float front_clip, float zoom, const float ctm[16],
                        int width, int height) {
  view_setup v{};
  // A window not sized yet (or minimised to nothing) is taken as square.
  if (width <= 0 || height <= 0) width = height = 1;
  if (!(front_clip >= 0.0f)) front_clip = 0.0f;  // NaN too
  // Keeps the near plane in front of the far one, so f - n never reaches 0: at 0.99 the
  // perspective planes are 5.17 and 5.8, the orthographic ones 3.564 and 3.6.
  if (front_clip >= 1.0f) front_clip = 0.99f;
  v.front_clip = front_clip;

  double step[16], cam[16];
  identity(cam);
  float hw, hh;
  if (perspective) {
    v.near_plane = 3.0f * front_clip + 2.2f;
    v.far_plane = 5.8f;
    // The extent grows with the near plane, so the opening angle stays the same while front_clip
    // moves. At the viewing distance of 4 the half extent is 0.375 * 4 = 1.5.
    half_extents(0.375f * v.near_plane, width, height, &hw, &hh);
    frustum(v.proj, -hw, hw, -hh, hh, v.near_plane, v.far_plane);
    identity(step);
    step[14] = -4.0;
    gl_mat_mul(cam, cam, step);
    identity(step);
    // Zoom scales x and y only. Depths are unchanged, so the clip planes and fog range hold at
    // every zoom.
    step[0] = zoom;
    step[5] = zoom;
    gl_mat_mul(cam, cam, step);
    v.fog_start = 2.2f;
    v.fog_end = 5.8f;
  } else {
    // Here zoom narrows the box instead of scaling the model: zoom 2 gives a half extent of 0.75.
    // zoom is a divisor and must not be 0.
    half_extents(1.5f / zoom, width, height, &hw, &hh);
    v.near_plane = 3.6f * front_clip;
    v.far_plane = 3.6f;
    ortho(v.proj, -hw, hw, -hh, hh, v.near_plane, v.far_plane);
    identity(step);
    // Puts the origin midway between depths 0 and 3.6.
    step[14] = -1.8;
    gl_mat_mul(cam, cam, step);
    v.fog_start = 0.0f;
    v.fog_end = 3.6f;
  }
  double view[16];
  for (int i = 0; i < 16; i++) view[i] = ctm[i];
  // The view matrix acts on points first and the camera second; swapping the operands would apply
  // zoom and distance before the user's rotation.
  gl_mat_mul(v.model, cam, view);
  return v;
}

}  // namespace talvor::render

// Degrees to radians and back, with the constants the saved views were made with.
static constexpr float DEG2RAD = 0.01745331659913063f;
// Each constant is off the exact value by about 1.4 parts in a million, in opposite directions, so
// the errors cancel when an angle is converted there and back. Change them only as a pair.
static constexpr float RAD2DEG = 57.2957f;

void make_matrix(float rotx, float roty, float rotz, float scale, float transx, float transy,
                 float transz, float mat[4][4]) {
  float rx = rotx * DEG2RAD, ry = roty * DEG2RAD, rz = rotz * DEG2RAD;
  float sx = std::sin(rx), cx = std::cos(rx);
  float sy = std::sin(ry), cy = std::cos(ry);
  float sz = std::sin(rz), cz = std::cos(rz);
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 4; j++) mat[i][j] = i == j ? 1.0f : 0.0f;
  // Rotation about z. t holds the new column 0 because column 1 still needs the old one; the next
  // two loops do the same. With rotz 90, row 0 becomes about (0, 1, 0), so the x axis turns to y.
  for (int i = 0; i < 4; i++) {
    float t = mat[i][0] * cz - mat[i][1] * sz;
    mat[i][1] = mat[i][0] * sz + mat[i][1] * cz;
    mat[i][0] = t;
  }
  for (int i = 0; i < 4; i++) {
    float t = mat[i][1] * cx - mat[i][2] * sx;
    mat[i][2] = mat[i][1] * sx + mat[i][2] * cx;
    mat[i][1] = t;
  }
  // Leaves column 1 alone, so element [2][1] stays at minus sin x, from which unmake_matrix reads
  // the x angle.
  for (int i = 0; i < 4; i++) {
    float t = mat[i][0] * cy + mat[i][2] * sy;
    mat[i][2] = mat[i][2] * cy - mat[i][0] * sy;
    mat[i][0] = t;
  }
  // Runs before the translation is stored and skips row 3, so transx, transy and transz are not
  // scaled.
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++) mat[i][j] *= scale;
  mat[3][0] = transx;
  mat[3][1] = transy;
  mat[3][2] = transz;
}

void unmake_matrix(float* rotx, float* roty, float* rotz, float* scale, float* transx,
                   float* transy, float* transz, const float mat[4][4]) {
  *transx = mat[3][0];
  *transy = mat[3][1];
  *transz = mat[3][2];
  float a = mat[0][0] * mat[0][0] + mat[0][1] * mat[0][1] + mat[0][2] * mat[0][2];
  float b = mat[1][0] * mat[1][0] + mat[1][1] * mat[1][1] + mat[1][2] * mat[1][2];
  float c = mat[2][0] * mat[2][0] + mat[2][1] * mat[2][1] + mat[2][2] * mat[2][2];
  // Rows of unequal length mean the matrix is not a rotation with uniform scale. This only prints
  // a message; the averaged scale is still used.
  if (std::fabs(a - b) > 1e-6f || std::fabs(a - c) > 1e-6f) printf("problem1 %f %f %f\n", a, b, c);
  float s = std::sqrt((a + b + c) / 3.0f);
  *scale = s;
  float k = std::fabs(s) > 1e-6f ? 1.0f / s : 1000000.0f;
  float r[3][3];
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++) r[i][j] = mat[i][j] * k;
  float sinx = -r[2][1];
  // Both roots give the size of cos x without its sign, so rotx comes back within -90..90. A
  // matrix made with rotx 120 and no other turn returns about 60, with y and z each turned by 180:
  // other angles, same rotation.
  float c1 = std::sqrt(r[2][0] * r[2][0] + r[2][2] * r[2][2]);
  float c2 = std::sqrt(r[0][1] * r[0][1] + r[1][1] * r[1][1]);
  if (std::fabs(c1 - c2) > 1e-6f) printf("problem2 %f %f\n", c1, c2);
  float cosx = (c1 + c2) / 2.0f;
  float siny, cosy, sinz, cosz;
  if (std::fabs(cosx) > 1e-6f) {
    siny = r[2][0] / cosx;
    cosy = r[2][2] / cosx;
    sinz = r[0][1] / cosx;
    cosz = r[1][1] / cosx;
  } else {
    siny = 0.0f;
    cosy = 1.0f;
    sinz = r[0][2];
    cosz = r[1][2];
  }
  *rotx = std::atan2(sinx, cosx) * RAD2DEG;
  *roty = std::atan2(siny, cosy) * RAD2DEG;
  *rotz = std::atan2(sinz, cosz) * RAD2DEG;
}

// For row vectors a acts first, then b. On the same 16 values this equals gl_mat_mul with the
// operands swapped. The temporary lets res be a or b.
void mat_mul(float res[4][4], const float a[4][4], const float b[4][4]) {
  float t[4][4];
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 4; j++) {
      float s = 0.0f;
      for (int k = 0; k < 4; k++) s += a[i][k] * b[k][j];
      t[i][j] = s;
    }
  std::memcpy(res, t, sizeof t);
}

void mat_copy(float dest[4][4], const float source[4][4]) {
  // The size is spelled out because array parameters are pointers, so sizeof dest would give a
  // pointer's size. memmove also allows overlapping arrays.
  std::memmove(dest, source, 16 * sizeof(float));
}

// m selects the float[4][4] overload, so this does not call itself. Copied row by row, the
// translation lands in elements 12 to 14, where GL expects it.
void make_matrix(float rotx, float roty, float rotz, float scale, float transx, float transy,
                 float transz, float* mat16) {
  float m[4][4];
  make_matrix(rotx, roty, rotz, scale, transx, transy, transz, m);
  std::memcpy(mat16, m, sizeof m);
}

void unmake_matrix(float* rotx, float* roty, float* rotz, float* scale, float* transx,
                   float* transy, float* transz, const float* mat16) {
  float m[4][4];
  std::memcpy(m, mat16, sizeof m);
  unmake_matrix(rotx, roty, rotz, scale, transx, transy, transz, m);
}
