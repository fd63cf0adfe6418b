// The volume is drawn from arrays, slice by slice, leaving out fully
// transparent quads where that changes nothing; the picture must be the one
// the quad strips drawn vertex by vertex give. Under a private Xvfb, a field
// with transparent stretches, an opaque square inside the box and views
// along every slicing direction, orthographic and in perspective, each
// frame compared pixel for pixel; also with the depth test off and with
// depth writes off, and for a field whose slices break into short strips.
// Drawn in bands by several threads, the colors and depths left in the
// window must be those of one context drawing the whole volume.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../engine/core_fixture.h"
#include "engine/context.h"
#include "engine/graphics.h"
#include "engine/grid_cache.h"
#include "engine/pool.h"
#include "engine/projection.h"
#include "engine/volume.h"
#include "render/gl_window.h"
#include "render/matrices.h"
#include "render/volume_bands.h"
#include "gl_read_back.h"
#include "volume_fixture.h"
#include "run.h"
#include "xvfb.h"

using namespace talvor::engine;

namespace {

constexpr int W = 220, H = 180;
constexpr int NR = 14, NC = 17, NL = 9;

// F: blobs of high values in a low background, a few missing samples. G:
// every third column high, so that the strips of a slice are short runs
// between left-out quads.
float field(int, int v, int r, int c, int k) {
  if (v == 1) return c % 3 == 0 ? 10.0f : 0.0f;
  if ((r * 5 + c * 3 + k) % 37 == 0) return 1.0e35f;
  const float dr = float(r) - 6.5f, dc = float(c) - 8.0f, dk = float(k) - 4.0f;
  const float blob = 10.0f - std::sqrt(dr * dr + dc * dc + 2.0f * dk * dk);
  return blob > 0.0f ? blob : 0.3f * float((r + c + k) % 3);
}

// The strips as the drawing rule states them: every row pair of every slice,
// each vertex's color from the table.
void reference_render(const volume_graphic& v, const uint32_t* table) {
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glEnable(GL_BLEND);
  for (int s = 0; s < v.slices; s++)
    for (int r = 0; r + 1 < v.rows; r++) {
      const int64_t n0 = (int64_t(s) * v.rows + r) * v.cols, n1 = n0 + v.cols;
      glBegin(GL_QUAD_STRIP);
      for (int c = 0; c < v.cols; c++)
        for (int64_t n : {n0 + c, n1 + c}) {
          glColor4ubv(reinterpret_cast<const GLubyte*>(&table[v.index[n]]));
          glVertex3fv(v.vertex[n]);
        }
      glEnd();
    }
  glDisable(GL_BLEND);
}

class VolumeArrays : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(render_test::open_graphics(server_));
    dir_ = new talvor::test::TempDir();
    talvor::test::grid_file_spec spec;
    spec.numtimes = 1;
    spec.numvars = 2;
    spec.nr = NR, spec.nc = NC;
    spec.nl = {NL, NL};
    spec.lowlev = {0, 0};
    spec.names = {"F", "G"};
    spec.value = field;
    const std::string file = dir_->file("vol.tlg");
    testing::internal::CaptureStdout();
    ASSERT_TRUE(talvor::test::write_grid_file(file, spec));
    ctx_ = render_test::open_volume_data_set(file, 0.9f, 0.7f, 0.4f, NR, NC, NL);
    const std::string log = testing::internal::GetCapturedStdout();
    ASSERT_NE(ctx_, nullptr) << log;
    for (int v = 0; v < 2; v++) ctx_->MinVal[v] = 0.0f, ctx_->MaxVal[v] = 10.0f;
    ASSERT_EQ(make_3d_window(ctx_, "volume", 0, 0, W, H), 1);
    set_current_window(ctx_);
    // The lowest fifth of the range and missing samples fully transparent.
    for (int i = 0; i < 256; i++) {
      const uint32_t a = i < 50 || i == 255 ? 0 : uint32_t(40 + i / 2);
      table_[i] = a << 24 | uint32_t(255 - i) << 16 | uint32_t(i / 2) << 8 | uint32_t(i);
    }
  }
  static void TearDownTestSuite() {
    if (ctx_) destroy_context(ctx_, 1);
    delete dir_;
    delete server_;
  }
  template <typename Draw>
  static std::vector<uint8_t> frame(int perspective, const float* ctm, Draw draw) {
    glDepthMask(GL_TRUE);  // the clear writes depth only through the mask
    clear_color(0xff203040u);
    clear_3d_window();
    set_3d(perspective, 0.0f, 1.0f, ctm);
    glColor4ub(230, 230, 40, 255);
    glBegin(GL_QUADS);  // an opaque square through the middle of the box
    glVertex3f(-0.3f, -0.3f, 0.05f);
    glVertex3f(0.4f, -0.3f, 0.0f);
    glVertex3f(0.4f, 0.3f, -0.05f);
    glVertex3f(-0.3f, 0.3f, 0.0f);
    glEnd();
    draw();
    return render_test::frame_pixels(current_ctx->WinWidth, current_ctx->WinHeight);
  }
  static talvor::test::Xvfb* server_;
  static talvor::test::TempDir* dir_;
  static talvor_context* ctx_;
  static uint32_t table_[256];
};
talvor::test::Xvfb* VolumeArrays::server_ = nullptr;
talvor::test::TempDir* VolumeArrays::dir_ = nullptr;
talvor_context* VolumeArrays::ctx_ = nullptr;
uint32_t VolumeArrays::table_[256];

