// Grid cache over real grid files written through the grid file library:
// opening, limits, eviction, counted holds, clones, derived and put grids,
// single values and trilinear interpolation with missing neighbours.

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <filesystem>
#include <limits>
#include <utility>

#include "core_fixture.h"
#include "engine/grid_cache.h"
#include "run.h"

using namespace talvor::engine;
using talvor::MISSING;
using talvor::test::grid_file_spec;
using talvor::test::make_context;
using talvor::test::TempDir;
using talvor::test::write_grid_file;

namespace {

// Runs the grid cache against real files: write_grid_file makes one in a temporary directory, open
// attaches it to a fresh context with a pool and a cache of chosen size, and the tests fetch grids
// by time and variable. GridCache[t][v].Pos names the slot of Cache that holds a grid, or is -1,
// and the slot's Locked count protects it from reuse, so every successful get needs its release.
// The default field, t*1000 + v*100 + k*20 + c*4 + r, gives each point of a 4 by 5 grid its own
// value, so a misplaced read shows up.
class CoreGridCache : public testing::Test {
 protected:
  // Opens a file of the given description into a fresh context with a 4 MiB
  // pool and a cache of cache_bytes.
  void open(const grid_file_spec& spec, int64_t cache_bytes = 1048576) {
    path = dir.file("data.tlg");
    ASSERT_TRUE(write_grid_file(path, spec));
    ctx = make_context();
    // The pool has to exist before the file is opened and the cache is made, because the later
    // steps take their memory through it.
    ASSERT_EQ(init_memory(ctx.get(), 4 * 1048576), 1);
    std::snprintf(ctx->DataFile, sizeof ctx->DataFile, "%s", path.c_str());
    testing::internal::CaptureStdout();
    // The record's own buffer is passed because open_gridfile may rewrite the name in place when
    // it finds the file under another spelling.
    ASSERT_EQ(open_gridfile(ctx.get(), ctx->DataFile), 1);
    float fraction = 0;
    ASSERT_EQ(init_grid_cache(ctx.get(), cache_bytes, &fraction), 1);
    cache_output = testing::internal::GetCapturedStdout();
    this->fraction = fraction;
  }
  int slot_of(int t, int v) const { return ctx->GridCache[t][v].Pos; }
  // Fetches a grid and lets it go at once: afterwards it is cached and counts as the most recently
  // used, but nothing holds it.
  void touch(int t, int v) {
    float *ga, *gb;
    ASSERT_NE(get_compressed_grid(ctx.get(), t, v, &ga, &gb), nullptr);
    release_compressed_grid(ctx.get(), t, v);
  }

