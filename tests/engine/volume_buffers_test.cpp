// The volume buffers: their allocation (one-level data sets, a pool too small),
// the slabs of every viewing direction against a known field (order, box
// positions, color indexes, missing values, a constant variable), buffers
// rebuilt after other directions, levels and boxes equal to fresh ones, the
// color indexes of hostile values and ranges, the refusal of a bad direction
// or a size beyond the buffers, and the choice of direction.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <cstdio>
#include <string>
#include <vector>

#include "common/rules.h"
#include "core_fixture.h"
#include "engine/context.h"
#include "engine/graphics.h"
#include "engine/grid_cache.h"
#include "engine/pool.h"
#include "engine/projection.h"
#include "engine/transforms.h"
#include "engine/volume.h"
#include "run.h"

using namespace talvor::engine;

namespace {

constexpr int NR = 4, NC = 5, NL = 3;

// Value of row r, column c, level k; one sample missing.
float field(int r, int c, int k) {
  if (r == 1 && c == 2 && k == 1) return talvor::MISSING;
  return float(k * 20 + c * 4 + r);
}

struct Ctx {
  talvor::test::TempDir dir;
  talvor::test::context_ptr c = talvor::test::make_context();
  std::string log;
  explicit Ctx(int megabytes) {
    talvor::test::grid_file_spec spec;
    spec.numtimes = 1;
    spec.numvars = 1;
    spec.nr = NR, spec.nc = NC;
    spec.nl = {NL};
    spec.lowlev = {0};
    spec.names = {"F"};
    spec.value = [](int, int, int r, int c, int k) { return field(r, c, k); };
    std::string file = dir.file("vol.tlg");
    testing::internal::CaptureStdout();
    bool ok = talvor::test::write_grid_file(file, spec);
    char name[1000];
    std::snprintf(name, sizeof name, "%s", file.c_str());
    float frac = 0;
    ok = ok && init_memory(c.get(), int64_t(megabytes) << 20) && open_gridfile(c.get(), name) &&
         init_grid_cache(c.get(), megabytes ? (int64_t(megabytes) << 20) / 2 : 1 << 24, &frac);
    if (ok) {
      c->Xmin = -1.0f, c->Xmax = 1.0f, c->Ymin = -0.6f, c->Ymax = 0.6f;
      c->Zmin = -0.4f, c->Zmax = 0.4f;
      ok = setup_projection(c.get()) && setup_vertical_system(c.get());
    }
    log = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(ok) << log;
  }
};

TEST(VolumeBuffers, Allocation) {
  Ctx x(4);
  // A two-dimensional data set: no volume rendering, quietly.
  testing::internal::CaptureStdout();
  EXPECT_EQ(alloc_volume(x.c.get(), 60, 80, 1), nullptr);
  EXPECT_EQ(alloc_volume(x.c.get(), 60, 80, 0), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  // Room for every sample of the largest variable, empty and invalid.
  volume_graphic* v = alloc_volume(x.c.get(), NR, NC, NL);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->valid, 0);
  EXPECT_EQ(v->slices + v->rows + v->cols, 0);
  EXPECT_EQ(volume_capacity(v), NR * NC * NL);
  std::string why;
  EXPECT_TRUE(check_pool(x.c.get(), &why)) << why;
  // A pool too small: the warning with the bytes needed, and no buffers.
  testing::internal::CaptureStdout();
  EXPECT_EQ(alloc_volume(x.c.get(), 200, 200, 100), nullptr);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("WARNING:  insufficient memory for volume rendering (52000000 bytes needed)\n"),
            std::string::npos)
      << out;
  EXPECT_TRUE(check_pool(x.c.get(), &why)) << why;
}

struct Step {
  int r, c, k;
};
struct DirCase {
  int dir, slices, rows, cols;
  Step first, along_col, along_row, along_slice;
};