using render_test::differing_pixels;

// The w x h depth buffer, rows from the bottom.
std::vector<uint32_t> frame_depths(int w, int h) {
  std::vector<uint32_t> z(static_cast<size_t>(w) * static_cast<size_t>(h));
  glFinish();
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glReadPixels(0, 0, w, h, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, z.data());
  return z;
}

// A frame's colors and depths.
using frame_and_depths = std::pair<std::vector<uint8_t>, std::vector<uint32_t>>;

// Draws a frame in `bands` bands (draw(bands) sets them and returns the
// frame) and expects it drawn so, with the colors and depths of `one`.
template <typename Draw>
void expect_bands_agree(const frame_and_depths& one, Draw&& draw, int bands) {
  const int64_t before = talvor::render::volume_frames_in_bands();
  const frame_and_depths got = draw(bands);
  EXPECT_EQ(talvor::render::volume_frames_in_bands(), before + 1) << bands << " bands";
  EXPECT_EQ(differing_pixels(one.first, got.first), 0) << bands << " bands";
  EXPECT_TRUE(one.second == got.second) << "depths differ with " << bands << " bands";
}

}  // namespace

TEST_F(VolumeArrays, EveryPixelAsTheStripsDrawnVertexByVertex) {
  // Views whose slices run along z, x and y, from either side.
  const float views[][3] = {{0, 0, 0},    {180, 0, 0},  {0, 90, 0},   {0, -90, 0},
                            {90, 0, 0},   {-90, 0, 0},  {-60, 0, 20}, {-30, 50, 10},
                            {120, -35, 70}, {-50, 40, 0}, {-40, 0, 45}, {60, 30, -20}};
  int seen[6] = {};
  for (int var : {0, 1})
  for (int depth : {0, 1, 2})  // depth test and writes on, test off, writes off
    for (int perspective : {0, 1})
      for (const auto& r : views) {
        SCOPED_TRACE(testing::Message() << "variable " << var << ", view " << r[0] << " " << r[1]
                                        << " " << r[2] << ", perspective " << perspective
                                        << ", depth " << depth);
        float ctm[16];
        make_matrix(r[0], r[1], r[2], 0.8f, 0.0f, 0.0f, 0.0f, ctm);
        auto state = [depth] {
          if (depth == 1) glDisable(GL_DEPTH_TEST);
          if (depth == 2) glDepthMask(GL_FALSE);
        };
        const auto got = frame(perspective, ctm, [&] {
          state();
          talvor::render::draw_volume(ctx_, 0, var, table_);
        });
        const volume_graphic& v = *ctx_->VolumeFlag;
        seen[v.dir]++;
        const auto want = frame(perspective, ctm, [&] {
          state();
          reference_render(v, table_);
        });
        const auto bare = frame(perspective, ctm, [&] {});
        EXPECT_GT(differing_pixels(want, bare), 1500);  // the volume is there to compare
        EXPECT_EQ(differing_pixels(want, got), 0);
      }
  for (int d = 0; d < 6; d++) EXPECT_GT(seen[d], 0) << "direction " << d << " never drawn";
}