  TempDir dir;
  std::string path;
  talvor::test::context_ptr ctx;
  std::string cache_output;
  float fraction = 0;
};

TEST_F(CoreGridCache, OpeningCopiesTheDescription) {
  grid_file_spec spec;
  spec.numtimes = 3;
  spec.names = {"TEMPERATUR", "V"};  // the library keeps 9 characters, the context 8
  spec.nl = {3, 2};
  spec.lowlev = {0, 4};
  open(spec);
  EXPECT_EQ(ctx->NumTimes, 3);
  EXPECT_EQ(ctx->NumVars, 2);
  EXPECT_EQ(ctx->Nr, 4);
  EXPECT_EQ(ctx->Nc, 5);
  EXPECT_STREQ(ctx->VarName[0], "TEMPERAT");
  EXPECT_EQ(ctx->VarType[0], TALVOR_REGULAR);
  // A variable that is not a clone refers to itself here.
  EXPECT_EQ(ctx->CloneTable[1], 1);
  // MaxNl counts from level 0, so the lowest level is included: variable 0 ends at 0 + 3 = 3 and
  // variable 1 at 4 + 2 = 6, although it has fewer levels.
  EXPECT_EQ(ctx->MaxNl, 6);
  EXPECT_EQ(ctx->MaxNlVar, 1);
  // The file stores step 2 as two minutes in HHMMSS form; the context holds seconds. The first
  // step is at 0, so the elapsed time is the same number.
  EXPECT_EQ(ctx->TimeStamp[2], 120);
  EXPECT_EQ(ctx->Elapsed[2], 120);
  EXPECT_EQ(ctx->CompressMode, 4);
  // One MiB has room for far more, but the cache makes no more slots than the file has grids, 3
  // steps times 2 variables.
  EXPECT_EQ(cache_output, "Cache size: 6 grids\n");
  EXPECT_EQ(fraction, 1.0f);
}

TEST_F(CoreGridCache, UpperCaseRetryChangesOnlyTheLastComponent) {
  std::filesystem::create_directory(dir.file("lower"));
  const std::string real = dir.file("lower/DATA.TLG");
  ASSERT_TRUE(write_grid_file(real, grid_file_spec{}));
  auto c = make_context();
  char name[1000];
  // The directory is lower case on disk as well, so turning the whole path into upper case would
  // miss the file.
  std::snprintf(name, sizeof name, "%s", dir.file("lower/data.tlg").c_str());
  testing::internal::CaptureStdout();
  EXPECT_EQ(open_gridfile(c.get(), name), 1);
  testing::internal::GetCapturedStdout();
  // The caller's buffer now holds the name that worked.
  EXPECT_EQ(std::string(name), real);
  tlgCloseFile(&c->G);

  std::snprintf(name, sizeof name, "%s", dir.file("lower/none.tlg").c_str());
  testing::internal::CaptureStdout();
  EXPECT_EQ(open_gridfile(c.get(), name), 0);
  std::string out = testing::internal::GetCapturedStdout();
  // The message gives the name as it was asked for, not the upper case form tried last. Only the
  // end of the output is compared, so lines printed before it do not matter.
  const std::string line = "Error:  datafile " + dir.file("lower/none.tlg") + " not found\n";
  ASSERT_GE(out.size(), line.size());
  EXPECT_EQ(out.substr(out.size() - line.size()), line);
}

TEST_F(CoreGridCache, FourHundredStepsOpen) {
  grid_file_spec spec;
  spec.numtimes = 400;
  spec.numvars = 1;
  // Grids of four values keep this file small while the number of steps reaches 400, the size of
  // the step tables.
  spec.nr = spec.nc = 2;
  spec.nl = {1};
  open(spec);
  EXPECT_EQ(ctx->NumTimes, 400);
}

TEST_F(CoreGridCache, FilesWithoutStepsOrVariablesAreRefused) {
  struct { int times, vars; const char* line; } cases[] = {
      {0, 1, "Error: No time steps in datafile "}, {1, 0, "Error: No variables in datafile "}};
  for (const auto& k : cases) {
    grid_file_spec spec;
    spec.numtimes = k.times;
    spec.numvars = k.vars;
    // The lists default to two entries, so they are cut or emptied to match the number of
    // variables.
    spec.nl.resize(k.vars);
    spec.lowlev.resize(k.vars);
    spec.names.resize(k.vars);
    const std::string name = dir.file("empty.tlg");
    ASSERT_TRUE(write_grid_file(name, spec));
    auto c = make_context();
    // open_gridfile needs a name it can write to, hence the copy; the original stays for the
    // comparison.
    std::string copy = name;
    testing::internal::CaptureStdout();
    EXPECT_EQ(open_gridfile(c.get(), copy.data()), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), k.line + name + "\n");
    // A refused file must leave no partial description behind in the counts.
    EXPECT_EQ(c->NumTimes, 0);
    EXPECT_EQ(c->NumVars, 0);
  }
}

TEST_F(CoreGridCache, TooSmallACacheFails) {
  grid_file_spec spec;  // slots of 4*5*3*4 = 240 bytes
  path = dir.file("small.tlg");
  ASSERT_TRUE(write_grid_file(path, spec));
  ctx = make_context();
  ASSERT_EQ(init_memory(ctx.get(), 1048576), 1);
  testing::internal::CaptureStdout();
  ASSERT_EQ(open_gridfile(ctx.get(), path.data()), 1);
  float fraction = -1;
  // 480 bytes make two slots, one fewer than the smallest cache accepted.
  EXPECT_EQ(init_grid_cache(ctx.get(), 2 * 240, &fraction), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Cache size: 2 grids\n"
            "Error: out of memory.  Cache holds 2 grids, at least 3 needed.\n");
  // The fraction is set even on failure: 2 slots for 4 grids is 0.5.
  EXPECT_FLOAT_EQ(fraction, 0.5f);
}

