// A background color set through the interface is what an empty frame
// shows, read back from the window's back buffer under a private Xvfb; and
// a font change after the window exists goes to the window layer.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cstdint>
#include <string>
#include <vector>

#include "api/colors.h"
#include "api/redraw.h"
#include "interface_fixture.h"
#include "xvfb.h"

using namespace apia;

namespace {

// The tests share one X server and one temporary directory, built once for the suite, but each
// test opens context 0 again through open_with_window.
class Background : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    server_ = new talvor::test::Xvfb();
    ASSERT_TRUE(server_->ok()) << server_->error();
    // DISPLAY has to name the private server before a window is opened, because Xlib looks there
    // when it is given no display name.
    setenv("DISPLAY", server_->display().c_str(), 1);
    dir_ = new talvor::test::TempDir();
    write_grid(dir_->file("grid.tlg"));
    capture_stdout([] { talvor_initialize(0); });
  }
  static void TearDownTestSuite() {
    // Contexts go first, then the library, then the server: a window has to be closed while its X
    // server still runs.
    capture_stdout([] {
      for (int i = 0; i < 6; i++) talvor_destroy_context(i, 1);
      talvor_terminate(1);
    });
    delete dir_;
    delete server_;
  }

  // A function that returns a value cannot use gtest's ASSERT macros in its body, so failures are
  // recorded with EXPECT and the callers check the pointer for null.
  static talvor_context* open_with_window() {
    std::string out = capture_stdout([] {
      EXPECT_EQ(talvor_init_begin(0), 0);
      EXPECT_EQ(talvor_init_memory(0, 16), 0);
      EXPECT_EQ(talvor_init_window(0, "background", 0, 0, 64, 48), 0);
      EXPECT_EQ(talvor_open_gridfile(0, dir_->file("grid.tlg").c_str(), 0), 0);
      EXPECT_EQ(talvor_init_end(0), 0);
    });
    talvor_context* ctx = talvor::api::context_at(0);
    EXPECT_NE(ctx, nullptr) << out;
    return ctx;
  }

  static talvor::test::Xvfb* server_;
  static talvor::test::TempDir* dir_;
};
talvor::test::Xvfb* Background::server_ = nullptr;
talvor::test::TempDir* Background::dir_ = nullptr;

}  // namespace

TEST_F(Background, EmptyFrameShowsTheBackgroundColor) {
  talvor_context* ctx = open_with_window();
  ASSERT_NE(ctx, nullptr);
  // Nothing but the background: no box, clock or other overlay.
  for (int mode : {TALVOR_BOX, TALVOR_CLOCK, TALVOR_INFO, TALVOR_LEGENDS, TALVOR_CURSOR})
    capture_stdout([&] { talvor_graphics_mode(0, mode, TALVOR_OFF); });
  ASSERT_EQ(talvor_set_color(0, TALVOR_BACKGROUND, 0, 0.2f, 0.4f, 0.6f, 1.0f), 0);
  EXPECT_EQ(ctx->BgColor, 0xff996633u) << "51, 102, 153 packed, red lowest";

  capture_stdout([] { talvor_draw_frame(0, 0); });
  float clear[4];
  glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
  EXPECT_NEAR(clear[0], 51 / 255.0f, 1e-3);
  EXPECT_NEAR(clear[1], 102 / 255.0f, 1e-3);
  EXPECT_NEAR(clear[2], 153 / 255.0f, 1e-3);

  const int w = ctx->WinWidth, h = ctx->WinHeight;
  ASSERT_GT(w, 0);
  std::vector<uint32_t> px(static_cast<size_t>(w) * h);
  glFinish();
  glReadBuffer(GL_BACK);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
  int background = 0;
  // GL delivers the bytes as red, green, blue, alpha, which a little-endian word holds with red
  // lowest, so 51, 102, 153 reads as 0x996633. Alpha is masked off because a window need not store
  // it.
  for (uint32_t c : px) background += (c & 0xffffffu) == 0x996633u ? 1 : 0;
  EXPECT_EQ(background, w * h) << "every pixel of the empty frame";

  // Another color, another frame.
  ASSERT_EQ(talvor_set_color(0, TALVOR_BACKGROUND, 0, 1.0f, 0.0f, 0.5f, 1.0f), 0);
  capture_stdout([] { talvor_draw_frame(0, 0); });
  glFinish();
  glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
  // Red 1.0 gives 0xff, green gives 0 and blue 0.5 x 255 = 127.5 is cut to 0x7f. The first pixel
  // and a middle one stand for the frame.
  EXPECT_EQ(px[0] & 0xffffffu, 0x7f00ffu);
  EXPECT_EQ(px[px.size() / 2] & 0xffffffu, 0x7f00ffu);
}

TEST_F(Background, FontAfterTheWindowExists) {
  talvor_context* ctx = open_with_window();
  ASSERT_NE(ctx, nullptr);
  // Initialisation is over here, so the font call cannot take the store-only route that applies
  // between talvor_init_begin and talvor_init_end.
  ASSERT_EQ(ctx->InsideInit, 0);
  std::string out = capture_stdout([] { EXPECT_EQ(talvor_font(0, "fixed", 13), 0); });
  EXPECT_STREQ(ctx->FontName, "fixed") << out;
}
