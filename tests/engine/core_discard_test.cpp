// Freeing graphics and least-recently-used discard, in both orders, and the
// helpers of the same module.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include "core_fixture.h"
#include "engine/discard.h"
#include "engine/tasks.h"
#include "run.h"

using namespace talvor::engine;
using talvor::test::make_context;

namespace {

// Stores a horizontal contour slice with a real list of n vertices.
void store_slice(talvor_context* c, int t, int v, int n = 10) {
  // Everything but the vertex list stays zero or null, so that list is all the memory a stored
  // slice gives back.
  hslice_graphic g{};
  g.num1 = n;
  // A vertex is three 16-bit numbers, 6 bytes. The default 10 vertices make 60 bytes, the unit of
  // the byte counts expected below.
  g.verts1 = static_cast<int16_t(*)[3]>(allocate(c, int64_t{6} * n));
  // A failed ASSERT leaves only this helper: the slice is not stored, but the calling test goes
  // on.
  ASSERT_NE(g.verts1, nullptr);
  store_hslice(c, t, v, g);
}

// Gives a context with a 1 MiB pool and no grid file; the two counts are all it knows about the
// size of a data set.
talvor::test::context_ptr pooled(int times, int vars) {
  auto c = make_context();
  EXPECT_EQ(init_memory(c.get(), 1048576), 1);
  c->NumTimes = times;
  c->NumVars = vars;
  return c;
}

// Must stay the first test of this program: the warning is printed once per process.
TEST(CoreDiscard, MemoryFullWarningIsPrintedOnce) {
  auto c = pooled(3, 1);
  testing::internal::CaptureStdout();
  // The warning comes even though nothing is stored, and the result 0 says that nothing could be
  // freed.
  EXPECT_EQ(deallocate_lru(c.get()), 0);
  EXPECT_EQ(deallocate_lru(c.get()), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "WARNING:  Memory is full, graphics may be discarded\n");
}

TEST(CoreDiscard, VeryLargeModeFreesOutwardFromTheOppositeStep) {
  auto c = pooled(10, 2);
  c->VeryLarge = 1;
  c->CurTime = 2;
  for (int t = 0; t < 10; t++) store_slice(c.get(), t, 1);
  // Lists the emptied steps in rising order, so it shows which steps a call freed but not which of
  // them went first.
  auto freed = [&] {
    std::vector<int> steps;
    for (int t = 0; t < 10; t++)
      if (!c->HSliceTable[1][t].valid) steps.push_back(t);
    return steps;
  };
  // The output is captured but not compared, since the warning appears only if no earlier test in
  // the process has caused it.
  testing::internal::CaptureStdout();
  // The step half a cycle away from the current one is 2 + 10 / 2 = 7. Each call frees a pair
  // around it, wrapping at 10: 7 and 8, then 6 and 9, 5 and 0, 4 and 1. Two slices of 60 bytes
  // give 120.
  EXPECT_EQ(deallocate_lru(c.get()), 120);
  EXPECT_EQ(freed(), (std::vector<int>{7, 8}));
  EXPECT_GT(deallocate_lru(c.get()), 0);
  EXPECT_EQ(freed(), (std::vector<int>{6, 7, 8, 9}));
  deallocate_lru(c.get());
  EXPECT_EQ(freed(), (std::vector<int>{0, 5, 6, 7, 8, 9}));
  deallocate_lru(c.get());
  EXPECT_EQ(freed(), (std::vector<int>{0, 1, 4, 5, 6, 7, 8, 9}));
  // The last pair is 3 and 2, but 2 is the current step and is kept, so only 60 bytes come back.
  EXPECT_EQ(deallocate_lru(c.get()), 60);
  EXPECT_EQ(freed(), (std::vector<int>{0, 1, 3, 4, 5, 6, 7, 8, 9}));
  EXPECT_EQ(deallocate_lru(c.get()), 0);  // only the current step is left
  EXPECT_EQ(c->HSliceTable[1][2].valid, 1);
  testing::internal::GetCapturedStdout();
}

TEST(CoreDiscard, VeryLargeModeSkipsEmptyPairsAndNeverTouchesOneStep) {
  auto c = pooled(10, 1);
  c->VeryLarge = 1;
  c->CurTime = 2;
  store_slice(c.get(), 9, 0);
  store_slice(c.get(), 6, 0);
  store_slice(c.get(), 0, 0);
  testing::internal::CaptureStdout();
  // Steps 7 and 8 hold nothing, so the same call moves on to 6 and 9. Step 0 belongs to the pair
  // after that and survives.
  EXPECT_EQ(deallocate_lru(c.get()), 120);
  EXPECT_EQ(c->HSliceTable[0][0].valid, 1);
  auto one = pooled(1, 1);
  one->VeryLarge = 1;
  store_slice(one.get(), 0, 0);
  EXPECT_EQ(deallocate_lru(one.get()), 0);
  EXPECT_EQ(one->HSliceTable[0][0].valid, 1);
  testing::internal::GetCapturedStdout();
}

TEST(CoreDiscard, NormalModeDiscardsTheOldestKindEverywhere) {
  auto c = pooled(3, 3);
  for (int t = 0; t < 3; t++) {
    store_slice(c.get(), t, 2);  // stamps hslice of variable 2
    iso_graphic iso{};
    iso.numverts = 4;
    iso.verts = static_cast<int16_t(*)[3]>(allocate(c.get(), 24));
    iso.norms = static_cast<int8_t(*)[3]>(allocate(c.get(), 12));
    store_isosurface(c.get(), t, 1, iso);
  }
  // Each round stores the surface after the slice, so without this stamp the slices would be the
  // older kind and would go first.
  recent(c.get(), RECENT_HSLICE, 2);  // the slices are now the most recent
  testing::internal::CaptureStdout();
  // A surface has 4 vertices of 6 bytes and 4 normals of 3 bytes, 36 in all, and one call drops it
  // at all three steps.
  EXPECT_EQ(deallocate_lru(c.get()), 3 * (24 + 12));
  for (int t = 0; t < 3; t++) {
    EXPECT_EQ(c->Surf[1][t].valid, 0);
    EXPECT_EQ(c->HSliceTable[2][t].valid, 1);
  }
  // A stamp of 0 marks a kind with nothing left to discard, which keeps later calls from choosing
  // it again.
  EXPECT_EQ(c->RecentIso[1], 0);
  EXPECT_EQ(deallocate_lru(c.get()), 3 * 60);
  EXPECT_EQ(c->RecentHSlice[2], 0);
  // Stamped but empty kinds still count as progress, once each.
  recent(c.get(), RECENT_VWIND, 1);
  recent(c.get(), RECENT_TRAJ, 4);
  // No bytes were freed here. The result is 1 so that a caller that retries can tell progress from
  // the final 0.
  EXPECT_EQ(deallocate_lru(c.get()), 1);
  EXPECT_EQ(deallocate_lru(c.get()), 1);
  EXPECT_EQ(deallocate_lru(c.get()), 0);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(mem_used(c.get()), 16);
}

TEST(CoreDiscard, EqualStampsGoInScanOrder) {
  auto c = pooled(2, 2);
  store_slice(c.get(), 0, 0);
  iso_graphic iso{};
  store_isosurface(c.get(), 0, 1, iso);
  // Same stamp on a slice and a surface: the surface comes first in the scan.
  c->RecentHSlice[0] = c->RecentIso[1] = 1;
  testing::internal::CaptureStdout();
  // The surface owns no memory while the slice owns 60 bytes, so the choice follows the stamps and
  // the scan order, not the gain.
  deallocate_lru(c.get());
  EXPECT_EQ(c->RecentIso[1], 0);
  EXPECT_EQ(c->RecentHSlice[0], 1);
  testing::internal::GetCapturedStdout();
}

TEST(CoreDiscard, FullPoolDiscardsGraphicsAndRetries) {
  auto c = pooled(20, 2);
  // Twenty slices take 960000 of the 1048576 bytes, which leaves less than 90000 free, so the
  // request for 500000 below cannot succeed without a discard.
  for (int t = 0; t < 20; t++) store_slice(c.get(), t, 0, 8000);  // 48000 bytes each
  recent(c.get(), RECENT_HSLICE, 0);
  testing::internal::CaptureStdout();
  void* big = allocate(c.get(), 500000);
  testing::internal::GetCapturedStdout();
  ASSERT_NE(big, nullptr);
  // All twenty go, although eleven would cover the request in bytes, because the slices of one
  // variable are discarded together.
  for (int t = 0; t < 20; t++) EXPECT_EQ(c->HSliceTable[0][t].valid, 0);
  std::string why;
  EXPECT_TRUE(check_pool(c.get(), &why)) << why;
}

TEST(CoreDiscard, ReleaseFamilyCountsBytes) {
  auto c = pooled(2, 2);
  chslice_graphic ch{};
  ch.rows = 3;
  ch.columns = 4;
  // 3 rows of 4 columns are 12 vertices, 72 bytes, with one color byte for each vertex.
  ch.verts = static_cast<int16_t(*)[3]>(allocate(c.get(), 72));
  ch.colors = static_cast<uint8_t*>(allocate(c.get(), 12));
  store_chslice(c.get(), 1, 1, ch);
  hwind_graphic hw{};
  hw.numverts = 8;
  hw.verts = static_cast<int16_t(*)[3]>(allocate(c.get(), 48));
  hw.numboxverts = 5;
  hw.boxverts = static_cast<float(*)[3]>(allocate(c.get(), 60));
  store_hwind(c.get(), 1, 0, hw);
  testing::internal::CaptureStdout();
  // The sum spans two kinds of graphic and two variables: all that is stored at step 1.
  EXPECT_EQ(free_time(c.get(), 1), 72 + 12 + 48 + 60);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  // The first call cleared the entries, so a second one neither frees nor counts them again.
  EXPECT_EQ(free_time(c.get(), 1), 0);
  EXPECT_EQ(free_chslice(c.get(), 7, 1), 0);  // outside the data set
  EXPECT_EQ(mem_used(c.get()), 16);
}

TEST(CoreDiscard, TrajectoryGroupsAndFreeAll) {
  auto c = pooled(4, 1);
  for (int i = 0; i < 5; i++) {
    auto* t = static_cast<traj_graphic*>(allocate(c.get(), sizeof(traj_graphic)));
    *t = traj_graphic{};
    // Steps 0 to 4 fall into groups 0, 1, 0, 1, 0.
    t->group = i % 2;
    t->timestep = i;
    t->start = static_cast<uint16_t*>(allocate(c.get(), 8));
    t->len = static_cast<uint16_t*>(allocate(c.get(), 8));
    store_trajectory(c.get(), t);
  }
  store_slice(c.get(), 0, 0);
  free_all_graphics(c.get());
  EXPECT_EQ(c->HSliceTable[0][0].valid, 0);
  // Trajectories are not part of what free_all_graphics drops; they go by group or from the end of
  // the list.
  EXPECT_EQ(c->NumTraj, 5);
  del_traj_group(c.get(), 0);
  ASSERT_EQ(c->NumTraj, 2);
  // The survivors close up and keep their order, and the freed places at the end become null.
  EXPECT_EQ(c->TrajTable[0]->timestep, 1);
  EXPECT_EQ(c->TrajTable[1]->timestep, 3);
  EXPECT_EQ(c->TrajTable[2], nullptr);
  del_last_traj(c.get());
  EXPECT_EQ(c->NumTraj, 1);
  del_last_traj(c.get());
  // This call meets an empty list and must leave the count at 0.
  del_last_traj(c.get());
  EXPECT_EQ(c->NumTraj, 0);
  EXPECT_EQ(mem_used(c.get()), 16);
}

TEST(CoreDiscard, RecentStampsAndUnknownKinds) {
  auto c = pooled(1, 1);
  // Reading the clock does not advance it: the next call of recent stamps with this very value.
  const int now = access_time();
  recent(c.get(), RECENT_VSTREAM, 1);
  EXPECT_EQ(c->RecentVStream[1], now);
  testing::internal::CaptureStdout();
  recent(c.get(), 5, 0);
  recent(c.get(), 11, 3);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "error in recent( 5, 0 )\nerror in recent( 11, 3 )\n");
  // Each of the three calls of recent moved the clock by one, the two with unknown kinds included.
  EXPECT_EQ(access_time(), now + 3);
}

