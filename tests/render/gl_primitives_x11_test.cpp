// Drawing primitives checked by their pixels in the back buffer, under a
// private Xvfb with Mesa's software renderer.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/context.h"
#include "render/gl_window.h"
#include "render/matrices.h"
#include "render/primitives.h"
#include "gl_read_back.h"
#include "xvfb.h"

namespace {

constexpr int W = 128, H = 128;

struct Frame {
  std::vector<uint8_t> px = std::vector<uint8_t>(W * H * 4);
  // Row counted from the top, as the overlay counts.
  const uint8_t* at(int x, int y_from_top) const {
    return &px[((H - 1 - y_from_top) * W + x) * 4];
  }
  int lit_in(int x0, int y0, int x1, int y1) const {
    int n = 0;
    for (int y = y0; y < y1; y++)
      for (int x = x0; x < x1; x++) n += at(x, y)[0] > 0 || at(x, y)[1] > 0 || at(x, y)[2] > 0;
    return n;
  }
};

Frame read_back() {
  Frame f;
  render_test::read_back_rgba(W, H, f.px.data());
  return f;
}

void write_ppm(const Frame& f, const std::string& path) {
  FILE* fp = fopen(path.c_str(), "wb");
  if (!fp) return;
  fprintf(fp, "P6\n%d %d\n255\n", W, H);
  for (int y = 0; y < H; y++)
    for (int x = 0; x < W; x++) fwrite(f.at(x, y), 1, 3, fp);
  fclose(fp);
}

// The state every primitive must leave behind.
void expect_default_state(const char* what) {
  SCOPED_TRACE(what);
  EXPECT_FALSE(glIsEnabled(GL_BLEND));
  EXPECT_FALSE(glIsEnabled(GL_POLYGON_STIPPLE));
  EXPECT_FALSE(glIsEnabled(GL_ALPHA_TEST));
  EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
  EXPECT_FALSE(glIsEnabled(GL_COLOR_MATERIAL));
  EXPECT_TRUE(glIsEnabled(GL_DITHER));
  GLint shade;
  glGetIntegerv(GL_SHADE_MODEL, &shade);
  EXPECT_EQ(shade, GL_SMOOTH);
  GLint depth;
  glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
  EXPECT_EQ(depth, 1);
}

// A square of compressed vertices from -s to s (box units x 10000), as one
// quad mesh of 2 x 2 points.
struct Square {
  int16_t v[4][3];
  explicit Square(int16_t s) {
    int16_t pts[4][3] = {{static_cast<int16_t>(-s), static_cast<int16_t>(-s), 0},
                         {s, static_cast<int16_t>(-s), 0},
                         {static_cast<int16_t>(-s), s, 0},
                         {s, s, 0}};
    std::memcpy(v, pts, sizeof v);
  }
};

class GlPrimitives : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(render_test::open_graphics(server_));
    ctx_ = static_cast<talvor_context*>(calloc(1, sizeof(talvor_context)));
    ASSERT_EQ(make_3d_window(ctx_, "primitives", 0, 0, W, H), 1);
    set_current_window(ctx_);
  }
  static void TearDownTestSuite() {
    free_graphics(ctx_);
    free(ctx_);
    delete server_;
  }
  void SetUp() override {
    ctx_->AlphaMode = 0;
    clear_color(0xff000000u);
    clear_3d_window();
    // Box units map straight to the window: -1..1 on both axes.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
  }
  static talvor::test::Xvfb* server_;
  static talvor_context* ctx_;
};
talvor::test::Xvfb* GlPrimitives::server_ = nullptr;
talvor_context* GlPrimitives::ctx_ = nullptr;

}  // namespace

TEST_F(GlPrimitives, ScreenDoorStippleFractions) {
  struct Case { int alpha; int expected_of_16; } cases[] = {
      {0, 4}, {63, 4}, {64, 8}, {127, 8}, {128, 12}, {191, 12}, {192, 16}, {254, 16}, {255, 16}};
  Square sq(5000);  // the middle 64 x 64 pixels
  for (const auto& c : cases) {
    SCOPED_TRACE(c.alpha);
    clear_3d_window();
    uint32_t table[256];
    for (auto& t : table) t = 0xffffffffu;
    uint8_t idx[4] = {0, 0, 0, 0};
    draw_color_quadmesh(2, 2, sq.v, idx, table, c.alpha);
    expect_default_state("draw_color_quadmesh");
    Frame f = read_back();
    EXPECT_EQ(f.lit_in(32, 32, 96, 96), 4096 * c.expected_of_16 / 16);
    EXPECT_EQ(f.lit_in(0, 0, 16, 16), 0);
  }
}

