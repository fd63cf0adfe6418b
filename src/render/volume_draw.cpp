// Drawing of the volume buffers in the 3-D pass (see engine/volume.h).
#include <GL/gl.h>

#include <cstdint>

#include "engine/context.h"
#include "engine/graphics.h"
#include "engine/grid_cache.h"
#include "engine/volume.h"
#include "render/frame.h"

namespace talvor::render {

namespace {

void draw_volume_entry(talvor_context* ctx, int time, int var, const uint32_t* colors) {
  draw_volume(ctx, time, var, colors);
}

}  // namespace

int render_volume(talvor_context*, const volume_graphic* v, const uint32_t* table) {
  if (!v || v->slices == 0 || !table) return 0;
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glEnable(GL_BLEND);
  const int64_t rows = v->rows, cols = v->cols;
  for (int64_t s = 0; s < v->slices; s++) {
    const int64_t base = s * rows * cols;
    for (int64_t r = 0; r + 1 < rows; r++) {
      const int64_t n0 = base + r * cols, n1 = n0 + cols;
      glBegin(GL_QUAD_STRIP);
      for (int64_t c = 0; c < cols; c++) {
        for (int64_t n : {n0 + c, n1 + c}) {
          const uint32_t k = table[v->index[n]];
          const GLubyte rgba[4] = {GLubyte(k & 0xff), GLubyte((k >> 8) & 0xff),
                                   GLubyte((k >> 16) & 0xff), GLubyte(k >> 24)};
          glColor4ubv(rgba);
          glVertex3fv(v->vertex[n]);
        }
      }
      glEnd();
    }
  }
  glDisable(GL_BLEND);
  return 1;
}

int draw_volume(talvor_context* ctx, int time, int var, const uint32_t* table) {
  volume_graphic* v = ctx->VolumeFlag;
  if (!v) return 0;
  float p[16], m[16];
  glGetFloatv(GL_PROJECTION_MATRIX, p);
  glGetFloatv(GL_MODELVIEW_MATRIX, m);
  const int dir = talvor::engine::volume_direction(p, m);
  talvor::engine::volume_note_draw(v, time, var);
  // Only a step and a variable of the data set have a grid to read.
  const bool known = time >= 0 && time < ctx->NumTimes && var >= 0 && var < ctx->NumVars;
  if (known && (v->dir != dir || !v->valid)) {
    if (float* g = talvor::engine::get_grid(ctx, time, var)) {
      talvor::engine::compute_volume(ctx, g, time, var, ctx->Nr, ctx->Nc, ctx->Nl[var],
                                     ctx->LowLev[var], ctx->MinVal[var], ctx->MaxVal[var], dir, v);
      talvor::engine::release_grid(ctx, time, var, g);
    }
  }
  return render_volume(ctx, v, table);
}

void install_volume_drawing() { draw_volume_hook = draw_volume_entry; }

}  // namespace talvor::render