TEST(CoreDiscard, RoundAndAdjust) {
  // Values are rounded to one significant digit, so 37 becomes 40 and 0.25 becomes 0.3. Zero has
  // no leading digit and has to come back unchanged.
  struct { float in, out; } cases[] = {{37, 40}, {7.5f, 8}, {123456, 100000}, {3000000, 3000000}, {0, 0},
                                       {-37, -40}, {0.25f, 0.3f}, {-0.004f, -0.004f}};
  // The full name keeps this apart from the C library function round.
  for (auto [in, out] : cases) EXPECT_FLOAT_EQ(talvor::engine::round(in), out) << in;
  // Values one step outside wrap round the cycle: -1 becomes 9 and 10 becomes 0.
  EXPECT_EQ(adjust(-1, 10), 9);
  EXPECT_EQ(adjust(10, 10), 0);
  EXPECT_EQ(adjust(7, 10), 7);
}

TEST(CoreDiscard, DefaultSliceLevels) {
  auto c = pooled(1, 2);
  c->Nr = 5;
  c->Nc = 7;
  c->Nl[0] = 5, c->LowLev[0] = 2, c->MinVal[0] = 0, c->MaxVal[0] = 370;
  c->Nl[1] = 4, c->LowLev[1] = 0, c->MinVal[1] = 1, c->MaxVal[1] = 0;  // empty range
  c->MaxNl = 7;
  init_graphics_pos(c.get(), 0);
  init_graphics_pos(c.get(), 1);
  // The default is the middle of the variable's own levels: 2 to 6 gives 4, while 0 to 3 gives
  // 1.5, between two levels.
  EXPECT_EQ(c->HSliceLevel[0], 4.0f);
  EXPECT_EQ(c->CHSliceLevel[1], 1.5f);
  // The contour step is a rounded number taken from the range 0 to 370; where the maximum lies
  // below the minimum it is 0.
  EXPECT_EQ(c->HSliceInterval[0], 40.0f);
  EXPECT_EQ(c->VSliceInterval[1], 0.0f);
  EXPECT_EQ(c->IsoLevel[0], 0.0f);
  // Rows run from 0 to 4, so the middle one is 2; the last of the 7 columns is 6.
  EXPECT_EQ(c->VSliceR1[0], 2.0f);
  EXPECT_EQ(c->CVSliceC2[0], 6.0f);
  EXPECT_EQ(c->HSliceHighLimit[0], 370.0f);
}

