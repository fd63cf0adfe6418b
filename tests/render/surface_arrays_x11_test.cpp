// The surface primitives draw from arrays in one call; the picture must be
// the one drawing the same strip vertex by vertex gives. Each case draws a
// lit sphere (strips joined by repeated indexes, some joins flipping the
// winding) both ways under a private Xvfb and compares every pixel: opaque,
// screen door, blended, per-vertex colors with one alpha and with mixed
// alphas, in orthographic and perspective views from several sides.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/context.h"
#include "render/gl_window.h"
#include "render/matrices.h"
#include "render/primitives.h"
#include "gl_read_back.h"
#include "xvfb.h"

namespace {

constexpr int W = 200, H = 160;

// A sphere of latitude rings: compressed vertices and normals, and one
// strip over its bands with the bands joined by repeated indexes.
struct Sphere {
  std::vector<int16_t> v;
  std::vector<int8_t> n;
  std::vector<int> strip;
  std::vector<uint8_t> colors;
  Sphere() {
    const int rings = 24, around = 40;
    for (int i = 0; i <= rings; i++)
      for (int j = 0; j < around; j++) {
        const double th = M_PI * i / rings, ph = 2 * M_PI * j / around;
        const double p[3] = {std::sin(th) * std::cos(ph), std::sin(th) * std::sin(ph),
                             std::cos(th)};
        for (int a = 0; a < 3; a++) {
          v.push_back(static_cast<int16_t>(p[a] * 6000.0));
          n.push_back(static_cast<int8_t>(p[a] * 125.0));
        }
        colors.push_back(static_cast<uint8_t>((i * 37 + j * 11) % 256));
      }
    for (int i = 0; i < rings; i++) {
      if (!strip.empty()) {
        strip.push_back(strip.back());
        strip.push_back(i * around);
        if (i % 3 == 1) strip.push_back(i * around);  // flips the parity of what follows
      }
      for (int j = 0; j <= around; j++) {
        strip.push_back(i * around + j % around);
        strip.push_back((i + 1) * around + j % around);
      }
    }
  }
  const int16_t (*verts() const)[3] { return reinterpret_cast<const int16_t(*)[3]>(v.data()); }
  const int8_t (*norms() const)[3] { return reinterpret_cast<const int8_t(*)[3]>(n.data()); }
};

void material(uint32_t color) {
  GLfloat m[4] = {(color & 0xff) / 255.0f, ((color >> 8) & 0xff) / 255.0f,
                  ((color >> 16) & 0xff) / 255.0f, ((color >> 24) & 0xff) / 255.0f};
  glMaterialfv(GL_FRONT, GL_AMBIENT_AND_DIFFUSE, m);
}

// The surfaces drawn one vertex at a time, with the same state around them.
void reference_isosurface(const Sphere& s, uint32_t color) {
  glPushMatrix();
  glScalef(0.0001f, 0.0001f, 0.0001f);
  set_transparency(static_cast<int>(color >> 24));
  glEnable(GL_LIGHTING);
  material(color);
  glBegin(GL_TRIANGLE_STRIP);
  for (int i : s.strip) {
    glNormal3bv(reinterpret_cast<const GLbyte*>(&s.n[3 * i]));
    glVertex3sv(&s.v[3 * i]);
  }
  glEnd();
  glDisable(GL_LIGHTING);
  set_transparency(255);
  glPopMatrix();
}

void reference_colored(const Sphere& s, const uint32_t* table, int alpha) {
  glPushMatrix();
  glScalef(0.0001f, 0.0001f, 0.0001f);
  glColorMaterial(GL_FRONT, GL_AMBIENT_AND_DIFFUSE);
  glEnable(GL_COLOR_MATERIAL);
  glEnable(GL_LIGHTING);
  if (alpha == -1) {
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_BLEND);
    glAlphaFunc(GL_GREATER, 0.05f);
    glEnable(GL_ALPHA_TEST);
  } else {
    set_transparency(alpha);
  }
  glBegin(GL_TRIANGLE_STRIP);
  for (int i : s.strip) {
    glColor4ubv(reinterpret_cast<const GLubyte*>(&table[s.colors[i]]));
    glNormal3bv(reinterpret_cast<const GLbyte*>(&s.n[3 * i]));
    glVertex3sv(&s.v[3 * i]);
  }
  glEnd();
  glDisable(GL_LIGHTING);
  glDisable(GL_COLOR_MATERIAL);
  glDisable(GL_BLEND);
  glDisable(GL_POLYGON_STIPPLE);
  glDisable(GL_ALPHA_TEST);
  glPopMatrix();
}

