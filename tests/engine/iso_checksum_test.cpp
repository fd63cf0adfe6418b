// Guards the exact output of the extractor and of the stored isosurface on
// two 200 x 200 x 100 fields (a sphere distance field and a busy field, a
// sum of sines): every vertex, normal and strip entry is compared through a
// 64-bit checksum against the values recorded from a reference build, so
// that work on the extractor's speed cannot change a single stored bit.
// The stored record's checksum also covers the coordinate transforms.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/constants.h"
#include "engine/context.h"
#include "engine/discard.h"
#include "engine/graphics.h"
#include "engine/grid_cache.h"
#include "engine/isosurface.h"
#include "engine/march.h"
#include "engine/pool.h"
#include "engine/projection.h"
#include "run.h"
#include "tlg/tlg.h"

using namespace talvor::engine;

namespace {

constexpr int NR = 200, NC = 200, NL = 100;
enum Field { Sphere = 0, Busy = 1 };
constexpr float LEVEL[2] = {40.0f, 0.1f};

std::vector<float> make_field(Field f) {
  std::vector<float> g(size_t(NR) * NC * NL);
  for (int k = 0; k < NL; ++k)
    for (int j = 0; j < NC; ++j)
      for (int i = 0; i < NR; ++i) {
        const float x = float(j), y = float(i), z = float(k);
        float v;
        if (f == Sphere)
          v = std::sqrt((x - 99.7f) * (x - 99.7f) + (y - 100.2f) * (y - 100.2f) +
                        (z - 49.6f) * (z - 49.6f));
        else
          v = std::sin(0.31f * x) + std::sin(0.27f * y + 0.5f) + std::sin(0.37f * z + 0.11f * x);
        g[i + size_t(NR) * (j + size_t(NC) * k)] = v;
      }
  return g;
}

// FNV-1a over bytes.
struct Hash {
  uint64_t h = 1469598103934665603ull;
  void add(const void* p, size_t n) {
    auto* b = static_cast<const uint8_t*>(p);
    for (size_t q = 0; q < n; ++q) h = (h ^ b[q]) * 1099511628211ull;
  }
  template <typename T>
  void value(T v) { add(&v, sizeof v); }
};

std::string hex(uint64_t h) {
  char s[32];
  std::snprintf(s, sizeof s, "0x%016llx", static_cast<unsigned long long>(h));
  return s;
}

// Reference values: whole surface (counts, then x, y, z, nx, ny, nz, strip).
struct Whole {
  int numverts, numindex, numpolys;
  uint64_t hash;
};
constexpr Whole WHOLE[2] = {
    {30170, 77990, 30172, 0x21767bee29203285ull},
    {760051, 2117995, 747826, 0x8ea101a9a4b1f1beull},
};
// Stored record: numverts, numindex, then verts, norms, index bytes.
constexpr uint64_t STORED[2] = {0x06e41eacc51fc55bull, 0x6f64dc77ec334615ull};

}  // namespace

TEST(IsoChecksum, WholeSurfaceIsBitIdentical) {
  const int vlimit = 800000, ilimit = 2400000;
  std::vector<float> x(vlimit), y(vlimit), z(vlimit), nx(vlimit), ny(vlimit), nz(vlimit);
  std::vector<int> index(ilimit);
  for (Field f : {Sphere, Busy}) {
    SCOPED_TRACE(f == Sphere ? "sphere" : "busy");
    const std::vector<float> g = make_field(f);
    MarchCounts c{};
    ASSERT_EQ(march_grid(march_plain_scratch(), g.data(), NC, NR, NL, 0, LEVEL[f], 1, 1, 1,
                         vlimit, x.data(), y.data(), z.data(), nx.data(), ny.data(), nz.data(),
                         ilimit, index.data(), &c),
              1);
    ASSERT_LT(c.numverts + 12, vlimit);
    ASSERT_LE(c.numindex, ilimit);
    Hash h;
    h.value(c.numverts);
    h.value(c.numindex);
    h.value(c.numpolys);
    for (const std::vector<float>* a : {&x, &y, &z, &nx, &ny, &nz})
      h.add(a->data(), sizeof(float) * size_t(c.numverts));
    h.add(index.data(), sizeof(int) * size_t(c.numindex));
    EXPECT_EQ(c.numverts, WHOLE[f].numverts);
    EXPECT_EQ(c.numindex, WHOLE[f].numindex);
    EXPECT_EQ(c.numpolys, WHOLE[f].numpolys);
    EXPECT_EQ(hex(h.h), hex(WHOLE[f].hash));
  }
}

