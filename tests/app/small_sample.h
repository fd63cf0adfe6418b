// Suite set-up shared by the program's window tests: a private Xvfb as the
// display and the small sample data set written by make_sample, the
// program started on it in this process, and where a grid point shows.
//
// Include <gtest/gtest.h> before this header.
#pragma once

#include <cmath>
#include <cstdlib>
#include <string>

#include "api/talvor.h"
#include "api/window_api.h"
#include "app/app.h"
#include "run.h"
#include "xvfb.h"

namespace app_test {

// Starts server (and points DISPLAY at it), makes dir and writes the sample
// data set of 20 rows, 30 columns, 8 levels and 4 time steps to file inside
// it. Fails the test on the first step that goes wrong; callers check
// HasFatalFailure().
inline void start_with_small_sample(talvor::test::Xvfb*& server, talvor::test::TempDir*& dir,
                                    std::string& file) {
  server = new talvor::test::Xvfb();
  ASSERT_TRUE(server->ok()) << server->error();
  setenv("DISPLAY", server->display().c_str(), 1);
  dir = new talvor::test::TempDir();
  file = dir->file("s.tlg");
  auto r = talvor::test::run({talvor::test::program("make_sample"), "-o", file, "-rows", "20",
                              "-cols", "30", "-levels", "8", "-times", "4"});
  ASSERT_EQ(r.status, 0) << r.err;
}

// The options of a program started on file with a 3-D window of w x h
// pixels at (410, 10), beside the panel, which takes the screen's left from
// (10, 10).
inline talvor::app::options window_options(const std::string& file, int w, int h) {
  talvor::app::options o;
  o.data_file = file;
  o.geometry_mode = 1;
  o.win_x = 410;
  o.win_y = 10;
  o.win_width = w;
  o.win_height = h;
  return o;
}

// Runs the program's start-up with o, its messages kept off the test's
// output; the context slot, or -1 (with a test failure) when the start-up
// would not go on to the main loop.
inline int start_program(const talvor::app::options& o) {
  int slot = -1;
  testing::internal::CaptureStdout();
  const int status = talvor::app::startup_with(o, &slot);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(status, -1);
  return status == -1 ? slot : -1;
}

// Ends the interface and removes what start_with_small_sample made.
inline void stop_program(talvor::test::Xvfb*& server, talvor::test::TempDir*& dir) {
  testing::internal::CaptureStdout();
  talvor_terminate(1);
  testing::internal::GetCapturedStdout();
  delete dir;
  delete server;
  dir = nullptr;
  server = nullptr;
}

// Window position (rounded to pixels) of a grid point of variable var at
// the first time step, in the view last drawn.
inline void window_pos(int slot, int var, float r, float c, float l, int* x, int* y) {
  float p[3], wx = 0, wy = 0;
  talvor_grid_to_xyz(slot, 0, var, r, c, l, &p[0], &p[1], &p[2]);
  talvor_project(slot, p, &wx, &wy);
  *x = static_cast<int>(std::lround(wx));
  *y = static_cast<int>(std::lround(wy));
}

}  // namespace app_test
