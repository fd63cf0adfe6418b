// Map outlines: the generator's file read into the store against the
// transforms, refusals with their messages, the longitude offsets across the
// date line, the wrap test, clipping, polylines broken where a line leaves
// the box, the curved box, and a store that fills up.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/context.h"
#include "engine/map.h"
#include "engine/rotated/pandg.h"
#include "engine/topography.h"
#include "engine/transforms.h"
#include "run.h"
#include "topo_support.h"

using namespace talvor::engine;
using namespace talvor::engine::test;
using talvor::test::TempDir;
using talvor::test::write_file;

namespace {

// A map file of the given lines, each (latitude, longitude) pairs in degrees,
// all entries identified by the word 7 (0 for the entries listed in skip).
std::string map_file(const std::vector<std::vector<std::pair<double, double>>>& lines,
                     const std::vector<int>& skip = {}) {
  std::string f;
  const int n = static_cast<int>(lines.size());
  puti32(f, n);
  int32_t pos = 1 + 6 * n;
  for (int e = 0; e < n; e++) {
    const bool zero = std::find(skip.begin(), skip.end(), e) != skip.end();
    puti32(f, zero ? 0 : 7);
    for (int k = 0; k < 3; k++) puti32(f, 0);
    puti32(f, pos);
    puti32(f, static_cast<int32_t>(lines[e].size() * 2));
    pos += static_cast<int32_t>(lines[e].size() * 2);
  }
  for (const auto& l : lines)
    for (auto [lat, lon] : l) {
      puti32(f, static_cast<int32_t>(std::lround(lat * 10000)));
      puti32(f, static_cast<int32_t>(std::lround(lon * 10000)));
    }
  return f;
}

int init_quiet(talvor_context* ctx, const std::string& path, std::string* out = nullptr) {
  testing::internal::CaptureStdout();
  const int r = init_map(ctx, path.c_str());
  const std::string o = testing::internal::GetCapturedStdout();
  if (out) *out = o;
  return r;
}

// The box point of a geographic point.
std::array<float, 3> box(const talvor_context* ctx, float lat, float lon, float hgt) {
  std::array<float, 3> p{};
  geo_to_xyz(ctx, -1, -1, 1, &lat, &lon, &hgt, &p[0], &p[1], &p[2]);
  return p;
}

TEST(MapRead, GeneratorFileOnTheTerrain) {
  TempDir dir;
  make_maps(dir);
  auto ctx = sample_context();
  mesh_guard g{ctx.get()};
  testing::internal::CaptureStdout();
  ASSERT_EQ(init_topo(ctx.get(), dir.file("sample.topo").c_str(), 0, 0), 1);
  testing::internal::GetCapturedStdout();
  std::string out;
  ASSERT_EQ(init_quiet(ctx.get(), dir.file("sample.map"), &out), 1);
  EXPECT_EQ(out, "");
  // The coastline (32 points) and the square (25 points), each one polyline;
  // the entry with zero words added nothing.
  ASSERT_EQ(ctx->SegCount, 2);
  EXPECT_EQ(ctx->VertCount, 57);
  EXPECT_EQ(ctx->Start[0], 0);
  EXPECT_EQ(ctx->Len[0], 32);
  EXPECT_EQ(ctx->Start[1], 32);
  EXPECT_EQ(ctx->Len[1], 25);
  for (int k = 0; k < 32; k++) {
    const float lat = 58.0f - k, lon = 110.0f;
    const float h = elevation(ctx.get(), lat, lon, nullptr) / 1000.0f;
    const auto p = box(ctx.get(), lat, lon, h);
    EXPECT_NEAR(ctx->MapVert[k][0], p[0], 1e-5) << k;
    EXPECT_NEAR(ctx->MapVert[k][1], p[1], 1e-5) << k;
    EXPECT_NEAR(ctx->MapVert[k][2], p[2] + 0.015f, 1e-5) << k;
    EXPECT_EQ(ctx->FlatMapVert[k][0], ctx->MapVert[k][0]);
    EXPECT_EQ(ctx->FlatMapVert[k][1], ctx->MapVert[k][1]);
    EXPECT_FLOAT_EQ(ctx->FlatMapVert[k][2], ctx->Zmin + 0.01f);
  }
  // The square's first point, 46 N 98 W, on the mountain's flank.
  const float h = elevation(ctx.get(), 46.0f, 98.0f, nullptr) / 1000.0f;
  EXPECT_GT(h, 1.0f);
  EXPECT_NEAR(ctx->MapVert[32][2], box(ctx.get(), 46.0f, 98.0f, h)[2] + 0.015f, 1e-5);
  // Read again: the store starts empty.
  ASSERT_EQ(init_quiet(ctx.get(), dir.file("sample.map")), 1);
  EXPECT_EQ(ctx->SegCount, 2);
  EXPECT_EQ(ctx->VertCount, 57);
}

TEST(MapRead, WithoutTopographyTwoForms) {
  TempDir dir;
  write_file(dir.file("m"), map_file({{{50, 100}, {40, 100}}}));
  auto ctx = sample_context();
  ASSERT_EQ(init_quiet(ctx.get(), dir.file("m")), 1);
  ASSERT_EQ(ctx->SegCount, 1);
  EXPECT_FLOAT_EQ(ctx->MapVert[0][2], height_to_z(ctx.get(), 0.0f) + 0.015f);
  EXPECT_FLOAT_EQ(ctx->FlatMapVert[0][2], ctx->Zmin + 0.01f);
}

TEST(MapRead, RefusalsAndMessages) {
  TempDir dir;
  std::string good = map_file({{{50, 100}, {40, 100}}});
  std::string hostile_n;
  puti32(hostile_n, 0x7fffffff);
  std::string negative_n;
  puti32(negative_n, -1);
  std::string outside = good;  // the entry's position word pointing far away
  outside[4 + 16] = 0x40;
  std::string short_points = good.substr(0, good.size() - 4);
  // A directory whose word count does not fit an int, in a (sparse) file
  // long enough to hold it.
  std::string huge_n;
  constexpr int32_t HUGE_N = 0x7fffffff / 6 + 1;
  puti32(huge_n, HUGE_N);
  struct Case {
    const char* name;
    std::string bytes, message;
    off_t length = 0;  // the file is made this long (0: as written)
  };
  const std::vector<Case> cases = {
      {"empty", "", "Map file %s is too short\n"},
      {"hostile", hostile_n, "Map file %s has a bad directory: 2147483647 entries\n"},
      {"negative", negative_n, "Map file %s has a bad directory: -1 entries\n"},
      {"shortdir", good.substr(0, 20), "Map file %s has a bad directory: 1 entries\n"},
      {"outside", outside, "Map file %s: entry 0 lies outside the file\n"},
      {"shortpoints", short_points, "Map file %s: entry 0 lies outside the file\n"},
      {"hugedir", huge_n, "Map file %s has a bad directory: 357913942 entries\n",
       (1 + 6 * off_t{HUGE_N}) * 4},
  };
  auto ctx = sample_context();
  for (const auto& c : cases) {
    write_file(dir.file(c.name), c.bytes);
    if (c.length > 0) {
      ASSERT_EQ(truncate(dir.file(c.name).c_str(), c.length), 0);
    }
    std::string out;
    EXPECT_EQ(init_quiet(ctx.get(), dir.file(c.name), &out), 0) << c.name;
    std::string want = c.message;
    want.replace(want.find("%s"), 2, dir.file(c.name));
    EXPECT_EQ(out, want) << c.name;
  }
  std::string out;
  EXPECT_EQ(init_quiet(ctx.get(), dir.file("none"), &out), 0);
  EXPECT_EQ(out, "Map file " + dir.file("none") + " not found\n");
  // No entries: read, nothing stored.
  std::string none;
  puti32(none, 0);
  write_file(dir.file("zero"), none);
  EXPECT_EQ(init_quiet(ctx.get(), dir.file("zero")), 1);
  EXPECT_EQ(ctx->SegCount, 0);
  EXPECT_EQ(ctx->VertCount, 0);
}

TEST(MapRead, AcrossTheDateLine) {
  // A linear grid from 190 W to 170 W: offsets 0 and 360, so a point stored
  // at -175 is placed at 185.
  TempDir dir;
  write_file(dir.file("m"), map_file({{{15, -175}, {20, -175}}}));
  auto ctx = sample_context(21, 21, 1.0f, 1.0f);
  ctx->G.ProjArgs[1] = 190.0f;
  bool ok = false;
  set_up(ctx.get(), {"linear", PROJ_LINEAR, {30.0f, 190.0f, 1.0f, 1.0f}},
         {"equal_km", VERT_EQUAL_KM, {0.0f, 1.0f}}, &ok);
  ASSERT_TRUE(ok);
  ASSERT_EQ(init_quiet(ctx.get(), dir.file("m")), 1);
  ASSERT_EQ(ctx->SegCount, 1);
  ASSERT_EQ(ctx->Len[0], 2);
  const auto p = box(ctx.get(), 15.0f, 185.0f, 0.0f);
  EXPECT_NEAR(ctx->MapVert[0][0], p[0], 1e-5);
  EXPECT_NEAR(ctx->MapVert[0][1], p[1], 1e-5);
}

TEST(MapLines, WrapTestAndBrokenLines) {
  auto ctx = blank_context(21, 41, 10);
  bool ok = false;
  set_up(ctx.get(), {"linear", PROJ_LINEAR, {30.0f, 200.0f, 1.0f, 1.0f}},
         {"equal_km", VERT_EQUAL_KM, {0.0f, 1.0f}}, &ok);
  ASSERT_TRUE(ok);
  ctx->ClipMinX = ctx->Xmin;
  ctx->ClipMaxX = ctx->Xmax;
  ctx->ClipMinY = ctx->Ymin;
  ctx->ClipMaxY = ctx->Ymax;
  ctx->VertCount = ctx->SegCount = ctx->Len[0] = ctx->Start[0] = 0;
  int nl = 1;
  add_line(ctx.get(), 20, 179, 0, 20, -179, 0, &nl);  // the wrap test drops it
  EXPECT_EQ(ctx->VertCount, 0);
  EXPECT_EQ(nl, 1);
  add_line(ctx.get(), 20, 179, 0, 20, 181, 0, &nl);
  EXPECT_EQ(ctx->VertCount, 2);
  EXPECT_EQ(nl, 0);
  add_line(ctx.get(), 20, 181, 0, 20, 183, 0, &nl);  // joins: one more point
  EXPECT_EQ(ctx->VertCount, 3);
  EXPECT_EQ(ctx->Len[0], 3);
  // A line that leaves the box across its west edge (200 W) and comes back
  // higher up: two polylines, each cut at the edge.
  nl = 1;
  add_line(ctx.get(), 20, 198, 0, 21, 202, 0, &nl);
  add_line(ctx.get(), 21, 202, 0, 21, 203, 0, &nl);  // wholly outside
  add_line(ctx.get(), 21, 203, 0, 23, 198, 0, &nl);
  EXPECT_EQ(ctx->SegCount, 2);
  EXPECT_EQ(ctx->Start[1], 3);
  EXPECT_EQ(ctx->Len[1], 2);
  EXPECT_EQ(ctx->Start[2], 5);
  EXPECT_EQ(ctx->Len[2], 2);
  EXPECT_FLOAT_EQ(ctx->MapVert[4][0], ctx->Xmin);
  EXPECT_FLOAT_EQ(ctx->MapVert[5][0], ctx->Xmin);
  EXPECT_NEAR(ctx->MapVert[4][1], box(ctx.get(), 20.5f, 200.0f, 0)[1], 1e-5);
  EXPECT_NEAR(ctx->MapVert[5][1], box(ctx.get(), 22.2f, 200.0f, 0)[1], 1e-5);
}

TEST(MapLines, Clip) {
  auto owner = blank_context(2, 2, 2);
  talvor_context* ctx = owner.get();
  ctx->ClipMinX = ctx->ClipMinY = -1.0f;
  ctx->ClipMaxX = ctx->ClipMaxY = 1.0f;
  struct Case {
    float x1, y1, x2, y2;
    int result;
    float rx1, ry1, rx2, ry2;
  };
  const float nan = std::nanf("");
  const std::vector<Case> cases = {
      {0, 0, 0.5f, 0.5f, 1, 0, 0, 0.5f, 0.5f},       // inside
      {-2, 0, 2, 0, 0, 0, 0, 0, 0},                  // left to right: dropped
      {0, -2, 0, 2, 0, 0, 0, 0, 0},                  // below to above: dropped
      {0, 0, 2, 1, 1, 0, 0, 1, 0.5f},                // cut at the right side
      {-3, 0.5f, 0, 0.5f, 1, -1, 0.5f, 0, 0.5f},     // first end moved
      {0, 0, 2, 4, 1, 0, 0, 0.5f, 1},                // two moves
      {2, 2, 3, 0, 0, 0, 0, 0, 0},                   // both beyond the right
      {150, 0, 0, 0, 0, 0, 0, 0, 0},                 // beyond the limit
      {nan, 0, 0, 0, 0, 0, 0, 0, 0},                 // not a number
  };
  for (const auto& c : cases) {
    float x1 = c.x1, y1 = c.y1, x2 = c.x2, y2 = c.y2;
    ASSERT_EQ(clip(ctx, &x1, &y1, &x2, &y2, 100.0f), c.result) << c.x1 << " " << c.y2;
    if (!c.result) continue;
    EXPECT_FLOAT_EQ(x1, c.rx1);
    EXPECT_FLOAT_EQ(y1, c.ry1);
    EXPECT_FLOAT_EQ(x2, c.rx2);
    EXPECT_FLOAT_EQ(y2, c.ry2);
  }
}

TEST(MapRead, CurvedBox) {
  TempDir dir;
  write_file(dir.file("m"), map_file({{{40, 100}, {40, 90}, {40, 60}}}));
  auto ctx = blank_context(30, 50, 10);
  bool ok = false;
  set_up(ctx.get(), {"cylindrical", PROJ_CYLINDRICAL, {58.0f, 118.0f, 1.0f, 1.0f}},
         {"equal_km", VERT_EQUAL_KM, {0.0f, 1.0f}}, &ok);
  ASSERT_TRUE(ok);
  ctx->CurvedBox = 1;
  height_kludge = 0.0f;
  ASSERT_EQ(init_quiet(ctx.get(), dir.file("m")), 1);
  EXPECT_FLOAT_EQ(height_kludge, (ctx->TopBound - ctx->BottomBound) / 25.0f);
  EXPECT_EQ(ctx->ClipMinX, ctx->SouthBound);
  EXPECT_EQ(ctx->ClipMaxY, ctx->WestBound);
  // 100 W to 90 W inside, then cut at the east bound (69 W).
  ASSERT_EQ(ctx->SegCount, 1);
  ASSERT_EQ(ctx->Len[0], 3);
  const auto p = box(ctx.get(), 40.0f, 100.0f, height_kludge);
  const auto f = box(ctx.get(), 40.0f, 100.0f, ctx->BottomBound);
  const auto e = box(ctx.get(), 40.0f, ctx->EastBound, height_kludge);
  for (int k = 0; k < 3; k++) {
    EXPECT_NEAR(ctx->MapVert[0][k], p[k], 1e-5);
    EXPECT_NEAR(ctx->FlatMapVert[0][k], f[k], 1e-5);
    EXPECT_NEAR(ctx->MapVert[2][k], e[k], 1e-5);
  }
  height_kludge = 0.0f;
}

TEST(MapRead, StoreFillsUp) {
  TempDir dir;
  // 4000 two-point lines and one of 40000 points: the store stops at its
  // 3000 polylines and 30000 vertices without writing past them.
  std::vector<std::vector<std::pair<double, double>>> lines;
  for (int i = 0; i < 4000; i++) lines.push_back({{50.0 - i * 0.005, 100}, {50.0 - i * 0.005, 99}});
  write_file(dir.file("many"), map_file(lines));
  std::vector<std::pair<double, double>> zigzag;
  for (int i = 0; i < 40000; i++) zigzag.push_back({40.0 + (i % 2), 100.0 - i * 0.0005});
  write_file(dir.file("long"), map_file({zigzag}));
  auto ctx = sample_context();
  ASSERT_EQ(init_quiet(ctx.get(), dir.file("many")), 1);
  EXPECT_EQ(ctx->SegCount, MAP_MAX_LINES);
  EXPECT_EQ(ctx->VertCount, 2 * MAP_MAX_LINES);
  ASSERT_EQ(init_quiet(ctx.get(), dir.file("long")), 1);
  EXPECT_EQ(ctx->SegCount, 1);
  EXPECT_EQ(ctx->VertCount, MAP_MAX_VERTS);
  EXPECT_EQ(ctx->Len[0], MAP_MAX_VERTS);
}

}  // namespace