TEST(IsoChecksum, StoredRecordIsBitIdentical) {
  talvor::test::TempDir dir;
  const std::string file = dir.file("fields.tlg");
  const int nl[2] = {NL, NL};
  const char names[2][10] = {"SPHERE", "BUSY"};
  const int times[1] = {0}, dates[1] = {99001};
  // The library reads every argument slot of both arrays.
  float proj[MAXPROJARGS] = {50.0f, 100.0f, 0.1f, 0.1f};
  float vert[MAXVERTARGS] = {0.0f, 0.2f};
  testing::internal::CaptureStdout();
  bool ok = tlgCreate(file.c_str(), 1, 2, NR, NC, nl, names, times, dates, 4, PROJ_LINEAR, proj,
                      VERT_EQUAL_KM, vert) &&
            tlgWrite(1, 1, make_field(Sphere).data()) && tlgWrite(1, 2, make_field(Busy).data());
  ok = tlgClose() && ok;
  talvor_context* c = new_context();
  char name[1000];
  std::snprintf(name, sizeof name, "%s", file.c_str());
  float frac = 0;
  const int64_t pool = int64_t(256) << 20;
  ok = ok && c && init_memory(c, pool) && open_gridfile(c, name) &&
       init_grid_cache(c, pool * 2 / 5, &frac);
  if (ok) {
    c->Xmin = -1.0f, c->Xmax = 1.0f, c->Ymin = -1.0f, c->Ymax = 1.0f;
    c->Zmin = -0.5f, c->Zmax = 0.5f;
    ok = setup_projection(c) && setup_vertical_system(c);
  }
  const std::string log = testing::internal::GetCapturedStdout();
  ASSERT_TRUE(ok) << log;
  for (Field f : {Sphere, Busy}) {
    SCOPED_TRACE(f == Sphere ? "sphere" : "busy");
    isosurface_task(c, 0, f, LEVEL[f], -1, 0);
    const iso_graphic& s = c->Surf[f][0];
    ASSERT_EQ(s.valid, 1);
    ASSERT_GT(s.numverts, 0);
    Hash h;
    h.value(s.numverts);
    h.value(s.numindex);
    h.add(s.verts, 6 * size_t(s.numverts));
    h.add(s.norms, 3 * size_t(s.numverts));
    h.add(s.index, 4 * size_t(s.numindex));
    EXPECT_EQ(hex(h.h), hex(STORED[f]));
  }
  destroy_context(c, 0);
}

// A strip chained only as far as a caller keeps it: the same first entries
// and everything else unchanged; below the stop it is the whole strip.
TEST(IsoChecksum, StripStoppedEarlyKeepsItsFirstEntries) {
  const std::vector<float> g = make_field(Busy);
  const int vl = ISO_MAX_VERTS, il = ISO_INDEX_ARRAY;
  struct Out {
    std::vector<float> x, y, z, nx, ny, nz;
    std::vector<int> index;
    MarchCounts c{};
  };
  auto run = [&](std::size_t stop) {
    Out o{std::vector<float>(vl), std::vector<float>(vl), std::vector<float>(vl),
          std::vector<float>(vl), std::vector<float>(vl), std::vector<float>(vl),
          std::vector<int>(il), {}};
    EXPECT_EQ(march_grid_upto(march_plain_scratch(), g.data(), NC, NR, NL, 0, LEVEL[Busy], 1, 1,
                              1, vl, o.x.data(), o.y.data(), o.z.data(), o.nx.data(), o.ny.data(),
                              o.nz.data(), il, o.index.data(), &o.c, stop),
              1);
    return o;
  };
  const Out full = run(SIZE_MAX);
  ASSERT_GT(full.c.numindex, ISO_MAX_INDEX);
  for (std::size_t stop : {std::size_t(ISO_MAX_INDEX), std::size_t(1), std::size_t(full.c.numindex)}) {
    SCOPED_TRACE(stop);
    const Out part = run(stop);
    EXPECT_EQ(part.c.numverts, full.c.numverts);
    EXPECT_EQ(part.c.numpolys, full.c.numpolys);
    ASSERT_GE(part.c.numindex, int(stop));
    EXPECT_LE(part.c.numindex, full.c.numindex);
    const std::size_t kept = std::min(stop, std::size_t(il));
    EXPECT_EQ(std::vector<int>(part.index.begin(), part.index.begin() + kept),
              std::vector<int>(full.index.begin(), full.index.begin() + kept));
    EXPECT_EQ(part.x, full.x);
    EXPECT_EQ(part.nz, full.nz);
  }
}
