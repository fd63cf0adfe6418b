// Drawing of the volume buffers in the 3-D pass (see engine/volume.h).
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/context.h"
#include "engine/graphics.h"
#include "engine/grid_cache.h"
#include "engine/volume.h"
#include "render/frame.h"
#include "render/gl_window.h"
#include "render/volume_bands.h"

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

}  // namespace

namespace {

// Calls strip(c0, c1) for every strip of row pair r of slice s, left to
// right: columns c0..c1 (c1 > c0) between which no quad is left out. A
// quad is left out when its four samples are fully transparent and
// leave_out is set, or when its run cannot reach the band's rows.
template <typename Strip>
void strips_of_row(const volume_graphic& v, int64_t s, int64_t r, const bool* clear,
                   bool leave_out, const band_filter* band, Strip&& strip) {
  const int64_t rows = v.rows, cols = v.cols;
  const uint8_t* i0 = v.index + (s * rows + r) * cols;
  const uint8_t* i1 = i0 + cols;
  const std::array<float, 2>* a = band ? band->range + (s * rows + r) * band->runs : nullptr;
  const std::array<float, 2>* b = band ? a + band->runs : nullptr;
  int64_t open = -1;  // first column of the strip being gathered
  auto close = [&](int64_t c) {
    if (open >= 0) strip(open, c);
    open = -1;
  };
  for (int64_t c = 0; c + 1 < cols; c++) {
    if (band && c % BAND_RUN == 0) {
      const int64_t run = c / BAND_RUN;
      if ((a[run][1] < band->low && b[run][1] < band->low) ||
          (a[run][0] > band->high && b[run][0] > band->high)) {
        // The quads of the run are left out; the next one considered is the
        // one after the run.
        close(c);
        c = std::min(c + BAND_RUN, cols - 1) - 1;
        continue;
      }
    }
    if (leave_out && clear[i0[c]] && clear[i1[c]] && clear[i0[c + 1]] && clear[i1[c + 1]]) {
      close(c);
      continue;
    }
    if (open < 0) open = c;
  }
  close(cols - 1);
}

// The slices of a band: the strips that can reach the band's rows, their
// positions and colors gathered in order, one call a slice.
void draw_band_slices(const volume_graphic& v, const std::array<float, 4>* colors,
                      const bool* clear, bool leave_out, const band_filter& band,
                      strip_scratch& scratch) {
  const int64_t rows = v.rows, cols = v.cols, per_slice = rows * cols;
  // A row pair gives at most cols / 2 strips of at most cols columns in all,
  // two vertices a column and a column more at each break.
  const size_t most = static_cast<size_t>((rows - 1) * (3 * cols + 2));
  scratch.positions.resize(most);
  scratch.colors.resize(most);
  scratch.firsts.resize(static_cast<size_t>((rows - 1) * (cols / 2 + 1)));
  scratch.counts.resize(scratch.firsts.size());
  glVertexPointer(3, GL_FLOAT, 0, scratch.positions.data());
  glColorPointer(4, GL_FLOAT, 0, scratch.colors.data());
  for (int64_t s = 0; s < v.slices; s++) {
    const float(*vertex)[3] = v.vertex + s * per_slice;
    const uint8_t* index = v.index + s * per_slice;
    std::array<float, 3>* pos = scratch.positions.data();
    std::array<float, 4>* col = scratch.colors.data();
    GLint* firsts = scratch.firsts.data();
    GLsizei* counts = scratch.counts.data();
    GLint n = 0;
    GLsizei strips = 0;
    for (int64_t r = 0; r + 1 < rows; r++) {
      const int64_t n0 = r * cols, n1 = n0 + cols;
      strips_of_row(v, s, r, clear, leave_out, &band, [&](int64_t c0, int64_t c1) {
        firsts[strips] = n;
        counts[strips++] = GLsizei(2 * (c1 - c0 + 1));
        for (int64_t c = c0; c <= c1; c++) {
          for (int64_t k : {n0 + c, n1 + c}) {
            std::memcpy(pos[n].data(), vertex[k], sizeof vertex[k]);
            col[n++] = colors[index[k]];
          }
        }
      });
    }
    if (strips > 0) glMultiDrawArrays(GL_QUAD_STRIP, firsts, counts, strips);
  }
}

}  // namespace

void draw_slices(const volume_graphic& v, const uint32_t* table, bool leave_out, bool restart,
                 const band_filter* band, strip_scratch& scratch) {
  const int64_t rows = v.rows, cols = v.cols, per_slice = rows * cols;
  std::array<float, 4> colors[256];
  bool clear[256];
  for (int i = 0; i < 256; i++) {
    colors[i] = color_floats(table[i]);
    clear[i] = (table[i] >> 24) == 0;
  }
  glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_COLOR_ARRAY);
  if (band) {
    draw_band_slices(v, colors, clear, leave_out, *band, scratch);
  } else {
    scratch.colors.resize(static_cast<size_t>(per_slice));
    // A row pair gives at most every column's pair of indexes, and a restart
    // after each of its strips, which are at most cols / 2.
    scratch.strips.resize(static_cast<size_t>((rows - 1) * (2 * cols + cols / 2 + 1)));
    glColorPointer(4, GL_FLOAT, 0, scratch.colors.data());
    if (restart) glEnable(GL_PRIMITIVE_RESTART_FIXED_INDEX);
    for (int64_t s = 0; s < v.slices; s++) {
      const int64_t base = s * per_slice;
      const uint8_t* index = v.index + base;
      std::array<float, 4>* slice_colors = scratch.colors.data();
      for (int64_t n = 0; n < per_slice; n++) slice_colors[n] = colors[index[n]];
      glVertexPointer(3, GL_FLOAT, 0, v.vertex + base);
      // The strips of the slice, separated by the restart index or drawn
      // one by one.
      GLuint* out = scratch.strips.data();
      GLuint* const first = out;
      for (int64_t r = 0; r + 1 < rows; r++) {
        const int64_t n0 = r * cols, n1 = n0 + cols;
        strips_of_row(v, s, r, clear, leave_out, nullptr, [&](int64_t c0, int64_t c1) {
          GLuint* strip = out;
          for (int64_t c = c0; c <= c1; c++) {
            *out++ = GLuint(n0 + c);
            *out++ = GLuint(n1 + c);
          }
          if (restart) {
            *out++ = RESTART;
          } else {
            glDrawElements(GL_QUAD_STRIP, static_cast<GLsizei>(out - strip), GL_UNSIGNED_INT,
                           strip);
            out = strip;
          }
        });
      }
      if (restart && out != first)
        glDrawElements(GL_QUAD_STRIP, static_cast<GLsizei>(out - first - 1), GL_UNSIGNED_INT,
                       first);
    }
    if (restart) glDisable(GL_PRIMITIVE_RESTART_FIXED_INDEX);
  }
  glPopClientAttrib();
  // Arrays leave the current color undefined; the strips drawn vertex by
  // vertex leave the last sample's.
  glColor4fv(colors[v.index[v.slices * per_slice - 1]].data());
}


int render_volume(talvor_context*, const volume_graphic* v, const uint32_t* table) {
  if (!v || v->slices == 0 || !table) return 0;
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glEnable(GL_BLEND);
  if (v->rows >= 2 && v->cols >= 2) {
    const bool leave_out = transparent_quads_leave_no_trace(*v);
    const bool restart = has_restart();
    if (!draw_slices_in_bands(*v, table, leave_out, restart)) {
      static strip_scratch scratch;
      draw_slices(*v, table, leave_out, restart, nullptr, scratch);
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
