// The terrain mesh: its size (the file's, or the vertex budget), vertices,
// heights, water, the floor lift, normals, texture coordinates, the curved
// box, the height colors and the pool's temporary arrays.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <tuple>
#include <vector>

#include "engine/context.h"
#include "engine/pool.h"
#include "engine/topography.h"
#include "engine/transforms.h"
#include "run.h"
#include "topo_support.h"

using namespace talvor::engine;
using namespace talvor::engine::test;
using talvor::test::TempDir;
using talvor::test::write_file;

namespace {

int init_quiet(talvor_context* ctx, const std::string& path, int texture, int hires,
               std::string* out = nullptr) {
  testing::internal::CaptureStdout();
  const int r = init_topo(ctx, path.c_str(), texture, hires);
  const std::string o = testing::internal::GetCapturedStdout();
  if (out) *out = o;
  return r;
}

TEST(TopoMesh, FileSizedMeshOnFlatBox) {
  TempDir dir;
  make_maps(dir);
  auto ctx = sample_context();
  mesh_guard g{ctx.get()};
  ASSERT_EQ(init_memory(ctx.get(), 4 << 20), 1);
  const int used = mem_used(ctx.get());
  ASSERT_EQ(init_quiet(ctx.get(), dir.file("sample.topo"), 0, 0), 1);
  EXPECT_EQ(ctx->TopoRows, 71);
  EXPECT_EQ(ctx->TopoCols, 101);
  EXPECT_EQ(ctx->LatSamples, 1);
  EXPECT_EQ(ctx->LonSamples, 1);
  EXPECT_EQ(ctx->TopoColorVar, -1);
  // Corners: north-west at (Xmin, Ymax), south-east at (Xmax, Ymin).
  const auto* v = ctx->TopoVertex;
  EXPECT_FLOAT_EQ(v[0][0], ctx->Xmin);
  EXPECT_FLOAT_EQ(v[0][1], ctx->Ymax);
  EXPECT_NEAR(v[71 * 101 - 1][0], ctx->Xmax, 1e-5);
  EXPECT_NEAR(v[71 * 101 - 1][1], ctx->Ymin, 1e-5);
  // The north-west corner is ocean: water, lifted off the floor.
  EXPECT_EQ(ctx->TopoHeightIndex[0], 255);
  EXPECT_FLOAT_EQ(v[0][2], ctx->Zmin + 0.01f);
  // The south-east corner's window is its one word: 100 m of plain.
  bool water = false;
  EXPECT_EQ(sample_height(25.0, 70.0, &water), 100);
  EXPECT_FLOAT_EQ(v[71 * 101 - 1][2], ctx->Zmin + 0.01f);  // 0.1 km is 0.0067 above Zmin
  // Heights: the ocean's -0.2 km to near the peak's 3 km.
  EXPECT_FLOAT_EQ(ctx->MinTopoHgt, -0.2f);
  EXPECT_GT(ctx->MaxTopoHgt, 2.8f);
  EXPECT_LE(ctx->MaxTopoHgt, 3.0f);
  // The peak (43 N 95 W: row 34, column 50) is the highest vertex, at the
  // z of its height, and carries the top color index.
  const int peak = 34 * 101 + 50;
  for (int i = 0; i < 71 * 101; i++) ASSERT_LE(v[i][2], v[peak][2]);
  EXPECT_NEAR(v[peak][2], height_to_z(ctx.get(), ctx->MaxTopoHgt), 1e-6);
  EXPECT_GE(ctx->TopoHeightIndex[peak], 250);
  EXPECT_LE(ctx->TopoHeightIndex[peak], 254);
  // Water west of the coast meridian (column 20, land), land from it on: a
  // window of columns 19 and 20 has 2 water words of 4 and is land.
  for (int r = 0; r < 70; r++) {
    EXPECT_EQ(ctx->TopoHeightIndex[r * 101 + 18], 255) << r;
    EXPECT_NE(ctx->TopoHeightIndex[r * 101 + 20], 255) << r;
    EXPECT_NE(ctx->TopoHeightIndex[r * 101 + 21], 255) << r;
  }
  // Floor, normals, texture coordinates.
  for (int i = 0; i < 71 * 101; i++) {
    ASSERT_EQ(ctx->TopoFlatVertex[i][0], v[i][0]);
    ASSERT_EQ(ctx->TopoFlatVertex[i][1], v[i][1]);
    ASSERT_EQ(ctx->TopoFlatVertex[i][2], ctx->Zmin);
    const float* n = ctx->TopoNormal[i];
    ASSERT_NEAR(n[0] * n[0] + n[1] * n[1] + n[2] * n[2], 1.0f, 1e-5);
    ASSERT_GT(n[2], 0.0f);  // up on a flat box
  }
  // On the mountain's west flank the normal leans west (x < 0).
  EXPECT_LT(ctx->TopoNormal[34 * 101 + 45][0], -0.01f);
  EXPECT_GT(ctx->TopoNormal[34 * 101 + 55][0], 0.01f);
  EXPECT_EQ(ctx->TopoTexcoord[0][0], 0.0f);
  EXPECT_EQ(ctx->TopoTexcoord[0][1], 0.0f);
  EXPECT_NEAR(ctx->TopoTexcoord[71 * 101 - 1][0], 1.0f, 1e-5);
  EXPECT_NEAR(ctx->TopoTexcoord[71 * 101 - 1][1], 1.0f, 1e-5);
  // The temporary arrays went back to the pool; the heights stay until
  // free_topo.
  free_topo(ctx.get());
  EXPECT_EQ(mem_used(ctx.get()), used);
  free_memory(ctx.get());
}

TEST(TopoMesh, VertexBudget) {
  TempDir dir;
  make_maps(dir);
  // A 30 x 50 grid is not the file's size: the budget decides. The flat box
  // is 2 x 1.2: k = sqrt(5000 / 2.4), 91 x 55; high resolution 289 x 173.
  for (auto [hires, cols, rows] : {std::tuple{0, 91, 55}, {1, 289, 173}}) {
    auto ctx = sample_context(30, 50, 1.0f, 1.0f);
    mesh_guard g{ctx.get()};
    ASSERT_EQ(init_quiet(ctx.get(), dir.file("sample.topo"), 0, hires), 1);
    EXPECT_EQ(ctx->TopoCols, cols);
    EXPECT_EQ(ctx->TopoRows, rows);
    // Box spacing over degrees per file cell is far below 1: windows of 2.
    EXPECT_EQ(ctx->LatSamples, 2);
    EXPECT_EQ(ctx->LonSamples, 2);
  }
}

TEST(TopoMesh, FlatTopographyAndLift) {
  // 4 x 4 words, all 0 m, two of them water: one height for every vertex.
  TempDir dir;
  std::vector<int16_t> words(16, 0);
  words[5] = words[6] = words[9] = 1;  // 3 of the 4 words around vertex (1, 1)
  write_file(dir.file("flat"), topo_file("TOPO", 12000, 11700, 6000, 5700, 4, 4, words));
  auto ctx = sample_context(4, 4, 1.0f, 1.0f);
  mesh_guard g{ctx.get()};
  ASSERT_EQ(init_quiet(ctx.get(), dir.file("flat"), 0, 0), 1);
  EXPECT_EQ(ctx->MinTopoHgt, 0.0f);
  EXPECT_EQ(ctx->MaxTopoHgt, 0.0f);
  int water = 0;
  for (int i = 0; i < 16; i++) {
    const uint8_t k = ctx->TopoHeightIndex[i];
    EXPECT_TRUE(k == 0 || k == 255);
    water += k == 255;
    EXPECT_EQ(ctx->TopoHeightColors[k], k == 255 ? 0xffff1919u : 0xffffffffu);
    EXPECT_FLOAT_EQ(ctx->TopoVertex[i][2], ctx->Zmin + 0.01f);
  }
  EXPECT_GE(water, 1);
  // Heights of 0.2 km sit 0.0133 above Zmin and keep their z.
  for (auto& w : words) w = 400;
  write_file(dir.file("high"), topo_file("TOPO", 12000, 11700, 6000, 5700, 4, 4, words));
  ASSERT_EQ(init_quiet(ctx.get(), dir.file("high"), 0, 0), 1);
  EXPECT_FLOAT_EQ(ctx->TopoVertex[5][2], height_to_z(ctx.get(), 0.2f));
  EXPECT_GT(ctx->TopoVertex[5][2], ctx->Zmin + 0.01f);
}

TEST(TopoMesh, MissingFileWithAndWithoutTexture) {
  TempDir dir;
  auto ctx = sample_context(30, 50, 1.0f, 1.0f);
  mesh_guard g{ctx.get()};
  std::string out;
  EXPECT_EQ(init_quiet(ctx.get(), dir.file("none"), 0, 0, &out), 0);
  EXPECT_EQ(out, "Topo file " + dir.file("none") + " not found\n");
  EXPECT_EQ(ctx->TopoVertex, nullptr);
  // With a texture the mesh is still made, every height 0.
  EXPECT_EQ(init_quiet(ctx.get(), dir.file("none"), 1, 0, &out), 1);
  ASSERT_NE(ctx->TopoVertex, nullptr);
  EXPECT_EQ(ctx->MinTopoHgt, 0.0f);
  EXPECT_EQ(ctx->MaxTopoHgt, 0.0f);
  for (int i = 0; i < ctx->TopoRows * ctx->TopoCols; i++)
    ASSERT_FLOAT_EQ(ctx->TopoVertex[i][2], ctx->Zmin + 0.01f);
}

TEST(TopoMesh, CurvedBox) {
  TempDir dir;
  make_maps(dir);
  auto ctx = blank_context(30, 50, 10);
  mesh_guard g{ctx.get()};
  bool ok = false;
  set_up(ctx.get(), {"cylindrical", PROJ_CYLINDRICAL, {58.0f, 118.0f, 1.0f, 1.0f}},
         {"equal_km", VERT_EQUAL_KM, {0.0f, 1.0f}}, &ok);
  ASSERT_TRUE(ok);
  ctx->CurvedBox = 1;
  ASSERT_EQ(init_quiet(ctx.get(), dir.file("sample.topo"), 0, 0), 1);
  const int rows = ctx->TopoRows, cols = ctx->TopoCols;
  ASSERT_GE(rows, 2);
  // Each vertex is geo_to_xyz of its latitude, longitude and height; the
  // floor form at BottomBound. Check the corners.
  for (auto [i, j] : {std::pair{0, 0}, {rows - 1, cols - 1}}) {
    float lat = i == 0 ? ctx->NorthBound : ctx->SouthBound;
    float lon = j == 0 ? ctx->WestBound : ctx->EastBound;
    float h = elevation(ctx.get(), lat, lon, nullptr) / 1000.0f, b = ctx->BottomBound;
    float x, y, z, fx, fy, fz;
    geo_to_xyz(ctx.get(), -1, -1, 1, &lat, &lon, &h, &x, &y, &z);
    geo_to_xyz(ctx.get(), -1, -1, 1, &lat, &lon, &b, &fx, &fy, &fz);
    const float* v = ctx->TopoVertex[i * cols + j];
    const float* f = ctx->TopoFlatVertex[i * cols + j];
    EXPECT_NEAR(v[0], x, 1e-4);
    EXPECT_NEAR(v[1], y, 1e-4);
    EXPECT_NEAR(v[2], z, 1e-4);
    EXPECT_NEAR(f[0], fx, 1e-4);
    EXPECT_NEAR(f[1], fy, 1e-4);
    EXPECT_NEAR(f[2], fz, 1e-4);
  }
}

TEST(TopoColors, Ramp) {
  uint32_t t[256];
  // Over the ramp's own range the first entry is its lowest color.
  init_topo_color_table(t, 256, -5.0f, 2.8f);
  EXPECT_EQ(t[0], 0xff1e0a05u);    // 5, 10, 30
  EXPECT_EQ(t[255], 0xffff1919u);  // water
  // Entry of 0 km: s = 5 / 7.8 x 255 = 163.46: entries 163.. are the
  // 0..0.1 km segment starting at 20, 170, 42.
  EXPECT_EQ(t[163], 0xff2aaa14u);
  // Land from 0 to 5 km: the ramp ends at 2.8 km, entry 142.8; white above.
  init_topo_color_table(t, 256, 0.0f, 5.0f);
  EXPECT_EQ(t[0], 0xff2aaa14u);
  EXPECT_NE(t[141], 0xffffffffu);
  for (int i = 142; i < 255; i++) ASSERT_EQ(t[i], 0xffffffffu) << i;
  // min = max: white land, blue water.
  init_topo_color_table(t, 256, 0.5f, 0.5f);
  for (int i = 0; i < 255; i++) ASSERT_EQ(t[i], 0xffffffffu);
  EXPECT_EQ(t[255], 0xffff1919u);
  // A range far off the ramp is quick and stays white.
  init_topo_color_table(t, 256, 1000.0f, 1000.0001f);
  for (int i = 0; i < 255; i++) ASSERT_EQ(t[i], 0xffffffffu);
}

}  // namespace