class SurfaceArrays : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(render_test::open_graphics(server_));
    ctx_ = static_cast<talvor_context*>(calloc(1, sizeof(talvor_context)));
    ASSERT_EQ(make_3d_window(ctx_, "surfaces", 0, 0, W, H), 1);
    set_current_window(ctx_);
  }
  static void TearDownTestSuite() {
    free_graphics(ctx_);
    free(ctx_);
    delete server_;
  }
  // The frame of one view: a background, an opaque square over a quarter
  // of the view (blending and the screen door show over it), then the
  // surface.
  template <typename Draw>
  static std::vector<uint8_t> frame(int perspective, const float* ctm, Draw draw) {
    clear_color(0xff402010u);
    clear_3d_window();
    set_3d(perspective, 0.0f, 1.0f, ctm);
    glColor4ub(30, 200, 90, 255);
    glBegin(GL_QUADS);
    glVertex3f(0.0f, 0.0f, -0.7f);
    glVertex3f(0.9f, 0.0f, -0.7f);
    glVertex3f(0.9f, 0.9f, -0.7f);
    glVertex3f(0.0f, 0.9f, -0.7f);
    glEnd();
    draw();
    return render_test::frame_pixels(W, H);
  }
  static talvor::test::Xvfb* server_;
  static talvor_context* ctx_;
};
talvor::test::Xvfb* SurfaceArrays::server_ = nullptr;
talvor_context* SurfaceArrays::ctx_ = nullptr;

using render_test::differing_pixels;

}  // namespace

TEST_F(SurfaceArrays, EveryPixelAsDrawnVertexByVertex) {
  const Sphere s;
  uint32_t one_alpha[256], mixed[256];
  for (int i = 0; i < 256; i++) {
    one_alpha[i] = 0xff000000u | uint32_t(255 - i / 2) | uint32_t(i) << 8 | uint32_t(i / 3) << 16;
    mixed[i] = (one_alpha[i] & 0xffffffu) | uint32_t(i % 5 == 0 ? 10 : 40 + i / 2) << 24;
  }
  struct Case {
    const char* what;
    int alpha_mode;
    uint32_t color;   // single-colored surface, or 0 for per-vertex colors
    const uint32_t* table;
    int alpha;
  } cases[] = {
      {"opaque", 0, 0xff2020e0u, nullptr, 0},
      {"screen door", 0, 0x802020e0u, nullptr, 0},
      {"blended", 1, 0x802020e0u, nullptr, 0},
      {"colored, opaque", 0, 0, one_alpha, 255},
      {"colored, screen door", 0, 0, one_alpha, 100},
      {"colored, mixed alphas", 0, 0, mixed, -1},
  };
  const float views[3][3] = {{-60.0f, 0.0f, 20.0f}, {30.0f, 45.0f, -10.0f}, {170.0f, -20.0f, 90.0f}};
  for (const Case& c : cases)
    for (int perspective : {0, 1})
      for (const auto& r : views) {
        SCOPED_TRACE(testing::Message() << c.what << ", perspective " << perspective << ", view "
                                        << r[0] << " " << r[1] << " " << r[2]);
        ctx_->AlphaMode = c.alpha_mode;
        float ctm[16];
        make_matrix(r[0], r[1], r[2], 0.9f, 0.0f, 0.0f, 0.0f, ctm);
        const int n = static_cast<int>(s.strip.size());
        const auto bare = frame(perspective, ctm, [] {});
        const auto want = frame(perspective, ctm, [&] {
          if (c.table)
            reference_colored(s, c.table, c.alpha);
          else
            reference_isosurface(s, c.color);
        });
        const auto got = frame(perspective, ctm, [&] {
          if (c.table)
            draw_colored_isosurface(n, s.strip.data(), s.verts(), s.norms(), s.colors.data(),
                                    c.table, c.alpha);
          else
            draw_isosurface(n, s.strip.data(), s.verts(), s.norms(), c.color);
        });
        EXPECT_GT(differing_pixels(want, bare), 1000);  // the sphere is there to compare
        EXPECT_EQ(differing_pixels(want, got), 0);
      }
}