TEST_F(CoreGridCache, LeastRecentlyUsedUnheldSlotIsReclaimed) {
  grid_file_spec spec;
  spec.numtimes = 6;  // 12 grids, room for 10
  open(spec, 10 * 240);
  EXPECT_EQ(cache_output, "Cache size: 10 grids\n");
  EXPECT_FLOAT_EQ(fraction, 10.0f / 12.0f);
  // Dividing by 2 walks the grids in the order (0, 0), (0, 1), (1, 0) up to (4, 1), which fills
  // the ten slots and makes that the order of age.
  for (int i = 0; i < 10; i++) touch(i / 2, i % 2);
  touch(0, 0);  // grid 0 is now the most recent; grid (0, 1) the oldest
  // The slot has to be noted before the next fetch, because reclaiming it sets the old grid's
  // position to -1.
  const int s01 = slot_of(0, 1);
  touch(5, 0);
  EXPECT_EQ(slot_of(5, 0), s01);
  EXPECT_EQ(slot_of(0, 1), -1);
  // The data pointer is cleared along with the position; otherwise it would still point at codes
  // that now belong to grid (5, 0).
  EXPECT_EQ(ctx->GridCache[0][1].Data, nullptr);
  // A held grid is passed over: hold (1, 0), the oldest now.
  float *ga, *gb;
  ASSERT_NE(get_compressed_grid(ctx.get(), 1, 0, &ga, &gb), nullptr);
  // With (1, 0) held, (1, 1) is the oldest grid that may go.
  const int s11 = slot_of(1, 1);
  touch(5, 1);
  EXPECT_NE(slot_of(1, 0), -1);
  EXPECT_EQ(slot_of(5, 1), s11);
  release_compressed_grid(ctx.get(), 1, 0);
  // The value read back is the file's, wherever the grid went.
  EXPECT_EQ(get_grid_value(ctx.get(), 0, 1, 3, 4, 2), 0 * 1000 + 100 + 40 + 16 + 3);
}

TEST_F(CoreGridCache, NestedHoldsAreCounted) {
  grid_file_spec spec;
  spec.numtimes = 2;
  open(spec, 3 * 240);
  float *ga, *gb;
  ASSERT_NE(get_compressed_grid(ctx.get(), 0, 0, &ga, &gb), nullptr);
  ASSERT_NE(get_compressed_grid(ctx.get(), 0, 0, &ga, &gb), nullptr);  // U and V the same variable
  release_compressed_grid(ctx.get(), 0, 0);
  const int s = slot_of(0, 0);
  // Two fetches less one release leave one hold. A plain flag would already be clear and the slot
  // open to reuse.
  EXPECT_EQ(ctx->Cache[s].Locked, 1);
  touch(0, 1);
  touch(1, 0);
  // One of the three slots is held and the other two were just filled, so (1, 1) has to replace
  // (0, 1), the older of those two.
  touch(1, 1);  // needs a slot: the held grid must keep its own
  EXPECT_EQ(slot_of(0, 0), s);
  release_compressed_grid(ctx.get(), 0, 0);
  EXPECT_EQ(ctx->Cache[s].Locked, 0);
}

