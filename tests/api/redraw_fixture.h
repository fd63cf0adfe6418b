// Shared by the redraw and frame tests: a private Xvfb, sample data made by
// make_sample, one context opened on it through the interface with a
// window of a given size, and the back buffer read back as packed colors.
#pragma once

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "api/colors.h"
#include "api/graphics_api.h"
#include "api/vars.h"
#include "api/window_api.h"
#include "api/redraw.h"
#include "api/talvor.h"
#include "engine/box.h"
#include "engine/context.h"
#include "render/gl_window.h"
#include "run.h"
#include "xvfb.h"

namespace talvor::test {

inline std::string capture_stdout(const std::function<void()>& f) {
  testing::internal::CaptureStdout();
  f();
  return testing::internal::GetCapturedStdout();
}

// A packed color (red in the low byte) per pixel, bottom row first.
struct Pixels {
  int width = 0, height = 0;
  std::vector<uint32_t> p;
  uint32_t at(int x, int y) const { return p[static_cast<size_t>(y) * width + x]; }
  static int r(uint32_t c) { return c & 0xff; }
  static int g(uint32_t c) { return (c >> 8) & 0xff; }
  static int b(uint32_t c) { return (c >> 16) & 0xff; }
  int count(const std::function<bool(uint32_t)>& f) const {
    int n = 0;
    for (uint32_t c : p) n += f(c) ? 1 : 0;
    return n;
  }
};

// One Xvfb, one sample file and one start of the interface for the whole
// test program; the server is stopped by its PID at the end.
class FrameEnv : public testing::Environment {
 public:
  void SetUp() override {
    server = new Xvfb();
    ASSERT_TRUE(server->ok()) << server->error();
    setenv("DISPLAY", server->display().c_str(), 1);
    dir = new TempDir();
    sample = dir->file("sample.tlg");
    auto r = run({program("make_sample"), "-o", sample, "-rows", "30", "-cols", "40", "-levels",
                  "10", "-times", "4"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    capture_stdout([] { talvor_initialize(0); });
  }
  void TearDown() override {
    capture_stdout([] { talvor_terminate(1); });
    delete dir;
    delete server;
  }
  static inline Xvfb* server = nullptr;
  static inline TempDir* dir = nullptr;
  static inline std::string sample;
};

inline testing::Environment* const frame_env = testing::AddGlobalTestEnvironment(new FrameEnv);

class Frame : public testing::Test {
 protected:
  static inline const std::string& sample_ = FrameEnv::sample;

  // Opens the sample in slot 0 with a width x height window; extra runs
  // between the beginning of initialisation and the grid file.
  talvor_context* open(int width = 200, int height = 200,
                       const std::function<void(int)>& extra = nullptr) {
    std::string out = capture_stdout([&] {
      EXPECT_EQ(talvor_init_begin(0), TALVOR_OK);
      if (extra) extra(0);
      EXPECT_EQ(talvor_init_window(0, "frame test", 0, 0, width, height), TALVOR_OK);
      EXPECT_GE(talvor_open_gridfile(0, sample_.c_str(), 1), 0);
      EXPECT_EQ(talvor_init_end(0), TALVOR_OK);
    });
    talvor_context* ctx = talvor::api::context_at(0);
    EXPECT_NE(ctx, nullptr) << out;
    return ctx;
  }

  // Draws the frame (not animating unless said) and reads the back buffer.
  static Pixels draw(int animflag = 0) {
    talvor_draw_frame(0, animflag);
    return back_buffer();
  }

  static Pixels back_buffer() {
    talvor_context* ctx = talvor::api::context_at(0);
    Pixels px;
    px.width = ctx->WinWidth;
    px.height = ctx->WinHeight;
    px.p.resize(static_cast<size_t>(px.width) * px.height);
    glFinish();
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, px.width, px.height, GL_RGBA, GL_UNSIGNED_BYTE, px.p.data());
    return px;
  }

  // Makes and shows the isosurface of var at level for the current step.
  static void iso(int var, float level) {
    talvor_context* ctx = talvor::api::context_at(0);
    capture_stdout([&] {
      talvor_set_isosurface(0, var, level);
      talvor_make_isosurface(0, ctx->CurTime, var, 1);
      talvor_finish_work();
    });
    talvor_enable_graphics(0, TALVOR_ISOSURF, var, TALVOR_ON);
  }

};

}  // namespace talvor::test