TEST_F(VolumeArrays, BandsDrawnByThreadsLeaveTheColorsAndDepthsOfOneContext) {
  const float views[][3] = {{0, 0, 0},   {0, 90, 0},    {90, 0, 0},  {-60, 0, 20},
                            {-30, 50, 10}, {120, -35, 70}, {60, 30, -20}, {0, 0, 90}};
  // The depth test and writes on, the test off, writes off; depth cueing;
  // the alpha test of per-vertex transparency.
  auto state = [](int depth, int fog, int alpha) {
    if (depth == 1) glDisable(GL_DEPTH_TEST);
    if (depth == 2) glDepthMask(GL_FALSE);
    set_depthcue(fog);
    if (alpha) {
      glAlphaFunc(GL_GREATER, 0.3f);
      glEnable(GL_ALPHA_TEST);
    }
  };
  auto reset = [] {
    set_depthcue(0);
    glDisable(GL_ALPHA_TEST);
    glDepthMask(GL_TRUE);
  };
  long compared = 0;
  for (int var : {0, 1})
    for (int depth : {0, 1, 2})
      for (int perspective : {0, 1})
        for (const auto& r : views) {
          const int fog = (int(r[0]) / 30 + depth) % 2, alpha = var == 1 && depth == 0;
          SCOPED_TRACE(testing::Message() << "variable " << var << ", view " << r[0] << " "
                                          << r[1] << " " << r[2] << ", perspective "
                                          << perspective << ", depth " << depth << ", fog "
                                          << fog << ", alpha test " << alpha);
          float ctm[16];
          make_matrix(r[0], r[1], r[2], 0.8f, 0.0f, 0.0f, 0.0f, ctm);
          auto draw = [&](int bands) {
            talvor::render::set_volume_bands(bands, 0);
            auto px = frame(perspective, ctm, [&] {
              state(depth, fog, alpha);
              talvor::render::draw_volume(ctx_, 0, var, table_);
            });
            reset();
            return frame_and_depths(px, frame_depths(W, H));
          };
          const auto one = draw(1);
          for (int bands : {2, 3, 8}) {
            expect_bands_agree(one, draw, bands);
            compared++;
          }
        }
  EXPECT_EQ(compared, 2 * 3 * 2 * 8 * 3);
  // Started again after the threads are ended, the bands still agree.
  float ctm[16];
  make_matrix(-60, 0, 20, 0.8f, 0.0f, 0.0f, 0.0f, ctm);
  talvor::render::set_volume_bands(1, 0);
  const auto one = frame(0, ctm, [&] { talvor::render::draw_volume(ctx_, 0, 0, table_); });
  talvor::render::release_volume_bands();
  talvor::render::set_volume_bands(4, 0);
  const auto again = frame(0, ctm, [&] { talvor::render::draw_volume(ctx_, 0, 0, table_); });
  EXPECT_EQ(differing_pixels(one, again), 0);
  talvor::render::set_volume_bands(0);
}

