// The isosurface task on a real grid file: stored lists against the
// transforms, recoloring, one-level variables, color indexes, a pool small
// enough to discard while coloring.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/rules.h"
#include "engine/constants.h"
#include "engine/context.h"
#include "engine/discard.h"
#include "engine/graphics.h"
#include "engine/grid_cache.h"
#include "engine/isosurface.h"
#include "engine/march.h"
#include "engine/pool.h"
#include "engine/projection.h"
#include "engine/tasks.h"
#include "engine/transforms.h"
#include "engine/work_queue.h"
#include "run.h"
#include "tlg/tlg.h"
#include "written_grid.h"

using namespace talvor::engine;

namespace {

constexpr int NR = 12, NC = 14, NL = 10;
enum Var { SPH = 0, COL = 1, ONE = 2, CONST = 3, NVARS = 4 };
constexpr float HI = 50.0f, LO = -10.0f;
constexpr int ONE_LOWLEV = 3;
const float CR = 5.6f, CC = 6.9f, CL = 4.7f, RAD = 3.9f;

std::vector<float> grid_of(int var, int time) {
  const int nl = var == ONE ? 1 : NL;
  std::vector<float> g(size_t(NR) * NC * nl);
  for (int k = 0; k < nl; ++k)
    for (int j = 0; j < NC; ++j)
      for (int i = 0; i < NR; ++i) {
        float v = 0;
        switch (var) {
          case SPH: {
            float dr = i - CR - 0.3f * time, dc = j - CC, dl = k - CL;
            v = std::sqrt(dr * dr + dc * dc + dl * dl);
            break;
          }
          case COL:
            // HI in rows 0..3, LO from row 8, a ramp between; missing from column 10.
            v = i <= 3 ? HI : i >= 8 ? LO : HI + (LO - HI) * (i - 3) / 5.0f;
            if (j >= 10) v = talvor::MISSING;
            break;
          case ONE:
            v = float(i);
            break;
          case CONST:
            v = 5.0f;
            break;
        }
        g[i + size_t(NR) * (j + size_t(NC) * k)] = v;
      }
  return g;
}

struct Ctx {
  talvor::test::TempDir dir;
  std::string file;
  talvor_context* c = nullptr;
  std::string log;

  explicit Ctx(int megabytes) {
    file = dir.file("iso.tlg");
    const int nl[NVARS] = {NL, NL, 1, NL};
    const int lowlev[NVARS] = {0, 0, ONE_LOWLEV, 0};
    const char names[NVARS][10] = {"SPH", "COL", "ONE", "CONST"};
    const int times[2] = {0, 10000}, dates[2] = {99001, 99001};
    // The library reads every argument slot of both arrays.
    float proj[MAXPROJARGS] = {50.0f, 100.0f, 0.5f, 0.5f};
    float vert[MAXVERTARGS] = {0.0f, 0.5f};
    testing::internal::CaptureStdout();
    bool ok = tlgCreate(file.c_str(), 2, NVARS, NR, NC, nl, names, times, dates, 4, PROJ_LINEAR,
                        proj, VERT_EQUAL_KM, vert) &&
              tlgSetLowLev(lowlev);
    for (int t = 0; t < 2 && ok; ++t)
      for (int v = 0; v < NVARS && ok; ++v) ok = tlgWrite(t + 1, v + 1, grid_of(v, t).data());
    ok = tlgClose() && ok;
    ok = engine_test::open_written_grid(c, file, megabytes, 0.8f, 0.5f, ok);
    log = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(ok) << log;
  }
  ~Ctx() { destroy_context(c, 0); }
  iso_graphic& surf(int var, int t = 0) { return c->Surf[var][t]; }
};

std::vector<uint8_t> bytes(const void* p, size_t n) {
  auto* b = static_cast<const uint8_t*>(p);
  return std::vector<uint8_t>(b, b + n);
}

}  // namespace

