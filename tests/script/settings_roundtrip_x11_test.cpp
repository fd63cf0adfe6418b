// The settings script read back: a context is set up, saved with tcl_save
// (also through the talvor_save command), the data set is opened afresh and
// changed, the saved file is run as a script, and every setting read through
// the interface's get functions is what it was.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "api/colors.h"
#include "api/graphics_api.h"
#include "api/labels.h"
#include "api/settings.h"
#include "api/vars.h"
#include "api/view.h"
#include "cmd_fixture.h"
#include "script/drivers.h"

namespace talvor::test {
namespace {

class SettingsRoundTrip : public LiveContext {
 protected:
  // Opens the sample again in slot 0: no labels, no derived variables, no
  // trajectories, every setting at its default.
  static void reopen() {
    talvor::api::free_labels(talvor::api::context_at(0));
    std::string out = capture_stdout([] {
      talvor_destroy_context(0, 1);
      EXPECT_EQ(talvor_init_begin(0), TALVOR_OK);
      EXPECT_EQ(talvor_init_window(0, "round trip", 0, 0, 160, 120), TALVOR_OK);
      EXPECT_EQ(talvor_open_gridfile(0, sample_.c_str(), 0), TALVOR_OK);
      EXPECT_EQ(talvor_init_end(0), TALVOR_OK);
    });
    ASSERT_NE(ctx(), nullptr) << out;
  }
};

// Everything the settings script carries, read through the get functions.
struct Snapshot {
  std::vector<float> colors;   // every single color, as fractions
  std::vector<std::string> labels;
  float matrix[16];
  int persp;
  float front, zoom;
  std::vector<std::string> vars;  // name, type and clone source of each
  std::vector<float> graphics;    // isosurface, slice, wind and stream parameters
  std::vector<int> colorvars;     // isosurface, trajectory and topography coloring variables
  std::vector<std::string> trajs;
  float traj_step, traj_length;
  int traj_ribbon;
  std::vector<uint32_t> tables;  // entries 0 .. 254 of every table
  std::vector<float> params;     // the four curve parameters of every table
};

void put_color(Snapshot& s, int type, int number) {
  float r, g, b, a;
  ASSERT_EQ(talvor_get_color(0, type, number, &r, &g, &b, &a), 0) << type << " " << number;
  s.colors.insert(s.colors.end(), {r, g, b, a});
}

void put_table(Snapshot& s, int type, int var) {
  uint32_t* t = nullptr;
  float* p = nullptr;
  ASSERT_EQ(talvor_get_color_table_address(0, type, var, &t), 0);
  ASSERT_EQ(talvor_get_color_table_params(0, type, var, &p), 0);
  s.tables.insert(s.tables.end(), t, t + 255);
  if (!(type == TALVOR_TOPO && var < 0)) s.params.insert(s.params.end(), p, p + 4);
}

Snapshot snapshot() {
  Snapshot s{};
  int nv = 0;
  EXPECT_EQ(talvor_get_numvars(0, &nv), 0);
  for (int type : {TALVOR_BOX, TALVOR_MAP, TALVOR_BACKGROUND}) put_color(s, type, 0);
  for (int type = TALVOR_ISOSURF; type <= TALVOR_CVSLICE; type++)
    for (int v = 0; v < nv; v++) put_color(s, type, v);
  for (int type : {TALVOR_HWIND, TALVOR_VWIND, TALVOR_HSTREAM, TALVOR_VSTREAM})
    for (int set = 0; set < 2; set++) put_color(s, type, set);
  for (int set = 0; set < 8; set++) put_color(s, TALVOR_TRAJ, set);

  char text[1000];
  int x, y;
  for (int n = 1; talvor_get_label(0, n, &x, &y, text, sizeof text) == 0; n++)
    s.labels.push_back(std::to_string(x) + " " + std::to_string(y) + " " + text);
  EXPECT_EQ(talvor_get_matrix(0, s.matrix), 0);
  EXPECT_EQ(talvor_get_camera(0, &s.persp, &s.front, &s.zoom), 0);

  for (int v = 0; v < nv; v++) {
    char name[20];
    int type = 0, source = -1;
    EXPECT_EQ(talvor_get_var_name(0, v, name, sizeof name), 0);
    EXPECT_EQ(talvor_get_var_type(0, v, &type), 0);
    if (type == TALVOR_CLONE) talvor_get_var_info(0, v, &source, sizeof source);
    s.vars.push_back(std::string(name) + " " + std::to_string(type) + " " + std::to_string(source));
    float f[8];
    int cv;
    EXPECT_EQ(talvor_get_isosurface(0, v, &f[0]), 0);
    EXPECT_EQ(talvor_get_isosurface_color_var(0, v, &cv), 0);
    s.colorvars.push_back(cv);
    EXPECT_EQ(talvor_get_hslice(0, v, &f[1], &f[2], &f[3], &f[4]), 0);
    s.graphics.insert(s.graphics.end(), f, f + 5);
    EXPECT_EQ(talvor_get_vslice(0, v, &f[0], &f[1], &f[2], &f[3], &f[4], &f[5], &f[6]), 0);
    EXPECT_EQ(talvor_get_chslice(0, v, &f[7]), 0);
    s.graphics.insert(s.graphics.end(), f, f + 8);
    EXPECT_EQ(talvor_get_cvslice(0, v, &f[0], &f[1], &f[2], &f[3]), 0);
    s.graphics.insert(s.graphics.end(), f, f + 4);
  }
  for (int set = 0; set < 2; set++) {
    float f[6];
    EXPECT_EQ(talvor_get_hwindslice(0, set, &f[0], &f[1], &f[2]), 0);
    s.graphics.insert(s.graphics.end(), f, f + 3);
    EXPECT_EQ(talvor_get_vwindslice(0, set, &f[0], &f[1], &f[2], &f[3], &f[4], &f[5]), 0);
    s.graphics.insert(s.graphics.end(), f, f + 6);
    EXPECT_EQ(talvor_get_hstreamslice(0, set, &f[0], &f[1]), 0);
    s.graphics.insert(s.graphics.end(), f, f + 2);
    EXPECT_EQ(talvor_get_vstreamslice(0, set, &f[0], &f[1], &f[2], &f[3], &f[4]), 0);
    s.graphics.insert(s.graphics.end(), f, f + 5);
  }
  for (int n = 0; n < talvor_get_num_traj(0); n++) {
    float r, c, l, st, len;
    int t, set, rib;
    EXPECT_EQ(talvor_get_traj_info(0, n, &r, &c, &l, &t, &st, &len, &set, &rib), 0);
    char b[160];
    std::snprintf(b, sizeof b, "%g %g %g %d %g %g %d %d", r, c, l, t, st, len, set, rib);
    s.trajs.push_back(b);
  }
  EXPECT_EQ(talvor_get_traj(0, &s.traj_step, &s.traj_length, &s.traj_ribbon), 0);
  for (int set = 0; set < 8; set++) {
    int cv;
    EXPECT_EQ(talvor_get_trajectory_color_var(0, set, &cv), 0);
    s.colorvars.push_back(cv);
  }
  int topo;
  EXPECT_EQ(talvor_get_topo_color_var(0, &topo), 0);
  s.colorvars.push_back(topo);
  for (int type : {TALVOR_ISOSURF, TALVOR_CHSLICE, TALVOR_CVSLICE, TALVOR_VOLUME, TALVOR_TRAJ,
                   TALVOR_TOPO})
    for (int v = (type == TALVOR_TOPO ? -1 : 0); v < nv; v++) put_table(s, type, v);
  return s;
}

void expect_same(const Snapshot& a, const Snapshot& b) {
  EXPECT_EQ(a.colors, b.colors);
  EXPECT_EQ(a.labels, b.labels);
  for (int i = 0; i < 16; i++) EXPECT_EQ(a.matrix[i], b.matrix[i]) << i;
  EXPECT_EQ(a.persp, b.persp);
  EXPECT_EQ(a.front, b.front);
  EXPECT_EQ(a.zoom, b.zoom);
  EXPECT_EQ(a.vars, b.vars);
  ASSERT_EQ(a.graphics.size(), b.graphics.size());
  for (size_t i = 0; i < a.graphics.size(); i++) EXPECT_EQ(a.graphics[i], b.graphics[i]) << i;
  EXPECT_EQ(a.colorvars, b.colorvars);
  EXPECT_EQ(a.trajs, b.trajs);
  EXPECT_EQ(a.traj_step, b.traj_step);
  EXPECT_EQ(a.traj_length, b.traj_length);
  EXPECT_EQ(a.traj_ribbon, b.traj_ribbon);
  EXPECT_EQ(a.tables, b.tables);
  // Curve parameters are written with three decimals (the table itself is
  // written entry by entry when that matters).
  ASSERT_EQ(a.params.size(), b.params.size());
  for (size_t i = 0; i < a.params.size(); i++) EXPECT_NEAR(a.params[i], b.params[i], 5e-4f) << i;
}

// U, V and W of the sample for both slice sets and the trajectories, as the
// program's start-up sets them (the settings script does not carry them).
void set_winds() { ASSERT_EQ(talvor_set_wind_vars(0, 0, 1, 2, 0, 1, 2, 0, 1, 2), 0); }

// Settings a user might make, every kind of them away from its default.
void set_up() {
  int nv = -1;
  ASSERT_EQ(talvor_make_clone_variable(0, 3, "Tc", &nv), 0);  // T
  {
    // An expression variable, where this build computes expressions.
    char name[20], message[200];
    int ev = -1, recompute = 0;
    talvor_make_expr_var(0, "TT = T * 2", name, sizeof name, message, sizeof message, &ev,
                         &recompute);
  }
  ASSERT_EQ(talvor_set_color(0, TALVOR_BOX, 0, 0.0275f, 0.5f, 0.25f, 1), 0);  // 7 127 63 255
  ASSERT_EQ(talvor_set_color(0, TALVOR_MAP, 0, 0.1f, 0.2f, 0.3f, 1), 0);
  ASSERT_EQ(talvor_set_color(0, TALVOR_BACKGROUND, 0, 0.05f, 0.06f, 0.07f, 1), 0);
  ASSERT_EQ(talvor_set_color(0, TALVOR_ISOSURF, 3, 0.9f, 0.1f, 0.1f, 0.5f), 0);
  ASSERT_EQ(talvor_set_color(0, TALVOR_CVSLICE, nv, 0.3f, 0.3f, 0.9f, 1), 0);
  ASSERT_EQ(talvor_set_color(0, TALVOR_VSTREAM, 1, 0.6f, 0.7f, 0.8f, 0.9f), 0);
  ASSERT_EQ(talvor_set_color(0, TALVOR_TRAJ, 5, 0.33f, 0.66f, 0.99f, 1), 0);
  ASSERT_EQ(talvor_make_label(0, 10, 20, "oldest"), 0);
  ASSERT_EQ(talvor_make_label(0, 30, 40, "a \"quoted\" one"), 0);
  ASSERT_EQ(talvor_make_label(0, 50, 60, "newest"), 0);
  ASSERT_EQ(talvor_set_view(0, 30, 20, 10, 1.25f, 0.1f, 0.2f, 0), 0);
  ASSERT_EQ(talvor_set_camera(0, 1, 0.25f, 1.5f), 0);
  ASSERT_EQ(talvor_set_isosurface(0, 3, 250.5f), 0);
  ASSERT_EQ(talvor_set_isosurface_color_var(0, 3, 5), 0);  // RH
  ASSERT_EQ(talvor_set_isosurface(0, nv, 260), 0);
  ASSERT_EQ(talvor_set_hslice(0, 3, 5, 200, 280, 1.5f), 0);
  ASSERT_EQ(talvor_set_vslice(0, nv, 2.5f, 210, 270, 1, 2, 8, 9), 0);
  ASSERT_EQ(talvor_set_chslice(0, 0, 3.25f), 0);
  ASSERT_EQ(talvor_set_cvslice(0, 1, 0.5f, 1, 7.5f, 10), 0);
  ASSERT_EQ(talvor_set_hwindslice(0, 1, 2, 0.5f, 3), 0);
  ASSERT_EQ(talvor_set_vwindslice(0, 0, 1.5f, 2, 0, 0, 9, 11), 0);
  ASSERT_EQ(talvor_set_hstreamslice(0, 0, 1.25f, 2), 0);
  ASSERT_EQ(talvor_set_vstreamslice(0, 1, 0.75f, 1, 1, 4, 6), 0);
  ASSERT_EQ(talvor_set_traj(0, 1, 1, 0), 0);
  set_winds();
  ASSERT_EQ(talvor_make_traj(0, 1, 2, 3, 0, 0), 0);
  talvor_finish_work();
  ASSERT_EQ(talvor_make_traj(0, 2, 2, 3, 1, 0), 0);
  talvor_finish_work();
  ASSERT_EQ(talvor_set_traj(0, 1, 2, 1), 0);
  ASSERT_EQ(talvor_make_traj(0, 3, 4, 1, 2, 3), 0);
  talvor_finish_work();
  ASSERT_EQ(talvor_set_traj(0, 0.5f, 1.5f, 0), 0);
  ASSERT_EQ(talvor_set_trajectory_color_var(0, 3, 5), 0);
  ASSERT_EQ(talvor_set_topo_color_var(0, 3), 0);
  // A curve whose steepness "%.3f" rounds, and a table edited by hand.
  const float p[7] = {1.2346f, 0.8f, 3.0f, -1.0f, 0, 0, 0};
  ASSERT_EQ(talvor_set_color_table_params(0, TALVOR_ISOSURF, 0, p), 0);
  uint32_t* t = nullptr;
  ASSERT_EQ(talvor_get_color_table_address(0, TALVOR_CHSLICE, 3, &t), 0);
  t[5] = 0x01020304u;
  talvor_finish_work();
}

// Changes settings of every kind again, so nothing is back by chance.
// (Labels and trajectories are only ever added by a script, so none are
// made here.)
void change_all() {
  ASSERT_EQ(talvor_set_color(0, TALVOR_BOX, 0, 1, 1, 1, 1), 0);
  ASSERT_EQ(talvor_set_color(0, TALVOR_TRAJ, 5, 0, 0, 0, 0), 0);
  ASSERT_EQ(talvor_set_ortho_view(0, TALVOR_NORTH), 0);
  ASSERT_EQ(talvor_set_camera(0, 0, 0.5f, 3), 0);
  ASSERT_EQ(talvor_set_hslice(0, 3, 1, 195, 290, 4), 0);
  ASSERT_EQ(talvor_set_hwindslice(0, 1, 3, 3, 1), 0);
  ASSERT_EQ(talvor_set_traj(0, 3, 3, 1), 0);
  uint32_t* t = nullptr;
  ASSERT_EQ(talvor_get_color_table_address(0, TALVOR_TOPO, -1, &t), 0);
  t[7] ^= 0xffu;
  talvor_finish_work();
}

TEST_F(SettingsRoundTrip, EverySettingIsBackAfterRunningTheSavedScript) {
  reopen();
  capture_stdout([] { set_up(); });
  const Snapshot before = snapshot();
  ASSERT_GE(before.vars.size(), 7u);
  ASSERT_EQ(before.trajs.size(), 3u);
  ASSERT_EQ(before.labels.size(), 3u);
  ASSERT_EQ(before.labels[1], "30 40 a \"quoted\" one");

  const std::string file = dir_->file("settings.tcl");
  ASSERT_EQ(tcl_save(0, file.c_str()), TALVOR_OK);
  {
    // The script command writes the same file.
    Script s;
    const std::string line = "talvor_save $ctx " + dir_->file("by_command.tcl");
    Answer a = s.eval(line);
    EXPECT_EQ(a.code, 0) << a.result;
    EXPECT_EQ(read_file(dir_->file("by_command.tcl")), read_file(file));
    a = s.eval("talvor_save $ctx " + dir_->file("missing/dir.tcl"));
    EXPECT_EQ(a.code, 1);
    EXPECT_EQ(a.result, "Error in talvor_save: bad parameter value");
  }

  reopen();
  set_winds();
  capture_stdout([] { change_all(); });
  int ran = 0;
  std::string out = capture_stdout([&] { ran = execute_script(0, file.c_str()); });
  ASSERT_EQ(ran, 1) << out;

  Snapshot want = before;
  want.labels[1] = "30 40 a 'quoted' one";  // no quote can pass through a script word
  expect_same(want, snapshot());
  // The isosurfaces were made for every step, colored by RH.
  for (int t = 0; t < 3; t++) {
    EXPECT_EQ(ctx()->Surf[3][t].valid, 1) << t;
    EXPECT_EQ(ctx()->Surf[3][t].colorvar, 5) << t;
  }
  // Saving the restored context gives the same file again.
  const std::string again = dir_->file("again.tcl");
  ASSERT_EQ(tcl_save(0, again.c_str()), TALVOR_OK);
  EXPECT_EQ(read_file(again), read_file(file));
}

TEST_F(SettingsRoundTrip, TheRestoreCommandReadsTheBinaryFile) {
  reopen();
  // One isosurface color block (little-endian: tag 11, 8 bytes, var 1, color).
  const unsigned char good[] = {11, 0, 0, 0, 8, 0, 0, 0, 1, 0, 0, 0, 0x44, 0x33, 0x22, 0x11};
  write_file(dir_->file("good.save"), std::string(reinterpret_cast<const char*>(good), sizeof good));
  write_file(dir_->file("bad.save"), std::string(8, '\0'));
  Script s;
  run_cases(s, {
      {("talvor_restore $ctx " + dir_->file("good.save")).c_str(), 0, ""},
      {("talvor_restore $ctx " + dir_->file("none.save")).c_str(), 1,
       "Error in talvor_restore: bad parameter value"},
      {("talvor_restore $ctx " + dir_->file("bad.save")).c_str(), 1,
       "Error in talvor_restore: function failed"},
      {"talvor_restore $ctx", 1, "Error in talvor_restore: 2 arguments expected"},
  });
  EXPECT_EQ(ctx()->Color[1][TALVOR_ISOSURF], 0x11223344u);
}

}  // namespace
}  // namespace talvor::test