TEST(CoreDiscard, WhichSearchesThePathThenTheWorkingDirectory) {
  talvor::test::TempDir dir;
  std::filesystem::create_directory(dir.file("a"));
  std::filesystem::create_directory(dir.file("b"));
  talvor::test::write_file(dir.file("b/tool"), "#!/bin/sh\n");
  chmod(dir.file("b/tool").c_str(), 0755);
  talvor::test::write_file(dir.file("plain"), "");
  chmod(dir.file("plain").c_str(), 0644);
  const char* old = std::getenv("PATH");
  // The text is copied because setenv may invalidate the pointer that getenv returned.
  std::string saved = old ? old : "";
  setenv("PATH", (dir.file("a") + ":" + dir.file("b")).c_str(), 1);
  std::string full;
  // The first directory has no such file, so the search has to go on to the second.
  EXPECT_EQ(which("tool", &full), 1);
  EXPECT_EQ(full, dir.file("b/tool"));
  EXPECT_EQ(installed("plain"), 0);
  // The working directory and PATH belong to the whole process, so both are put back at the end
  // for the tests that follow.
  const auto cwd = std::filesystem::current_path();
  std::filesystem::current_path(dir.file("b"));
  setenv("PATH", "", 1);
  EXPECT_EQ(which("tool", &full), 1);
  EXPECT_EQ(full, "./tool");
  std::filesystem::current_path(cwd);
  setenv("PATH", saved.c_str(), 1);
}

TEST(CoreDiscardDeathTest, DiePrintsAndStops) {
  // GoogleTest runs suites named like this one before the others. The call ends a child process,
  // so the once-only warning state of this process stays as it was.
  EXPECT_DEATH(die("out of luck"), "");
}

}  // namespace