// The stored lists are exactly the extractor's output through the
// transforms, in the same point order.
TEST(IsoTask, StoredListsAreTheTransformedExtraction) {
  Ctx x(0);
  x.c->CurTime = 0;
  x.c->Redraw = 0;
  isosurface_task(x.c, 0, SPH, RAD, -1, 0);
  iso_graphic& s = x.surf(SPH);
  ASSERT_EQ(s.valid, 1);
  ASSERT_GT(s.numverts, 100);
  EXPECT_EQ(s.isolevel, RAD);
  EXPECT_EQ(s.colorvar, -1);
  EXPECT_EQ(s.colors, nullptr);
  EXPECT_EQ(x.c->Redraw, 1);

  std::vector<float> g = grid_of(SPH, 0);
  std::vector<float> px(ISO_MAX_VERTS), py(ISO_MAX_VERTS), pz(ISO_MAX_VERTS), nx(ISO_MAX_VERTS),
      ny(ISO_MAX_VERTS), nz(ISO_MAX_VERTS);
  std::vector<int> index(ISO_INDEX_ARRAY);
  MarchCounts mc{};
  ASSERT_EQ(march_grid(march_plain_scratch(), g.data(), NC, NR, NL, 0, RAD, 1, 1, 1, ISO_MAX_VERTS,
                       px.data(), py.data(), pz.data(), nx.data(), ny.data(), nz.data(),
                       ISO_INDEX_ARRAY, index.data(), &mc),
            1);
  ASSERT_EQ(s.numverts, mc.numverts);
  ASSERT_EQ(s.numindex, mc.numindex);
  std::vector<int16_t> verts(size_t(3) * mc.numverts);
  std::vector<int8_t> norms(size_t(3) * mc.numverts);
  ASSERT_EQ(grid_to_compXYZ(x.c, 0, SPH, mc.numverts, py.data(), px.data(), pz.data(),
                            reinterpret_cast<int16_t(*)[3]>(verts.data())), 1);
  ASSERT_EQ(project_normals(x.c, mc.numverts, py.data(), px.data(), pz.data(), nx.data(), ny.data(),
                            nz.data(), reinterpret_cast<int8_t(*)[3]>(norms.data())), 1);
  EXPECT_EQ(bytes(s.verts, verts.size() * 2), bytes(verts.data(), verts.size() * 2));
  EXPECT_EQ(bytes(s.norms, norms.size()), bytes(norms.data(), norms.size()));
  EXPECT_EQ(std::vector<int>(s.index, s.index + s.numindex),
            std::vector<int>(index.begin(), index.begin() + mc.numindex));
  // Another time step is another record, and leaves Redraw alone.
  x.c->Redraw = 0;
  isosurface_task(x.c, 1, SPH, RAD, -1, 0);
  EXPECT_EQ(x.surf(SPH, 1).valid, 1);
  EXPECT_EQ(x.c->Redraw, 0);
}

// Changing only the coloring keeps vertices, normals and strip bit for bit.
TEST(IsoTask, RecolorKeepsTheSurface) {
  Ctx x(16);
  isosurface_task(x.c, 0, SPH, RAD, -1, 0);
  iso_graphic& s = x.surf(SPH);
  ASSERT_GT(s.numverts, 0);
  const auto* verts = s.verts;
  const auto* norms = s.norms;
  const int* index = s.index;
  const auto v0 = bytes(s.verts, size_t(6) * s.numverts);
  const auto n0 = bytes(s.norms, size_t(3) * s.numverts);
  const auto i0 = bytes(s.index, size_t(4) * s.numindex);
  for (int cv : {int(COL), int(ONE), -1, int(CONST)}) {
    SCOPED_TRACE(cv);
    isosurface_task(x.c, 0, SPH, RAD, cv, 0);
    EXPECT_EQ(s.verts, verts);
    EXPECT_EQ(s.norms, norms);
    EXPECT_EQ(s.index, index);
    EXPECT_EQ(bytes(s.verts, v0.size()), v0);
    EXPECT_EQ(bytes(s.norms, n0.size()), n0);
    EXPECT_EQ(bytes(s.index, i0.size()), i0);
    EXPECT_EQ(s.colorvar, cv);
    EXPECT_EQ(s.colors == nullptr, cv == -1);
  }
  std::string why;
  EXPECT_TRUE(check_pool(x.c, &why)) << why;
  // A new level rebuilds and keeps the coloring.
  isosurface_task(x.c, 0, SPH, RAD + 0.5f, CONST, 0);
  EXPECT_EQ(s.isolevel, RAD + 0.5f);
  EXPECT_EQ(s.colorvar, CONST);
  ASSERT_NE(s.colors, nullptr);
  free_isosurface(x.c, 0, SPH);
  EXPECT_TRUE(check_pool(x.c, &why)) << why;
}

TEST(IsoTask, OneLevelVariableGivesAnEmptyValidSurface) {
  Ctx x(16);
  isosurface_task(x.c, 0, ONE, 4.5f, COL, 0);
  iso_graphic& s = x.surf(ONE);
  EXPECT_EQ(s.valid, 1);
  EXPECT_EQ(s.numverts, 0);
  EXPECT_EQ(s.numindex, 0);
  EXPECT_EQ(s.verts, nullptr);
  EXPECT_EQ(s.index, nullptr);
  EXPECT_EQ(s.colors, nullptr);
  // A level outside the values: empty too.
  isosurface_task(x.c, 0, SPH, 1000.0f, -1, 0);
  EXPECT_EQ(x.surf(SPH).valid, 1);
  EXPECT_EQ(x.surf(SPH).numverts, 0);
}

