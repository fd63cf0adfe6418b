// The interface frame and context initialisation, end to end on grid files
// made by make_sample, under a private Xvfb.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "api/talvor.h"
#include "engine/context.h"
#include "engine/pool.h"
#include "engine/tasks.h"
#include "engine/work_queue.h"
#include "render/gl_window.h"
#include "run.h"
#include "tlg/tlg.h"
#include "xvfb.h"

using talvor::api::context_at;
using talvor::test::run;

namespace {

// The default map of these grids, which the test folders do not hold.
const std::string kNoMap = "Map file USAMAP_M not found\n";


std::string capture_stdout(const std::function<void()>& f) {
  testing::internal::CaptureStdout();
  f();
  return testing::internal::GetCapturedStdout();
}

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// 30 variables on 3 x 3 x 100 points and 400 steps: the grid tables take so
// much of a 32 MB pool that too little is left for graphics.
void write_crowded_file(const std::string& path) {
  const int nt = 400, nv = 30;
  std::vector<int> times(nt), dates(nt);
  for (int t = 0; t < nt; t++) {
    times[t] = (t % 24) * 10000;
    dates[t] = 99001 + t / 24;
  }
  char names[30][10];
  for (int v = 0; v < nv; v++) snprintf(names[v], sizeof names[v], "V%d", v);
  ASSERT_EQ(tlgCreateSimple(path.c_str(), nt, nv, 3, 3, 100, names, times.data(), dates.data(),
                            50.0f, 1.0f, 100.0f, 1.0f, 0.0f, 0.1f),
            1);
  std::vector<float> grid(900);
  for (int t = 0; t < nt; t++)
    for (int v = 0; v < nv; v++) {
      for (int i = 0; i < 900; i++) grid[i] = static_cast<float>(i + t + v);
      ASSERT_EQ(tlgWrite(t + 1, v + 1, grid.data()), 1);
    }
  ASSERT_EQ(tlgClose(), 1);
}

class Api : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    server_ = new talvor::test::Xvfb();
    ASSERT_TRUE(server_->ok()) << server_->error();
    setenv("DISPLAY", server_->display().c_str(), 1);
    dir_ = new talvor::test::TempDir();
    auto make = [](const std::string& name, std::vector<std::string> args) {
      std::vector<std::string> argv = {talvor::test::program("make_sample"), "-o",
                                       dir_->file(name)};
      argv.insert(argv.end(), args.begin(), args.end());
      auto r = run(argv);
      ASSERT_EQ(r.status, 0) << r.out << r.err;
    };
    make("sample.tlg", {});
    make("ten.tlg", {"-rows", "20", "-cols", "30", "-levels", "10", "-times", "4"});
    // With a 10 MB setting the cache (3355443 bytes) holds 54 of 600 grids
    // of 61500 bytes (9 %), or 60 of 600 grids of 55500 bytes (10 %).
    make("nine_percent.tlg", {"-rows", "50", "-cols", "41", "-levels", "30", "-times", "100"});
    make("ten_percent.tlg", {"-rows", "50", "-cols", "37", "-levels", "30", "-times", "100"});
    write_crowded_file(dir_->file("crowded.tlg"));
    talvor_initialize(0);
  }
  static void TearDownTestSuite() {
    for (int i = 0; i < 6; i++) talvor_destroy_context(i, 1);
    delete dir_;
    delete server_;
  }
  void TearDown() override {
    for (int i = 0; i < 6; i++) talvor_destroy_context(i, 1);
  }

  // Begins slot i and opens a file of the suite's folder.
  static talvor_context* begin_with(int i, const std::string& file, int megabytes) {
    EXPECT_EQ(talvor_init_begin(i), 0);
    EXPECT_EQ(talvor_init_memory(i, megabytes), 0);
    EXPECT_EQ(talvor_open_gridfile(i, dir_->file(file).c_str(), 0), 0);
    return context_at(i);
  }

  static talvor::test::Xvfb* server_;
  static talvor::test::TempDir* dir_;
};
talvor::test::Xvfb* Api::server_ = nullptr;
talvor::test::TempDir* Api::dir_ = nullptr;

}  // namespace