namespace {

// GL state of the window's context that a banded frame must leave as one
// context's drawing does.
std::vector<float> state_left() {
  std::vector<float> s;
  auto floats = [&](GLenum name, int n) {
    float f[4] = {};
    glGetFloatv(name, f);
    s.insert(s.end(), f, f + n);
  };
  floats(GL_CURRENT_COLOR, 4);
  floats(GL_CURRENT_RASTER_POSITION, 4);
  floats(GL_SCISSOR_BOX, 4);
  for (GLenum name : {GL_READ_BUFFER, GL_DRAW_BUFFER, GL_PACK_ALIGNMENT, GL_UNPACK_ALIGNMENT,
                      GL_PACK_ROW_LENGTH, GL_UNPACK_ROW_LENGTH, GL_TEXTURE_BINDING_2D,
                      GL_READ_FRAMEBUFFER_BINDING, GL_DRAW_FRAMEBUFFER_BINDING,
                      GL_BLEND_SRC_RGB, GL_BLEND_DST_RGB, GL_DEPTH_FUNC, GL_MATRIX_MODE})
    floats(name, 1);
  for (GLenum cap : {GL_SCISSOR_TEST, GL_BLEND, GL_DEPTH_TEST, GL_ALPHA_TEST, GL_FOG, GL_DITHER,
                     GL_TEXTURE_2D, GL_VERTEX_ARRAY, GL_COLOR_ARRAY,
                     GL_PRIMITIVE_RESTART_FIXED_INDEX})
    s.push_back(glIsEnabled(cap) ? 1.0f : 0.0f);
  s.push_back(float(glGetError()));
  return s;
}

// A volume of nothing but its buffers: slices of a rows x cols grid over
// the box, with a few corners that cannot be placed in the window's rows
// (not a number, huge, just in front of the eye, behind it).
struct odd_volume {
  static constexpr int S = 5, R = 12, C = 40;
  std::vector<std::array<float, 3>> vertex;
  std::vector<uint8_t> index;
  volume_graphic v{};
  odd_volume() {
    vertex.resize(size_t(S) * R * C);
    index.resize(vertex.size());
    for (int s = 0; s < S; s++)
      for (int r = 0; r < R; r++)
        for (int c = 0; c < C; c++) {
          const size_t n = (size_t(s) * R + r) * C + c;
          vertex[n] = {-0.9f + 1.8f * float(c) / (C - 1), -0.7f + 1.4f * float(r) / (R - 1),
                       -0.4f + 0.8f * float(s) / (S - 1)};
          index[n] = uint8_t(60 + (r * 7 + c * 3 + s * 11) % 190);
        }
    auto at = [&](int s, int r, int c) -> std::array<float, 3>& {
      return vertex[(size_t(s) * R + r) * C + c];
    };
    at(1, 3, 5) = {std::nanf(""), 0.1f, 0.0f};
    at(2, 6, 20) = {0.1f, 1.0e30f, 0.0f};
    at(2, 9, 36) = {0.1f, -3.0e7f, 0.1f};
    at(3, 2, 33) = {0.2f, -0.3f, 3.9f};  // a tenth in front of the eye
    at(4, 8, 10) = {0.3f, 0.2f, 6.0f};   // behind the eye
    v.dir = 0, v.valid = 1, v.slices = S, v.rows = R, v.cols = C;
    v.vertex = reinterpret_cast<float(*)[3]>(vertex.data());
    v.index = index.data();
  }
};

}  // namespace

