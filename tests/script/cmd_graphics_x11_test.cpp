// The graphics, trajectory, label, cursor, coordinate and image commands over
// a real context, and the commands refused while a data set is open.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "api/labels.h"
#include "cmd_fixture.h"

namespace talvor::test {
namespace {

class GraphicsCommands : public LiveContext {};

TEST_F(GraphicsCommands, SlicesSnapTheirLimitsAndMakeEveryStep) {
  Script s;
  run_cases(s, {
      // T runs from 190.644 to 297.15: limits within 1 % of an end snap to it.
      {"talvor_set_hslice 0 T 5 190 300 2", 0, ""},
      {"talvor_get_hslice 0 T", 0, "5 190.644 297.15 2"},
      {"talvor_set_hslice 0 T 5 180 290 9", 0, ""},
      {"talvor_get_hslice 0 3", 0, "5 180 290 4"},
      // W's minimum is 0: nothing is strictly within 0 % of it.
      {"talvor_set_hslice 0 W 0.1 0.0001 0.2 1", 0, ""},
      {"talvor_get_hslice 0 W", 0, "0.1 0.0001 0.2 1"},
      {"talvor_set_hslice 0 nope 5 1 2 1", 1, "Error in talvor_set_hslice: invalid variable number"},
      {"talvor_get_hslice 9 0", 1, "Error in talvor_get_hslice: bad context"},
      {"talvor_set_vslice 0 T 5 190 300 -1 0 20 11", 0, ""},
      {"talvor_get_vslice 0 T", 0, "5 190.644 297.15 0 0 9 11"},
      {"talvor_set_chslice 0 T 2.5", 0, ""},
      {"talvor_get_chslice 0 T", 0, "2.5"},
      {"talvor_set_cvslice 0 T 0 1 9 10", 0, ""},
      {"talvor_get_cvslice 0 T", 0, "0 1 9 10"},
      {"talvor_set_hwindslice 0 1 2 0.5 3", 0, ""},
      {"talvor_get_hwindslice 0 1", 0, "2 0.5 3"},
      {"talvor_set_hwindslice 0 2 2 0.5 3", 1, "Error in talvor_set_hwindslice: bad parameter value"},
      {"talvor_set_vwindslice 0 0 1 2 0 0 9 11", 0, ""},
      {"talvor_get_vwindslice 0 0", 0, "1 2 0 0 9 11"},
      {"talvor_set_hstreamslice 0 0 1.5 2", 0, ""},
      {"talvor_get_hstreamslice 0 0", 0, "1.5 2"},
      {"talvor_set_vstreamslice 0 1 1 0 2 9 3", 0, ""},
      {"talvor_get_vstreamslice 0 1", 0, "1 0 2 9 3"},
      {"talvor_get_vstreamslice 8 1", 1, "Error in talvor_get_vstreamslice: bad context"},
  });
  // TALVOR_ALL_TIMES requests every step and returns when all are made.
  run_cases(s, {
      {"talvor_set_wind_vars 0 0 1 2 0 1 2 0 1 2", 0, ""},  // wind slices need U and V
      {"talvor_make_hslice 0 TALVOR_ALL_TIMES T 0", 0, ""},
      {"talvor_make_chslice $ctx 1 T 1", 0, ""},
      {"talvor_make_hwindslice 0 TALVOR_ALL_TIMES 1 0", 0, ""},
      {"talvor_make_vstreamslice 0 2 1 0", 0, ""},
      {"talvor_make_hslice 0 0 T", 1, "Error in talvor_make_hslice: 4 arguments expected"},
      {"talvor_make_hslice 7 TALVOR_ALL_TIMES T 0", 1, "Error in talvor_make_hslice: bad context"},
  });
  for (int t = 0; t < 3; t++) {
    EXPECT_EQ(ctx()->HSliceTable[3][t].valid, 1) << t;
    EXPECT_FLOAT_EQ(ctx()->HSliceTable[3][t].interval, 5.0f) << t;
    EXPECT_EQ(ctx()->HWindTable[1][t].valid, 1) << t;
  }
  EXPECT_EQ(ctx()->CHSliceTable[3][1].valid, 1);
  EXPECT_EQ(ctx()->CHSliceTable[3][0].valid, 0);
  EXPECT_EQ(ctx()->VStreamTable[1][2].valid, 1);

  run_cases(s, {
      {"talvor_set_isosurface 0 T 250", 0, ""},
      {"talvor_get_isosurface 0 T", 0, "250"},
      {"talvor_set_isosurface_color_var 0 T P", 0, ""},
      {"talvor_make_isosurface 0 0 T 1", 0, ""},
  });
  EXPECT_EQ(ctx()->IsoColorVar[3], 4);
  EXPECT_EQ(ctx()->Surf[3][0].valid, 1);
  s.eval("talvor_set_isosurface_color_var 0 T -1");

  // Every graphic switched on is made for one step; freeing drains the
  // queue and empties the records.
  run_cases(s, {
      {"talvor_enable_graphics 0 TALVOR_CVSLICE T TALVOR_ON", 0, ""},
      {"talvor_make_timestep_graphics 0 2", 0, ""},
      {"talvor_enable_graphics 0 TALVOR_CVSLICE T TALVOR_OFF", 0, ""},
  });
  EXPECT_EQ(ctx()->CVSliceTable[3][2].valid, 1);
  run_cases(s, {{"talvor_free_graphics 0", 0, ""}, {"talvor_free_graphics 6", 1, "Error in talvor_free_graphics: bad context"}});
  EXPECT_EQ(ctx()->HSliceTable[3][0].valid, 0);
  EXPECT_EQ(ctx()->Surf[3][0].valid, 0);
}

TEST_F(GraphicsCommands, Trajectories) {
  Script s;
  ctx()->TrajU = 0;  // the sample's U, V and W
  ctx()->TrajV = 1;
  ctx()->TrajW = 2;
  int before = ctx()->NumTraj;
  run_cases(s, {
      {"talvor_set_traj 0 1.5 2 1", 0, ""},
      {"talvor_get_traj 0", 0, "1.5 2 1"},
      {"talvor_make_traj 0 5 5 2 0 3", 0, ""},  // computed at once: no worker threads
  });
  EXPECT_EQ(ctx()->NumTraj, before + 1);
  run_cases(s, {
      {"talvor_make_traj 0 4 4 1 1 3", 0, ""},
      {"talvor_delete_last_traj 0", 0, ""},
      {"talvor_set_trajectory_color_var 0 3 T", 0, ""},
      {"talvor_set_trajectory_color_var 0 3 -1", 0, ""},
      {"talvor_delete_traj_set 0 3", 0, ""},
      {"talvor_get_traj 9", 1, "Error in talvor_get_traj: bad context"},
      {"talvor_set_traj 0 1 1 0", 0, ""},
  });
  EXPECT_EQ(ctx()->NumTraj, before);
}

TEST_F(GraphicsCommands, LabelsCursorAndCoordinates) {
  Script s;
  run_cases(s, {{"talvor_make_label 0 10 40 {hello there}", 0, ""}});
  ASSERT_NE(ctx()->FirstLabel, nullptr);
  EXPECT_STREQ(ctx()->FirstLabel->text, "hello there");
  run_cases(s, {
      {"talvor_delete_label 0 150 110", 0, ""},  // nothing there: no error, nothing deleted
  });
  ASSERT_NE(ctx()->FirstLabel, nullptr);
  run_cases(s, {{"talvor_delete_label 0 12 38", 0, ""}});
  EXPECT_EQ(ctx()->FirstLabel, nullptr);
  run_cases(s, {
      {"talvor_delete_label 7 12 38", 1, "Error in talvor_delete_label: bad context"},
      {"talvor_set_cursor 0 0.1 0.2 0.3", 0, ""},
      {"talvor_get_cursor 0", 0, "0.1 0.2 0.3"},
      {"talvor_get_cursor 9", 1, "Error in talvor_get_cursor: bad context"},
      {"talvor_grid_to_xyz 9 0 T {0 0 0}", 1, "Error in talvor_grid_to_xyz: bad context"},
  });

  // The north-west corner at the bottom level is 55 N 115 W at height 0, and
  // a point goes to box coordinates and back to the grid unchanged.
  Answer xyz = s.eval("talvor_grid_to_xyz 0 0 T {0 0 0}");
  ASSERT_EQ(xyz.code, 0) << xyz.result;
  Answer geo = s.eval("talvor_xyz_to_geo 0 0 T {" + xyz.result + "}");
  ASSERT_EQ(geo.code, 0) << geo.result;
  float lat = 0, lon = 0, hgt = 0;
  ASSERT_EQ(std::sscanf(geo.result.c_str(), "%f %f %f", &lat, &lon, &hgt), 3) << geo.result;
  EXPECT_NEAR(lat, 55.0f, 1e-3f);
  EXPECT_NEAR(lon, 115.0f, 1e-3f);
  EXPECT_NEAR(hgt, 0.0f, 1e-3f);
  Answer back = s.eval("talvor_geo_to_xyz 0 0 T {" + geo.result + "}");
  EXPECT_EQ(back.result, xyz.result);
  Answer mid = s.eval("talvor_grid_to_xyz 0 0 T {9 11 4}");
  Answer grid = s.eval("talvor_xyz_to_grid 0 0 T {" + mid.result + "}");
  float r = 0, c = 0, l = 0;
  ASSERT_EQ(std::sscanf(grid.result.c_str(), "%f %f %f", &r, &c, &l), 3) << grid.result;
  EXPECT_NEAR(r, 9.0f, 1e-3f);
  EXPECT_NEAR(c, 11.0f, 1e-3f);
  EXPECT_NEAR(l, 4.0f, 1e-3f);
}

TEST_F(GraphicsCommands, SavingTheWindow) {
  Script s;
  std::string gif = dir_->file("out.gif");
  run_cases(s, {{("talvor_save_window 0 " + gif + " TALVOR_JPEG").c_str(), 1, "talvor_save_window: bad format"}});
  struct stat st;
  EXPECT_NE(stat(gif.c_str(), &st), 0);

  std::string xwd = dir_->file("out.xwd");
  s.eval("talvor_draw_frame 0");
  Answer a = s.eval("talvor_save_window 0 " + xwd + " TALVOR_XWD");
  EXPECT_EQ(a.code, 0) << a.result << a.printed;
  ASSERT_EQ(stat(xwd.c_str(), &st), 0);
  EXPECT_GT(st.st_size, 160 * 120);

  // A format whose converter cannot be found is a failure, and no file is left.
  const char* old = getenv("PATH");
  std::string saved = old ? old : "";
  setenv("PATH", dir_->path().c_str(), 1);
  std::string rgb = dir_->file("out.rgb");
  a = s.eval("talvor_save_window 0 " + rgb + " TALVOR_RGB");
  setenv("PATH", saved.c_str(), 1);
  EXPECT_EQ(a.code, 1);
  EXPECT_EQ(a.result, "Error in talvor_save_window: function failed");
  EXPECT_NE(stat(rgb.c_str(), &st), 0);
}

TEST_F(GraphicsCommands, CommandsThatWouldWreckTheRunningProgramAreRefused) {
  Script s;
  talvor_context* live = ctx();
  run_cases(s, {
      {"talvor_initialize", 1, "Error in talvor_initialize: the interface is already running a data set"},
      {"talvor_initialize 1", 1, "Error in talvor_initialize: the interface is already running a data set"},
      {"talvor_terminate", 1, "Error in talvor_terminate: refused while a data set is open"},
      {"talvor_workers 3", 1, "Error in talvor_workers: this program runs no worker threads"},
      {"talvor_workers 0", 0, ""},
      {"talvor_workers 8", 0, ""},  // ignored by the interface
      {"talvor_init_begin 0", 1, "Error in talvor_init_begin: context 0 is in use"},
      {"talvor_init_begin $ctx", 1, "Error in talvor_init_begin: context 0 is in use"},
      {"talvor_do_work 0", 0, ""},
  });
  EXPECT_EQ(talvor::api::num_threads(), 1);
  EXPECT_EQ(ctx(), live);
  // The program goes on: the context draws and the queue runs.
  run_cases(s, {
      {"talvor_draw_frame 0", 0, ""},
      {"talvor_make_hslice 0 1 T 1", 0, ""},
      {"talvor_get_numtimes 0", 0, "3"},
  });
  EXPECT_EQ(ctx()->HSliceTable[3][1].valid, 1);

  // A free slot can still be given a record of its own.
  run_cases(s, {{"talvor_init_begin 1", 0, ""}, {"talvor_init_memory 1 10", 0, ""}});
  EXPECT_NE(talvor::api::context_at(1), nullptr);
  talvor_destroy_context(1, 1);
}

}  // namespace
}  // namespace talvor::test
