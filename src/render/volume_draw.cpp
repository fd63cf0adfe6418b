// Drawing of the volume buffers in the 3-D pass (see engine/volume.h).
#include <GL/gl.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "engine/context.h"
#include "engine/graphics.h"
#include "engine/grid_cache.h"
#include "engine/volume.h"
#include "render/frame.h"
#include "render/gl_window.h"

namespace talvor::render {

namespace {

void draw_volume_entry(talvor_context* ctx, int time, int var, const uint32_t* colors) {
  draw_volume(ctx, time, var, colors);
}

// ---- Drawing the slabs ------------------------------------------------------
//
// Each slice's quad strips go to GL in one call, from arrays: the positions
// in place in the buffers, the colors looked up for the slice as floats
// (u / 255 for a color byte u, what glColor4ubv hands on), so the picture is
// the one the strips drawn vertex by vertex make. The strips of a slice are
// separated by the primitive restart index where GL has it, else each strip
// is its own call.
//
// A quad whose four samples are fully transparent (alpha 0) blends to
// exactly what is behind it, but it still writes depth, and that depth can
// turn away a later slice's fragment. Such quads are left out only where no
// later fragment can lie behind them: with no depth test or no depth
// writes, or in an orthographic view in which every slice lies nearer than
// the one drawn before it, at every pixel, by a margin well above the depth
// buffer's step.

constexpr GLuint RESTART = 0xffffffffu;

bool has_restart() {
  static const int known = [] {
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    int major = 0, minor = 0;
    if (!version || std::sscanf(version, "%d.%d", &major, &minor) != 2) return 0;
    return major > 4 || (major == 4 && minor >= 3) ? 1 : 0;
  }();
  return known != 0;
}

// The inverse of the 3 x 3 matrix a (rows), or false when it has none.
bool invert3(const double a[3][3], double inv[3][3]) {
  const double det = a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) -
                     a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
                     a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
  if (!(std::fabs(det) > 1e-300)) return false;
  inv[0][0] = (a[1][1] * a[2][2] - a[1][2] * a[2][1]) / det;
  inv[0][1] = (a[0][2] * a[2][1] - a[0][1] * a[2][2]) / det;
  inv[0][2] = (a[0][1] * a[1][2] - a[0][2] * a[1][1]) / det;
  inv[1][0] = (a[1][2] * a[2][0] - a[1][0] * a[2][2]) / det;
  inv[1][1] = (a[0][0] * a[2][2] - a[0][2] * a[2][0]) / det;
  inv[1][2] = (a[0][2] * a[1][0] - a[0][0] * a[1][2]) / det;
  inv[2][0] = (a[1][0] * a[2][1] - a[1][1] * a[2][0]) / det;
  inv[2][1] = (a[0][1] * a[2][0] - a[0][0] * a[2][1]) / det;
  inv[2][2] = (a[0][0] * a[1][1] - a[0][1] * a[1][0]) / det;
  return true;
}

// True when leaving out the fully transparent quads changes no pixel (see
// above).
bool transparent_quads_leave_no_trace(const volume_graphic& v) {
  if (!glIsEnabled(GL_DEPTH_TEST)) return true;
  GLboolean writes = GL_TRUE;
  glGetBooleanv(GL_DEPTH_WRITEMASK, &writes);
  if (!writes) return true;
  GLint func = 0, bits = 0;
  glGetIntegerv(GL_DEPTH_FUNC, &func);
  glGetIntegerv(GL_DEPTH_BITS, &bits);
  if ((func != GL_LESS && func != GL_LEQUAL) || bits <= 0 || bits > 32) return false;
  GLfloat range[2] = {0.0f, 1.0f};
  glGetFloatv(GL_DEPTH_RANGE, range);
  float p[16], m[16];
  glGetFloatv(GL_PROJECTION_MATRIX, p);
  glGetFloatv(GL_MODELVIEW_MATRIX, m);
  double c[16];  // p * m, column-major
  for (int col = 0; col < 4; col++)
    for (int row = 0; row < 4; row++) {
      double sum = 0.0;
      for (int k = 0; k < 4; k++) sum += double(p[k * 4 + row]) * m[col * 4 + k];
      c[col * 4 + row] = sum;
    }
  // Orthographic: the w row is (0, 0, 0, w) with w > 0.
  if (c[3] != 0.0 || c[7] != 0.0 || c[11] != 0.0 || !(c[15] > 0.0)) return false;
  // The direction in the box along which a pixel's depth grows: the third
  // column of the inverse of the linear part, scaled to one unit of NDC depth.
  const double lin[3][3] = {{c[0], c[4], c[8]}, {c[1], c[5], c[9]}, {c[2], c[6], c[10]}};
  double inv[3][3];
  if (!invert3(lin, inv)) return false;
  const int axis = v.dir <= 1 ? 2 : v.dir <= 3 ? 0 : 1;
  const double along = inv[axis][2] * c[15];  // box units per NDC depth unit
  if (!(std::fabs(along) > 0.0)) return false;
  // Window depth steps per NDC unit, and the least step between two slices
  // that counts as clearly nearer.
  const double steps = 0.5 * (double(range[1]) - range[0]) * (std::ldexp(1.0, bits) - 1.0);
  const int64_t per_slice = int64_t(v.rows) * v.cols;
  for (int s = 0; s + 1 < v.slices; s++) {
    const double here = v.vertex[s * per_slice][axis], next = v.vertex[(s + 1) * per_slice][axis];
    if (!((next - here) / along * steps <= -8.0)) return false;
  }
  return true;
}

// Scratch of the drawing, kept between frames so that a frame allocates
// nothing once it has run.
std::vector<std::array<float, 4>> slice_colors;
std::vector<GLuint> slice_strips;

void draw_slices(const volume_graphic& v, const uint32_t* table) {
  const int64_t rows = v.rows, cols = v.cols, per_slice = rows * cols;
  std::array<float, 4> colors[256];
  bool clear[256];
  for (int i = 0; i < 256; i++) {
    colors[i] = color_floats(table[i]);
    clear[i] = (table[i] >> 24) == 0;
  }
  const bool leave_out = transparent_quads_leave_no_trace(v);
  const bool restart = has_restart();
  slice_colors.resize(static_cast<size_t>(per_slice));
  // A row pair gives at most every column's pair of indexes, and a restart
  // after each of its strips, which are at most cols / 2.
  slice_strips.resize(static_cast<size_t>((rows - 1) * (2 * cols + cols / 2 + 1)));
  glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_COLOR_ARRAY);
  glColorPointer(4, GL_FLOAT, 0, slice_colors.data());
  if (restart) glEnable(GL_PRIMITIVE_RESTART_FIXED_INDEX);
  for (int64_t s = 0; s < v.slices; s++) {
    const int64_t base = s * per_slice;
    const uint8_t* index = v.index + base;
    for (int64_t n = 0; n < per_slice; n++) slice_colors[n] = colors[index[n]];
    glVertexPointer(3, GL_FLOAT, 0, v.vertex + base);
    // The strips of the slice: runs of quads in which no quad is left out.
    GLuint* out = slice_strips.data();
    GLuint* const first = out;
    auto end_strip = [&](GLuint* strip) {
      if (out == strip) return;
      if (restart) {
        *out++ = RESTART;
      } else {
        glDrawElements(GL_QUAD_STRIP, static_cast<GLsizei>(out - strip), GL_UNSIGNED_INT, strip);
        out = strip;
      }
    };
    for (int64_t r = 0; r + 1 < rows; r++) {
      const int64_t n0 = r * cols, n1 = n0 + cols;
      GLuint* strip = out;
      for (int64_t c = 0; c < cols; c++) {
        const bool skip = leave_out && c + 1 < cols && clear[index[n0 + c]] &&
                          clear[index[n1 + c]] && clear[index[n0 + c + 1]] &&
                          clear[index[n1 + c + 1]];
        if (skip) {
          // The quad from column c to c + 1 is left out: the strip so far
          // ends at column c.
          if (out != strip) {
            *out++ = GLuint(n0 + c);
            *out++ = GLuint(n1 + c);
            if (out - strip < 4) out = strip;  // a single column is no quad
            end_strip(strip);
            strip = out;
          }
          continue;
        }
        *out++ = GLuint(n0 + c);
        *out++ = GLuint(n1 + c);
      }
      if (out - strip < 4) out = strip;
      end_strip(strip);
    }
    if (restart && out != first)
      glDrawElements(GL_QUAD_STRIP, static_cast<GLsizei>(out - first - 1), GL_UNSIGNED_INT,
                     first);
  }
  if (restart) glDisable(GL_PRIMITIVE_RESTART_FIXED_INDEX);
  glPopClientAttrib();
  // Arrays leave the current color undefined; the strips drawn vertex by
  // vertex leave the last sample's.
  glColor4fv(colors[v.index[v.slices * per_slice - 1]].data());
}

}  // namespace


int render_volume(talvor_context*, const volume_graphic* v, const uint32_t* table) {
  if (!v || v->slices == 0 || !table) return 0;
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glEnable(GL_BLEND);
  if (v->rows >= 2 && v->cols >= 2) draw_slices(*v, table);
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