// 255 where the coloring variable is missing, 254 at its maximum, 0 at its
// minimum; a constant variable gives 0; a one-level variable is read at its
// only level whatever the vertex's height.
TEST(IsoTask, ColorIndexes) {
  Ctx x(16);
  ASSERT_EQ(x.c->MaxVal[COL], HI);
  ASSERT_EQ(x.c->MinVal[COL], LO);
  isosurface_task(x.c, 0, SPH, RAD, COL, 0);
  iso_graphic& s = x.surf(SPH);
  ASSERT_NE(s.colors, nullptr);
  int n255 = 0, n254 = 0, n0 = 0;
  auto grid_pos = [&](int v, float* r, float* c, float* l) {
    xyz_to_grid(x.c, 0, SPH, s.verts[v][0] * 0.0001f, s.verts[v][1] * 0.0001f,
                s.verts[v][2] * 0.0001f, r, c, l);
  };
  for (int v = 0; v < s.numverts; ++v) {
    float r, c, l;
    grid_pos(v, &r, &c, &l);
    if (c > 9.01f) {
      EXPECT_EQ(s.colors[v], 255) << r << " " << c;
      ++n255;
    } else if (c < 8.99f && r < 2.99f) {
      EXPECT_EQ(s.colors[v], 254) << r << " " << c;
      ++n254;
    } else if (c < 8.99f && r > 8.01f) {
      EXPECT_EQ(s.colors[v], 0) << r << " " << c;
      ++n0;
    } else if (c < 8.99f) {
      EXPECT_LT(s.colors[v], 255);
    }
  }
  EXPECT_GT(n255, 0);
  EXPECT_GT(n254, 0);
  EXPECT_GT(n0, 0);

  // Maximum equal to minimum: index 0 everywhere, no division by zero.
  ASSERT_EQ(x.c->MaxVal[CONST], x.c->MinVal[CONST]);
  color_isosurface(x.c, 0, SPH, CONST);
  for (int v = 0; v < s.numverts; ++v) ASSERT_EQ(s.colors[v], 0);

  // One level (at common level 3): the value is the row, at any height.
  color_isosurface(x.c, 0, SPH, ONE);
  ASSERT_EQ(s.colorvar, ONE);
  for (int v = 0; v < s.numverts; ++v) {
    float r, c, l;
    grid_pos(v, &r, &c, &l);
    int want = talvor::color_index(r, x.c->MinVal[ONE], x.c->MaxVal[ONE]);
    ASSERT_NE(s.colors[v], 255) << "level " << l;
    ASSERT_NEAR(s.colors[v], want, 1) << r;
  }
}

// The pool is so full that the colors can only be had by discarding. The
// surface being colored is stamped first, so the older surface of another
// variable goes; when nothing else is left, the surface itself goes and no
// colors are computed from its released vertices.
TEST(IsoTask, ColoringWhileThePoolDiscards) {
  Ctx x(2);
  isosurface_task(x.c, 0, SPH, RAD, -1, 0);      // older
  isosurface_task(x.c, 0, COL, 20.0f, -1, 0);    // newer
  ASSERT_GT(x.surf(SPH).numverts, 0);
  ASSERT_GT(x.surf(COL).numverts, 0);
  const int base = mem_used(x.c);
  auto fill = [&] {
    const int64_t avail = mem_available(x.c);
    return allocate(x.c, avail - 48);
  };
  testing::internal::CaptureStdout();
  // Recolor the older one: the newer one is discarded, not it.
  void* filler = fill();
  ASSERT_NE(filler, nullptr);
  color_isosurface(x.c, 0, SPH, CONST);
  EXPECT_EQ(x.surf(COL).valid, 0);
  EXPECT_EQ(x.surf(SPH).valid, 1);
  ASSERT_NE(x.surf(SPH).colors, nullptr);
  EXPECT_EQ(x.surf(SPH).colorvar, CONST);
  for (int v = 0; v < x.surf(SPH).numverts; ++v) ASSERT_EQ(x.surf(SPH).colors[v], 0);
  deallocate(x.c, filler, -1);
  // Only itself left to discard: it goes, nothing is stored into it.
  color_isosurface(x.c, 0, SPH, -1);
  filler = fill();
  ASSERT_NE(filler, nullptr);
  color_isosurface(x.c, 0, SPH, COL);
  EXPECT_EQ(x.surf(SPH).valid, 0);
  EXPECT_EQ(x.surf(SPH).colors, nullptr);
  EXPECT_EQ(x.surf(SPH).verts, nullptr);
  deallocate(x.c, filler, -1);
  testing::internal::GetCapturedStdout();
  std::string why;
  EXPECT_TRUE(check_pool(x.c, &why)) << why;
  EXPECT_LT(mem_used(x.c), base);  // both surfaces gone, nothing leaked
  free_isosurface(x.c, 0, SPH);
  free_isosurface(x.c, 0, COL);
}

