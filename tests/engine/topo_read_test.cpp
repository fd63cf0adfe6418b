// Topography files read back against what was written (both bound forms,
// the generator's file), every refusal with its message, and the elevation
// look-up: height words, water flags, longitude wrap, bounds, windows.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/context.h"
#include "engine/pool.h"
#include "engine/topography.h"
#include "run.h"
#include "topo_support.h"

using namespace talvor::engine;
using namespace talvor::engine::test;
using talvor::test::TempDir;
using talvor::test::write_file;

namespace {

// Topography files are generated into a temporary folder and read with stdout captured, so that a
// test can check the result, the message and the context fields together. A height word holds
// twice the height in metres, with its lowest bit as the water flag. The first tests check the
// stored words and the refusals; the later ones go through the elevation look-up, which turns
// words into metres. Tests that set up a memory pool also compare its use before and after, to
// show that heights are given back.
std::string read_captured(talvor_context* ctx, const std::string& path, int* result) {
  testing::internal::CaptureStdout();
  *result = read_topo(ctx, path.c_str());
  return testing::internal::GetCapturedStdout();
}

TEST(TopoRead, BoundFormsAndWords) {
  TempDir dir;
  const std::vector<int16_t> words = {0, 1, 2, 3, 4, 5};
  // This form stores bounds in hundredths of a degree, so -4550 is -45.5; the other form stores
  // the degrees as floats. Both files must give the same context fields.
  write_file(dir.file("a"), topo_file("TOPO", 12000, -4550, 5000, 2525, 2, 3, words));
  write_file(dir.file("b"), topo2_file(120.0f, -45.5f, 50.0f, 25.25f, 2, 3, words));
  for (const char* name : {"a", "b"}) {
    auto ctx = blank_context(2, 2, 2);
    mesh_guard g{ctx.get()};
    int ok = 0;
    EXPECT_EQ(read_captured(ctx.get(), dir.file(name), &ok), "");
    ASSERT_EQ(ok, 1) << name;
    EXPECT_FLOAT_EQ(ctx->Topo_westlon, 120.0f);
    EXPECT_FLOAT_EQ(ctx->Topo_eastlon, -45.5f);
    EXPECT_FLOAT_EQ(ctx->Topo_northlat, 50.0f);
    EXPECT_FLOAT_EQ(ctx->Topo_southlat, 25.25f);
    EXPECT_EQ(ctx->Topo_rows, 2);
    EXPECT_EQ(ctx->Topo_cols, 3);
    ASSERT_NE(ctx->TopoData, nullptr);
    // Words are kept as written, water bit included; they are only split at look-up.
    for (int i = 0; i < 6; i++) EXPECT_EQ(ctx->TopoData[i], words[i]);
  }
}

TEST(TopoRead, GeneratorFileBothForms) {
  TempDir dir;
  for (bool floats : {false, true}) {
    make_maps(dir, floats ? std::vector<std::string>{"-float"} : std::vector<std::string>{});
    auto ctx = blank_context(2, 2, 2);
    mesh_guard g{ctx.get()};
    int ok = 0;
    read_captured(ctx.get(), dir.file("sample.topo"), &ok);
    ASSERT_EQ(ok, 1);
    EXPECT_FLOAT_EQ(ctx->Topo_westlon, 120.0f);
    EXPECT_FLOAT_EQ(ctx->Topo_eastlon, 70.0f);
    EXPECT_FLOAT_EQ(ctx->Topo_northlat, 60.0f);
    EXPECT_FLOAT_EQ(ctx->Topo_southlat, 25.0f);
    ASSERT_EQ(ctx->Topo_rows, 71);
    ASSERT_EQ(ctx->Topo_cols, 101);
    for (int r = 0; r < 71; r++)
      for (int c = 0; c < 101; c++) {
        bool water = false;
        // Row 0 is 60 N and column 0 is 120 W, with half a degree per step: row 70 is 25 N and
        // column 100 is 70 W.
        const int h = sample_height(60.0 - 0.5 * r, 120.0 - 0.5 * c, &water);
        const int w = ctx->TopoData[r * 101 + c];
        // Division drops the water bit and rounds toward zero, so it works for heights below sea
        // level too: -7 gives -3.
        ASSERT_EQ(w / 2, h) << r << " " << c;
        ASSERT_EQ((w & 1) != 0, water) << r << " " << c;
      }
  }
}

TEST(TopoRead, RefusalsAndMessages) {
  TempDir dir;
  const std::vector<int16_t> four = {2, 4, 6, 8};
  struct Case {
    const char* name;
    std::string bytes;
    std::string message;  // %s is the path
  };
  // The byte count, 2 * (2^31 - 1)^2, is just below 2^63, so the size check has to be done in 64
  // bits to report it correctly.
  std::string huge = topo_file("TOPO", 0, 0, 0, 0, 0x7fffffff, 0x7fffffff, four);
  // The first two tags begin with TOPO but must still be refused, so matching the prefix alone is
  // not enough.
  std::vector<Case> cases = {
      {"topo3", topo_file("TOPO3", 0, 0, 0, 0, 2, 2, four), "%s is not a TOPO file\n"},
      {"topox", topo_file("TOPOX", 0, 0, 0, 0, 2, 2, four), "%s is not a TOPO file\n"},
      {"shorthdr", topo_file("TOPO", 0, 0, 0, 0, 2, 2, {}).substr(0, 60),
       "Topo file %s is too short\n"},
      {"empty", "", "Topo file %s is too short\n"},
      {"shortdata", topo_file("TOPO", 0, 0, 0, 0, 2, 2, {2, 4, 6}),
       "Topo file %s is truncated: 2 rows x 2 columns need 8 bytes of heights, the file "
       "holds 6\n"},
      {"huge", huge,
       "Topo file %s is truncated: 2147483647 rows x 2147483647 columns need "
       "9223372028264841218 bytes of heights, the file holds 8\n"},
      {"negative", topo_file("TOPO", 0, 0, 0, 0, -2, 2, four),
       "Topo file %s has a bad size: -2 rows, 2 columns\n"},
      {"zero", topo_file("TOPO", 0, 0, 0, 0, 2, 0, four),
       "Topo file %s has a bad size: 2 rows, 0 columns\n"},
  };
  // One context and pool serve all cases, so memory kept by any refusal shows up in the comparison
  // with the starting use.
  auto ctx = blank_context(2, 2, 2);
  ASSERT_EQ(init_memory(ctx.get(), 4 << 20), 1);
  const int used = mem_used(ctx.get());
  for (const auto& c : cases) {
    write_file(dir.file(c.name), c.bytes);
    // Starts as success, so the refusal has to overwrite it.
    int ok = 1;
    const std::string out = read_captured(ctx.get(), dir.file(c.name), &ok);
    std::string want = c.message;
    want.replace(want.find("%s"), 2, dir.file(c.name));
    EXPECT_EQ(out, want) << c.name;
    EXPECT_EQ(ok, 0) << c.name;
    EXPECT_EQ(ctx->TopoData, nullptr) << c.name;
    EXPECT_EQ(mem_used(ctx.get()), used) << c.name;
    // With no heights loaded the look-up answers 0.
    EXPECT_EQ(elevation(ctx.get(), 0.0f, 0.0f, nullptr), 0.0f);
  }
  int ok = 1;
  EXPECT_EQ(read_captured(ctx.get(), dir.file("none"), &ok),
            "Topo file " + dir.file("none") + " not found\n");
  EXPECT_EQ(ok, 0);
  free_memory(ctx.get());
}

// 3 x 3 words over 130..60 W, 50..30 N: rows at 50, 40, 30 N, columns at
// 130, 95, 60 W.
struct Elev : testing::Test {
  TempDir dir;
  std::unique_ptr<talvor_context> ctx = blank_context(2, 2, 2);
  // Declared after ctx because it is built from that pointer; members are destroyed in reverse
  // order, so it also goes first.
  mesh_guard g{ctx.get()};
  void load(const std::vector<int16_t>& words) {
    write_file(dir.file("e"), topo_file("TOPO", 13000, 6000, 5000, 3000, 3, 3, words));
    int ok = 0;
    read_captured(ctx.get(), dir.file("e"), &ok);
    // A failed assertion here leaves only this helper; the calling test carries on.
    ASSERT_EQ(ok, 1);
  }
  float at(float lat, float lon, int* water) { return elevation(ctx.get(), lat, lon, water); }
};

TEST_F(Elev, WordsWaterWrapAndBounds) {
  load({-7, 6, 20, 40, 60, 80, 100, 120, 141});
  // Neither 0 nor 1, so the checks show that the flag was really written.
  int water = -1;
  EXPECT_EQ(at(50.0f, 130.0f, &water), -3.0f);  // -7: -3 m, water
  EXPECT_EQ(water, 1);
  EXPECT_EQ(at(50.0f, 95.0f, &water), 3.0f);  // 6: 3 m, land
  EXPECT_EQ(water, 0);
  EXPECT_EQ(at(30.0f, 60.0f, &water), 70.0f);  // 141: 70 m, water
  EXPECT_EQ(water, 1);
  // Columns are 35 degrees apart, so 90 W lies 1.14 columns in and uses column 1 of row 1: word
  // 60, 30 m.
  EXPECT_EQ(at(40.0f, 90.0f, &water), 30.0f);
  // 455 and -265 are both looked up as 95.
  EXPECT_EQ(at(50.0f, 455.0f, &water), 3.0f);
  EXPECT_EQ(at(50.0f, -265.0f, &water), 3.0f);
  // Latitudes fold back by 180.
  EXPECT_EQ(at(40.0f - 180.0f, 90.0f, &water), 30.0f);
  // Just outside: 0 and not water, even next to water words.
  for (auto [lat, lon] : {std::pair{50.01f, 130.0f}, {29.99f, 60.0f}, {30.0f, 59.99f},
                          {50.0f, 130.01f}}) {
    water = -1;
    EXPECT_EQ(at(lat, lon, &water), 0.0f) << lat << " " << lon;
    EXPECT_EQ(water, 0);
  }
  EXPECT_EQ(at(50.0f, 130.0f, nullptr), -3.0f);  // no flag asked for
}

TEST_F(Elev, WindowsAverageAndVote) {
  // 2 x 2 window at the north-west corner: words 0, 1, 3, 4.
  load({11, 21, 0, 30, 40, 0, 0, 0, 0});  // two odd of four: land
  ctx->LatSamples = ctx->LonSamples = 1;
  int water = -1;
  // Each word is halved to whole metres before averaging: 11 counts as 5, not 5.5, and the mean is
  // 12.5.
  EXPECT_EQ(at(50.0f, 130.0f, &water), (5 + 10 + 15 + 20) / 4.0f);
  EXPECT_EQ(water, 0);
  // Water needs more than half of the words. Changing 30 to 31 adds a third vote yet leaves the
  // height at 15, so the average stays the same.
  load({11, 21, 0, 31, 40, 0, 0, 0, 0});  // three odd: water
  EXPECT_EQ(at(50.0f, 130.0f, &water), (5 + 10 + 15 + 20) / 4.0f);
  EXPECT_EQ(water, 1);
  // At the south-east corner the window is clamped to the one word.
  EXPECT_EQ(at(30.0f, 60.0f, &water), 0.0f);
  // A wide window covers the whole file.
  ctx->LatSamples = ctx->LonSamples = 20;
  // The sum of 50 is divided by the 9 words inside the file, not by the full size of the window.
  EXPECT_EQ(at(40.0f, 90.0f, &water), (5 + 10 + 15 + 20) / 9.0f);
}

TEST(TopoRead, SingleRowOrColumnFile) {
  // One row and one column: no division by the zero spacing.
  TempDir dir;
  // North equals south and west equals east, so only that exact point is inside; half a degree
  // north already gives 0.
  write_file(dir.file("one"), topo_file("TOPO", 1000, 1000, 2000, 2000, 1, 1, {84}));
  auto ctx = blank_context(2, 2, 2);
  mesh_guard g{ctx.get()};
  int ok = 0;
  read_captured(ctx.get(), dir.file("one"), &ok);
  ASSERT_EQ(ok, 1);
  EXPECT_EQ(elevation(ctx.get(), 20.0f, 10.0f, nullptr), 42.0f);
  EXPECT_EQ(elevation(ctx.get(), 20.5f, 10.0f, nullptr), 0.0f);
  free_topo(ctx.get());
  EXPECT_EQ(ctx->TopoData, nullptr);
  free_topo(ctx.get());  // nothing when already freed
}

}  // namespace