TEST_F(VolumeArrays, BandsAgreeWhereTheRowsOfQuadsAreHardToKnow) {
  struct band_case {
    const char* what;
    int perspective;
    float rot[3], scale, trans[3];
    bool odd;  // the odd volume, else the data set's
  };
  const band_case cases[] = {
      {"the eye inside the box, slices across the view", 1, {0, 90, 0}, 5.0f, {0, 0, 0}, false},
      {"the eye inside the box, slices along the view", 1, {0, 0, 0}, 12.0f, {0, 0, 0}, false},
      {"the eye inside the box, turned", 1, {-30, 50, 10}, 7.0f, {0.2f, -0.1f, 0}, false},
      {"a strong zoom, orthographic", 0, {-30, 50, 10}, 6.0f, {0.3f, 0.5f, 0}, false},
      {"a strong zoom, perspective", 1, {120, -35, 70}, 2.5f, {0, 0, 0}, false},
      {"the volume in the top rows", 0, {-60, 0, 20}, 0.25f, {0, 1.0f, 0}, false},
      {"the volume in fewer rows than bands", 0, {0, 0, 0}, 0.012f, {0, 0, 0}, false},
      {"the volume wholly above the window", 0, {0, 0, 0}, 0.5f, {0, 3.0f, 0}, false},
      {"the volume wholly below the window", 1, {-60, 0, 20}, 0.8f, {0, -4.0f, 0}, false},
      {"corners not a number, huge, at and behind the eye", 1, {0, 0, 0}, 0.8f, {0, 0, 0}, true},
      {"the same corners, orthographic", 0, {0, 0, 0}, 0.8f, {0, 0, 0}, true},
  };
  odd_volume odd;
  for (const band_case& k : cases) {
    SCOPED_TRACE(k.what);
    float ctm[16];
    make_matrix(k.rot[0], k.rot[1], k.rot[2], k.scale, k.trans[0], k.trans[1], k.trans[2], ctm);
    std::vector<float> left;
    auto draw = [&](int bands) {
      talvor::render::set_volume_bands(bands, 0);
      auto px = frame(k.perspective, ctm, [&] {
        // Not the alignments the read-back and write-back set.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 2);
        if (k.odd)
          talvor::render::render_volume(ctx_, &odd.v, table_);
        else
          talvor::render::draw_volume(ctx_, 0, 0, table_);
        left = state_left();
      });
      return frame_and_depths(px, frame_depths(W, H));
    };
    const auto one = draw(1);
    const std::vector<float> one_left = left;
    for (int bands : {2, 3, 8}) {
      expect_bands_agree(one, draw, bands);
      EXPECT_EQ(one_left, left) << "GL state left differs with " << bands << " bands";
    }
  }
  talvor::render::set_volume_bands(0);
}

TEST_F(VolumeArrays, BandsAgreeInTwoWindowsOfOtherSizesDrawnInTurn) {
  // A second data set on the same display, in a window of another size: the
  // band threads' framebuffers are made again at every change of window.
  testing::internal::CaptureStdout();
  talvor_context* other =
      render_test::open_volume_data_set(dir_->file("vol.tlg"), 0.9f, 0.7f, 0.4f, NR, NC, NL);
  const std::string log = testing::internal::GetCapturedStdout();
  ASSERT_NE(other, nullptr) << log;
  for (int v = 0; v < 2; v++) other->MinVal[v] = 0.0f, other->MaxVal[v] = 10.0f;
  ASSERT_EQ(make_3d_window(other, "other", 0, 0, 150, 236), 1);
  float ctm[16];
  make_matrix(-30, 50, 10, 0.8f, 0.0f, 0.0f, 0.0f, ctm);
  for (int turn = 0; turn < 6; turn++) {
    talvor_context* c = turn % 2 ? other : ctx_;
    SCOPED_TRACE(testing::Message() << "turn " << turn);
    set_current_window(c);
    const int w = c->WinWidth, h = c->WinHeight;
    auto draw = [&](int bands) {
      talvor::render::set_volume_bands(bands, 0);
      auto px = frame(turn % 3 == 2, ctm,
                      [&] { talvor::render::draw_volume(c, 0, turn / 3, table_); });
      return frame_and_depths(px, frame_depths(w, h));
    };
    expect_bands_agree(draw(1), draw, 3 + turn % 2);
  }
  set_current_window(ctx_);
  destroy_context(other, 1);
  talvor::render::set_volume_bands(0);
}