// Through the work queue: the request is queued with the variable's
// settings, the dispatcher runs the task, a recolor-only request keeps the
// vertices, a request for what is stored is dropped.
TEST(IsoTask, ThroughTheQueue) {
  Ctx x(16);
  init_queue();
  x.c->IsoLevel[SPH] = RAD;
  x.c->IsoColorVar[SPH] = -1;
  x.c->CurTime = 1;
  x.c->Redraw = 0;
  auto run_all = [] {
    int size = 0, waiters = 0;
    for (get_queue_info(&size, &waiters); size > 0; get_queue_info(&size, &waiters))
      do_one_task(0);
  };
  EXPECT_EQ(request_isosurface(x.c, 1, SPH, 1), 1);
  run_all();
  iso_graphic& s = x.surf(SPH, 1);
  ASSERT_EQ(s.valid, 1);
  ASSERT_GT(s.numverts, 0);
  EXPECT_EQ(s.isolevel, RAD);
  EXPECT_EQ(x.c->Redraw, 1);
  const auto v0 = bytes(s.verts, size_t(6) * s.numverts);
  const auto n0 = bytes(s.norms, size_t(3) * s.numverts);
  const auto i0 = bytes(s.index, size_t(4) * s.numindex);
  EXPECT_EQ(request_isosurface(x.c, 1, SPH, 0), 0);  // nothing changed: dropped

  x.c->IsoColorVar[SPH] = COL;
  EXPECT_EQ(request_isosurface(x.c, 1, SPH, 0), 1);
  run_all();
  EXPECT_EQ(s.colorvar, COL);
  ASSERT_NE(s.colors, nullptr);
  EXPECT_EQ(bytes(s.verts, v0.size()), v0);
  EXPECT_EQ(bytes(s.norms, n0.size()), n0);
  EXPECT_EQ(bytes(s.index, i0.size()), i0);

  // A one-level variable through the queue: valid and empty.
  x.c->IsoLevel[ONE] = 5.5f;
  EXPECT_EQ(request_isosurface(x.c, 0, ONE, 0), 1);
  run_all();
  EXPECT_EQ(x.surf(ONE).valid, 1);
  EXPECT_EQ(x.surf(ONE).numverts, 0);
}