TEST_F(Api, SlotAllocation) {
  EXPECT_EQ(talvor_alloc_context(), 0);
  EXPECT_EQ(talvor_alloc_context(), 0) << "the slot stays empty until initialised";
  ASSERT_EQ(talvor_init_begin(0), 0);
  ASSERT_EQ(talvor_init_begin(2), 0);
  EXPECT_EQ(talvor_alloc_context(), 1);
  for (int i = 0; i < 6; i++) ASSERT_EQ(talvor_init_begin(i), 0);
  EXPECT_EQ(talvor_alloc_context(), TALVOR_FAIL);
  EXPECT_EQ(context_at(3)->ContextIndex, 3);
  EXPECT_EQ(context_at(3)->InsideInit, 1);
  EXPECT_EQ(talvor_destroy_context(3, 1), 0);
  EXPECT_EQ(talvor_alloc_context(), 3);
  std::string out = capture_stdout([] {
    EXPECT_EQ(talvor_destroy_context(3, 1), 0);
    EXPECT_EQ(talvor_destroy_context(6, 1), 0);
    EXPECT_EQ(talvor_destroy_context(-1, 1), 0);
  });
  EXPECT_EQ(out, "");
}

TEST_F(Api, BadContextEverywhere) {
  struct Fn { const char* name; std::function<int(int)> call; } fns[] = {
      {"talvor_make_window", [](int i) { return talvor_init_window(i, "t", 0, 0, 10, 10); }},
      {"talvor_init_opengl_window", [](int i) { return talvor_init_opengl_window(i, nullptr, 0, nullptr); }},
      {"talvor_init_memory", [](int i) { return talvor_init_memory(i, 32); }},
      {"talvor_init_box", [](int i) { return talvor_init_box(i, 1, 1, 1); }},
      {"talvor_init_log", [](int i) { return talvor_init_log(i, 1, 1); }},
      {"talvor_init_map", [](int i) { return talvor_init_map(i, "m"); }},
      {"talvor_init_topo", [](int i) { return talvor_init_topo(i, "t", 0); }},
      {"talvor_init_path", [](int i) { return talvor_init_path(i, "/p"); }},
      {"talvor_init_texture", [](int i) { return talvor_init_texture(i, "t"); }},
      {"talvor_open_areas", [](int i) { return talvor_init_firstarea(i, 1); }},
      {"talvor_init_sequence", [](int i) { return talvor_init_sequence(i, "s"); }},
      {"talvor_init_projection", [](int i) { return talvor_init_projection(i, 1, nullptr); }},
      {"talvor_init_vertical", [](int i) { return talvor_init_vertical(i, 1, nullptr); }},
      {"talvor_open_gridfile", [](int i) { return talvor_open_gridfile(i, "x", 0); }},
      {"talvor_init_end", [](int i) { return talvor_init_end(i); }},
  };
  // Slot 4 is occupied; 6, -1, a huge number and the empty slot 5 are not.
  ASSERT_EQ(talvor_init_begin(4), 0);
  for (const auto& f : fns)
    for (int index : {6, -1, 1 << 30, 5}) {
      std::string out;
      int rc = 0;
      out = capture_stdout([&] { rc = f.call(index); });
      EXPECT_EQ(rc, TALVOR_BAD_CONTEXT) << f.name << " " << index;
      EXPECT_EQ(out, std::string("bad context in ") + f.name + "\n") << index;
    }
  // The slot number of talvor_init_begin is checked too.
  for (int index : {6, -1}) {
    int rc = 0;
    std::string out = capture_stdout([&] { rc = talvor_init_begin(index); });
    EXPECT_EQ(rc, TALVOR_BAD_CONTEXT);
    EXPECT_EQ(out, "bad context in talvor_init_begin\n");
  }
}

