// Resampling: vertical and horizontal interpolation with their missing
// values, single-level inputs, the resampler cache and the topography.
#include <gtest/gtest.h>
#include <unistd.h>

#include "import/projlist.h"
#include "import/resample.h"
#include "import_fixture.h"

using namespace talvor::importer;
using talvor::test::ItemWriter;
using talvor::test::StdoutCapture;
using talvor::test::TempDir;

namespace {

// Runs in a folder of its own, so the topography file is the test's.
class Resample : public ::testing::Test {
 protected:
  TempDir dir;
  std::string saved;
  grid_db db;
  void SetUp() override {
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    saved = cwd;
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
  }
  void TearDown() override {
    free_resamplers();
    unload_topo();
    ASSERT_EQ(chdir(saved.c_str()), 0);
  }
  proj_info* proj(int nr, int nc, std::vector<float> a) { return new_projection(&db, 1, nr, nc, a.data()); }
  vcs_info* vcs(int kind, int nl, std::vector<float> a) { return new_vcs(&db, kind, nl, 0, a.data()); }
};

TEST_F(Resample, SameEntriesBuildNoTables) {
  proj_info* p = proj(4, 5, {50, 100, 1, 1});
  vcs_info* v = vcs(1, 3, {0, 1});
  StdoutCapture out;
  resampler* r = get_resampler(p, v, p, v, 3);
  EXPECT_EQ(out.finish(), "init_resampler...\nDone  (vert=0, horiz=0)\n");
  EXPECT_EQ(r->do_vertical, 0);
  EXPECT_EQ(r->do_horizontal, 0);
  EXPECT_EQ(get_resampler(p, v, p, v, 3), r);  // cached
  EXPECT_EQ(cached_resamplers(), 1);
}

// Input heights 0, 1, 2, 4 km; output every 0.5 km from 0.5 to 5 km.
TEST_F(Resample, VerticalInterpolatesBetweenTheLevelsAround) {
  proj_info* p = proj(2, 3, {50, 100, 1, 1});
  vcs_info* in = vcs(2, 4, {0, 1, 2, 4});
  vcs_info* out = vcs(1, 10, {0.5f, 0.5f});
  StdoutCapture printed;
  resampler* r = get_resampler(p, in, p, out, 10);
  EXPECT_EQ(printed.finish(), "init_resampler...\nNote: topography file EARTH.TOPO not found\nDone  (vert=1, horiz=0)\n");
  const float want_level[10] = {0.5f, 1, 1.5f, 2, 2.25f, 2.5f, 2.75f, 3, -1, -1};
  for (int k = 0; k < 10; k++) EXPECT_EQ(r->vert_table[static_cast<size_t>(k)], want_level[k]) << k;

  // Values 10 x level + point; point 4 is missing at level 3.
  std::vector<float> v(6 * 4), o(6 * 10);
  for (int l = 0; l < 4; l++)
    for (int i = 0; i < 6; i++) v[static_cast<size_t>(i + 6 * l)] = 10.0f * l + i;
  v[4 + 6 * 3] = 1.0e35f;
  resample_vertical(r, v.data(), o.data());
  for (int k = 0; k < 10; k++) {
    for (int i = 0; i < 6; i++) {
      const float got = o[static_cast<size_t>(i + 6 * k)];
      const bool missing = k >= 8 || (i == 4 && k >= 4);
      if (missing)
        EXPECT_EQ(got, 1.0e35f) << k << " " << i;
      else
        EXPECT_FLOAT_EQ(got, 10.0f * want_level[k] + i) << k << " " << i;
    }
  }
  // Between levels 2 and 3 at 25 %: 0.75 of level 2 and 0.25 of level 3.
  EXPECT_EQ(o[1 + 6 * 4], 0.75f * v[1 + 6 * 2] + 0.25f * v[1 + 6 * 3]);
}

// A single-level input fills the output level at or below its height; the
// other levels cannot be placed and are missing.
TEST_F(Resample, SingleLevelInputFillsOneLevel) {
  proj_info* p = proj(2, 2, {50, 100, 1, 1});
  vcs_info* out = vcs(1, 6, {0, 1});
  for (float height : {3.0f, 2.6f}) {
    vcs_info* in = vcs(1, 1, {height, 1});
    StdoutCapture printed;
    resampler* r = get_resampler(p, in, p, out, 6);
    printed.finish();
    const std::vector<float> v = {1, 2, 3, 4};
    std::vector<float> o(4 * 6);
    resample_vertical(r, v.data(), o.data());
    const int filled = height == 3.0f ? 3 : 2;
    for (int k = 0; k < 6; k++)
      for (int i = 0; i < 4; i++)
        EXPECT_EQ(o[static_cast<size_t>(i + 4 * k)], k == filled ? v[static_cast<size_t>(i)] : 1.0e35f) << height << " " << k;
  }
}

// Output point (0, 0) lies at input row 4.5 on the last input column: the
// column step stays on that column and only rows 4 and 5 blend.
TEST_F(Resample, HorizontalBlendsTheFourPointsAround) {
  proj_info* in = proj(10, 10, {50, 100, 1, 1});
  proj_info* out = proj(3, 2, {45.5f, 91, 1, 1});
  vcs_info* v = vcs(1, 1, {0, 1});
  StdoutCapture printed;
  resampler* r = get_resampler(in, v, out, v, 1);
  EXPECT_EQ(printed.finish(), "init_resampler...\nDone  (vert=0, horiz=1)\n");
  EXPECT_EQ(r->row_table[0], 4.5f);
  EXPECT_EQ(r->col_table[0], 9.0f);
  EXPECT_EQ(r->row_table[1], -1.0f);  // column 10: off the grid
  std::vector<float> g(100), o(6);
  for (int c = 0; c < 10; c++)
    for (int row = 0; row < 10; row++) g[static_cast<size_t>(row + 10 * c)] = 100.0f * row + c;
  resample_horizontal(r, g.data(), o.data());
  EXPECT_EQ(o[0], 0.5f * g[4 + 90] + 0.5f * g[5 + 90]);
  EXPECT_EQ(o[1], 550.0f + 9);
  EXPECT_EQ(o[2], 650.0f + 9);
  EXPECT_EQ(o[3], 1.0e35f);
  EXPECT_EQ(o[4], 1.0e35f);
  EXPECT_EQ(o[5], 1.0e35f);

  // A missing neighbour makes every point that touches it missing.
  g[5 + 90] = 2.0e30f;
  resample_horizontal(r, g.data(), o.data());
  EXPECT_EQ(o[0], 1.0e35f);
  EXPECT_EQ(o[1], 1.0e35f);
  EXPECT_EQ(o[2], 650.0f + 9);
}

TEST_F(Resample, AFullCacheStartsAgain) {
  proj_info* p = proj(2, 2, {50, 100, 1, 1});
  vcs_info* a = vcs(1, 2, {0, 1});
  vcs_info* b = vcs(1, 2, {0, 2});
  StdoutCapture printed;
  for (int k = 1; k <= MAX_RESAMPLERS; k++) get_resampler(p, a, p, b, k);
  EXPECT_EQ(cached_resamplers(), MAX_RESAMPLERS);
  resampler* r = get_resampler(p, b, p, a, 2);
  EXPECT_EQ(cached_resamplers(), 1);
  EXPECT_EQ(r->outL, 2);
}

void write_topo(const std::string& name, bool floats, int rows, int cols, const std::vector<int16_t>& words) {
  ItemWriter w;
  w.text(floats ? "TOPO2" : "TOPO", 40);
  if (floats) {
    for (float b : {104.0f, 100.0f, 42.0f, 40.0f}) w.f32(b);
  } else {
    for (int32_t b : {10400, 10000, 4200, 4000}) w.i32(b);
  }
  w.i32(rows);
  w.i32(cols);
  for (int16_t h : words) {
    w.bytes += static_cast<char>((h >> 8) & 0xff);
    w.bytes += static_cast<char>(h & 0xff);
  }
  talvor::test::write_file(name, w.bytes);
}

// A 3 x 5 file over 40N..42N, 104W..100W: heights 100 m x (row + 1) +
// column, water in the last column.
std::vector<int16_t> topo_words() {
  std::vector<int16_t> w;
  for (int r = 0; r < 3; r++)
    for (int c = 0; c < 5; c++) w.push_back(static_cast<int16_t>(2 * (100 * (r + 1) + c) + (c == 4 ? 1 : 0)));
  return w;
}

TEST_F(Resample, TopographyElevations) {
  for (bool floats : {false, true}) {
    unload_topo();
    write_topo("EARTH.TOPO", floats, 3, 5, topo_words());
    ASSERT_EQ(load_topo("EARTH.TOPO"), 1);
    EXPECT_EQ(load_topo("no such file"), 1);  // loaded once for the run
    set_topo_sampling(0.5f, 0.5f);  // under a cell: one sample
    int water = -1;
    // Row 0, column 0: the window covers rows 0..1 and columns 0..1.
    EXPECT_EQ(elevation(42, 104, &water), (100 + 101 + 200 + 201) / 4.0f);
    EXPECT_EQ(water, 0);
    // The south-east corner: its window is the last row and column only.
    EXPECT_EQ(elevation(40, 100, &water), 304.0f);
    EXPECT_EQ(water, 1);
    EXPECT_EQ(elevation(45, 102, &water), 0.0f);
    EXPECT_EQ(water, 0);
    // A window of three cells: rows 0..2 after clamping, columns 1..3.
    set_topo_sampling(2.0f, 2.0f);
    EXPECT_EQ(elevation(41, 102, &water), (101 + 102 + 103 + 201 + 202 + 203 + 301 + 302 + 303) / 9.0f);
  }
}

TEST_F(Resample, TopographyFilesThatAreNot) {
  talvor::test::write_file("other", std::string(80, 'x'));
  StdoutCapture printed;
  EXPECT_EQ(load_topo("other"), 0);
  EXPECT_EQ(load_topo("missing"), 0);
  write_topo("short", false, 3, 5, {1, 2, 3});  // fewer heights than it says
  EXPECT_EQ(load_topo("short"), 0);
  write_topo("huge", false, 1 << 30, 1 << 30, {});
  EXPECT_EQ(load_topo("huge"), 0);
  EXPECT_EQ(printed.finish(), "other is not a TOPO file\n");
  EXPECT_EQ(elevation(41, 102, nullptr), 0.0f);
}

// With a topography file a vertical table says nothing about it and the
// resampling is the same as without.
TEST_F(Resample, TheTopographyChangesNoLevel) {
  proj_info* p = proj(2, 3, {41, 103, 0.5f, 0.5f});
  vcs_info* in = vcs(2, 4, {0, 1, 2, 4});
  vcs_info* out = vcs(1, 10, {0.5f, 0.5f});
  StdoutCapture printed;
  const std::vector<float> without = get_resampler(p, in, p, out, 10)->vert_table;
  free_resamplers();
  write_topo("EARTH.TOPO", true, 3, 5, topo_words());
  const std::vector<float> with = get_resampler(p, in, p, out, 10)->vert_table;
  EXPECT_EQ(printed.finish(), "init_resampler...\nNote: topography file EARTH.TOPO not found\nDone  (vert=1, horiz=0)\n"
                              "init_resampler...\nDone  (vert=1, horiz=0)\n");
  EXPECT_EQ(with, without);
}

}  // namespace
