// Textures in GL (see texture_draw.h).
#include "render/texture_draw.h"

#include <GL/gl.h>
#include <GL/glx.h>

#include <vector>

#include "engine/constants.h"
#include "engine/context.h"
#include "engine/texture.h"

namespace {

// What each GL rendering context holds: the texture parameters are set once
// in it, and the pixel block last handed to it, with the texture table
// generation it was handed at. Every 3-D window has its own GL context, and
// a GL context's texture state is its own, so a second window needs the
// parameters set and its picture loaded although the first has them. (A
// context is known with its window: a context made anew may sit at the
// address of one destroyed, but not with the same window.)
struct gl_texture_state {
  GLXContext gl;
  GLXDrawable window;
  const void* block;
  unsigned generation;
};
std::vector<gl_texture_state> gl_states;

gl_texture_state& current_state() {
  const GLXContext gl = glXGetCurrentContext();
  const GLXDrawable window = glXGetCurrentDrawable();
  for (gl_texture_state& s : gl_states)
    if (s.gl == gl && s.window == window) return s;
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  gl_states.push_back({gl, window, nullptr, 0});
  return gl_states.back();
}

int gl_max_texture_size() {
  GLint n = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &n);
  return n > 0 ? static_cast<int>(n) : 0;
}

}  // namespace

int use_texture(talvor_context* ctx, int t) {
  gl_texture_state& gl = current_state();
  if (!ctx || t < 0 || t >= MAXTIMES) return 0;
  void* pixels = ctx->TextureImage[t];
  // A block other than the one this GL context holds, or any table changed
  // since it was loaded (a new picture may sit at an old address).
  const unsigned gen = talvor::engine::texture_table_generation();
  const bool changed = pixels != gl.block || gen != gl.generation;
  if (pixels && changed && ctx->TextureWidth[t] > 0 && ctx->TextureHeight[t] > 0) {
    gl.block = pixels;
    gl.generation = gen;
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (ctx->TextureComponents[t] == 1)
      glTexImage2D(GL_TEXTURE_2D, 0, 1, ctx->TextureWidth[t], ctx->TextureHeight[t], 0,
                   GL_LUMINANCE, GL_UNSIGNED_BYTE, pixels);
    else
      glTexImage2D(GL_TEXTURE_2D, 0, ctx->TextureComponents[t], ctx->TextureWidth[t],
                   ctx->TextureHeight[t], 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
  }
  return 0;
}

void enable_texture(int on) {
  if (on) {
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_LIGHTING);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
  } else {
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_LIGHTING);
  }
}

int texture_quadmeshnorm(int rows, int columns, const float (*vertices)[3],
                         const float (*normals)[3], const float (*texcoords)[2]) {
  if (rows < 2 || columns < 1 || !vertices || !texcoords) return 0;
  enable_texture(1);
  for (int i = 0; i + 1 < rows; i++) {
    if (!normals) glNormal3f(0.0f, 0.0f, 1.0f);
    glBegin(GL_QUAD_STRIP);
    for (int j = 0; j < columns; j++) {
      for (int r = i; r <= i + 1; r++) {
        const long k = static_cast<long>(r) * columns + j;
        glTexCoord2fv(texcoords[k]);
        if (normals) glNormal3fv(normals[k]);
        glVertex3fv(vertices[k]);
      }
    }
    glEnd();
  }
  enable_texture(0);
  return 0;
}

namespace talvor::render {
void install_texture_size_query() { talvor::engine::max_texture_size = gl_max_texture_size; }
}  // namespace talvor::render