TEST_F(Api, ResultCodesAndConstants) {
  const int codes[] = {TALVOR_OK, TALVOR_BAD_CONTEXT, TALVOR_BAD_CONSTANT, TALVOR_BAD_MODE,
                       TALVOR_BAD_VALUE, TALVOR_BAD_VAR_NUMBER, TALVOR_BAD_TIME_STEP,
                       TALVOR_FAIL, TALVOR_OUT_OF_MEMORY};
  for (int i = 0; i < 9; i++) EXPECT_EQ(codes[i], -i);
  EXPECT_EQ(TALVOR_GET, 3);
  EXPECT_EQ(TALVOR_PRETTY, 18);
  EXPECT_EQ(TALVOR_INFO, 20);
  EXPECT_EQ(TALVOR_ANIMRECORD, 23);
  EXPECT_EQ(TALVOR_NORTH, 24);
  EXPECT_EQ(TALVOR_BOTTOM, 29);
  EXPECT_EQ(TALVOR_TEXTURE, 30);
  EXPECT_EQ(TALVOR_BARBS, 36);
  EXPECT_EQ(TALVOR_RIGHT, 37);
  EXPECT_EQ(TALVOR_LEFT, 38);
  EXPECT_EQ(TALVOR_REGULAR, 90);
  EXPECT_EQ(TALVOR_NEW_VAR, 94);
  EXPECT_EQ(TALVOR_RGB | TALVOR_GIF | TALVOR_XWD | TALVOR_PS | TALVOR_COLOR_PS, 31);
  EXPECT_EQ(PROJ_SPHERICAL, 21);
  EXPECT_EQ(VERT_NONEQUAL_MB, 3);
}

TEST_F(Api, WorkersAndQueuedWork) {
  EXPECT_EQ(talvor_workers(7), 0);
  EXPECT_EQ(talvor::api::num_threads(), 8);
  EXPECT_EQ(talvor_workers(8), 0);
  EXPECT_EQ(talvor::api::num_threads(), 8);
  EXPECT_EQ(talvor_workers(-1), 0);
  EXPECT_EQ(talvor::api::num_threads(), 8);

  talvor_context* ctx = begin_with(0, "sample.tlg", 32);
  capture_stdout([] { ASSERT_EQ(talvor_init_end(0), 0); });
  int size, waiters, pending = -1;
  EXPECT_EQ(talvor_do_work(), 0);  // empty queue: nothing to run
  talvor_check_work(&pending);
  EXPECT_EQ(pending, 0);
  for (int t = 0; t < 3; t++) talvor::engine::request_chslice(ctx, t, 0, 0);
  talvor::engine::get_queue_info(&size, &waiters);
  ASSERT_EQ(size, 3);
  talvor_check_work(&pending);
  EXPECT_EQ(pending, 1);
  // With a raised thread count the tasks still run here: there are no workers.
  EXPECT_EQ(talvor_do_work(), 0);
  talvor::engine::get_queue_info(&size, &waiters);
  EXPECT_EQ(size, 2);
  EXPECT_EQ(talvor_finish_work(), 0);
  talvor::engine::get_queue_info(&size, &waiters);
  EXPECT_EQ(size, 0);
  EXPECT_EQ(ctx->CHSliceTable[0][1].valid, 1);
  EXPECT_EQ(ctx->CHSliceTable[0][2].valid, 1);
  talvor_workers(0);
  EXPECT_EQ(talvor::api::num_threads(), 1);
  for (int t = 0; t < 3; t++) talvor::engine::request_hslice(ctx, t, 1, 0);
  EXPECT_EQ(talvor_finish_work(), 0);
  talvor::engine::get_queue_info(&size, &waiters);
  EXPECT_EQ(size, 0);
  EXPECT_EQ(talvor_finish_work(), 0) << "an empty queue returns at once";
}