TEST_F(CoreGridCache, EverySlotHeldMakesTheReadFail) {
  grid_file_spec spec;
  spec.numtimes = 2;
  open(spec, 3 * 240);
  float *ga, *gb;
  // Holds (0, 0), (0, 1) and (1, 0), which are all three slots.
  for (int i = 0; i < 3; i++) ASSERT_NE(get_compressed_grid(ctx.get(), i / 2, i % 2, &ga, &gb), nullptr);
  testing::internal::CaptureStdout();
  // No slot can be reclaimed, so the fetch reports an error and returns null instead of taking a
  // grid that is in use.
  EXPECT_EQ(get_compressed_grid(ctx.get(), 1, 1, &ga, &gb), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error: unable to read grid (time=1, var=1)\n");
  for (int i = 0; i < 3; i++) release_compressed_grid(ctx.get(), i / 2, i % 2);
  // The failed fetch left nothing behind: once the holds are gone the same grid loads.
  EXPECT_NE(get_compressed_grid(ctx.get(), 1, 1, &ga, &gb), nullptr);
  release_compressed_grid(ctx.get(), 1, 1);
}

TEST_F(CoreGridCache, CloneReadsItsSourcesSlot) {
  open(grid_file_spec{});
  const int clone = allocate_clone_variable(ctx.get(), "UCOPYLONGNAME", 0);
  ASSERT_EQ(clone, 2);
  EXPECT_STREQ(ctx->VarName[clone], "UCOPYLON");
  EXPECT_EQ(ctx->VarType[clone], TALVOR_CLONE);
  EXPECT_EQ(ctx->Nl[clone], 3);
  float *ga, *gb;
  void* codes = get_compressed_grid(ctx.get(), 1, clone, &ga, &gb);
  ASSERT_NE(codes, nullptr);
  // The hold is counted on the source's slot, so a release under the clone's number has to be led
  // to that same slot.
  EXPECT_EQ(ctx->Cache[slot_of(1, 0)].Locked, 1);
  // The clone has no data of its own, which is why its entry stays null even while it is being
  // read.
  EXPECT_EQ(ctx->GridCache[1][clone].Data, nullptr);
  release_compressed_grid(ctx.get(), 1, clone);
  EXPECT_EQ(ctx->Cache[slot_of(1, 0)].Locked, 0);
  EXPECT_EQ(get_grid_value(ctx.get(), 1, clone, 2, 3, 1), get_grid_value(ctx.get(), 1, 0, 2, 3, 1));
  // A clone of the clone still uses the file variable's grids.
  const int again = allocate_clone_variable(ctx.get(), "UCOPY2", clone);
  // The table names the file variable directly, not the clone in between, so one look-up is enough
  // however clones are chained.
  EXPECT_EQ(ctx->CloneTable[again], 0);
  EXPECT_EQ(get_grid_value(ctx.get(), 0, again, 1, 1, 1), 0 + 20 + 4 + 1);
}

TEST_F(CoreGridCache, DerivedVariables) {
  open(grid_file_spec{});
  // Two levels starting at 1, so levels 1 and 2 exist and level 0 does not.
  const int nv = allocate_new_variable(ctx.get(), "NEW", 2, 1);
  ASSERT_EQ(nv, 2);
  EXPECT_EQ(ctx->VarType[nv], TALVOR_NEW_VAR);
  // A new variable can be read at every step from the start, and each value is missing until a
  // grid is put in.
  for (int t = 0; t < 2; t++) EXPECT_EQ(get_grid_value(ctx.get(), t, nv, 1, 1, 1), MISSING);
  // The minimum starts out huge so that the first grid put in lowers it, here to -5.
  EXPECT_EQ(ctx->MinVal[nv], 1.0e35f);
  std::vector<float> g(4 * 5 * 2);
  for (size_t i = 0; i < g.size(); i++) g[i] = static_cast<float>(i) - 5.0f;
  ASSERT_EQ(put_grid(ctx.get(), 1, nv, g.data()), 1);
  // Level 2 is the second layer stored, so the index is 3 + 16 + 20 = 39 and the value 34.
  EXPECT_EQ(get_grid_value(ctx.get(), 1, nv, 3, 4, 2), g[3 + 4 * 4 + 20]);
  EXPECT_EQ(get_grid_value(ctx.get(), 1, nv, 0, 0, 0), MISSING);  // below its levels
  EXPECT_EQ(ctx->MinVal[nv], -5.0f);
  EXPECT_EQ(ctx->MaxVal[nv], 34.0f);
  // A derived grid occupies no cache slot. It cannot be read again from the file, so it must not
  // be reclaimed.
  EXPECT_EQ(ctx->GridCache[1][nv].Pos, -1);

  const int ex = allocate_computed_variable(ctx.get(), "EXPR");
  EXPECT_EQ(ctx->VarType[ex], TALVOR_EXPRESSION);
  float *ga, *gb;
  // Unlike the new variable above, an expression has no grid at all before one is installed, so
  // the fetch gives null.
  EXPECT_EQ(get_compressed_grid(ctx.get(), 0, ex, &ga, &gb), nullptr);  // not computed yet
  EXPECT_EQ(put_grid(ctx.get(), 0, ex, g.data()), 0);                   // only file and new variables
  ASSERT_EQ(install_new_grid(ctx.get(), 0, ex, g.data(), 2, 0), 1);
  EXPECT_EQ(get_grid_value(ctx.get(), 0, ex, 1, 2, 1), g[1 + 4 * 2 + 20]);
  const int fx = allocate_extfunc_variable(ctx.get(), "FUNC");
  EXPECT_EQ(ctx->VarType[fx], TALVOR_EXT_FUNC);

  // Variables are known by their index, and removing one from the middle would shift those after
  // it.
  EXPECT_EQ(deallocate_variable(ctx.get(), ex), 0);  // only the last may go
  EXPECT_EQ(deallocate_variable(ctx.get(), fx), 1);
  EXPECT_EQ(deallocate_variable(ctx.get(), ex), 1);
  EXPECT_EQ(ctx->NumVars, 3);
  // The place is taken again and starts empty.
  const int ex2 = allocate_computed_variable(ctx.get(), "EXPR2");
  EXPECT_EQ(ex2, ex);
  // The old expression's grid must not show through under the new name.
  EXPECT_EQ(get_compressed_grid(ctx.get(), 0, ex2, &ga, &gb), nullptr);
  ASSERT_EQ(install_new_grid(ctx.get(), 0, ex2, g.data(), 2, 0), 1);
  EXPECT_EQ(get_grid_value(ctx.get(), 0, ex2, 1, 2, 1), g[1 + 4 * 2 + 20]);

  while (ctx->NumVars < 30) ASSERT_GE(allocate_clone_variable(ctx.get(), "C", 0), 0);
  // All four ways to add a variable share the limit of 30 and answer -1 once it is reached.
  EXPECT_EQ(allocate_clone_variable(ctx.get(), "C", 0), -1);
  EXPECT_EQ(allocate_extfunc_variable(ctx.get(), "F"), -1);
  EXPECT_EQ(allocate_computed_variable(ctx.get(), "E"), -1);
  EXPECT_EQ(allocate_new_variable(ctx.get(), "N", 1, 0), -1);
}

// Level counts and lowest levels come from files (settings files, external
// functions): a pair whose 32-bit sum wraps below the level limit once let
// a variable of about 2.1e9 levels in, and its grid asked for hundreds of
// gigabytes.
TEST_F(CoreGridCache, LevelRangesWhoseSumWrapsAreRefused) {
  open(grid_file_spec{});
  std::vector<float> g(4 * 5 * 2, 1.0f);
  const int ex = allocate_computed_variable(ctx.get(), "EXPR");
  // In the third pair 0x7fffff00 + 0x100 is exactly 2^31, which wraps to the lowest int and would
  // pass a test of the plain sum.
  for (const auto& [levels, low] : {std::pair{INT_MAX - 50, 100}, std::pair{100, INT_MAX},
                                    std::pair{0x7fffff00, 0x100}, std::pair{INT_MAX, INT_MAX}}) {
    SCOPED_TRACE(testing::Message() << levels << " levels from " << low);
    EXPECT_EQ(allocate_new_variable(ctx.get(), "NEW", levels, low), -1);
    // A refusal takes no place: the two file variables and the expression are still all there are.
    EXPECT_EQ(ctx->NumVars, 3);
    EXPECT_EQ(install_new_grid(ctx.get(), 0, ex, g.data(), levels, low), 0);
  }
  // The end of the range may be 100 at most: 98 + 2 fits, 99 + 2 does not.
  EXPECT_EQ(install_new_grid(ctx.get(), 0, ex, g.data(), 2, 98), 1);  // the last two levels
  EXPECT_EQ(install_new_grid(ctx.get(), 0, ex, g.data(), 2, 99), 0);
}

TEST_F(CoreGridCache, GridPutIntoAFileVariableSurvivesReclaiming) {
  grid_file_spec spec;
  spec.numtimes = 4;
  open(spec, 3 * 240);
  std::vector<float> g(4 * 5 * 3, 7.25f);
  // Variable 0 comes from the file, so its grid could be read again, but that would bring back the
  // file's values and lose these.
  ASSERT_EQ(put_grid(ctx.get(), 0, 0, g.data()), 1);
  for (int round = 0; round < 3; round++)
    for (int t = 0; t < 4; t++)
      for (int v = 0; v < 2; v++)
        if (t || v) touch(t, v);
  // Seven other grids went through three slots three times over, and the values put in are still
  // there.
  EXPECT_EQ(get_grid_value(ctx.get(), 0, 0, 1, 1, 1), 7.25f);
  float* floats = get_grid(ctx.get(), 0, 0);
  ASSERT_NE(floats, nullptr);
  EXPECT_EQ(floats[17], 7.25f);
  release_grid(ctx.get(), 0, 0, floats);
  // Dropped, it is the file's grid again.
  const int used = mem_used(ctx.get());
  // Dropping frees the separate copy, so memory use falls and the next read goes back to the file,
  // where this point is 25.
  drop_put_grid(ctx.get(), 0, 0);
  EXPECT_LT(mem_used(ctx.get()), used);
  EXPECT_EQ(get_grid_value(ctx.get(), 0, 0, 1, 1, 1), 20 + 4 + 1);
}

TEST_F(CoreGridCache, WithoutAPoolEverythingUsesTheOrdinaryAllocator) {
  path = dir.file("nopool.tlg");
  ASSERT_TRUE(write_grid_file(path, grid_file_spec{}));
  ctx = make_context();
  // A size of 0 asks for no pool.
  ASSERT_EQ(init_memory(ctx.get(), 0), 1);
  testing::internal::CaptureStdout();
  ASSERT_EQ(open_gridfile(ctx.get(), path.data()), 1);
  float fraction;
  // The request is for 100 MiB, but the file has only four grids, so four slots are made.
  ASSERT_EQ(init_grid_cache(ctx.get(), 104857600, &fraction), 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Cache size: 4 grids\n");
  float* g = get_grid(ctx.get(), 1, 1);
  ASSERT_NE(g, nullptr);
  // Rows vary fastest, then columns, then levels: row 1, column 2, level 1 of grid (1, 1) is 1129.
  EXPECT_EQ(g[1 + 4 * (2 + 5 * 1)], 1000 + 100 + 20 + 8 + 1);
  release_grid(ctx.get(), 1, 1, g);
  const int nv = allocate_new_variable(ctx.get(), "N", 1, 0);
  EXPECT_EQ(get_grid_value(ctx.get(), 0, nv, 0, 0, 0), MISSING);
  tlgCloseFile(&ctx->G);
  // The record's end gives every block back (the sanitizer build checks it).
}

TEST_F(CoreGridCache, PutWhileHeldStillReleasesTheHold) {
  grid_file_spec spec;
  spec.numtimes = 2;
  open(spec, 3 * 240);
  float *ga, *gb;
  ASSERT_NE(get_compressed_grid(ctx.get(), 0, 0, &ga, &gb), nullptr);
  // The slot is noted now because the grid will soon live elsewhere, while the hold stays on this
  // slot.
  const int s = slot_of(0, 0);
  std::vector<float> g(4 * 5 * 3, 1.0f);
  ASSERT_EQ(put_grid(ctx.get(), 0, 0, g.data()), 1);
  // Replacing the grid must not drop the hold, since ga, gb and the codes handed out still refer
  // to this slot.
  EXPECT_EQ(ctx->Cache[s].Locked, 1);
  // The release names only the grid, so it has to find the held slot even though reads of that
  // grid now go to the put copy.
  release_compressed_grid(ctx.get(), 0, 0);
  EXPECT_EQ(ctx->Cache[s].Locked, 0);
  // The stale slot is the first one reused.
  touch(0, 1);
  touch(1, 0);
  touch(1, 1);
  // The sum is 3 only for step 1 of variable 1. The first two fetches took the unused slots, and
  // the third took this one.
  EXPECT_EQ(ctx->Cache[s].Timestep * 2 + ctx->Cache[s].Var, 3);
  EXPECT_EQ(get_grid_value(ctx.get(), 0, 0, 0, 0, 0), 1.0f);
}

TEST_F(CoreGridCache, ReusedPlaceWithMoreLevelsGetsALargerBuffer) {
  open(grid_file_spec{});
  const int ex = allocate_computed_variable(ctx.get(), "E");
  std::vector<float> two(4 * 5 * 2, 2.0f), five(4 * 5 * 5, 5.0f);
  ASSERT_EQ(install_new_grid(ctx.get(), 0, ex, two.data(), 2, 0), 1);
  ASSERT_EQ(deallocate_variable(ctx.get(), ex), 1);
  const int again = allocate_computed_variable(ctx.get(), "E2");
  ASSERT_EQ(again, ex);
  // The place still had a buffer for 40 values and now gets 100. Writing them into the old one
  // would run over the blocks behind it, which the pool check below would show.
  ASSERT_EQ(install_new_grid(ctx.get(), 0, again, five.data(), 5, 0), 1);
  EXPECT_EQ(get_grid_value(ctx.get(), 0, again, 3, 4, 4), 5.0f);
  std::string why;
  EXPECT_TRUE(check_pool(ctx.get(), &why)) << why;
}

// An external function may answer a different level count at each step; the
// variable takes the last one. A step stored with fewer levels must then read
// as missing, never past the end of its codes and level arrays.
TEST_F(CoreGridCache, StepStoredWithFewerLevelsThanTheVariableNowHasIsMissing) {
  open(grid_file_spec{});
  const int fx = allocate_extfunc_variable(ctx.get(), "F");
  std::vector<float> two(4 * 5 * 2, 2.0f), five(4 * 5 * 5, 5.0f);
  ASSERT_EQ(install_new_grid(ctx.get(), 0, fx, two.data(), 2, 0), 1);
  ASSERT_EQ(install_new_grid(ctx.get(), 1, fx, five.data(), 5, 0), 1);
  // The level count belongs to the variable and not to the step, so the later install changes what
  // step 0 is measured against.
  ASSERT_EQ(ctx->Nl[fx], 5);
  float *ga, *gb;
  // Step 0 has 2 levels stored against 5 expected. Its codes and both level arrays are too short,
  // so nothing is handed out.
  EXPECT_EQ(get_compressed_grid(ctx.get(), 0, fx, &ga, &gb), nullptr);
  EXPECT_EQ(get_grid(ctx.get(), 0, fx), nullptr);
  // The readers of single values turn that null into a missing value rather than fail.
  EXPECT_EQ(get_grid_value(ctx.get(), 0, fx, 3, 4, 4), MISSING);
  EXPECT_EQ(interpolate_grid_value(ctx.get(), 0, fx, 1.5f, 1.5f, 3.5f), MISSING);
  EXPECT_EQ(get_grid_value(ctx.get(), 1, fx, 3, 4, 4), 5.0f);
  // Stored again with the variable's level count, the step reads normally.
  ASSERT_EQ(install_new_grid(ctx.get(), 0, fx, five.data(), 5, 0), 1);
  EXPECT_EQ(get_grid_value(ctx.get(), 0, fx, 3, 4, 4), 5.0f);
  std::string why;
  EXPECT_TRUE(check_pool(ctx.get(), &why)) << why;
}

TEST_F(CoreGridCache, PreloadReadsEverythingWhenItFits) {
  open(grid_file_spec{});
  testing::internal::CaptureStdout();
  preload_cache(ctx.get());
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Reading all grids.\n");
  EXPECT_EQ(ctx->NumCachedGrids, 4);
  // Preloading releases each grid it reads; a hold left over would block its slot for good.
  for (int i = 0; i < 4; i++) EXPECT_EQ(ctx->Cache[i].Locked, 0);
}

TEST_F(CoreGridCache, ValuesOutsideTheGridAreMissing) {
  open(grid_file_spec{});
  talvor_context* c = ctx.get();
  // Every comparison with NaN is false, so a range test that looks only for values too low or too
  // high would let it through.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct probe {
    int t, v;
    float r, col, lev;
  };
  // Valid are steps 0 and 1, variables 0 and 1, rows 0 to 3, columns 0 to 4 and levels 0 to 2.
  // Each probe leaves the grid in one coordinate only.
  for (const probe& p : std::vector<probe>{{-1, 0, 0, 0, 0}, {2, 0, 0, 0, 0}, {0, -1, 0, 0, 0}, {0, 2, 0, 0, 0},
                                           {0, 0, -1, 0, 0}, {0, 0, 4, 0, 0}, {0, 0, 0, -0.5f, 0}, {0, 0, 0, 5, 0},
                                           {0, 0, 0, 0, -1}, {0, 0, 0, 0, 3}, {0, 0, nan, 0, 0}, {0, 0, 0, 0, nan}}) {
    SCOPED_TRACE(testing::Message() << p.t << " " << p.v << " " << p.r << " " << p.col << " " << p.lev);
    EXPECT_EQ(interpolate_grid_value(c, p.t, p.v, p.r, p.col, p.lev), MISSING);
    // A NaN is not equal to itself, and turning one into an int is undefined, so those probes skip
    // the integer form.
    if (p.r == p.r && p.lev == p.lev) {
      // A plain cast would turn column -0.5 into 0, which is valid; floor gives -1 and keeps the
      // probe outside.
      EXPECT_EQ(get_grid_value(c, p.t, p.v, static_cast<int>(std::floor(p.r)), static_cast<int>(std::floor(p.col)),
                               static_cast<int>(std::floor(p.lev))),
                MISSING);
    }
  }
  EXPECT_EQ(get_grid(c, 2, 0), nullptr);
  EXPECT_EQ(get_grid(c, 0, 5), nullptr);
}

// Interpolation in every compression mode: exact at grid points, linear in
// between (the test field is linear), missing next to a missing value.
TEST_F(CoreGridCache, TrilinearInterpolation) {
  for (int mode : {4, 2, 1}) {
    SCOPED_TRACE(mode);
    grid_file_spec spec;
    spec.numvars = 1;
    spec.nl = {3};
    spec.lowlev = {1};
    spec.compress = mode;
    // Linear in row, column and level; one missing value at (2, 3, level 2).
    spec.value = [](int t, int, int r, int c, int k) {
      // Here k is the absolute level, since the writer adds the lowest level 1 to the layer
      // number; the levels are 1 to 3.
      if (r == 2 && c == 3 && k == 2) return MISSING;
      return static_cast<float>(t * 10 + r * 2 + c * 4 + k * 8);
    };
    open(spec);
    talvor_context* c = ctx.get();
    // Values in mode 1 come back less exactly than in the other two, so their tolerance is wider.
    const float tol = mode == 1 ? 0.2f : 1e-3f;
    EXPECT_NEAR(interpolate_grid_value(c, 0, 0, 3, 0, 1), 6 + 8, tol);  // last row, first column, lowest level
    EXPECT_EQ(interpolate_grid_value(c, 0, 0, 3, 0, 0), MISSING);      // below the variable's levels
    // Subtracting the lowest level, 1, from INT_MIN would overflow, so the comparison has to come
    // first.
    EXPECT_EQ(get_grid_value(c, 0, 0, 0, 0, INT_MIN), MISSING);         // far below, no overflow
    // The weights give 10 for the step, 0.5 * 2 = 1, 0.25 * 4 = 1 and 1.5 * 8 = 12, together 24.
    EXPECT_NEAR(interpolate_grid_value(c, 1, 0, 0.5f, 0.25f, 1.5f), 10 + 1 + 1 + 12, tol);
    // This point has no further row, column or level, so interpolation must not read a neighbour
    // beyond the grid.
    EXPECT_NEAR(interpolate_grid_value(c, 0, 0, 3, 4, 3), 6 + 16 + 24, tol);  // the far corner
    EXPECT_NEAR(interpolate_grid_value(c, 0, 0, 0.5f, 0.5f, 2.5f), 1 + 2 + 20, tol);
    // Rows 1 and 2 and columns 2 and 3 surround the missing point, but the level is exactly 3, so
    // level 2 plays no part.
    EXPECT_NEAR(interpolate_grid_value(c, 0, 0, 1.5f, 2.5f, 3.0f), 3 + 10 + 24, tol);
    // Any of the eight neighbours missing (2, 3 at level 2): missing.
    EXPECT_EQ(interpolate_grid_value(c, 0, 0, 1.5f, 2.5f, 1.5f), MISSING);
    // Row and column are exact, but level 2.75 lies between 2 and 3 and so draws on the missing
    // value.
    EXPECT_EQ(interpolate_grid_value(c, 0, 0, 2.0f, 3.0f, 2.75f), MISSING);
    EXPECT_EQ(interpolate_grid_value(c, 0, 0, 2.0f, 3.0f, 2.0f), MISSING);
    EXPECT_EQ(get_grid_value(c, 0, 0, 2, 3, 2), MISSING);
    EXPECT_NEAR(get_grid_value(c, 0, 0, 2, 3, 3), 4 + 12 + 24, tol);
    float* g = get_grid(c, 0, 0);
    ASSERT_NE(g, nullptr);
    // The array starts at the variable's lowest level, so layer 1 is level 2; in the next check
    // layer 0 is level 1, and the value is 2 + 8 + 8 = 18.
    EXPECT_EQ(g[2 + 4 * (3 + 5 * 1)], MISSING);
    EXPECT_NEAR(g[1 + 4 * (2 + 5 * 0)], 2 + 8 + 8, tol);
    release_grid(c, 0, 0, g);
    // The next round writes the same path again and replaces the context, so the file is closed
    // first.
    tlgCloseFile(&ctx->G);
  }
}

}  // namespace
