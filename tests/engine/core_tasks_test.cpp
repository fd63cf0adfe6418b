// Task dispatch: settings read when the task runs, the storing protocol
// (lock, old lists released, stamp, redraw), the quit, cancelled and unknown
// codes, trajectories.

#include <gtest/gtest.h>

#include "core_fixture.h"
#include "run.h"
#include "engine/discard.h"
#include "engine/grid_cache.h"
#include "engine/projection.h"
#include "engine/transforms.h"
#include "engine/tasks.h"
#include "engine/work_queue.h"

using namespace talvor::engine;
using talvor::test::make_context;

namespace {

// A small real data set (5 steps, 3 variables of 3 levels), so that the
// real computing tasks find their grids as the stand-ins are replaced.
class CoreTasks : public testing::Test {
 protected:
  void SetUp() override {
    init_queue();
    talvor::test::grid_file_spec spec;
    spec.numtimes = 5;
    spec.numvars = 3;
    spec.nl = {3, 3, 3};
    spec.lowlev = {0, 0, 0};
    spec.names = {"U", "V", "T"};
    path = dir.file("tasks.tlg");
    ASSERT_TRUE(talvor::test::write_grid_file(path, spec));
    ctx = make_context();
    ASSERT_EQ(init_memory(ctx.get(), 4 * 1048576), 1);
    testing::internal::CaptureStdout();
    ASSERT_EQ(open_gridfile(ctx.get(), path.data()), 1);
    float fraction;
    ASSERT_EQ(init_grid_cache(ctx.get(), 1048576, &fraction), 1);
    ASSERT_EQ(setup_projection(ctx.get()), 1);
    ASSERT_EQ(setup_vertical_system(ctx.get()), 1);
    testing::internal::GetCapturedStdout();
    ctx->Xmin = -1, ctx->Xmax = 1, ctx->Ymin = -0.8f, ctx->Ymax = 0.8f, ctx->Zmin = 0, ctx->Zmax = 0.5f;
    ctx->CurTime = 2;
  }
  void TearDown() override {
    init_queue();
    Debug = 0;
    if (ctx) tlgCloseFile(&ctx->G);
  }
  talvor::test::TempDir dir;
  std::string path;
  talvor::test::context_ptr ctx;
};

TEST_F(CoreTasks, SettingsAreReadWhenTheTaskRuns) {
  ctx->HSliceLevel[1] = 0;
  ASSERT_EQ(request_hslice(ctx.get(), 0, 1, 0), 1);
  ctx->HSliceLevel[1] = 1.5f;
  ctx->HSliceInterval[1] = 2.5f;
  ctx->HSliceLowLimit[1] = 100;
  ctx->HSliceHighLimit[1] = 200;
  EXPECT_EQ(do_one_task(0), 1);
  const hslice_graphic& g = ctx->HSliceTable[1][0];
  EXPECT_EQ(g.valid, 1);
  EXPECT_EQ(g.level, 1.5f);
  EXPECT_EQ(g.interval, 2.5f);
  EXPECT_EQ(g.lock, 0);
  // Stored with these settings: asking again is dropped.
  EXPECT_EQ(request_hslice(ctx.get(), 0, 1, 0), 0);
}

TEST_F(CoreTasks, RedrawOnlyForTheCurrentStep) {
  // Variable 2 holds 1200 to 1259 at step 1 (the surface at step 2, whose
  // values lie above the level, is empty but stored all the same).
  ctx->IsoLevel[2] = 1230;
  request_isosurface(ctx.get(), 1, 2, 0);
  do_one_task(0);
  EXPECT_EQ(ctx->Redraw, 0);
  EXPECT_EQ(ctx->Surf[2][1].valid, 1);
  EXPECT_EQ(ctx->Surf[2][1].isolevel, 1230);
  EXPECT_GT(ctx->Surf[2][1].numverts, 0);
  request_isosurface(ctx.get(), 2, 2, 1);
  do_one_task(0);
  EXPECT_EQ(ctx->Redraw, 1);
  EXPECT_EQ(ctx->Surf[2][2].lock, 0);
  EXPECT_GT(ctx->RecentIso[2], 0);
}

TEST_F(CoreTasks, StoringStampsTheKindAndGivesTheOldListsBack) {
  const int before = mem_used(ctx.get());
  // An older surface with real lists in the pool.
  iso_graphic old{};
  old.numverts = 10;
  old.verts = static_cast<int16_t(*)[3]>(allocate(ctx.get(), 60));
  old.norms = static_cast<int8_t(*)[3]>(allocate(ctx.get(), 30));
  old.numindex = 12;
  old.index = static_cast<int*>(allocate(ctx.get(), 48));
  old.colorvar = -1;
  ctx->CurTime = 3;
  store_isosurface(ctx.get(), 3, 2, old);
  EXPECT_EQ(ctx->Redraw, 1);
  EXPECT_GT(mem_used(ctx.get()), before);
  const int stamp = access_time();
  iso_graphic next{};
  next.isolevel = 7.0f;
  next.colorvar = 1;
  testing::internal::CaptureStdout();
  ctx->Redraw = 0;
  ctx->CurTime = 0;
  store_isosurface(ctx.get(), 3, 2, next);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");  // sizes matched
  EXPECT_EQ(ctx->Redraw, 0);                              // not the current step
  EXPECT_EQ(mem_used(ctx.get()), before);
  EXPECT_EQ(ctx->RecentIso[2], stamp);
  const iso_graphic& g = ctx->Surf[2][3];
  EXPECT_EQ(g.verts, nullptr);
  EXPECT_EQ(g.valid, 1);
  EXPECT_EQ(g.lock, 0);
  EXPECT_EQ(g.isolevel, 7.0f);
  EXPECT_EQ(g.colorvar, 1);
  std::string why;
  EXPECT_TRUE(check_pool(ctx.get(), &why)) << why;
}

TEST_F(CoreTasks, EveryGraphicKindIsDispatchedAndStored) {
  ctx->Uvar[1] = 0;
  ctx->Vvar[1] = 1;
  ctx->Wvar[1] = 2;  // the vertical stream slice needs U, V and W
  ctx->HWindDensity[1] = 1.0f;
  ctx->HWindLevel[1] = 1.5f;
  ctx->VStreamDensity[1] = 0.5f;
  ctx->CVSliceR2[2] = 4;
  request_vslice(ctx.get(), 0, 2, 0);
  request_chslice(ctx.get(), 0, 2, 0);
  request_cvslice(ctx.get(), 0, 2, 0);
  request_hwindslice(ctx.get(), 0, 1, 0);
  request_vwindslice(ctx.get(), 0, 1, 0);
  request_hstreamslice(ctx.get(), 0, 1, 0);
  request_vstreamslice(ctx.get(), 0, 1, 0);
  work(0);
  EXPECT_EQ(ctx->VSliceTable[2][0].valid, 1);
  EXPECT_EQ(ctx->CHSliceTable[2][0].valid, 1);
  EXPECT_EQ(ctx->CVSliceTable[2][0].r2, 4);
  EXPECT_EQ(ctx->HWindTable[1][0].level, 1.5f);
  EXPECT_EQ(ctx->HWindTable[1][0].vvar, 1);
  EXPECT_EQ(ctx->VWindTable[1][0].valid, 1);
  EXPECT_EQ(ctx->HStreamTable[1][0].valid, 1);
  EXPECT_EQ(ctx->VStreamTable[1][0].density, 0.5f);
  EXPECT_GT(ctx->RecentVStream[1], 0);
  EXPECT_GT(ctx->RecentHWind[1], 0);
  // Equal settings now: nothing more is queued.
  EXPECT_EQ(request_hwindslice(ctx.get(), 0, 1, 0), 0);
  EXPECT_EQ(request_vstreamslice(ctx.get(), 0, 1, 0), 0);
}

TEST_F(CoreTasks, CancelledQuitAndUnknownCodes) {
  add_qentry(ctx.get(), 0, TASK_NULL, 0, 0, 0, 0, 0, 0, 0, 0);
  EXPECT_EQ(do_one_task(0), 1);
  add_qentry(ctx.get(), 0, 14, 0, 0, 0, 0, 0, 0, 0, 0);
  testing::internal::CaptureStdout();
  EXPECT_EQ(do_one_task(0), 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "TALVOR INTERNAL ERROR:  Undefined task code!!\n");
  request_quit(ctx.get());
  EXPECT_EQ(do_one_task(0), 0);
  Debug = 1;
  testing::internal::CaptureStdout();
  EXPECT_EQ(do_one_task(0), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "got entry: 100\n\ntask type=100\nTASK_QUIT\n");
  int size = 0;
  get_queue_info(&size, nullptr);
  EXPECT_EQ(size, 1);
}

TEST_F(CoreTasks, EmptyQueueRunsNothing) {
  EXPECT_EQ(do_one_task(0), 1);
  EXPECT_EQ(any_work_pending(), 0);
  request_hslice(ctx.get(), 0, 0, 0);
  EXPECT_EQ(any_work_pending(), 1);
}

TEST_F(CoreTasks, EachTrajectoryRequestMakesOneTrajectory) {
  ctx->TrajU = 0;  // a trajectory needs winds to trace
  ctx->TrajV = 1;
  ctx->TrajColorVar[3] = 1;
  request_traj(ctx.get(), 1.5f, 2.5f, 0.5f, 1, 3, 1, 2.0f, 3.0f);
  request_traj(ctx.get(), 1.5f, 2.5f, 0.5f, 1, 3, 1, 2.0f, 3.0f);
  work(0);
  ASSERT_EQ(ctx->NumTraj, 2);
  const traj_graphic* t = ctx->TrajTable[1];
  EXPECT_EQ(t->row, 1.5f);
  EXPECT_EQ(t->level, 0.5f);
  EXPECT_EQ(t->group, 3);
  EXPECT_EQ(t->kind, 1);
  EXPECT_EQ(t->lengthmult, 3.0f);
  EXPECT_EQ(t->colorvar, 1);
  EXPECT_EQ(ctx->Redraw, 2);
  EXPECT_GT(ctx->RecentTraj[3], 0);
  const int before = mem_used(ctx.get());
  del_traj_group(ctx.get(), 3);
  EXPECT_EQ(ctx->NumTraj, 0);
  EXPECT_LT(mem_used(ctx.get()), before);
}

TEST_F(CoreTasks, StoringIntoARecordBeingReadStopsInsteadOfHanging) {
  iso_graphic g{};
  wait_read_lock(&ctx->Surf[0][0].lock);
  EXPECT_DEATH(store_isosurface(ctx.get(), 0, 0, g), "sync: Assertion");
  done_read_lock(&ctx->Surf[0][0].lock);
}

// Terrain colored by a variable: each mesh vertex samples the variable's
// lowest level bilinearly at its grid position.
TEST(CoreTopoRecolor, IndexesFromTheLowestLevel) {
  talvor::test::TempDir dir;
  talvor::test::grid_file_spec spec;
  spec.numvars = 1;
  spec.nl = {2};
  spec.lowlev = {0};
  spec.value = [](int, int, int r, int c, int k) {
    if (k > 0) return 500.0f;  // above the lowest level: never sampled
    if (r == 3 && c == 4) return talvor::MISSING;
    return r <= 1 ? 100.0f : 10.0f * c;
  };
  const std::string path = dir.file("topo.tlg");
  ASSERT_TRUE(talvor::test::write_grid_file(path, spec));
  auto c = make_context();
  ASSERT_EQ(init_memory(c.get(), 4 * 1048576), 1);
  testing::internal::CaptureStdout();
  ASSERT_EQ(open_gridfile(c.get(), const_cast<char*>(path.c_str())), 1);
  float fraction;
  ASSERT_EQ(init_grid_cache(c.get(), 1048576, &fraction), 1);
  ASSERT_EQ(setup_projection(c.get()), 1);
  ASSERT_EQ(setup_vertical_system(c.get()), 1);
  testing::internal::GetCapturedStdout();
  c->MinVal[0] = 0;
  c->MaxVal[0] = 100;
  c->Xmin = -1, c->Xmax = 1, c->Ymin = -0.8f, c->Ymax = 0.8f, c->Zmin = 0, c->Zmax = 0.5f;
  // Four vertices: inside the top rows, next to the missing value, in a
  // plain cell, and beyond the box's edge.
  const float rows[4] = {0.5f, 2.5f, 2.5f, 3.0f}, cols[4] = {1.5f, 3.5f, 1.0f, 4.0f}, levs[4] = {};
  float x[4], y[4], z[4];
  ASSERT_EQ(grid_to_xyz(c.get(), 0, 0, 4, rows, cols, levs, x, y, z), 1);
  x[3] += 0.01f;
  y[3] -= 0.01f;
  std::vector<float> mesh(12);
  for (int i = 0; i < 4; i++) mesh[3 * i] = x[i], mesh[3 * i + 1] = y[i], mesh[3 * i + 2] = z[i];
  c->TopoRows = 2;
  c->TopoCols = 2;
  c->TopoVertex = reinterpret_cast<float(*)[3]>(mesh.data());
  c->TopoColorVar = 0;
  c->NumTimes = 2;
  c->CurTime = 1;
  recolor_topography(c.get(), 1);
  ASSERT_NE(c->TopoIndexes[1], nullptr);
  EXPECT_EQ(c->Redraw, 1);
  const uint8_t* index = c->TopoIndexes[1];
  EXPECT_EQ(index[0], 254);
  EXPECT_EQ(index[1], 255);
  EXPECT_EQ(index[2], 25);
  EXPECT_EQ(index[3], 255);  // clamped onto the missing corner
  // Coloring by height again: the index array goes.
  c->TopoColorVar = -1;
  c->Redraw = 0;
  recolor_topography(c.get(), 0);
  EXPECT_EQ(c->Redraw, 0);
  recolor_topography(c.get(), 1);
  EXPECT_EQ(c->TopoIndexes[1], nullptr);
  EXPECT_EQ(c->Redraw, 1);
  c->TopoVertex = nullptr;
  tlgCloseFile(&c->G);
}

}  // namespace