TEST_F(Api, FullSequenceWithDefaults) {
  ASSERT_EQ(talvor_init_begin(1), 0);
  talvor_context* ctx = context_at(1);
  EXPECT_EQ(talvor_init_memory(1, 32), 0);
  EXPECT_EQ(talvor_init_box(1, 2.0f, 1.5f, 0.5f), 0);
  set_3d_font(ctx, "9x15", 0);
  EXPECT_EQ(talvor_init_path(1, dir_->path().c_str()), 0);
  EXPECT_EQ(talvor_init_firstarea(1, 7), 0);
  EXPECT_EQ(talvor_open_gridfile(1, dir_->file("sample.tlg").c_str(), 1), 0);
  EXPECT_EQ(talvor_init_window(1, "sample", 0, 0, 320, 240), 0);
  std::string out;
  int rc = -99;
  out = capture_stdout([&] { rc = talvor_init_end(1); });
  ASSERT_EQ(rc, 0) << out;
  EXPECT_EQ(ctx->InsideInit, 0);
  EXPECT_EQ(ctx->memory_limit, 26214400);
  // 96000-byte grids: the 10485760-byte cache holds all 72.
  // No map file is there: the default map is reported missing, and the
  // initialisation goes on.
  EXPECT_EQ(out, "Cache size: 72 grids\nReading all grids.\nMap file " + dir_->path() + "/USAMAP_M not found\n");
  EXPECT_EQ(ctx->VeryLarge, 0);
  EXPECT_GE(talvor::engine::mem_available(ctx), 26214400 / 3);
  EXPECT_EQ(ctx->BoxAspect[0], 2.0f);
  EXPECT_EQ(ctx->FirstArea, 7);
  EXPECT_STREQ(ctx->FontName, "9x15");
  EXPECT_EQ(ctx->FontHeight, 15);
  EXPECT_EQ(ctx->WinWidth, 320);
  EXPECT_EQ(std::string(ctx->Path), dir_->path() + "/");
  EXPECT_EQ(ctx->NumVars, 6);
  EXPECT_EQ(ctx->NumTimes, 12);

  // Default colors.
  EXPECT_EQ(ctx->Color[0][0], 0xff00ffffu);
  EXPECT_EQ(ctx->Color[0][4], 0xff5050ffu);
  EXPECT_EQ(ctx->Color[1][0], 0xff00ff00u);
  EXPECT_EQ(ctx->Color[7][0], 0xff0080ffu);
  EXPECT_EQ(ctx->Color[5][0], 0xff00ffffu);
  EXPECT_EQ(ctx->Color[29][4], 0xffc040ffu);
  for (int v = 0; v < 30; v++) EXPECT_EQ(ctx->Color[v][5], 0xffffffffu);
  EXPECT_EQ(ctx->HWindColor[1], 0xff00ff00u);
  EXPECT_EQ(ctx->VWindColor[0], 0xffff8800u);
  EXPECT_EQ(ctx->HStreamColor[0], 0xff0088ffu);
  EXPECT_EQ(ctx->VStreamColor[1], 0xff0088ffu);
  EXPECT_EQ(ctx->TrajColor[7], 0xff888800u);
  EXPECT_EQ(ctx->BgColor, 0xff000000u);

  // Nothing chosen yet: no wind or trajectory variables (so the wind levels
  // span the whole grid) and, without topography, coloring by height.
  for (int s = 0; s < 2; s++) {
    EXPECT_EQ(ctx->Uvar[s], -1);
    EXPECT_EQ(ctx->Vvar[s], -1);
    EXPECT_EQ(ctx->Wvar[s], -1);
  }
  EXPECT_EQ(ctx->TrajU, -1);
  EXPECT_EQ(ctx->TrajV, -1);
  EXPECT_EQ(ctx->TrajW, -1);
  EXPECT_EQ(ctx->WindNl, ctx->MaxNl);
  EXPECT_EQ(ctx->WindLow, 0);
  EXPECT_EQ(ctx->TopoFlag, 0);
  EXPECT_EQ(ctx->TopoColorVar, -1);

  // Wind slices run west to east through the middle row; the cursor sits
  // in the middle of the box.
  EXPECT_EQ(ctx->VWindR1[0], 29.5f);
  EXPECT_EQ(ctx->VWindC2[1], 79.0f);
  EXPECT_EQ(ctx->VStreamR2[0], 29.5f);
  EXPECT_EQ(ctx->HWindDensity[0], 1.0f);
  EXPECT_NEAR(ctx->CursorX, (ctx->Xmin + ctx->Xmax) / 2, 1e-5f);
  EXPECT_NEAR(ctx->CursorY, (ctx->Ymin + ctx->Ymax) / 2, 1e-5f);
}

