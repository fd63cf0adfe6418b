// Shared set-up of the interface tests of graphics, labels, legends, window
// and coordinates: a private Xvfb, the interface started once, and a small
// grid file with known values written through the grid file library.
//
// Include <gtest/gtest.h> before this header.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "api/labels.h"
#include "api/talvor.h"
#include "engine/context.h"
#include "engine/work_queue.h"
#include "queue_drain.h"
#include "run.h"
#include "tlg/tlg.h"
#include "xvfb.h"

namespace apib {

using api_test::capture_stdout;

// Grid shape of the test file.
inline constexpr int NR = 6, NC = 8, NT = 4, NV = 3;
// Variable 0 "T" has 20 levels, 1 "PS" one level, 2 "Q" 12 levels from 3.
inline constexpr int NL[NV] = {20, 1, 12};
inline constexpr int LOWLEV[NV] = {0, 0, 3};

// The stored value of a grid point: linear in row, column and level, so
// that the trilinear interpolation is exact everywhere.
inline float known_value(int var, float row, float col, float lev) {
  return 100.0f * static_cast<float>(var) + 10.0f * row + col + 0.5f * lev;
}

// Writes the test file: cylindrical equidistant, 50N..45N, 100W..93W,
// levels 1 km apart; steps one hour apart on 1 January of year 100 of the
// date scheme (day 36525), times 01:02:05 + t hours.
inline void write_grid(const std::string& path) {
  const char names[NV][10] = {"T", "PS", "Q"};
  int nl[NV], times[NT], dates[NT];
  for (int v = 0; v < NV; v++) nl[v] = NL[v];
  for (int t = 0; t < NT; t++) {
    times[t] = tlgSecondsToHHMMSS(3725 + 3600 * t);
    dates[t] = tlgDaysToYYDDD(36525);
  }
  float proj[MAXPROJARGS] = {50.0f, 100.0f, 1.0f, 1.0f};
  float vert[MAXVERTARGS] = {0.0f, 1.0f};
  ASSERT_EQ(tlgCreate(path.c_str(), NT, NV, NR, NC, nl, names, times, dates, 4, 1, proj, 1, vert),
            1);
  ASSERT_EQ(tlgSetLowLev(LOWLEV), 1);
  tlgSetUnits(1, "K");
  tlgSetUnits(2, "mb");
  tlgSetUnits(3, "");
  for (int t = 0; t < NT; t++)
    for (int v = 0; v < NV; v++) {
      std::vector<float> g(static_cast<size_t>(NR) * NC * NL[v]);
      for (int k = 0; k < NL[v]; k++)
        for (int c = 0; c < NC; c++)
          for (int r = 0; r < NR; r++)
            g[(static_cast<size_t>(k) * NC + c) * NR + r] =
                known_value(v, static_cast<float>(r), static_cast<float>(c),
                            static_cast<float>(k + LOWLEV[v]));
      ASSERT_EQ(tlgWrite(t + 1, v + 1, g.data()), 1);
    }
  ASSERT_EQ(tlgClose(), 1);
}

using api_test::drain_queue;
using api_test::entry;

inline int queue_size() {
  int size = 0, waiters = 0;
  talvor::engine::get_queue_info(&size, &waiters);
  return size;
}

class ApiB : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    server_ = new talvor::test::Xvfb();
    ASSERT_TRUE(server_->ok()) << server_->error();
    setenv("DISPLAY", server_->display().c_str(), 1);
    dir_ = new talvor::test::TempDir();
    write_grid(dir_->file("grid.tlg"));
    talvor_initialize(0);
  }
  static void TearDownTestSuite() {
    for (int i = 0; i < 6; i++) destroy(i);
    delete dir_;
    delete server_;
  }
  void TearDown() override {
    for (int i = 0; i < 6; i++) destroy(i);
    drain_queue();
  }
  static void destroy(int i) {
    talvor::api::free_labels(talvor::api::context_at(i));
    talvor_destroy_context(i, 1);
  }

  // A fully initialised context in slot i, with a window of w x h pixels
  // when w > 0.
  static talvor_context* open_context(int i, int w = 0, int h = 0) {
    EXPECT_EQ(talvor_init_begin(i), 0);
    EXPECT_EQ(talvor_init_memory(i, 32), 0);
    EXPECT_EQ(talvor_open_gridfile(i, dir_->file("grid.tlg").c_str(), 0), 0);
    if (w > 0) {
      EXPECT_EQ(talvor_init_window(i, "apib", 0, 0, w, h), 0);
    }
    int rc = -99;
    std::string out = capture_stdout([&] { rc = talvor_init_end(i); });
    EXPECT_EQ(rc, 0) << out;
    return talvor::api::context_at(i);
  }

  static talvor::test::Xvfb* server_;
  static talvor::test::TempDir* dir_;
};
inline talvor::test::Xvfb* ApiB::server_ = nullptr;
inline talvor::test::TempDir* ApiB::dir_ = nullptr;

}  // namespace apib
