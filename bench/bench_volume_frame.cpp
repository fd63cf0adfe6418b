// Volume-rendered frames as the program draws them (the 3-D pass and the
// overlay at 800 x 600 on Mesa, the box off), with the demo's tilted view:
// variable T of the sample data set (60 x 80 x 20) and the 200 x 200 x 100
// field of the other benchmarks with their default volume color table, and
// the large field once more with the lower half of its range fully
// transparent (a scientist hiding the background); the large field once
// more drawn in one GL context, as it is drawn where the processors are too
// few to share the frame out in bands. The first frame of each builds the
// buffers; the ones timed only draw them. Needs an X display with GLX: $DISPLAY, or a private Xvfb
// started here.
//
// With TALVOR_PEER_DATA naming a folder, the set-up also writes there what
// bench/compare_peers.py gives VTK's ray caster: "volume_<n>.bin" holds
// rows, columns and levels (int32), Xmin, Xmax, Ymin, Ymax, the variable's
// minimum and maximum (float), the box z of every level (float), the 256
// packed colors of the table, then the decoded grid (float, rows fastest);
// "volume_<n>_view.bin" is laid out as bench_iso_frame's view file.
//
//   build/bench/bench_volume_frame --benchmark_min_time=1
#include <benchmark/benchmark.h>

#include <GL/gl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "api/defaults.h"
#include "api/redraw.h"
#include "api/talvor.h"
#include "api/view.h"
#include "engine/constants.h"
#include "engine/context.h"
#include "engine/grid_cache.h"
#include "engine/transforms.h"
#include "render/volume_bands.h"

#include "bench_display.h"
#include "bench_support.h"

namespace {

constexpr int W = 800, H = 600;
// Context slots: 0 the sample, 1 the large field. The variable drawn.
constexpr int VAR[2] = {3, 0};

// The volume table of case 2: the default one, with no opacity below the
// middle of the range.
void hide_lower_half(uint32_t* table) {
  for (int i = 0; i < 127; i++) table[i] &= 0x00ffffffu;
}

bool opened[2] = {false, false};

bool open_data_set(int which) {
  if (opened[which]) return true;
  if (!talvor::bench::ensure_display()) return false;
  static bool initialized = false;
  talvor::bench::quiet q;
  if (!initialized) talvor_initialize(0);
  initialized = true;
  const std::string file = "/tmp/bench_volume_frame_" + std::to_string(getpid()) + "_" +
                           std::to_string(which) + ".tlg";
  const bool made = which == 0 ? talvor::bench::run_program({talvor::bench::exe_dir() +
                                                             "/../bin/make_sample", "-o", file})
                               : talvor::bench::write_largest_grid(file.c_str());
  const bool ok = made && talvor_init_begin(which) == 0 &&
                  talvor_init_memory(which, which == 0 ? 64 : 256) == 0 &&
                  talvor_init_window(which, "bench_volume_frame", 0, 0, W, H) == 0 &&
                  talvor_open_gridfile(which, file.c_str(), 1) >= 0 && talvor_init_end(which) == 0;
  unlink(file.c_str());
  if (!ok) return false;
  int possible = 0;
  if (talvor_check_volume(which, &possible) != 0 || !possible) return false;
  talvor::api::init_data_set_color_tables(which);
  talvor_graphics_mode(which, TALVOR_BOX, TALVOR_OFF);
  talvor_set_view(which, -60.0f, 0.0f, 20.0f, 0.9f, 0.0f, 0.0f, 0.0f);
  talvor_set_volume(which, VAR[which]);
  opened[which] = true;
  return true;
}

void export_case(talvor_context* ctx, int which, int slot) {
  const int var = VAR[slot];
  float* g = talvor::engine::get_grid(ctx, ctx->CurTime, var);
  if (!g) return;
  using talvor::bench::append;
  std::vector<char> out;
  const int32_t dims[3] = {ctx->Nr, ctx->Nc, ctx->Nl[var]};
  append(out, dims, sizeof dims);
  const float box[6] = {ctx->Xmin, ctx->Xmax, ctx->Ymin, ctx->Ymax, ctx->MinVal[var],
                        ctx->MaxVal[var]};
  append(out, box, sizeof box);
  for (int k = 0; k < ctx->Nl[var]; k++) {
    const float z = talvor::engine::gridlevel_to_z(ctx, ctx->CurTime, var,
                                                   static_cast<float>(ctx->LowLev[var] + k));
    append(out, &z, sizeof z);
  }
  append(out, ctx->VolumeColors[var], sizeof ctx->VolumeColors[var]);
  append(out, g, sizeof(float) * size_t(ctx->Nr) * ctx->Nc * ctx->Nl[var]);
  talvor::engine::release_grid(ctx, ctx->CurTime, var, g);
  const std::string tag = "volume_" + std::to_string(which);
  talvor::bench::export_for_peers((tag + ".bin").c_str(), out.data(), out.size());
  talvor::bench::export_view(ctx, tag, W, H);
}

// 0: the sample's T, 1: the 200 x 200 x 100 field, 2: the same with the
// lower half of the range transparent, 3: the field in one GL context.
void BM_VolumeFrame(benchmark::State& st) {
  const int which = int(st.range(0)), slot = which == 0 ? 0 : 1;
  talvor::render::set_volume_bands(which == 3 ? 1 : 0);
  if (!open_data_set(slot))
    return st.SkipWithError("no display with GLX, or the data set could not be made");
  talvor::bench::quiet q;
  talvor_context* ctx = talvor::api::context_at(slot);
  talvor::api::init_var_color_tables(slot, VAR[slot]);
  if (which == 2) hide_lower_half(ctx->VolumeColors[VAR[slot]]);
  talvor_draw_frame(slot, 0);  // builds the buffers
  glFinish();
  if (talvor::bench::exporting_for_peers() && which != 3) export_case(ctx, which, slot);
  for (auto _ : st) {
    talvor_draw_frame(slot, 0);
    glFinish();
  }
  st.counters["fps"] = benchmark::Counter(double(st.iterations()), benchmark::Counter::kIsRate);
  st.counters["samples"] = double(ctx->Nr) * ctx->Nc * ctx->Nl[VAR[slot]];
  talvor::render::set_volume_bands(0);
}
BENCHMARK(BM_VolumeFrame)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Arg(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