TEST_F(Api, PoolAndCacheFigures) {
  using talvor::api::pool_bytes_for;
  EXPECT_EQ(pool_bytes_for(32), 26214400);
  EXPECT_EQ(pool_bytes_for(5), 8388608);
  EXPECT_EQ(pool_bytes_for(10), 8388608);
  EXPECT_EQ(pool_bytes_for(-40), 8388608);
  EXPECT_EQ(pool_bytes_for(0), 0);
  EXPECT_EQ(pool_bytes_for(2559), 2047LL * 1048576);
  EXPECT_EQ(pool_bytes_for(2147483647), 2047LL * 1048576) << "capped, no overflow";

  // 5 MB counts as 10: an 8 MB pool whose cache of 3355443 bytes holds 34
  // grids of 96000 bytes.
  talvor_context* ctx = begin_with(0, "sample.tlg", 5);
  std::string out = capture_stdout([] { EXPECT_EQ(talvor_init_end(0), 0); });
  EXPECT_EQ(ctx->memory_limit, 8388608);
  EXPECT_EQ(out, "Cache size: 34 grids\n" + kNoMap);
  EXPECT_EQ(ctx->MaxCachedGrids, 3355443 / 96000);
  EXPECT_EQ(ctx->VeryLarge, 0);

  // 0: no pool, a cache of 104857600 bytes.
  ctx = begin_with(0, "sample.tlg", 0);
  out = capture_stdout([] { EXPECT_EQ(talvor_init_end(0), 0); });
  EXPECT_EQ(ctx->memory_limit, 0);
  EXPECT_EQ(ctx->mempool, nullptr);
  EXPECT_EQ(talvor::engine::mem_used(ctx), -1);
  EXPECT_EQ(out, "Cache size: 72 grids\n" + kNoMap);
}

TEST_F(Api, VeryLargeBelowTenPercent) {
  talvor_context* ctx = begin_with(0, "nine_percent.tlg", 10);
  std::string out = capture_stdout([] { EXPECT_EQ(talvor_init_end(0), 0); });
  EXPECT_EQ(out, "Cache size: 54 grids\nUsing VeryLarge option - graphics may be slow\n" + kNoMap);
  EXPECT_EQ(ctx->VeryLarge, 1);
  ctx = begin_with(0, "ten_percent.tlg", 10);
  out = capture_stdout([] { EXPECT_EQ(talvor_init_end(0), 0); });
  EXPECT_EQ(out, "Cache size: 60 grids\n" + kNoMap);
  EXPECT_EQ(ctx->VeryLarge, 0);
}

TEST_F(Api, NotEnoughMemoryForGraphics) {
  talvor_context* ctx = begin_with(0, "crowded.tlg", 32);
  std::string out = capture_stdout([] { EXPECT_EQ(talvor_init_end(0), TALVOR_OUT_OF_MEMORY); });
  // Tables of 12000 grids (9600000 bytes) and a full cache of 11650 grids
  // leave less than a third of the 26214400-byte pool.
  int left = talvor::engine::mem_available(ctx);
  EXPECT_LT(left, 26214400 / 3);
  EXPECT_GT(left, 5000000);
  EXPECT_EQ(out, "Cache size: 11650 grids\nNot enough memory left for graphics (only " +
                     std::to_string(left) + " bytes free)\n");
  EXPECT_EQ(ctx->InsideInit, 1);
  // Graphics made after the failed set-up live in its pool; ending again
  // with more memory builds a new pool, and nothing may point into the old
  // one (trajectories are not emptied by the defaults, so they must go too).
  ctx->IsoLevel[0] = 450.0f;
  talvor::engine::request_isosurface(ctx, 0, 0, 1);
  ctx->TrajU = ctx->TrajV = 0;  // a trajectory needs winds to trace
  talvor::engine::request_traj(ctx, 1.0f, 1.0f, 50.0f, 0, 0, 0, 1.0f, 1.0f);
  talvor_finish_work();
  ASSERT_EQ(ctx->Surf[0][0].valid, 1);
  ASSERT_EQ(ctx->NumTraj, 1);
  EXPECT_EQ(talvor_init_memory(0, 64), 0);
  out = capture_stdout([] { EXPECT_EQ(talvor_init_end(0), 0); });
  EXPECT_EQ(ctx->InsideInit, 0);
  EXPECT_EQ(ctx->Surf[0][0].valid, 0);
  EXPECT_EQ(ctx->NumTraj, 0);
  EXPECT_EQ(ctx->TrajTable[0], nullptr);
  std::string why;
  EXPECT_TRUE(talvor::engine::check_pool(ctx, &why)) << why;
  // The same file fits a larger pool from the start.
  ctx = begin_with(0, "crowded.tlg", 64);
  out = capture_stdout([] { EXPECT_EQ(talvor_init_end(0), 0); });
  EXPECT_EQ(ctx->InsideInit, 0);
}

