// Suite set-up shared by the program's window tests: a private Xvfb as the
// display and the small sample data set written by make_sample.
//
// Include <gtest/gtest.h> before this header.
#pragma once

#include <cstdlib>
#include <string>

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

}  // namespace app_test
