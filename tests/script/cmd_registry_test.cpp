// The script command set without a data set: every command is registered
// under its interface name, and the conventions (argument counts, result
// codes, word conversion, number lists, variable lookup) answer as the
// commands' users see them.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "cmd_fixture.h"

namespace talvor::test {
namespace {

const char* const kCommands[] = {
    // Library level and context set-up.
    "talvor_initialize", "talvor_terminate", "talvor_workers", "talvor_do_work", "talvor_get_image_formats",
    "talvor_init_begin", "talvor_init_end", "talvor_init_window", "talvor_open_gridfile", "talvor_init_map",
    "talvor_init_topo", "talvor_init_texture", "talvor_init_firstarea", "talvor_init_sequence", "talvor_init_log",
    "talvor_init_box", "talvor_init_memory", "talvor_init_path", "talvor_init_projection", "talvor_init_vertical",
    // Time steps, variables and grids.
    "talvor_get_numtimes", "talvor_get_time_stamp", "talvor_set_time_stamp", "talvor_get_timestep",
    "talvor_set_timestep", "talvor_get_numvars", "talvor_get_var_name", "talvor_get_var_units",
    "talvor_get_var_type", "talvor_get_var_range", "talvor_get_wind_vars", "talvor_set_wind_vars",
    "talvor_get_grid_rows", "talvor_get_grid_columns", "talvor_get_grid_levels", "talvor_get_projection",
    "talvor_get_vertical", "talvor_reset_topo_colors", "talvor_set_topo_color_var", "talvor_make_clone_variable",
    "talvor_compute_ext_func", "talvor_make_expr_var",
    // Drawing and display modes.
    "talvor_signal_redraw", "talvor_check_redraw", "talvor_draw_frame", "talvor_draw_3d_only", "talvor_swap_frame",
    "talvor_invalidate_frames", "talvor_set_pointer", "talvor_graphics_mode", "talvor_enable_graphics",
    // Colors.
    "talvor_set_color", "talvor_set_color_table_entry", "talvor_set_color_table_params", "talvor_alpha_mode",
    "talvor_font", "talvor_linewidth",
    // View and coordinates.
    "talvor_set_matrix", "talvor_get_matrix", "talvor_set_ortho_view", "talvor_set_view", "talvor_get_view",
    "talvor_set_camera", "talvor_get_camera", "talvor_xyz_to_grid", "talvor_grid_to_xyz", "talvor_xyz_to_geo",
    "talvor_geo_to_xyz",
    // Graphics.
    "talvor_make_isosurface", "talvor_set_isosurface", "talvor_get_isosurface", "talvor_set_isosurface_color_var",
    "talvor_make_hslice", "talvor_set_hslice", "talvor_get_hslice", "talvor_make_vslice", "talvor_set_vslice",
    "talvor_get_vslice", "talvor_make_chslice", "talvor_set_chslice", "talvor_get_chslice", "talvor_make_cvslice",
    "talvor_set_cvslice", "talvor_get_cvslice", "talvor_make_hwindslice", "talvor_set_hwindslice",
    "talvor_get_hwindslice", "talvor_make_vwindslice", "talvor_set_vwindslice", "talvor_get_vwindslice",
    "talvor_make_hstreamslice", "talvor_set_hstreamslice", "talvor_get_hstreamslice", "talvor_make_vstreamslice",
    "talvor_set_vstreamslice", "talvor_get_vstreamslice",
    // Trajectories, time-step graphics, freeing.
    "talvor_make_traj", "talvor_set_traj", "talvor_get_traj", "talvor_set_trajectory_color_var",
    "talvor_delete_last_traj", "talvor_delete_traj_set", "talvor_make_timestep_graphics", "talvor_free_graphics",
    // Labels, cursor, images, settings files, pause.
    "talvor_make_label", "talvor_delete_label", "talvor_set_cursor", "talvor_get_cursor", "talvor_save_window",
    "talvor_save", "talvor_restore", "talvor_sleep",
};

TEST(CommandSet, EveryCommandIsRegisteredOnceInTheSpecifiedFrame) {
  std::vector<std::string> names = talvor::script::command_names();
  std::set<std::string> unique(names.begin(), names.end());
  EXPECT_EQ(unique.size(), names.size()) << "a command is registered twice";
  for (const char* c : kCommands) EXPECT_TRUE(unique.count(c)) << c << " is not registered";
  EXPECT_EQ(names.size(), std::size(kCommands));
  // The library-level commands come first, the pause last, and the table
  // (with set and source) fits the interpreter's 200 entries.
  ASSERT_GE(names.size(), 5u);
  EXPECT_EQ(names[0], "talvor_initialize");
  EXPECT_EQ(names[1], "talvor_terminate");
  EXPECT_EQ(names[2], "talvor_workers");
  EXPECT_EQ(names[3], "talvor_do_work");
  EXPECT_EQ(names[4], "talvor_get_image_formats");
  EXPECT_EQ(names[5], "talvor_init_begin");
  EXPECT_EQ(names.back(), "talvor_sleep");
  EXPECT_LE(names.size() + 2, 200u);

  // Each reaches a handler: a wrong word count is answered by the command
  // itself (never "invalid command name"). The two that take any words
  // would start or stop the interface, so they are left out here.
  Script s;
  for (const char* c : kCommands) {
    if (std::string(c) == "talvor_initialize" || std::string(c) == "talvor_terminate") continue;
    Answer a = s.eval(std::string(c) + " 0 1 2 3 4 5 6 7 8 9 10 11");
    EXPECT_EQ(a.result.find("invalid command name"), std::string::npos) << c;
  }
}

TEST(CommandSet, ArgumentCountMessages) {
  Script s;
  run_cases(s, {
      {"talvor_get_numvars", 1, "Error in talvor_get_numvars: one argument expected"},
      {"talvor_get_numvars 0 1", 1, "Error in talvor_get_numvars: one argument expected"},
      {"talvor_init_topo 0 a b c", 1, "Error in talvor_init_topo: 2 or 3 arguments expected"},
      {"talvor_init_topo 0", 1, "Error in talvor_init_topo: 2 or 3 arguments expected"},
      {"talvor_set_view 0 1 2 3 4 5 6 7 8", 1, "Error in talvor_set_view: from 4 to 8 arguments expected"},
      {"talvor_init_projection 0", 1, "Error in talvor_init_projection: at least 2 arguments expected"},
      {"talvor_set_hslice 0 T 1 2", 1, "Error in talvor_set_hslice: 6 arguments expected"},
      {"talvor_make_traj 0 1 2 3 4", 1, "Error in talvor_make_traj: 6 arguments expected"},
      {"talvor_font 0 f", 1, "Error in talvor_font: 3 or 4 arguments expected"},
      {"talvor_sleep", 1, "Error in talvor_sleep: one argument expected"},
      {"talvor_save_window 0 f", 1, "Error in talvor_save_window: 3 arguments expected"},
  });
}

TEST(CommandSet, ResultCodesBecomeMessagesNamingTheCommand) {
  Tcl_Interp* interp = Tcl_CreateInterp();
  struct {
    int code;
    int ret;
    const char* text;
  } table[] = {
      {-1, 1, "Error in cmd: bad context"},
      {-2, 1, "Error in cmd: undefined constant"},
      {-3, 1, "Error in cmd: bad mode parameter"},
      {-4, 1, "Error in cmd: bad parameter value"},
      {-5, 1, "Error in cmd: invalid variable number"},
      {-6, 1, "Error in cmd: invalid timestep number"},
      {-7, 1, "Error in cmd: function failed"},
      {-8, 1, "Error in cmd: out of memory"},
      {0, 0, "kept"},
      {3, 0, "kept"},
      {-9, 0, "kept"},
  };
  for (const auto& t : table) {
    tcl_set_result(interp, "kept");
    EXPECT_EQ(talvor::script::error_check(interp, "cmd", t.code), t.ret) << t.code;
    EXPECT_STREQ(interp->result, t.text) << t.code;
  }
  Tcl_DeleteInterp(interp);
}

TEST(CommandSet, WordsNumbersAndLists) {
  using namespace talvor::script;
  struct {
    const char* word;
    int i;
    float f;
  } words[] = {
      {"12", 12, 12.0f},   {"12abc", 12, 12.0f}, {"abc", 0, 0.0f},        {"-3", -3, -3.0f},
      {"2.75", 2, 2.75f},  {"1e3", 1, 1000.0f},  {"99999999999", 2147483647, 1e11f}, {"", 0, 0.0f},
  };
  for (const auto& w : words) {
    EXPECT_EQ(word_to_int(w.word), w.i) << w.word;
    EXPECT_FLOAT_EQ(word_to_float(w.word), w.f) << w.word;
  }
  float f[4] = {9, 9, 9, 9};
  EXPECT_EQ(string_to_float_array("1.5  2\t-3", 4, f), 3);
  EXPECT_FLOAT_EQ(f[0], 1.5f);
  EXPECT_FLOAT_EQ(f[1], 2.0f);
  EXPECT_FLOAT_EQ(f[2], -3.0f);
  EXPECT_FLOAT_EQ(f[3], 9.0f);  // not reached: kept
  int n[2] = {7, 7};
  EXPECT_EQ(string_to_int_array("4 5 6", 2, n), 2);  // at most the count asked for
  EXPECT_EQ(n[0], 4);
  EXPECT_EQ(n[1], 5);
  std::string long_token(300, '1');
  EXPECT_EQ(string_to_float_array(long_token.c_str(), 1, f), 1);  // cut, never overflows

  // Without a data set a digit-led word is its number, a name is -1.
  EXPECT_EQ(varnum(0, "3"), 3);
  EXPECT_EQ(varnum(0, "T"), -1);
  EXPECT_EQ(varnum(0, "-1"), -1);
}

// Without an open data set the settings commands answer a bad context.
TEST(CommandSet, SettingsFilesNeedAContextAndSleepReturns) {
  Script s;
  run_cases(s, {
      {"talvor_save 0 out.tcl", 1, "Error in talvor_save: bad context"},
      {"talvor_restore 0 in.bin", 1, "Error in talvor_restore: bad context"},
      {"talvor_sleep 0", 0, ""},
      {"talvor_sleep -5", 0, ""},
      {"talvor_sleep 20", 0, ""},
  });
}

TEST(CommandSet, CommandsOnABadContextReportIt) {
  Script s;
  Answer a = s.eval("talvor_get_hslice 7 0");
  EXPECT_EQ(a.code, 1);
  EXPECT_EQ(a.result, "Error in talvor_get_hslice: bad context");
  EXPECT_EQ(a.printed, "bad context in talvor_get_hslice\n");
  // The slot number of talvor_init_begin is checked here, so a script cannot
  // reach outside the slot table.
  run_cases(s, {
      {"talvor_init_begin 6", 1, "Error in talvor_init_begin: bad context"},
      {"talvor_init_begin -1", 1, "Error in talvor_init_begin: bad context"},
      {"talvor_init_end 3", 1, "Error in talvor_init_end: bad context"},
      {"talvor_get_isosurface 9 0", 1, "Error in talvor_get_isosurface: bad context"},
  });
}

// Installs executable stand-ins of the named converters in a folder and
// makes it the whole search path.
void converters_on_path(const TempDir& dir, std::initializer_list<const char*> names) {
  for (const char* n : names) {
    std::string p = dir.file(n);
    write_file(p, "#!/bin/sh\nexit 0\n");
    chmod(p.c_str(), 0755);
  }
  setenv("PATH", dir.path().c_str(), 1);
}

TEST(CommandSet, ImageFormatsListTheConvertersFound) {
  const char* old = getenv("PATH");
  std::string saved = old ? old : "";
  {
    TempDir none;
    converters_on_path(none, {});
    Script s;
    run_cases(s, {{"talvor_get_image_formats", 0, "{ TALVOR_XWD }"},
                  {"talvor_get_image_formats 0 extra words", 0, "{ TALVOR_XWD }"}});
  }
  {
    TempDir some;
    converters_on_path(some, {"fromxwd", "tops"});
    Script s;
    run_cases(s, {{"talvor_get_image_formats", 0, "{ TALVOR_RGB TALVOR_XWD TALVOR_COLOR_PS }"}});
  }
  {
    TempDir all;
    converters_on_path(all, {"fromxwd", "togif", "tops", "xpr"});
    Script s;
    run_cases(s, {{"talvor_get_image_formats", 0,
                   "{ TALVOR_RGB TALVOR_GIF TALVOR_XWD TALVOR_PS TALVOR_COLOR_PS }"}});
  }
  setenv("PATH", saved.c_str(), 1);
}

}  // namespace
}  // namespace talvor::test