namespace {

// A second read gives the first file's heights back with their own size,
// whatever the second file's header says.
TEST(TopoRead, SecondReadReleasesTheFirst) {
  TempDir dir;
  write_file(dir.file("big"), topo_file("TOPO", 0, 0, 0, 0, 300, 300,
                                        std::vector<int16_t>(90000, 4)));
  // Its header claims 2 x 2, so releasing the old 300 x 300 heights by the new size would leave
  // the pool's count wrong.
  write_file(dir.file("bad"), topo_file("TOPOX", 0, 0, 0, 0, 2, 2, {0, 0, 0, 0}));
  auto ctx = blank_context(2, 2, 2);
  ASSERT_EQ(init_memory(ctx.get(), 4 << 20), 1);
  const int used = mem_used(ctx.get());
  int ok = 0;
  read_captured(ctx.get(), dir.file("big"), &ok);
  ASSERT_EQ(ok, 1);
  // 300 * 300 words of 2 bytes are 180000 bytes, and the pool's use must grow by more than that.
  EXPECT_GT(mem_used(ctx.get()), used + 180000);
  read_captured(ctx.get(), dir.file("bad"), &ok);
  EXPECT_EQ(ok, 0);
  // The refused second read still drops the earlier heights, so a caller cannot go on using them
  // after a failure.
  EXPECT_EQ(ctx->TopoData, nullptr);
  EXPECT_EQ(mem_used(ctx.get()), used);
  std::string why;
  EXPECT_TRUE(check_pool(ctx.get(), &why)) << why;
  free_memory(ctx.get());
}

}  // namespace
