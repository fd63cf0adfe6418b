// The interface for the view matrix, the fixed views and the camera.
#include "api/view.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

#include "api/redraw.h"
#include "engine/context.h"
#include "render/frame_cache.h"
#include "render/matrices.h"

namespace {

using talvor::api::context_check;

// The matrix becomes the view; the frames drawn with the old one go.
void install_matrix(talvor_context* ctx, const float m[16]) {
  // The length copied is the size of CTM, so m must supply that much. Nothing is checked here:
  // callers test their values first.
  std::memcpy(ctx->CTM, m, sizeof ctx->CTM);
  ctx->Redraw = 1;
  talvor::render::invalidate_frames(ctx);
}

// False as soon as one value is NaN or infinite; an empty list counts as finite.
bool all_finite(std::initializer_list<float> values) {
  for (float v : values)
    if (!std::isfinite(v)) return false;
  return true;
}

// Rotations (x, y, z) of the six views, from TALVOR_NORTH on.
constexpr float ortho_rotations[6][3] = {
    {-90.0f, 180.0f, 0.0f},  // north
    {-90.0f, 0.0f, 0.0f},    // south
    {-90.0f, -90.0f, 0.0f},  // east
    {-90.0f, 90.0f, 0.0f},   // west
    {0.0f, 0.0f, 0.0f},      // top
    {0.0f, 180.0f, 0.0f},    // bottom
};

}  // namespace

// All 16 values are tested before anything is stored, so a refused matrix leaves the old view and
// its cached frames as they were.
int talvor_set_matrix(int index, const float* m) {
  talvor_context* ctx = context_check(index, "talvor_set_matrix");
  if (!ctx) return TALVOR_BAD_CONTEXT;
  if (!m) return TALVOR_BAD_VALUE;
  for (int i = 0; i < 16; i++)
    if (!std::isfinite(m[i])) return TALVOR_BAD_VALUE;
  install_matrix(ctx, m);
  return TALVOR_OK;
}

// Copies the stored matrix out unchanged, so m needs room for all 16 floats and the result can be
// handed back to talvor_set_matrix.
int talvor_get_matrix(int index, float* m) {
  talvor_context* ctx = context_check(index, "talvor_get_matrix");
  if (!ctx) return TALVOR_BAD_CONTEXT;
  if (!m) return TALVOR_BAD_VALUE;
  std::memcpy(m, ctx->CTM, sizeof ctx->CTM);
  return TALVOR_OK;
}

// The view constant, less TALVOR_NORTH, picks a row of ortho_rotations, so the constants must run
// in the table's order. TALVOR_NORTH gives row 0 and the rotations -90, 180, 0; TALVOR_BOTTOM
// gives row 5 and 0, 180, 0.
int talvor_set_ortho_view(int index, int view) {
  talvor_context* ctx = context_check(index, "talvor_set_ortho_view");
  if (!ctx) return TALVOR_BAD_CONTEXT;
  // This range test is also what keeps the index below inside the six rows.
  if (view < TALVOR_NORTH || view > TALVOR_BOTTOM) return TALVOR_BAD_CONSTANT;
  const float* r = ortho_rotations[view - TALVOR_NORTH];
  float m[16];
  // Scale 1 and no translation: whatever zooming or shifting the old matrix held is dropped along
  // with its rotation.
  make_matrix(r[0], r[1], r[2], 1.0f, 0.0f, 0.0f, 0.0f, m);
  install_matrix(ctx, m);
  // Clipping and zoom are kept outside the matrix, so replacing the matrix alone would leave them
  // in force. The choice of perspective is not touched.
  ctx->FrontClip = 0.0f;
  ctx->Zoom = 1.0f;
  talvor_invalidate_frames(index);
  return TALVOR_OK;
}