TEST_F(Api, WindLevelsAndPaths) {
  talvor_context* ctx = begin_with(0, "ten.tlg", 32);
  EXPECT_EQ(talvor_init_path(0, "/data"), 0);
  EXPECT_STREQ(ctx->Path, "/data/");
  EXPECT_EQ(talvor_init_path(0, "/data/"), 0);
  EXPECT_STREQ(ctx->Path, "/data/");
  EXPECT_EQ(talvor_init_path(0, ""), 0);
  EXPECT_STREQ(ctx->Path, "");
  // Names longer than their fields are cut, not overrun.
  std::string long_name(5000, 'a');
  EXPECT_EQ(talvor_init_path(0, long_name.c_str()), 0);
  EXPECT_EQ(strlen(ctx->Path), sizeof ctx->Path - 1);
  EXPECT_EQ(ctx->Path[sizeof ctx->Path - 2], '/');
  EXPECT_EQ(talvor_init_texture(0, long_name.c_str()), 0);
  EXPECT_EQ(strlen(ctx->TextureName), sizeof ctx->TextureName - 1);
  EXPECT_EQ(talvor_init_sequence(0, long_name.c_str()), 0);
  EXPECT_EQ(talvor_init_map(0, long_name.c_str()), 0);
  EXPECT_EQ(talvor_init_topo(0, long_name.c_str(), 1), 0);
  EXPECT_EQ(ctx->HiResTopo, 1);
  EXPECT_EQ(talvor_init_map(0, ""), 0);
  EXPECT_EQ(talvor_init_topo(0, "", 0), 0);
  EXPECT_EQ(talvor_init_texture(0, ""), 0);
  EXPECT_EQ(talvor_init_sequence(0, ""), 0);
  EXPECT_EQ(talvor_init_path(0, ""), 0);
  capture_stdout([] { EXPECT_EQ(talvor_init_end(0), 0); });
  EXPECT_EQ(ctx->WindNl, 10);
  for (int s = 0; s < 2; s++) {
    EXPECT_EQ(ctx->HWindLevel[s], 4.5f);
    EXPECT_EQ(ctx->HStreamLevel[s], 4.5f);
  }
  EXPECT_EQ(ctx->MapFlag, 0);
  EXPECT_EQ(ctx->TopoFlag, 0);
  EXPECT_EQ(ctx->TextureFlag, 0);
  // A grid over the United States gets their outlines by default.
  EXPECT_EQ(talvor::api::map_file_name(ctx), "USAMAP_M");
  talvor_init_path(0, "/maps");
  EXPECT_EQ(talvor::api::map_file_name(ctx), "/maps/USAMAP_M");
  ctx->SouthBound = 0.0f;  // reaching the equator: the world
  EXPECT_EQ(talvor::api::map_file_name(ctx), "/maps/WORLDMAP");
  talvor_init_map(0, "OWN.MAP");
  EXPECT_EQ(talvor::api::map_file_name(ctx), "/maps/OWN.MAP");
  // Projection arguments are copied.
  float args[100] = {1, 2, 3};
  EXPECT_EQ(talvor_init_projection(0, PROJ_LINEAR, args), 0);
  args[0] = 9;
  EXPECT_EQ(ctx->UserProjection, PROJ_LINEAR);
  ASSERT_NE(ctx->UserProjArgs, nullptr);
  EXPECT_EQ(ctx->UserProjArgs[0], 1.0f);
  float vargs[101] = {0.5f};
  EXPECT_EQ(talvor_init_vertical(0, VERT_EQUAL_KM, vargs), 0);
  EXPECT_EQ(ctx->UserVertArgs[0], 0.5f);
  EXPECT_EQ(talvor_init_log(0, 1012.5f, 7.2f), 0);
  EXPECT_EQ(ctx->LogFlag, 1);
  EXPECT_EQ(ctx->LogScale, 1012.5f);
}

