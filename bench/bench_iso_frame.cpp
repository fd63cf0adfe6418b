// Isosurface frames as the program draws them (the 3-D pass and the
// overlay, at 800 x 600 on Mesa), with about 20000
// triangles (a sphere) and about 200000 (two busy surfaces, each at the
// task's limits), on 200 x 200 x 100 grids computed by the isosurface task.
// Needs an X display with GLX: $DISPLAY, or a private Xvfb started here.
//
// With TALVOR_PEER_DATA naming a folder, the set-up also writes there what
// bench/compare_peers.py gives VTK to draw the same frame: each case's
// surfaces ("iso_frame_<n>.bin": per surface the vertex and index counts,
// the packed color, the int16 vertices, int8 normals and int32 strip) and
// view ("iso_frame_<n>_view.bin": window width and height, background color,
// covered pixels, then the projection and model-view matrices as 16 doubles
// each, column-major).
//
//   build/bench/bench_iso_frame --benchmark_min_time=1
#include <benchmark/benchmark.h>

#include <GL/gl.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "api/graphics_api.h"
#include "api/redraw.h"
#include "api/talvor.h"
#include "api/view.h"
#include "engine/constants.h"
#include "engine/context.h"
#include "tlg/tlg.h"

#include "bench_display.h"
#include "bench_support.h"

namespace {

constexpr int NR = 200, NC = 200, NL = 100, W = 800, H = 600;

// The variables of the data set and the level of each surface.
enum Var { Sphere = 0, Busy = 1, Busy2 = 2 };
constexpr float LEVEL[3] = {20.0f, 0.1f, 0.3f};

float value(Var v, int i, int j, int k) {
  const float x = float(j), y = float(i), z = float(k);
  if (v == Sphere)
    return std::sqrt((x - 99.7f) * (x - 99.7f) + (y - 100.2f) * (y - 100.2f) +
                     (z - 49.6f) * (z - 49.6f));
  const float phase = v == Busy ? 0.5f : 1.7f;
  return std::sin(0.31f * x) + std::sin(0.27f * y + phase) + std::sin(0.37f * z + 0.11f * x);
}

bool write_data_set(const char* name) {
  const int nl[3] = {NL, NL, NL};
  const char names[3][10] = {"SPHERE", "BUSY", "BUSY2"};
  const int times[1] = {0}, dates[1] = {99001};
  float proj[MAXPROJARGS] = {50.0f, 100.0f, 0.1f, 0.1f};
  float vert[MAXVERTARGS] = {0.0f, 0.2f};
  if (!tlgCreate(name, 1, 3, NR, NC, nl, names, times, dates, 2, PROJ_LINEAR, proj, VERT_EQUAL_KM,
                 vert))
    return false;
  std::vector<float> g(size_t(NR) * NC * NL);
  bool ok = true;
  for (Var v : {Sphere, Busy, Busy2}) {
    for (int k = 0; k < NL; k++)
      for (int j = 0; j < NC; j++)
        for (int i = 0; i < NR; i++) g[i + size_t(NR) * (j + size_t(NC) * k)] = value(v, i, j, k);
    ok = tlgWrite(1, v + 1, g.data()) && ok;
  }
  return tlgClose() && ok;
}

bool ready = false;

bool set_up() {
  if (ready) return true;
  if (!talvor::bench::ensure_display()) return false;
  char name[1000];
  std::snprintf(name, sizeof name, "/tmp/bench_iso_frame_%d.tlg", int(getpid()));
  talvor::bench::quiet q;
  const bool written = write_data_set(name);
  bool ok = written && talvor_initialize(0) == 0 && talvor_init_begin(0) == 0 &&
            talvor_init_memory(0, 256) == 0 &&
            talvor_init_window(0, "bench_iso_frame", 0, 0, W, H) == 0 &&
            talvor_open_gridfile(0, name, 1) >= 0 && talvor_init_end(0) == 0;
  unlink(name);
  if (!ok) return false;
  for (Var v : {Sphere, Busy, Busy2}) {
    talvor_set_isosurface(0, v, LEVEL[v]);
    talvor_make_isosurface(0, 0, v, 1);
  }
  talvor_finish_work();
  talvor_graphics_mode(0, TALVOR_BOX, TALVOR_OFF);
  talvor_set_view(0, -60.0f, 0.0f, 20.0f, 0.9f, 0.0f, 0.0f, 0.0f);
  ready = true;
  return true;
}

void show(int which) {
  for (Var v : {Sphere, Busy, Busy2}) {
    const bool on = which == 2 ? false : which == 0 ? v == Sphere : v != Sphere;
    talvor_enable_graphics(0, TALVOR_ISOSURF, v, on ? TALVOR_ON : TALVOR_OFF);
  }
}

void export_case(const talvor_context* ctx, int which) {
  using talvor::bench::append;
  std::vector<char> out;
  for (Var v : {Sphere, Busy, Busy2}) {
    if (!ctx->DisplaySurf[v]) continue;
    const iso_graphic& s = ctx->Surf[v][0];
    const int32_t counts[2] = {s.numverts, s.numindex};
    append(out, counts, sizeof counts);
    append(out, &ctx->Color[v][0], 4);
    append(out, s.verts, size_t(s.numverts) * 6);
    append(out, s.norms, size_t(s.numverts) * 3);
    append(out, s.index, size_t(s.numindex) * 4);
  }
  const std::string tag = "iso_frame_" + std::to_string(which);
  talvor::bench::export_for_peers((tag + ".bin").c_str(), out.data(), out.size());
  talvor::bench::export_view(ctx, tag, W, H);
}

// One frame as the main loop draws it (0: the sphere, 1: the busy surfaces,
// 2: no surface), and the wait for the picture. The
// swap that shows it is left out: on Xvfb it is the X server's copy of the
// window, whatever drew the frame.
void BM_IsoFrame(benchmark::State& st) {
  if (!set_up()) return st.SkipWithError("no display with GLX, or the data set could not be made");
  const int which = int(st.range(0));
  talvor::bench::quiet q;
  show(which);
  talvor_context* ctx = talvor::api::context_at(0);
  long triangles = 0, vertices = 0;
  for (Var v : {Sphere, Busy, Busy2})
    if (ctx->DisplaySurf[v] && ctx->Surf[v][0].numindex > 2) {
      triangles += ctx->Surf[v][0].numindex - 2;
      vertices += ctx->Surf[v][0].numverts;
    }
  talvor_draw_frame(0, 0);
  glFinish();
  if (talvor::bench::exporting_for_peers()) export_case(ctx, which);
  for (auto _ : st) {
    talvor_draw_frame(0, 0);
    glFinish();
  }
  st.counters["fps"] = benchmark::Counter(double(st.iterations()), benchmark::Counter::kIsRate);
  st.counters["triangles"] = double(triangles);
  st.counters["vertices"] = double(vertices);
}
BENCHMARK(BM_IsoFrame)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