// Builds a new matrix from the seven values instead of adding to the present one, so calling twice
// with the same arguments gives the same view. The values are checked before the matrix is built,
// and a refused call changes nothing.
int talvor_set_view(int index, float xrot, float yrot, float zrot, float scale, float xtrans,
                    float ytrans, float ztrans) {
  talvor_context* ctx = context_check(index, "talvor_set_view");
  if (!ctx) return TALVOR_BAD_CONTEXT;
  // A scale of 0 (or below) leaves no picture and cannot be taken apart again.
  if (!all_finite({xrot, yrot, zrot, scale, xtrans, ytrans, ztrans}) || !(scale > 0.0f))
    return TALVOR_BAD_VALUE;
  float m[16];
  make_matrix(xrot, yrot, zrot, scale, xtrans, ytrans, ztrans, m);
  install_matrix(ctx, m);
  talvor_invalidate_frames(index);
  return TALVOR_OK;
}

// The seven values are worked out from CTM on each call; the arguments of talvor_set_view are not
// kept. Rotations that produce the same matrix therefore cannot be told apart, and a matrix given
// to talvor_set_matrix is taken apart in the same way.
int talvor_get_view(int index, float* xrot, float* yrot, float* zrot, float* scale, float* xtrans,
                    float* ytrans, float* ztrans) {
  talvor_context* ctx = context_check(index, "talvor_get_view");
  if (!ctx) return TALVOR_BAD_CONTEXT;
  if (!xrot || !yrot || !zrot || !scale || !xtrans || !ytrans || !ztrans) return TALVOR_BAD_VALUE;
  float v[7];
  unmake_matrix(&v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], ctx->CTM);
  *xrot = v[0];
  *yrot = v[1];
  *zrot = v[2];
  *scale = v[3];
  *xtrans = v[4];
  *ytrans = v[5];
  *ztrans = v[6];
  return TALVOR_OK;
}

int talvor_set_camera(int index, int perspective, float frontclip, float zoom) {
  talvor_context* ctx = context_check(index, "talvor_set_camera");
  if (!ctx) return TALVOR_BAD_CONTEXT;
  // NaN has to be refused here because both comparisons in the limiting step below are false for
  // it, and it would be stored as it is. An infinite frontclip may pass, since that step brings it
  // into range.
  if ((perspective != 0 && perspective != 1) || std::isnan(frontclip) ||
      !std::isfinite(zoom) || !(zoom > 0.0f))
    return TALVOR_BAD_VALUE;
  ctx->GfxProjection = perspective;
  // For example -0.2 becomes 0, 0.5 stays 0.5 and 1.0 becomes 0.99.
  ctx->FrontClip = frontclip < 0.0f ? 0.0f : frontclip >= 1.0f ? 0.99f : frontclip;
  ctx->Zoom = zoom;
  ctx->Redraw = 1;
  return TALVOR_OK;
}

int talvor_get_camera(int index, int* perspective, float* frontclip, float* zoom) {
  talvor_context* ctx = context_check(index, "talvor_get_camera");
  if (!ctx) return TALVOR_BAD_CONTEXT;
  if (!perspective || !frontclip || !zoom) return TALVOR_BAD_VALUE;
  *perspective = ctx->GfxProjection;
  *frontclip = ctx->FrontClip;
  *zoom = ctx->Zoom;
  return TALVOR_OK;
}

// Reads the extent held in the context. All six pointers are required; one null makes the call
// fail with none of the others written.
int talvor_get_box_bounds(int index, float* xmin, float* xmax, float* ymin, float* ymax,
                          float* zmin, float* zmax) {
  talvor_context* ctx = context_check(index, "talvor_get_box_bounds");
  if (!ctx) return TALVOR_BAD_CONTEXT;
  if (!xmin || !xmax || !ymin || !ymax || !zmin || !zmax) return TALVOR_BAD_VALUE;
  *xmin = ctx->Xmin;
  *xmax = ctx->Xmax;
  *ymin = ctx->Ymin;
  *ymax = ctx->Ymax;
  *zmin = ctx->Zmin;
  *zmax = ctx->Zmax;
  return TALVOR_OK;
}