TEST_F(GlPrimitives, BlendingAndPerVertexAlpha) {
  Square sq(5000);
  uint8_t idx[4] = {0, 0, 0, 0};
  uint32_t table[256];
  // Blending mode: half-transparent white over black gives mid grey.
  ctx_->AlphaMode = 1;
  for (auto& t : table) t = 0x80ffffffu;
  draw_color_quadmesh(2, 2, sq.v, idx, table, 128);
  expect_default_state("blend");
  Frame f = read_back();
  EXPECT_NEAR(f.at(64, 64)[0], 128, 1);
  EXPECT_EQ(f.lit_in(32, 32, 96, 96), 4096) << "blending draws every pixel";

  // Per-vertex alpha blends whatever the mode and drops alpha <= 0.05.
  ctx_->AlphaMode = 0;
  clear_3d_window();
  table[0] = 0x0cffffffu;  // alpha 12
  table[1] = 0xc8ffffffu;  // alpha 200
  draw_color_quadmesh(2, 2, sq.v, idx, table, -1);
  expect_default_state("alpha test");
  EXPECT_EQ(read_back().lit_in(0, 0, W, H), 0);
  uint8_t idx1[4] = {1, 1, 1, 1};
  draw_color_quadmesh(2, 2, sq.v, idx1, table, -1);
  f = read_back();
  EXPECT_NEAR(f.at(64, 64)[0], 200, 1);
  EXPECT_EQ(f.lit_in(32, 32, 96, 96), 4096);
}

TEST_F(GlPrimitives, QuadMeshRowsAndColors) {
  // 3 rows x 3 columns over -0.5..0.5; row 0 red, row 1 green, row 2 blue.
  int16_t v[9][3];
  uint8_t idx[9];
  for (int r = 0; r < 3; r++)
    for (int c = 0; c < 3; c++) {
      v[r * 3 + c][0] = static_cast<int16_t>(-5000 + 5000 * c);
      v[r * 3 + c][1] = static_cast<int16_t>(-5000 + 5000 * r);
      v[r * 3 + c][2] = 0;
      idx[r * 3 + c] = static_cast<uint8_t>(r);
    }
  uint32_t table[256] = {0xff0000ffu, 0xff00ff00u, 0xffff0000u};
  draw_color_quadmesh(3, 3, v, idx, table, 255);
  expect_default_state("quadmesh");
  Frame f = read_back();
  // Near the bottom edge (row 0) red dominates, near the top (row 2) blue.
  const uint8_t* bottom = f.at(64, 94);
  const uint8_t* top = f.at(64, 33);
  EXPECT_GT(bottom[0], 200);
  EXPECT_GT(top[2], 200);
  EXPECT_GT(f.at(64, 64)[1], 200);
}