TEST_F(Api, ReopeningAndAFailedReopening) {
  talvor_context* ctx = begin_with(0, "sample.tlg", 32);
  capture_stdout([] { EXPECT_EQ(talvor_init_end(0), 0); });
  ctx->DisplayBox = 0;  // a setting chosen by the user stays
  talvor::engine::request_chslice(ctx, 0, 0, 1);
  talvor_finish_work();
  EXPECT_EQ(ctx->CHSliceTable[0][0].valid, 1);

  std::string out = capture_stdout(
      [&] { EXPECT_EQ(talvor_open_gridfile(0, dir_->file("ten.tlg").c_str(), 0), 0); });
  EXPECT_EQ(out, "Cache size: 24 grids\n" + kNoMap);
  EXPECT_EQ(ctx->Nr, 20);
  EXPECT_EQ(ctx->NumTimes, 4);
  EXPECT_EQ(ctx->CHSliceTable[0][0].valid, 0);
  EXPECT_EQ(ctx->DisplayBox, 0);
  EXPECT_EQ(ctx->HWindLevel[0], 4.5f);

  // A file that is not there: the context is left with no data set.
  out = capture_stdout([&] {
    EXPECT_EQ(talvor_open_gridfile(0, dir_->file("missing.tlg").c_str(), 0), TALVOR_FAIL);
  });
  EXPECT_TRUE(contains(out, "not found")) << out;
  EXPECT_EQ(ctx->NumVars, 0);
  EXPECT_EQ(ctx->NumTimes, 0);
  EXPECT_EQ(ctx->Cache, nullptr);
  std::string why;
  EXPECT_TRUE(talvor::engine::check_pool(ctx, &why)) << why;
  // Work asked for afterwards finds nothing to do and nothing breaks.
  talvor::engine::request_chslice(ctx, 0, 0, 1);
  EXPECT_EQ(talvor_finish_work(), 0);
  EXPECT_EQ(talvor_open_gridfile(0, dir_->file("missing.tlg").c_str(), 0), TALVOR_FAIL);
  // And a good file brings the data set back.
  out = capture_stdout(
      [&] { EXPECT_EQ(talvor_open_gridfile(0, dir_->file("sample.tlg").c_str(), 0), 0); });
  EXPECT_FALSE(contains(out, "Error")) << out;
  EXPECT_EQ(ctx->NumVars, 6);
  EXPECT_EQ(ctx->NumTimes, 12);
  // A name too long for the field is refused rather than cut.
  std::string long_name(2000, 'b');
  out = capture_stdout([&] { EXPECT_EQ(talvor_open_gridfile(0, long_name.c_str(), 0), TALVOR_FAIL); });
  EXPECT_EQ(ctx->NumVars, 6);

  // A file that opens but whose projection cannot be set up is no data set
  // either: nothing is left to draw in coordinates that do not exist.
  EXPECT_EQ(talvor_init_projection(0, 99, nullptr), 0);
  out = capture_stdout([&] {
    EXPECT_EQ(talvor_open_gridfile(0, dir_->file("ten.tlg").c_str(), 0), TALVOR_FAIL);
  });
  EXPECT_TRUE(contains(out, "unknown projection")) << out;
  EXPECT_EQ(ctx->NumVars, 0);
  EXPECT_EQ(ctx->NumTimes, 0);
  EXPECT_EQ(ctx->Cache, nullptr);
  EXPECT_EQ(ctx->G.Mode, 0) << "the file is closed again";
  EXPECT_TRUE(talvor::engine::check_pool(ctx, &why)) << why;
  talvor::engine::request_chslice(ctx, 0, 0, 1);
  EXPECT_EQ(talvor_finish_work(), 0);
  EXPECT_EQ(talvor_init_projection(0, -1, nullptr), 0);
  capture_stdout(
      [&] { EXPECT_EQ(talvor_open_gridfile(0, dir_->file("ten.tlg").c_str(), 0), 0); });
  EXPECT_EQ(ctx->NumVars, 6);
  EXPECT_EQ(ctx->Nr, 20);
}

