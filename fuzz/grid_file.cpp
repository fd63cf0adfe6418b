// The grid file reader (tagged format and the older "grpak" format, which
// the same open recognises by its first word): the library's open, check,
// dump and grid reads, then the visualizer's opening of the file into a
// context and its grid cache, with a pool and without one.
#include <cstdio>
#include <memory>
#include <vector>

#include "../tests/util/grpak_fixture.h"
#include "engine/context.h"
#include "engine/grid_cache.h"
#include "harness.h"
#include "tlg/tlg.h"

namespace talvor::fuzz {
namespace {

// Grids read per input: enough to reach every variable of two steps.
constexpr int MAX_STEPS_READ = 2;

bool within_limits(const tlgstruct& s, int v) {
  return s.Nr >= 1 && s.Nr <= MAXROWS && s.Nc >= 1 && s.Nc <= MAXCOLUMNS && s.Nl[v] >= 1 &&
         s.Nl[v] <= MAXLEVELS;
}

// True when the library opened the file.
bool library_reads(const std::string& path) {
  static tlgstruct rec;  // 53 kB: not on the stack
  if (!tlgOpenFile(path.c_str(), &rec)) return false;
  tlgVerifyStruct(&rec);
  tlgPrintStruct(&rec);
  const int steps = rec.NumTimes < MAX_STEPS_READ ? rec.NumTimes : MAX_STEPS_READ;
  for (int t = 0; t < steps; t++) {
    for (int v = 0; v < rec.NumVars && v < MAXVARS; v++) {
      // A caller sizes its array from the header; one that would not fit
      // the format's limits is no grid any caller reads.
      if (!within_limits(rec, v)) continue;
      std::vector<float> grid(size_t(rec.Nr) * size_t(rec.Nc) * size_t(rec.Nl[v]));
      tlgReadGrid(&rec, t, v, grid.data());
    }
  }
  tlgCloseFile(&rec);
  return true;
}

talvor_context* pooled = nullptr;
talvor_context* plain = nullptr;

void context_reads(talvor_context* c, const std::string& path) {
  using namespace talvor::engine;
  if (!open_data_set(c, path, false)) return;
  preload_cache(c);
  for (int t = 0; t < c->NumTimes && t < MAX_STEPS_READ; t++) {
    for (int v = 0; v < c->NumVars; v++) {
      if (float* g = get_grid(c, t, v)) release_grid(c, t, v, g);
      get_grid_value(c, t, v, c->Nr - 1, c->Nc - 1, c->LowLev[v] + c->Nl[v] - 1);
      interpolate_grid_value(c, t, v, 0.5f, 0.5f, static_cast<float>(c->LowLev[v]) + 0.5f);
    }
  }
}

void one(const uint8_t* data, size_t size) {
  const std::string& path = input_file(data, size);
  // The visualizer opens through the library: what it refuses goes no further.
  if (!library_reads(path)) return;
  context_reads(pooled, path);
  context_reads(plain, path);
}

void init() {
  if (pooled) return;
  pooled = must(new_context_with_pool(2));
  plain = must(new_context_with_pool(0));
}

// Seeds of the tagged format: the sample in every compression, and files
// with another projection and vertical system written through the library.
void tagged_seeds(const std::string& dir) {
  for (int mode : {1, 2, 4}) write_sample_grid(dir + "/sample_mode" + std::to_string(mode), mode);
  struct shape {
    const char* name;
    int projection, vertical;
    std::vector<float> proj, vert;
  };
  const shape shapes[] = {
      {"lambert_mb", 2, 3, {60, 30, -50, 25, 90, 100}, {0.1f, 0.8f, 1.5f}},
      {"stereo_km", 3, 2, {60, 90, 1.5f, 2.5f, 100}, {0.0f, 0.5f, 1.5f}},
      {"rotated_generic", 4, 0, {10, 20, 0.5f, 0.5f, 40, -10, 30}, {0.0f, 1.0f}},
  };
  for (const shape& sh : shapes) {
    auto s = std::make_unique<tlgstruct>();
    tlgInitStruct(s.get());
    s->NumTimes = 2;
    s->NumVars = 2;
    s->Nr = 3;
    s->Nc = 4;
    for (int v = 0; v < 2; v++) {
      s->Nl[v] = 3 - v;
      s->LowLev[v] = v;
      std::snprintf(s->VarName[v], sizeof s->VarName[v], "V%d", v);
      std::snprintf(s->Units[v], sizeof s->Units[v], "m/s");
    }
    for (int t = 0; t < 2; t++) {
      s->TimeStamp[t] = 120000 + 100 * t;
      s->DateStamp[t] = 95032;
    }
    s->CompressMode = 2;
    s->Projection = sh.projection;
    for (size_t i = 0; i < sh.proj.size(); i++) s->ProjArgs[i] = sh.proj[i];
    s->VerticalSystem = sh.vertical;
    for (size_t i = 0; i < sh.vert.size(); i++) s->VertArgs[i] = sh.vert[i];
    const std::string path = dir + "/" + sh.name;
    if (tlgCreateFile(path.c_str(), s.get()) != 1) continue;
    for (int t = 0; t < 2; t++)
      for (int v = 0; v < 2; v++) {
        std::vector<float> g(size_t{3} * 4 * size_t(s->Nl[v]));
        for (size_t i = 0; i < g.size(); i++) g[i] = static_cast<float>(i) * 0.5f - t;
        tlgWriteGrid(s.get(), t, v, g.data());
      }
    tlgCloseFile(s.get());
  }
}

// Seeds of the older format: every variant, written by the test fixture.
void grpak_seeds(const std::string& dir) {
  using namespace talvor::test::grpak;
  for (uint32_t magic : {kSmallA, kLargeA, kB, kBOrigins}) {
    const File f = make_file(magic, 2, 2, 3, 4, 2);
    char name[32];
    std::snprintf(name, sizeof name, "/grpak_%08x", magic);
    write_file(dir + name, encode(f));
  }
}

}  // namespace

extern const target grid_file_target = {"grid_file", init, one, tagged_seeds};
extern const target grpak_file_target = {"grpak_file", init, one, grpak_seeds};

}  // namespace talvor::fuzz