TEST_F(GlPrimitives, LitSurfacesAndStrips) {
  Square sq(5000);
  int8_t n[4][3] = {{0, 0, 125}, {0, 0, 125}, {0, 0, 125}, {0, 0, 125}};
  int index[4] = {0, 1, 2, 3};
  draw_isosurface(4, index, sq.v, n, 0xff0000ffu);  // opaque red
  expect_default_state("draw_isosurface");
  Frame f = read_back();
  // Ambient of both lights plus the front light's diffuse: 0.15 + 0.15 + 0.6.
  EXPECT_NEAR(f.at(64, 64)[0], 0.9 * 255, 2);
  EXPECT_EQ(f.at(64, 64)[1], 0);
  EXPECT_EQ(f.lit_in(32, 32, 96, 96), 4096);

  clear_3d_window();
  draw_isosurface(4, index, sq.v, n, 0x640000ffu);  // alpha 100: half the pixels
  expect_default_state("transparent isosurface");
  EXPECT_EQ(read_back().lit_in(32, 32, 96, 96), 2048);

  clear_3d_window();
  uint8_t ci[4] = {0, 0, 1, 1};
  uint32_t table[256] = {0xff00ff00u, 0xffff0000u};
  draw_colored_isosurface(4, index, sq.v, n, ci, table, 255);
  expect_default_state("draw_colored_isosurface");
  f = read_back();
  EXPECT_GT(f.at(64, 94)[1], 150);  // green at the bottom
  EXPECT_GT(f.at(64, 33)[2], 150);  // blue at the top

  clear_3d_window();
  draw_triangle_strip(4, sq.v, n, 0xffffffffu);
  expect_default_state("draw_triangle_strip");
  EXPECT_NEAR(read_back().at(64, 64)[1], 0.9 * 255, 2);

  clear_3d_window();
  draw_colored_triangle_strip(4, sq.v, ci, table);
  expect_default_state("draw_colored_triangle_strip");
  f = read_back();
  EXPECT_EQ(f.at(64, 95)[1] > 200, true);

  clear_3d_window();
  float fv[4][3] = {{-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}, {-0.5f, 0.5f, 0}, {0.5f, 0.5f, 0}};
  float fn[4][3] = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
  uint8_t same[4] = {1, 1, 1, 1};
  draw_lit_color_quadmesh(2, 2, fv, fn, same, table);
  expect_default_state("draw_lit_color_quadmesh");
  EXPECT_NEAR(read_back().at(64, 64)[2], 0.9 * 255, 2);
}

TEST_F(GlPrimitives, MultiLinesPenUp) {
  // A-B on the left, pen up, C-D on the right: nothing joins B to C.
  float pts[5][3] = {{-0.5f, -0.5f, 0}, {-0.5f, 0.5f, 0}, {-999.0f, 0, 0},
                     {0.5f, -0.5f, 0}, {0.5f, 0.5f, 0}};
  draw_multi_lines(5, pts, 0xffffffffu);
  expect_default_state("draw_multi_lines");
  Frame f = read_back();
  EXPECT_GT(f.lit_in(30, 40, 35, 88), 40);  // left line
  EXPECT_GT(f.lit_in(94, 40, 99, 88), 40);  // right line
  EXPECT_EQ(f.lit_in(40, 40, 88, 88), 0) << "B-C diagonal drawn through the pen-up mark";
  // Without the mark the diagonal appears.
  clear_3d_window();
  float joined[4][3] = {{-0.5f, -0.5f, 0}, {-0.5f, 0.5f, 0}, {0.5f, -0.5f, 0}, {0.5f, 0.5f, 0}};
  draw_multi_lines(4, joined, 0xffffffffu);
  EXPECT_GT(read_back().lit_in(40, 40, 88, 88), 40);
}

TEST_F(GlPrimitives, WindLinesAndDisjointLines) {
  // Two arrows of three strokes each: base, tip, two head points.
  int16_t arrows[8][3] = {{-8000, -5000, 0}, {-8000, 5000, 0}, {-9000, 4000, 0},
                          {-7000, 4000, 0},  {6000, -5000, 0}, {6000, 5000, 0},
                          {5000, 4000, 0},   {7000, 4000, 0}};
  draw_wind_lines(2, arrows, 0xff00ffffu);
  expect_default_state("draw_wind_lines");
  Frame f = read_back();
  EXPECT_GT(f.lit_in(10, 40, 14, 90), 40);    // first shaft (x = -0.8)
  EXPECT_GT(f.lit_in(100, 40, 104, 90), 40);  // second shaft (x = 0.6)
  EXPECT_GT(f.lit_in(104, 36, 110, 44), 0);   // a head stroke of the second
  EXPECT_EQ(f.lit_in(40, 0, 90, H), 0);
  EXPECT_EQ(f.at(12, 64)[2], 0);  // yellow: red and green
  EXPECT_EQ(f.at(12, 64)[0], 255);

  clear_3d_window();
  // Three vertices: one segment, the last vertex unused.
  int16_t segs[3][3] = {{-5000, 0, 0}, {5000, 0, 0}, {5000, 9000, 0}};
  draw_disjoint_lines(3, segs, 0xffffffffu);
  expect_default_state("draw_disjoint_lines");
  f = read_back();
  EXPECT_GT(f.lit_in(32, 60, 96, 68), 50);
  EXPECT_EQ(f.lit_in(0, 0, W, 50), 0);

  clear_3d_window();
  int16_t strip[3][3] = {{-5000, -5000, 0}, {-5000, 5000, 0}, {5000, 5000, 0}};
  draw_polylines(3, strip, 0xffffffffu);
  expect_default_state("draw_polylines");
  f = read_back();
  EXPECT_GT(f.lit_in(30, 30, 34, 96), 40);
  EXPECT_GT(f.lit_in(32, 30, 96, 34), 40);

  clear_3d_window();
  uint8_t ci[3] = {0, 1, 1};
  uint32_t table[256] = {0xff0000ffu, 0xff00ff00u};
  draw_colored_polylines(3, strip, ci, table);
  expect_default_state("draw_colored_polylines");
  EXPECT_GT(read_back().lit_in(40, 30, 90, 34), 40);
}

