// The 3-D and 2-D view set-up of a frame, and window points to and from the
// graphics space of the current context.
//
// The camera and model-view matrices are computed on the CPU
// (compute_view), loaded into GL unchanged and kept in the context, so
// project and unproject between frames use exactly what the frame was drawn
// with.
#include <GL/gl.h>
#include <GL/glx.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/context.h"
#include "render/gl_window.h"
#include "render/matrices.h"

void set_3d(int perspec, float frontclip, float zoom, const float* ctm) {
  check_error("set_3d");
  int w = current_ctx ? current_ctx->WinWidth : 1;
  int h = current_ctx ? current_ctx->WinHeight : 1;
  talvor::render::view_setup v = talvor::render::compute_view(perspec, frontclip, zoom, ctm, w, h);
  glMatrixMode(GL_PROJECTION);
  glLoadMatrixd(v.proj);
  glMatrixMode(GL_MODELVIEW);
  glLoadMatrixd(v.model);
  glFogf(GL_FOG_START, v.fog_start);
  glFogf(GL_FOG_END, v.fog_end);
  glEnable(GL_DEPTH_TEST);
  if (current_ctx) {
    std::memcpy(current_ctx->ModelMat, v.model, sizeof v.model);
    std::memcpy(current_ctx->ProjMat, v.proj, sizeof v.proj);
  }
  check_error("end set_3d");
}

void set_2d() {
  int w = current_ctx ? current_ctx->WinWidth : 1;
  int h = current_ctx ? current_ctx->WinHeight : 1;
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0.0, w, 0.0, h, -1.0, 1.0);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glDisable(GL_DEPTH_TEST);
}

void project(const float p[3], float* x, float* y) {
  if (!current_ctx) return;
  int vp[4] = {0, 0, current_ctx->WinWidth, current_ctx->WinHeight};
  double wx = 0, wy = 0, wz = 0;
  talvor::render::project_point(current_ctx->ModelMat, current_ctx->ProjMat, vp, p[0], p[1],
                                p[2], &wx, &wy, &wz);
  *x = static_cast<float>(wx);
  *y = static_cast<float>(current_ctx->WinHeight - wy);
}

void unproject(float x, float y, float p[3], float d[3]) {
  if (!current_ctx) return;
  int vp[4] = {0, 0, current_ctx->WinWidth, current_ctx->WinHeight};
  double gy = current_ctx->WinHeight - y;
  double x0 = 0, y0 = 0, z0 = 0, x1 = 0, y1 = 0, z1 = 0;
  if (!talvor::render::unproject_point(current_ctx->ModelMat, current_ctx->ProjMat, vp, x, gy,
                                       0.0, &x0, &y0, &z0))
    printf("unproject1 failed\n");
  if (!talvor::render::unproject_point(current_ctx->ModelMat, current_ctx->ProjMat, vp, x, gy,
                                       1.0, &x1, &y1, &z1))
    printf("unproject2 failed\n");
  p[0] = static_cast<float>(x0);
  p[1] = static_cast<float>(y0);
  p[2] = static_cast<float>(z0);
  double dx = x1 - x0, dy = y1 - y0, dz = z1 - z0;
  double len = std::sqrt(dx * dx + dy * dy + dz * dz);
  if (len > 0.0) {
    dx /= len;
    dy /= len;
    dz /= len;
  }
  d[0] = static_cast<float>(dx);
  d[1] = static_cast<float>(dy);
  d[2] = static_cast<float>(dz);
}
