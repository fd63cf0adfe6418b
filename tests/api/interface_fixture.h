// Shared set-up of the unit tests of the data, color and view families of
// the interface: the interface's slot table and work queue started without a
// display (the tests draw nothing), and a small grid file with known values
// written through the grid file library.
//
// Include <gtest/gtest.h> before this header.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "api/talvor.h"
#include "engine/context.h"
#include "engine/locks.h"
#include "engine/tasks.h"
#include "engine/work_queue.h"
#include "queue_drain.h"
#include "run.h"
#include "tlg/tlg.h"

namespace talvor::api {
extern talvor_context** ctx_table;
}

namespace apia {

using api_test::capture_stdout;

// Grid shape of the test file.
inline constexpr int NR = 5, NC = 7, NT = 3, NV = 3;
// Variable 0 "T" has 6 levels, 1 "PS" one level, 2 "Q" 4 levels from level 2.
inline constexpr int NL[NV] = {6, 1, 4};
inline constexpr int LOWLEV[NV] = {0, 0, 2};

// The stored value of a grid point (level in the common scale): linear in
// row, column and level, so the trilinear interpolation is exact, and
// different per step.
inline float known_value(int t, int var, float row, float col, float lev) {
  return 1000.0f * static_cast<float>(t) + 100.0f * static_cast<float>(var) + 10.0f * row + col +
         0.5f * lev;
}

// Cylindrical equidistant, 40N 90W, 1 degree; levels 1 km apart. Steps one
// hour apart from 02:00:00 on day 99001.
inline void write_grid(const std::string& path) {
  const char names[NV][10] = {"T", "PS", "Q"};
  int nl[NV], times[NT], dates[NT];
  for (int v = 0; v < NV; v++) nl[v] = NL[v];
  for (int t = 0; t < NT; t++) {
    times[t] = 20000 + 10000 * t;
    dates[t] = 99001;
  }
  float proj[MAXPROJARGS] = {40.0f, 90.0f, 1.0f, 1.0f};
  float vert[MAXVERTARGS] = {0.0f, 1.0f};
  ASSERT_EQ(tlgCreate(path.c_str(), NT, NV, NR, NC, nl, names, times, dates, 4, 1, proj, 1, vert),
            1);
  ASSERT_EQ(tlgSetLowLev(LOWLEV), 1);
  tlgSetUnits(1, "K");
  tlgSetUnits(2, "Pa");
  tlgSetUnits(3, "g/kg");
  for (int t = 0; t < NT; t++)
    for (int v = 0; v < NV; v++) {
      std::vector<float> g(static_cast<size_t>(NR) * NC * NL[v]);
      for (int k = 0; k < NL[v]; k++)
        for (int c = 0; c < NC; c++)
          for (int r = 0; r < NR; r++)
            g[(static_cast<size_t>(k) * NC + c) * NR + r] =
                known_value(t, v, static_cast<float>(r), static_cast<float>(c),
                            static_cast<float>(k + LOWLEV[v]));
      ASSERT_EQ(tlgWrite(t + 1, v + 1, g.data()), 1);
    }
  ASSERT_EQ(tlgClose(), 1);
}

using api_test::drain_queue;
using api_test::entry;

class Interface : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The slot table and the queue as talvor_initialize makes them, without
    // the display it also opens.
    if (!talvor::api::ctx_table) {
      talvor::engine::init_sync();
      talvor::engine::init_queue();
      talvor::engine::init_work();
      talvor::api::ctx_table = static_cast<talvor_context**>(calloc(6, sizeof(talvor_context*)));
    }
    dir_ = new talvor::test::TempDir();
    write_grid(dir_->file("grid.tlg"));
  }
  static void TearDownTestSuite() {
    for (int i = 0; i < 6; i++) talvor_destroy_context(i, 0);
    delete dir_;
  }
  void TearDown() override {
    drain_queue();
    for (int i = 0; i < 6; i++) talvor_destroy_context(i, 0);
  }

  // A fully initialised context in slot i.
  static talvor_context* open_context(int i) {
    EXPECT_EQ(talvor_init_begin(i), 0);
    EXPECT_EQ(talvor_init_memory(i, 16), 0);
    EXPECT_EQ(talvor_open_gridfile(i, dir_->file("grid.tlg").c_str(), 0), 0);
    int rc = -99;
    std::string out = capture_stdout([&] { rc = talvor_init_end(i); });
    EXPECT_EQ(rc, 0) << out;
    return talvor::api::context_at(i);
  }

  static talvor::test::TempDir* dir_;
};
inline talvor::test::TempDir* Interface::dir_ = nullptr;

// A function of the interface called with a slot number, by the name its
// bad-context message gives.
struct slot_call {
  const char* name;
  std::function<int(int)> call;
};

// Every call with slots 6, -1 and the empty slot 5 prints its own message
// and returns TALVOR_BAD_CONTEXT.
inline void expect_bad_context(const std::vector<slot_call>& calls) {
  for (const auto& f : calls)
    for (int index : {6, -1, 5}) {
      int rc = 0;
      std::string out = capture_stdout([&] { rc = f.call(index); });
      EXPECT_EQ(rc, TALVOR_BAD_CONTEXT) << f.name << " " << index;
      EXPECT_EQ(out, std::string("bad context in ") + f.name + "\n") << f.name << " " << index;
    }
}

}  // namespace apia