TEST_F(GlPrimitives, OverlayLinesAndTextAtBaseline) {
  set_2d();
  int16_t line[2][2] = {{10, 10}, {100, 10}};
  glColor4ub(255, 255, 255, 255);
  polyline2d(line, 2);
  expect_default_state("polyline2d");
  Frame f = read_back();
  EXPECT_EQ(f.lit_in(20, 10, 90, 11), 70) << "y counted from the top";
  EXPECT_EQ(f.lit_in(20, 11, 90, 128), 0);

  clear_3d_window();
  draw_text(10, 40, "H");
  f = read_back();
  int lowest = -1, highest = -1;
  for (int y = 0; y < H; y++)
    if (f.lit_in(0, y, W, y + 1) > 0) {
      if (highest < 0) highest = y;
      lowest = y;
    }
  EXPECT_EQ(lowest, 39) << "the glyph stands on the baseline 40 pixels below the top";
  EXPECT_GT(lowest - highest, 8);
  EXPECT_EQ(text_width("HH"), 20);
  // A blank advances like any glyph, so text after it lands where X puts it.
  clear_3d_window();
  draw_text(10, 40, " H");
  Frame spaced = read_back();
  EXPECT_EQ(spaced.lit_in(0, 0, 20, H), 0);
  EXPECT_EQ(spaced.lit_in(20, 0, 30, H), f.lit_in(10, 0, 20, H));
  EXPECT_EQ(text_width(""), 0);
  // Every byte has a list of its own: high bytes draw their glyph or nothing.
  clear_3d_window();
  draw_text(10, 40, "\xe9\xff\x01");
  check_error("text");
  EXPECT_GT(read_back().lit_in(0, 0, W, H), 0);
}

TEST_F(GlPrimitives, CursorAndDisplayLists) {
  draw_cursor(0, 0.0f, 0.0f, 0.0f, 0xffffffffu);
  Frame f = read_back();
  EXPECT_GT(f.lit_in(60, 63, 68, 66), 4);  // line along x
  EXPECT_EQ(f.lit_in(0, 0, 50, 50), 0);
  clear_3d_window();
  // Ribbons are a hundredth of a box unit wide: look closer.
  glScalef(10.0f, 10.0f, 10.0f);
  draw_cursor(1, 0.05f, 0.05f, 0.0f, 0xff00ff00u);
  glLoadIdentity();
  f = read_back();
  EXPECT_GT(f.lit_in(90, 28, 102, 36), 4);
  EXPECT_EQ(f.lit_in(0, 64, W, H), 0);

  clear_3d_window();
  int list = begin_object();
  ASSERT_GT(list, 0);
  float seg[2][3] = {{-0.5f, 0, 0}, {0.5f, 0, 0}};
  glColor4ub(255, 255, 255, 255);
  polyline(seg, 2);
  end_object();
  EXPECT_GT(read_back().lit_in(0, 0, W, H), 50) << "compiled and executed";
  clear_3d_window();
  call_object(list);
  EXPECT_GT(read_back().lit_in(0, 0, W, H), 50);
  delete_object(list);
  EXPECT_FALSE(glIsList(list));
}