// A surface whose strip passes 120000 entries keeps its first 120000 (the
// extractor's index array holds 240000).
TEST(IsoTask, StripCappedAt120000Entries) {
  const int nr = 90, nc = 90, nl = 60;
  std::vector<float> g(size_t(nr) * nc * nl);
  for (int k = 0; k < nl; ++k)
    for (int j = 0; j < nc; ++j)
      for (int i = 0; i < nr; ++i)
        g[i + size_t(nr) * (j + size_t(nc) * k)] =
            std::sin(0.31f * j) + std::sin(0.27f * i + 0.5f) + std::sin(0.37f * k + 0.11f * j);
  talvor::test::TempDir dir;
  const std::string file = dir.file("busy.tlg");
  const int nls[1] = {nl};
  const char names[1][10] = {"BUSY"};
  const int times[1] = {0}, dates[1] = {99001};
  float proj[MAXPROJARGS] = {50.0f, 100.0f, 0.5f, 0.5f};
  float vert[MAXVERTARGS] = {0.0f, 0.5f};
  testing::internal::CaptureStdout();
  bool ok = tlgCreate(file.c_str(), 1, 1, nr, nc, nls, names, times, dates, 4, PROJ_LINEAR, proj,
                      VERT_EQUAL_KM, vert) &&
            tlgWrite(1, 1, g.data());
  ok = tlgClose() && ok;
  talvor_context* c = new_context();
  char name[1000];
  std::snprintf(name, sizeof name, "%s", file.c_str());
  float frac = 0;
  ok = ok && c && init_memory(c, 0) && open_gridfile(c, name) &&
       init_grid_cache(c, 104857600, &frac);
  if (ok) {
    c->Xmin = -1.0f, c->Xmax = 1.0f, c->Ymin = -1.0f, c->Ymax = 1.0f;
    c->Zmin = -0.5f, c->Zmax = 0.5f;
    ok = setup_projection(c) && setup_vertical_system(c);
  }
  testing::internal::GetCapturedStdout();
  ASSERT_TRUE(ok);

  std::vector<float> x(ISO_MAX_VERTS), y(ISO_MAX_VERTS), z(ISO_MAX_VERTS), nx(ISO_MAX_VERTS),
      ny(ISO_MAX_VERTS), nz(ISO_MAX_VERTS);
  std::vector<int> index(ISO_INDEX_ARRAY);
  MarchCounts mc{};
  ASSERT_EQ(march_grid(march_plain_scratch(), g.data(), nc, nr, nl, 0, 0.1f, 1, 1, 1,
                       ISO_MAX_VERTS, x.data(), y.data(), z.data(), nx.data(), ny.data(),
                       nz.data(), ISO_INDEX_ARRAY, index.data(), &mc),
            1);
  ASSERT_GT(mc.numindex, ISO_MAX_INDEX);
  ASSERT_LT(mc.numverts + 12, ISO_MAX_VERTS);  // not cut by the vertex limit

  isosurface_task(c, 0, 0, 0.1f, -1, 0);
  const iso_graphic& s = c->Surf[0][0];
  ASSERT_EQ(s.valid, 1);
  EXPECT_EQ(s.numverts, mc.numverts);
  ASSERT_EQ(s.numindex, ISO_MAX_INDEX);
  EXPECT_EQ(std::vector<int>(s.index, s.index + s.numindex),
            std::vector<int>(index.begin(), index.begin() + ISO_MAX_INDEX));
  destroy_context(c, 0);
}

// A grid that cannot be read leaves the stored surface exactly as it was and
// asks for no redraw.
TEST(IsoTask, UnreadableGridKeepsThePreviousSurface) {
  Ctx x(0);
  isosurface_task(x.c, 0, SPH, 3.0f, -1, 0);
  const iso_graphic& s0 = x.surf(SPH, 0);
  ASSERT_EQ(s0.valid, 1);
  ASSERT_GT(s0.numverts, 0);
  // A copy of it stands as the surface of step 1, whose grid was never read.
  iso_graphic prev{};
  prev.isolevel = 3.0f;
  prev.colorvar = -1;
  prev.numverts = s0.numverts;
  prev.numindex = s0.numindex;
  prev.verts = static_cast<int16_t(*)[3]>(allocate(x.c, int64_t{6} * s0.numverts));
  prev.norms = static_cast<int8_t(*)[3]>(allocate(x.c, int64_t{3} * s0.numverts));
  prev.index = static_cast<int*>(allocate(x.c, int64_t{4} * s0.numindex));
  ASSERT_TRUE(prev.verts && prev.norms && prev.index);
  std::memcpy(prev.verts, s0.verts, 6 * size_t(s0.numverts));
  std::memcpy(prev.norms, s0.norms, 3 * size_t(s0.numverts));
  std::memcpy(prev.index, s0.index, 4 * size_t(s0.numindex));
  store_isosurface(x.c, 1, SPH, prev);
  // The file loses its grids.
  std::filesystem::resize_file(x.file, 64);
  x.c->CurTime = 1;
  x.c->Redraw = 0;
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  ASSERT_EQ(get_grid(x.c, 1, SPH), nullptr);
  isosurface_task(x.c, 1, SPH, 4.0f, COL, 0);
  testing::internal::GetCapturedStdout();
  testing::internal::GetCapturedStderr();
  const iso_graphic& s = x.surf(SPH, 1);
  EXPECT_EQ(s.valid, 1);
  EXPECT_EQ(s.isolevel, 3.0f);
  EXPECT_EQ(s.numverts, prev.numverts);
  EXPECT_EQ(s.numindex, prev.numindex);
  EXPECT_EQ(s.verts, prev.verts);
  EXPECT_EQ(s.norms, prev.norms);
  EXPECT_EQ(s.index, prev.index);
  EXPECT_EQ(s.colors, nullptr);
  EXPECT_EQ(s.colorvar, -1);
  EXPECT_EQ(bytes(s.verts, 6 * size_t(s.numverts)), bytes(s0.verts, 6 * size_t(s0.numverts)));
  EXPECT_EQ(x.c->Redraw, 0);
}
