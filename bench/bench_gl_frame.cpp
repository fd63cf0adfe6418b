// The GL layer's hot paths: the frame cache's whole-window copy (read back
// and restore of a 1280 x 1024 back buffer), a 200 x 200 colored slice, a
// long isosurface strip, and the CPU view matrices used by picking.
//
// Needs an X display with GLX (Mesa's software renderer under Xvfb):
//   Xvfb :9 -screen 0 1280x1024x24 &  DISPLAY=:9 build/bench/bench_gl_frame
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstdint>
#include <vector>

#include "engine/context.h"
#include "render/gl_window.h"
#include "render/matrices.h"
#include "render/primitives.h"

namespace {

// Opens the window on the first call and hands the same context to later callers, whatever size
// they pass. The window is made current here, which the GL calls in the benchmarks depend on.
talvor_context* window_context(int width, int height) {
  static talvor_context* ctx = nullptr;
  if (ctx) return ctx;
  // A trial connection, closed at once: without a display the benchmarks are skipped before any
  // graphics setup is tried.
  Display* probe = XOpenDisplay(nullptr);
  if (!probe) return nullptr;
  XCloseDisplay(probe);
  init_graphics();
  ctx = static_cast<talvor_context*>(calloc(1, sizeof(talvor_context)));
  if (!make_3d_window(ctx, "bench", 0, 0, width, height)) return nullptr;
  set_current_window(ctx);
  return ctx;
}

void BM_FrameCopy(benchmark::State& state) {
  talvor_context* ctx = window_context(1280, 1000);
  if (!ctx) {
    state.SkipWithError("no X display with GLX");
    return;
  }
  for (auto _ : state) {
    // mesa_read_image yields a new image on each pass, so its release is part of the measured
    // copy.
    XImage* image = mesa_read_image();
    mesa_draw_image(image);
    // GL may queue commands and return early; waiting here charges the drawing to the pass that
    // issued it.
    glFinish();
    XDestroyImage(image);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FrameCopy)->Unit(benchmark::kMillisecond);

void BM_ColoredSlice200(benchmark::State& state) {
  talvor_context* ctx = window_context(1280, 1000);
  if (!ctx) {
    state.SkipWithError("no X display with GLX");
    return;
  }
  const int n = 200;
  std::vector<int16_t> v(n * n * 3);
  std::vector<uint8_t> idx(n * n);
  for (int r = 0; r < n; r++)
    for (int c = 0; c < n; c++) {
      // Coordinates run from -9000 to 8910 in steps of 90, well inside int16_t.
      v[(r * n + c) * 3 + 0] = static_cast<int16_t>(-9000 + 90 * c);
      v[(r * n + c) * 3 + 1] = static_cast<int16_t>(-9000 + 90 * r);
      v[(r * n + c) * 3 + 2] = 0;
      // r + c reaches 398, and the remainder keeps indices within 0 to 254, so entry 255 is not
      // used.
      idx[r * n + c] = static_cast<uint8_t>((r + c) % 255);
    }
  uint32_t table[256];
  // A gray ramp with the top byte full: the product repeats i in the three low bytes, so i = 128
  // gives 0xff808080.
  for (int i = 0; i < 256; i++) table[i] = 0xff000000u | (i * 0x010101u);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  for (auto _ : state) {
    // The flat vector is viewed as rows of three, which matches the x, y, z order it was filled
    // in.
    draw_color_quadmesh(n, n, reinterpret_cast<const int16_t(*)[3]>(v.data()), idx.data(), table,
                        255);
    glFinish();
  }
}
BENCHMARK(BM_ColoredSlice200)->Unit(benchmark::kMillisecond);

void BM_IsosurfaceStrip(benchmark::State& state) {
  talvor_context* ctx = window_context(1280, 1000);
  if (!ctx) {
    state.SkipWithError("no X display with GLX");
    return;
  }
  const int n = static_cast<int>(state.range(0));
  std::vector<int16_t> v(n * 3);
  std::vector<int8_t> nrm(n * 3);
  std::vector<int> index(n);
  for (int i = 0; i < n; i++) {
    // Successive vertices share an x in pairs and alternate between two y values 300 apart, which
    // makes a zigzag strip. After 36000 vertices x starts over and y moves up by 300: vertex 0 is
    // at (-9000, -9000), vertex 36000 at (-9000, -8700).
    v[i * 3 + 0] = static_cast<int16_t>(-9000 + (i / 2) % 18000);
    v[i * 3 + 1] = static_cast<int16_t>((i % 2) * 300 - 9000 + (i / 36000) * 300);
    v[i * 3 + 2] = 0;
    // The other two components stay zero from the vector's construction, so every normal points
    // along z.
    nrm[i * 3 + 2] = 125;
    index[i] = i;
  }
  for (auto _ : state) {
    draw_isosurface(n, index.data(), reinterpret_cast<const int16_t(*)[3]>(v.data()),
                    reinterpret_cast<const int8_t(*)[3]>(nrm.data()), 0xff00ff00u);
    glFinish();
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_IsosurfaceStrip)->Arg(5000)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond);

// Does without window_context, so it runs even where the drawing benchmarks are skipped.
void BM_ProjectUnproject(benchmark::State& state) {
  float ctm[16];
  make_matrix(-60, 10, 30, 0.9f, 0.05f, -0.1f, 0, ctm);
  auto view = talvor::render::compute_view(1, 0.1f, 1.3f, ctm, 1280, 1000);
  int vp[4] = {0, 0, 1280, 1000};
  double x, y, z, a, b, c;
  for (auto _ : state) {
    talvor::render::project_point(view.model, view.proj, vp, 0.3, -0.2, 0.1, &x, &y, &z);
    // Takes the window coordinates just computed, so a, b, c should come back close to 0.3, -0.2,
    // 0.1.
    talvor::render::unproject_point(view.model, view.proj, vp, x, y, z, &a, &b, &c);
    // The sum uses all three results, so the compiler cannot drop any of them.
    benchmark::DoNotOptimize(a + b + c);
  }
}
BENCHMARK(BM_ProjectUnproject);

}  // namespace