TEST_F(GlPrimitives, WholeWindowImageCopy) {
  Square sq(5000);
  uint8_t idx[4] = {0, 1, 2, 3};
  uint32_t table[256] = {0xff0000ffu, 0xff00ff00u, 0xffff0000u, 0xffffffffu};
  clear_color(0xff402010u);
  clear_3d_window();
  draw_color_quadmesh(2, 2, sq.v, idx, table, 255);
  Frame before = read_back();
  XImage* image = mesa_read_image();
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->width, W);
  EXPECT_EQ(image->height, H);
  clear_color(0xff000000u);
  clear_3d_window();
  // Depth test, fog, blending and lighting would alter the copy.
  glEnable(GL_DEPTH_TEST);
  glEnable(GL_FOG);
  glEnable(GL_BLEND);
  EXPECT_EQ(mesa_draw_image(image), 1);
  EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST)) << "state comes back";
  EXPECT_TRUE(glIsEnabled(GL_FOG));
  glDisable(GL_FOG);
  glDisable(GL_BLEND);
  Frame after = read_back();
  EXPECT_EQ(before.px, after.px);
  if (const char* dump = getenv("TALVOR_GL_DUMP")) write_ppm(after, dump);

  // A frame of another size is not restored.
  resize_3d_window(W, H - 1);
  clear_3d_window();
  EXPECT_EQ(mesa_draw_image(image), 0);
  resize_3d_window(W, H);
  XDestroyImage(image);
}

TEST_F(GlPrimitives, WideMeshDrawsEveryColumn) {
  // Wider than the 1000 columns the row lookup once allowed.
  const int cols = 1500;
  std::vector<int16_t> v(2 * cols * 3);
  std::vector<uint8_t> idx(2 * cols, 0);
  for (int r = 0; r < 2; r++)
    for (int c = 0; c < cols; c++) {
      v[(r * cols + c) * 3 + 0] = static_cast<int16_t>(-9000 + 18000 * c / (cols - 1));
      v[(r * cols + c) * 3 + 1] = static_cast<int16_t>(r ? 2000 : -2000);
      v[(r * cols + c) * 3 + 2] = 0;
    }
  uint32_t table[256];
  for (auto& t : table) t = 0xffffffffu;
  draw_color_quadmesh(2, cols, reinterpret_cast<const int16_t(*)[3]>(v.data()), idx.data(),
                      table, 255);
  Frame f = read_back();
  // From x = -0.9 to 0.9: pixels 6 to 121 of every row in the band.
  EXPECT_EQ(f.lit_in(7, 60, 121, 68), 114 * 8);
}

// One frame of several primitives together, written as a PPM when
// TALVOR_GL_DUMP_COMPOSITE names a file, for a look by eye.
TEST_F(GlPrimitives, CompositeFrame) {
  clear_color(0xff301010u);
  clear_3d_window();
  Square sq(6000);
  uint8_t idx[4] = {0, 1, 2, 3};
  uint32_t table[256] = {0xff0000ffu, 0xff00ff00u, 0xffff0000u, 0xffffffffu};
  draw_color_quadmesh(2, 2, sq.v, idx, table, 100);  // half the pixels
  float box[10][3] = {{-0.8f, -0.8f, 0}, {0.8f, -0.8f, 0}, {0.8f, 0.8f, 0}, {-0.8f, 0.8f, 0},
                      {-0.8f, -0.8f, 0}, {-999.0f, 0, 0}, {-0.8f, 0, 0}, {-0.7f, 0, 0},
                      {-999.0f, 0, 0}, {0.7f, 0, 0}};
  draw_multi_lines(9, box, 0xff00ffffu);
  draw_cursor(0, 0.5f, -0.5f, 0, 0xffff00ffu);
  set_2d();
  glColor4ub(255, 255, 255, 255);
  draw_text(20, 20, "T=12 ok");
  Frame f = read_back();
  EXPECT_GT(f.lit_in(20, 5, 90, 20), 30);
  expect_default_state("composite");
  if (const char* dump = getenv("TALVOR_GL_DUMP_COMPOSITE")) write_ppm(f, dump);
  clear_color(0xff000000u);
}