TEST_F(Api, OpeningOrderAndFirstFailure) {
  ASSERT_EQ(talvor_init_begin(3), 0);
  talvor_context* ctx = context_at(3);
  std::string out = capture_stdout([] { EXPECT_EQ(talvor_init_end(3), TALVOR_FAIL); });
  EXPECT_EQ(out, "Error in talvor_init_end: no grid file open\n");
  out = capture_stdout([&] {
    EXPECT_EQ(talvor_open_gridfile(3, dir_->file("nothing.tlg").c_str(), 0), TALVOR_FAIL);
  });
  EXPECT_STREQ(ctx->DataFile, "") << "still a first opening next time";
  out = capture_stdout([&] {
    EXPECT_EQ(talvor_open_gridfile(3, dir_->file("ten.tlg").c_str(), 0), 0);
    EXPECT_EQ(talvor_init_end(3), 0);
  });
  EXPECT_EQ(out, "Cache size: 24 grids\n" + kNoMap);
  // Ending once more rebuilds from scratch.
  talvor::engine::request_chslice(ctx, 0, 0, 1);
  talvor_finish_work();
  out = capture_stdout([] { EXPECT_EQ(talvor_init_end(3), 0); });
  EXPECT_EQ(out, "Cache size: 24 grids\n" + kNoMap);
  EXPECT_EQ(ctx->CHSliceTable[0][0].valid, 0);
  std::string why;
  EXPECT_TRUE(talvor::engine::check_pool(ctx, &why)) << why;
}

TEST_F(Api, BeginAgainKeepsTheOldWindow) {
  ASSERT_EQ(talvor_init_begin(2), 0);
  // A window of no size is refused (X would end the program for it).
  EXPECT_EQ(talvor_init_window(2, "none", 0, 0, 0, 80), TALVOR_BAD_VALUE);
  EXPECT_EQ(talvor_init_window(2, "none", 0, 0, 100, -1), TALVOR_BAD_VALUE);
  EXPECT_EQ(context_at(2)->GfxWindow, 0u);
  ASSERT_EQ(talvor_init_window(2, "keep", 0, 0, 100, 80), 0);
  unsigned long window = context_at(2)->GfxWindow;
  ASSERT_NE(window, 0u);
  ASSERT_EQ(talvor_init_begin(2), 0);
  EXPECT_EQ(context_at(2)->GfxWindow, 0u);
  XWindowAttributes wa;
  EXPECT_NE(XGetWindowAttributes(GfxDpy, window, &wa), 0) << "the window was left alone";
  XDestroyWindow(GfxDpy, window);
  XSync(GfxDpy, False);
}

TEST_F(Api, TerminateWithoutFreeKeepsWindows) {
  ASSERT_EQ(talvor_init_begin(0), 0);
  ASSERT_EQ(talvor_init_window(0, "stay", 0, 0, 64, 64), 0);
  unsigned long window = context_at(0)->GfxWindow;
  EXPECT_EQ(talvor_terminate(0), 0);
  XWindowAttributes wa;
  EXPECT_NE(XGetWindowAttributes(GfxDpy, window, &wa), 0);
  EXPECT_NE(context_at(0), nullptr) << "records stay";
  EXPECT_EQ(talvor_terminate(1), 0);
  EXPECT_EQ(context_at(0)->GfxWindow, 0u);
  // Start the engine again for whatever follows.
  talvor::engine::init_queue();
  talvor::engine::init_work();
}

TEST(ApiCave, CaveIsNotSupported) {
  // The server is the parent's: a child must not start one of its own.
  GTEST_FLAG_SET(death_test_style, "fast");
  talvor::test::Xvfb server;
  ASSERT_TRUE(server.ok()) << server.error();
  EXPECT_EXIT(
      {
        dup2(2, 1);
        setenv("DISPLAY", server.display().c_str(), 1);
        talvor_initialize(1);
      },
      testing::ExitedWithCode(1), "Error: CAVE support not compiled in!\n");
}