TEST(VolumeBuffers, SlabsOfEveryDirection) {
  Ctx x(4);
  volume_graphic* v = alloc_volume(x.c.get(), NR, NC, NL);
  ASSERT_NE(v, nullptr);
  float* g = get_grid(x.c.get(), 0, 0);
  ASSERT_NE(g, nullptr);
  const float lo = 0.0f, hi = 60.0f;
  const float dx = 2.0f / (NC - 1), dy = 1.2f / (NR - 1);
  // First sample and the grid step from one sample to the next in a row, from
  // one row to the next and from one slice to the next.
  const DirCase cases[] = {
      {0, NL, NR, NC, {0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {0, 0, 1}},
      {1, NL, NR, NC, {0, 0, NL - 1}, {0, 1, 0}, {1, 0, 0}, {0, 0, -1}},
      {2, NC, NL, NR, {NR - 1, NC - 1, NL - 1}, {-1, 0, 0}, {0, 0, -1}, {0, -1, 0}},
      {3, NC, NL, NR, {NR - 1, 0, NL - 1}, {-1, 0, 0}, {0, 0, -1}, {0, 1, 0}},
      {4, NR, NL, NC, {0, 0, NL - 1}, {0, 1, 0}, {0, 0, -1}, {1, 0, 0}},
      {5, NR, NL, NC, {NR - 1, 0, NL - 1}, {0, 1, 0}, {0, 0, -1}, {-1, 0, 0}},
  };
  for (const DirCase& d : cases) {
    SCOPED_TRACE(d.dir);
    v->valid = 0;
    ASSERT_EQ(compute_volume(x.c.get(), g, 0, 0, NR, NC, NL, 0, lo, hi, d.dir, v), 1);
    EXPECT_EQ(v->valid, 1);
    EXPECT_EQ(v->dir, d.dir);
    ASSERT_EQ(v->slices, d.slices);
    ASSERT_EQ(v->rows, d.rows);
    ASSERT_EQ(v->cols, d.cols);
    int n = 0;
    for (int s = 0; s < d.slices; s++)
      for (int i = 0; i < d.rows; i++)
        for (int j = 0; j < d.cols; j++, n++) {
          const int r = d.first.r + s * d.along_slice.r + i * d.along_row.r + j * d.along_col.r;
          const int c = d.first.c + s * d.along_slice.c + i * d.along_row.c + j * d.along_col.c;
          const int k = d.first.k + s * d.along_slice.k + i * d.along_row.k + j * d.along_col.k;
          ASSERT_NEAR(v->vertex[n][0], -1.0f + c * dx, 1e-5f) << n;
          ASSERT_NEAR(v->vertex[n][1], 0.6f - r * dy, 1e-5f) << n;
          ASSERT_EQ(v->vertex[n][2], gridlevel_to_z(x.c.get(), 0, 0, float(k))) << n;
          ASSERT_EQ(v->index[n], talvor::color_index(field(r, c, k), lo, hi)) << n;
        }
  }
  // The known values: the missing sample takes entry 255, the top corner 254.
  compute_volume(x.c.get(), g, 0, 0, NR, NC, NL, 0, lo, hi, 0, v);
  EXPECT_EQ(v->index[1 * NR * NC + 1 * NC + 2], 255);
  EXPECT_EQ(v->index[0], 0);
  EXPECT_EQ(v->index[2 * NR * NC + 3 * NC + 4], talvor::color_index(40 + 16 + 3, lo, hi));
  // A variable whose minimum equals its maximum: every present sample 0.
  compute_volume(x.c.get(), g, 0, 0, NR, NC, NL, 0, 7.0f, 7.0f, 0, v);
  for (int n = 0; n < NR * NC * NL; n++)
    ASSERT_EQ(v->index[n], n == 1 * NR * NC + 1 * NC + 2 ? 255 : 0) << n;
  release_grid(x.c.get(), 0, 0, g);
}

// Buffers that were built before for other directions, levels or boxes
// hold exactly what fresh buffers get.
TEST(VolumeBuffers, RebuildsEqualFreshBuffers) {
  Ctx x(4);
  talvor_context* c = x.c.get();
  volume_graphic* v = alloc_volume(c, NR, NC, NL);
  ASSERT_NE(v, nullptr);
  float* g = get_grid(c, 0, 0);
  ASSERT_NE(g, nullptr);
  struct Build {
    int dir, nl, low;
    float xmin;
  };
  const Build builds[] = {{0, NL, 0, -1.0f}, {0, NL, 0, -1.0f}, {1, NL, 0, -1.0f},
                          {1, 2, 1, -1.0f},  {1, 2, 0, -1.0f},  {1, 2, 0, -0.5f},
                          {4, 2, 0, -0.5f},  {4, NL, 0, -0.5f}, {2, NL, 0, -0.5f},
                          {2, NL, 0, -0.5f}, {3, 1, 2, -1.0f},  {0, 1, 2, -1.0f}};
  for (const Build& b : builds) {
    SCOPED_TRACE(testing::Message() << "dir " << b.dir << " levels " << b.nl << " from "
                                    << b.low << " xmin " << b.xmin);
    c->Xmin = b.xmin;
    compute_volume(c, g, 0, 0, NR, NC, b.nl, b.low, 0.0f, 60.0f, b.dir, v);
    volume_graphic* fresh = alloc_volume(c, NR, NC, NL);
    ASSERT_NE(fresh, nullptr);
    compute_volume(c, g, 0, 0, NR, NC, b.nl, b.low, 0.0f, 60.0f, b.dir, fresh);
    const int n = NR * NC * b.nl;
    EXPECT_EQ(std::memcmp(v->vertex, fresh->vertex, 12 * size_t(n)), 0);
    EXPECT_EQ(std::memcmp(v->index, fresh->index, size_t(n)), 0);
    EXPECT_EQ(v->slices, fresh->slices);
  }
  c->Xmin = -1.0f;
  release_grid(c, 0, 0, g);
}

// Every sample's index follows the shared rule, also for infinite and
// not-a-number values, huge ones and ranges that are empty, reversed,
// infinite or not a number.
TEST(VolumeBuffers, IndexesOfHostileValuesAndRanges) {
  Ctx x(4);
  // 37 rows by 35 columns: whole blocks of 16 and rests both ways.
  constexpr int R = 37, CC = 35, L = 2;
  volume_graphic* v = alloc_volume(x.c.get(), R, CC, L);
  ASSERT_NE(v, nullptr);
  constexpr float inf = std::numeric_limits<float>::infinity();
  constexpr float nan = std::numeric_limits<float>::quiet_NaN();
  const float values[] = {0.0f,  1.0f,    -1.0f,  59.999f, 60.0f,   61.0f, -1e20f, 1e29f,
                          1e30f, 1e35f,   inf,    -inf,    nan,     3e-45f, 29.99f, 30.0f};
  std::vector<float> g(size_t(R) * CC * L);
  for (size_t i = 0; i < g.size(); i++) g[i] = values[(i * 7 + i / 37) % 16];
  struct Range {
    float lo, hi;
  };
  const Range ranges[] = {{0, 60}, {7, 7}, {60, 0}, {-inf, inf}, {0, inf}, {-inf, 0},
                          {nan, 60}, {0, nan}, {0, 1e-30f}, {-3e38f, 3e38f}};
  // Where grid row r, column c and level k goes in each direction.
  auto place = [](int dir, int r, int c, int k) {
    switch (dir) {
      case 0: return (k * R + r) * CC + c;
      case 1: return ((L - 1 - k) * R + r) * CC + c;
      case 2: return ((CC - 1 - c) * L + (L - 1 - k)) * R + (R - 1 - r);
      case 3: return (c * L + (L - 1 - k)) * R + (R - 1 - r);
      case 4: return (r * L + (L - 1 - k)) * CC + c;
      default: return ((R - 1 - r) * L + (L - 1 - k)) * CC + c;
    }
  };
  for (const Range& rg : ranges) {
    SCOPED_TRACE(testing::Message() << rg.lo << " .. " << rg.hi);
    for (int dir = 0; dir < 6; dir++) {
      compute_volume(x.c.get(), g.data(), 0, 0, R, CC, L, 0, rg.lo, rg.hi, dir, v);
      for (int k = 0; k < L; k++)
        for (int col = 0; col < CC; col++)
          for (int r = 0; r < R; r++) {
            const float value = g[size_t(r) + size_t(R) * (col + size_t(CC) * k)];
            ASSERT_EQ(v->index[place(dir, r, col, k)], talvor::color_index(value, rg.lo, rg.hi))
                << "value " << value << " dir " << dir << " at " << r << " " << col << " " << k;
          }
    }
  }
}

TEST(VolumeBuffers, FewerLevelsAndRefusals) {
  Ctx x(4);
  volume_graphic* v = alloc_volume(x.c.get(), NR, NC, NL);
  ASSERT_NE(v, nullptr);
  float* g = get_grid(x.c.get(), 0, 0);
  ASSERT_NE(g, nullptr);
  // One level of the grid, viewed from above: one slice; from the side no
  // slice has two rows.
  compute_volume(x.c.get(), g, 0, 0, NR, NC, 1, 0, 0.0f, 60.0f, 1, v);
  EXPECT_EQ(v->slices, 1);
  EXPECT_EQ(v->rows, NR);
  compute_volume(x.c.get(), g, 0, 0, NR, NC, 1, 0, 0.0f, 60.0f, 4, v);
  EXPECT_EQ(v->slices, NR);
  EXPECT_EQ(v->rows, 1);
  // A bad direction and a size beyond the buffers fill nothing.
  v->valid = 0;
  v->slices = v->rows = v->cols = 0;
  for (int dir : {-1, 6}) {
    testing::internal::CaptureStdout();
    EXPECT_EQ(compute_volume(x.c.get(), g, 0, 0, NR, NC, NL, 0, 0.0f, 60.0f, dir, v), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error in compute_volume!\n");
  }
  testing::internal::CaptureStdout();
  compute_volume(x.c.get(), g, 0, 0, NR, NC, NL + 1, 0, 0.0f, 60.0f, 0, v);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error in compute_volume!\n");
  EXPECT_EQ(v->valid, 0);
  EXPECT_EQ(v->slices, 0);
  release_grid(x.c.get(), 0, 0, g);
}

// A single row and column: no division by zero, every sample on the edge.
TEST(VolumeBuffers, SingleRowAndColumn) {
  Ctx x(0);
  volume_graphic* v = alloc_volume(x.c.get(), 1, 1, NL);
  ASSERT_NE(v, nullptr);
  const float g[NL] = {1.0f, 2.0f, 3.0f};
  compute_volume(x.c.get(), g, 0, 0, 1, 1, NL, 0, 1.0f, 3.0f, 0, v);
  for (int n = 0; n < NL; n++) {
    EXPECT_EQ(v->vertex[n][0], -1.0f);
    EXPECT_EQ(v->vertex[n][1], 0.6f);
  }
  EXPECT_EQ(v->index[2], 254);
}

// With an identity projection the depth row is the modelview's third row.
TEST(VolumeBuffers, DirectionFromTheView) {
  struct Case {
    float a, b, c;
    int dir;
  } cases[] = {
      {1, 0, 0, 2},      {-1, 0, 0, 3},       {0, 1, 0, 4},    {0, -1, 0, 5},
      {0, 0, 1, 1},      {0, 0, -1, 0},       {0.5f, -0.5f, 0.2f, 2}, {-0.5f, 0.5f, 0.2f, 3},
      {0, 0.7f, -0.7f, 4}, {0, -0.7f, 0.7f, 5}, {0, 0, 0, 2},  {0.1f, 0.2f, -0.9f, 0},
  };
  const float p[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  for (const Case& k : cases) {
    float m[16] = {1, 0, k.a, 0, 0, 1, k.b, 0, 0, 0, k.c, 0, 0, 0, 0, 1};
    EXPECT_EQ(volume_direction(p, m), k.dir) << k.a << " " << k.b << " " << k.c;
  }
  // The projection's depth row counts: an orthographic one flips the sign.
  const float ortho[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -2, 0, 0, 0, 0, 1};
  const float id[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  EXPECT_EQ(volume_direction(ortho, id), 0);
}

}  // namespace