namespace {

// Lambert and stereographic grids: the file is read with offsets -360, 0 and
// 360, and every segment is checked by converting its ends back. A line
// through points the projection cannot show (the far hemisphere) is dropped.
TEST(MapRead, ConicAndPolarProjections) {
  for (const auto& p : projections()) {
    if (p.number != PROJ_LAMBERT && p.number != PROJ_STEREO) continue;
    SCOPED_TRACE(p.name);
    auto ctx = blank_context(30, 50, 10);
    bool ok = false;
    set_up(ctx.get(), p, {"equal_km", VERT_EQUAL_KM, {0.0f, 1.0f}}, &ok);
    ASSERT_TRUE(ok);
    float lat1, lon1, lat2, lon2;
    rowcol_to_latlon(ctx.get(), -1, -1, 12.0f, 20.0f, &lat1, &lon1);
    rowcol_to_latlon(ctx.get(), -1, -1, 17.0f, 30.0f, &lat2, &lon2);
    TempDir dir;
    const float far_lat = lat1 > 0 ? -80.0f : 80.0f;
    write_file(dir.file("m"), map_file({{{lat1, lon1}, {lat2, lon2}},
                                        {{far_lat, lon1}, {far_lat, lon1 + 20}}}));
    ASSERT_EQ(init_quiet(ctx.get(), dir.file("m")), 1);
    // A cone turns by less than a full circle for 360 degrees of longitude:
    // the shifted copies come back from the box elsewhere and are dropped.
    // The stereographic plane repeats every 360 degrees: three copies.
    ASSERT_EQ(ctx->SegCount, p.number == PROJ_LAMBERT ? 1 : 3);
    const auto a = box(ctx.get(), lat1, lon1, 0.0f);
    for (int s = 0; s < ctx->SegCount; s++) {
      ASSERT_EQ(ctx->Len[s], 2);
      EXPECT_NEAR(ctx->MapVert[ctx->Start[s]][0], a[0], 2e-3);
      EXPECT_NEAR(ctx->MapVert[ctx->Start[s]][1], a[1], 2e-3);
    }
  }
}

// A rotated grid: the wrap test looks at the longitudes on the rotated
// globe, so a short segment across the rotated grid's date line is dropped
// and one beside it is kept.
TEST(MapRead, RotatedWrapTest) {
  auto ctx = blank_context(30, 50, 10);
  bool ok = false;
  set_up(ctx.get(), {"rotated", PROJ_ROTATED, {10.0f, 20.0f, 0.5f, 0.5f, 40.0f, -10.0f, 30.0f}},
         {"equal_km", VERT_EQUAL_KM, {0.0f, 1.0f}}, &ok);
  ASSERT_TRUE(ok);
  ctx->ClipMinX = ctx->ClipMinY = -100.0f;
  ctx->ClipMaxX = ctx->ClipMaxY = 100.0f;
  ctx->VertCount = ctx->SegCount = ctx->Len[0] = ctx->Start[0] = 0;
  // Two points on the rotated globe at longitudes 179 and -179, and two at
  // 170 and 172, taken back to the earth.
  auto earth = [&](float rlat, float rlon) {
    float la = rlat, lo = rlon;
    talvor::pandg_back(la, lo, ctx->CentralLat, ctx->CentralLon, ctx->Rotation);
    return std::pair{la, lo};
  };
  auto [a1, o1] = earth(5.0f, 179.0f);
  auto [a2, o2] = earth(5.0f, -179.0f);
  int nl = 1;
  add_line(ctx.get(), a1, o1, 0, a2, o2, 0, &nl);
  EXPECT_EQ(ctx->VertCount, 0);
  auto [b1, p1] = earth(5.0f, 170.0f);
  auto [b2, p2] = earth(5.0f, 172.0f);
  add_line(ctx.get(), b1, p1, 0, b2, p2, 0, &nl);
  EXPECT_EQ(ctx->VertCount, 2);
}

}  // namespace
