// Textures in GL (see texture_draw.h).
#include "render/texture_draw.h"

#include <GL/gl.h>

#include "engine/constants.h"
#include "engine/context.h"
#include "engine/texture.h"

namespace {

// Shared by every context and window of the process.
int init_flag = 1;
int prev_time = -1;
// The block last handed to GL and the table generation it was handed at.
const void* loaded_block = nullptr;
unsigned loaded_generation = 0;

int gl_max_texture_size() {
  GLint n = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &n);
  return n > 0 ? static_cast<int>(n) : 0;
}

}  // namespace

int use_texture(talvor_context* ctx, int t) {
  if (init_flag) {
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    init_flag = 0;
  }
  if (!ctx || t < 0 || t >= MAXTIMES) return 0;
  void* pixels = ctx->TextureImage[t];
  // A block differing from the previous step's, or any table changed since
  // the last load (a new picture may sit at the same step or address).
  const unsigned gen = talvor::engine::texture_table_generation();
  const bool changed = prev_time < 0 || prev_time >= MAXTIMES ||
                       ctx->TextureImage[prev_time] != pixels || pixels != loaded_block ||
                       gen != loaded_generation;
  if (pixels && changed && ctx->TextureWidth[t] > 0 && ctx->TextureHeight[t] > 0) {
    loaded_block = pixels;
    loaded_generation = gen;
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (ctx->TextureComponents[t] == 1)
      glTexImage2D(GL_TEXTURE_2D, 0, 1, ctx->TextureWidth[t], ctx->TextureHeight[t], 0,
                   GL_LUMINANCE, GL_UNSIGNED_BYTE, pixels);
    else
      glTexImage2D(GL_TEXTURE_2D, 0, ctx->TextureComponents[t], ctx->TextureWidth[t],
                   ctx->TextureHeight[t], 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
  }
  prev_time = t;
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
