// Slice picking and moving, driven in-process after a real start-up on
// sample data: which slice wins when handles coincide, that curved boxes
// have no middle handles, that wind and stream slices take their handles
// from the wind variables, and that moves the view cannot give (a ray along
// the line or plane the handle moves in) leave the slice where it was.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <cmath>
#include <functional>
#include <string>

#include "api/graphics_api.h"
#include "api/redraw.h"
#include "api/talvor.h"
#include "api/vars.h"
#include "api/view.h"
#include "api/window_api.h"
#include "app/app.h"
#include "app/input.h"
#include "app/gui.h"
#include "engine/context.h"
#include "run.h"
#include "small_sample.h"
#include "xvfb.h"

namespace {

using namespace talvor::app;
using app_test::window_pos;

constexpr int W = 240, H = 200;
constexpr int NR = 20, NC = 30;  // the small sample; every variable but RH has 8 levels
constexpr int U = 0, V = 1, T = 3, RH = 5;

class SlicePick : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string file;
    app_test::start_with_small_sample(server_, dir_, file);
    if (HasFatalFailure()) return;
    slot_ = app_test::start_program(app_test::window_options(file, W, H));
    ASSERT_GE(slot_, 0);
    // A second data set on the same file, shown in a curved (spherical) box.
    testing::internal::CaptureStdout();
    curved_ = 1;
    EXPECT_EQ(talvor_init_begin(curved_), 0);
    EXPECT_EQ(talvor_init_projection(curved_, PROJ_SPHERICAL, nullptr), 0);
    EXPECT_EQ(talvor_init_window(curved_, "curved", 300, 10, W, H), 0);
    EXPECT_EQ(talvor_open_gridfile(curved_, file.c_str(), 0), 0);
    EXPECT_EQ(talvor_init_end(curved_), 0);
    testing::internal::GetCapturedStdout();
  }
  static void TearDownTestSuite() { app_test::stop_program(server_, dir_); }
  void SetUp() override {
    for (int slot : {slot_, curved_}) {
      int nv = 0;
      talvor_get_numvars(slot, &nv);
      for (int type : {TALVOR_HSLICE, TALVOR_CHSLICE, TALVOR_VSLICE, TALVOR_CVSLICE})
        for (int v = 0; v < nv; v++) talvor_enable_graphics(slot, type, v, TALVOR_OFF);
      for (int type : {TALVOR_HWIND, TALVOR_VWIND, TALVOR_HSTREAM, TALVOR_VSTREAM})
        for (int s = 0; s < 2; s++) talvor_enable_graphics(slot, type, s, TALVOR_OFF);
    }
    oblique(slot_);
  }
  static void quiet(const std::function<void()>& f) {
    testing::internal::CaptureStdout();
    f();
    talvor_finish_work();
    testing::internal::GetCapturedStdout();
  }
  // A view in which every edge of the grid shows, drawn once so that window
  // positions are those of this view. The curved box shows the grid on a
  // globe, which takes a closer look.
  static void oblique(int slot) {
    const float scale = slot == curved_ ? 4.0f : 0.8f;
    view(slot, [slot, scale] { talvor_set_view(slot, -60, 0, 30, scale, 0, 0, 0); });
  }
  static void view(int slot, const std::function<void()>& set) {
    set();
    talvor_draw_frame(slot, 0);
    talvor_swap_frame(slot);
  }

 public:
  struct pick {
    int found = 0, kind = -1, number = -1, handle = -1;
    bool operator==(const pick&) const = default;
  };
 protected:
  static pick pick_at(int slot, int x, int y) {
    pick p;
    p.found = find_nearest_slice(slot, x, y, 0, &p.kind, &p.number, &p.handle);
    return p;
  }

  static inline talvor::test::Xvfb* server_ = nullptr;
  static inline talvor::test::TempDir* dir_ = nullptr;
  static inline int slot_ = -1, curved_ = 1;
};

std::ostream& operator<<(std::ostream& o, const SlicePick::pick& p) {
  return o << "{" << p.found << ", kind " << p.kind << ", number " << p.number << ", handle "
           << p.handle << "}";
}

// Four slices of T share one handle position, the corner (0, Nc - 1) at the
// top level: horizontal contour, horizontal colored, vertical contour,
// vertical colored, in that order of preference; among variables the first.
TEST_F(SlicePick, CoincidingHandlesGoToTheFirstKindInTheTable) {
  quiet([] {
    for (int v : {U, T}) talvor_set_hslice(slot_, v, 5, 0, 300, 7);
    talvor_set_chslice(slot_, T, 7);
    talvor_set_vslice(slot_, T, 5, 0, 300, 0, NC - 1, NR - 1, 0);
    talvor_set_cvslice(slot_, T, 0, NC - 1, NR - 1, 0);
    for (int type : {TALVOR_HSLICE, TALVOR_CHSLICE, TALVOR_VSLICE, TALVOR_CVSLICE})
      talvor_enable_graphics(slot_, type, T, TALVOR_ON);
    talvor_enable_graphics(slot_, TALVOR_HSLICE, U, TALVOR_ON);
  });
  int x, y;
  window_pos(slot_, T, 0, NC - 1, 7, &x, &y);
  ASSERT_TRUE(x > 0 && x < W && y > 0 && y < H) << x << "," << y;
  EXPECT_EQ(pick_at(slot_, x, y), (pick{1, TALVOR_HSLICE, U, 0}));
  talvor_enable_graphics(slot_, TALVOR_HSLICE, U, TALVOR_OFF);
  EXPECT_EQ(pick_at(slot_, x, y), (pick{1, TALVOR_HSLICE, T, 0}));
  talvor_enable_graphics(slot_, TALVOR_HSLICE, T, TALVOR_OFF);
  EXPECT_EQ(pick_at(slot_, x, y), (pick{1, TALVOR_CHSLICE, T, 0}));
  talvor_enable_graphics(slot_, TALVOR_CHSLICE, T, TALVOR_OFF);
  EXPECT_EQ(pick_at(slot_, x, y), (pick{1, TALVOR_VSLICE, T, 0}));
  talvor_enable_graphics(slot_, TALVOR_VSLICE, T, TALVOR_OFF);
  EXPECT_EQ(pick_at(slot_, x, y), (pick{1, TALVOR_CVSLICE, T, 0}));
  // A nearer handle beats an earlier kind: the horizontal slice's corner a
  // few pixels off loses to the vertical slice's exact one.
  talvor_enable_graphics(slot_, TALVOR_HSLICE, T, TALVOR_ON);
  quiet([] { talvor_set_hslice(slot_, T, 5, 0, 300, 6.6f); });
  oblique(slot_);
  int hx, hy;
  window_pos(slot_, T, 0, NC - 1, 6.6f, &hx, &hy);
  ASSERT_GT(std::hypot(hx - x, hy - y), 1.5);
  EXPECT_EQ(pick_at(slot_, x, y), (pick{1, TALVOR_CVSLICE, T, 0}));
}

// The middle of a vertical slice's top edge is a handle in a flat box only.
TEST_F(SlicePick, CurvedBoxesHaveNoMiddleHandles) {
  for (int slot : {slot_, curved_}) {
    SCOPED_TRACE(slot == curved_ ? "curved box" : "flat box");
    quiet([slot] {
      talvor_set_cvslice(slot, T, 10, 0, 10, NC - 1);
      talvor_enable_graphics(slot, TALVOR_CVSLICE, T, TALVOR_ON);
    });
    oblique(slot);
    int x, y;
    window_pos(slot, T, 10, (NC - 1) / 2.0f, 7, &x, &y);
    ASSERT_TRUE(x > 0 && x < W && y > 0 && y < H) << x << "," << y;
    // The corners are handles in both, and far from the middle.
    int cx, cy;
    window_pos(slot, T, 10, 0, 7, &cx, &cy);
    EXPECT_EQ(pick_at(slot, cx, cy), (pick{1, TALVOR_CVSLICE, T, 0}));
    ASSERT_GT(std::hypot(cx - x, cy - y), 30.0);
    if (slot == curved_)
      EXPECT_EQ(pick_at(slot, x, y).found, 0) << pick_at(slot, x, y);
    else
      EXPECT_EQ(pick_at(slot, x, y), (pick{1, TALVOR_CVSLICE, T, 4}));
  }
}

// A wind or stream slice has the levels of its set's U variable: set 1 with
// RH (levels 0 .. 3) as U has its top handles at level 3, and a set without
// a U variable has no handles at all.
TEST_F(SlicePick, WindAndStreamSlicesTakeTheirShapeFromTheWindVariables) {
  quiet([] {
    talvor_set_wind_vars(slot_, U, V, -1, RH, V, -1, U, V, -1);
    talvor_set_vwindslice(slot_, 1, 1, 1, 2, 0, 2, NC - 1);
    talvor_set_hstreamslice(slot_, 0, 1, 5);
    talvor_enable_graphics(slot_, TALVOR_VWIND, 1, TALVOR_ON);
  });
  oblique(slot_);
  int x, y;
  window_pos(slot_, RH, 2, 0, 3, &x, &y);
  EXPECT_EQ(pick_at(slot_, x, y), (pick{1, TALVOR_VWIND, 1, 0}));
  window_pos(slot_, U, 2, 0, 7, &x, &y);  // where the top would be with U's 8 levels
  EXPECT_EQ(pick_at(slot_, x, y).found, 0) << pick_at(slot_, x, y);
  // Without a U variable, set 1 shows nothing to pick.
  quiet([] { talvor_set_wind_vars(slot_, U, V, -1, -1, -1, -1, U, V, -1); });
  window_pos(slot_, RH, 2, 0, 3, &x, &y);
  EXPECT_EQ(pick_at(slot_, x, y).found, 0) << pick_at(slot_, x, y);
  quiet([] { talvor_set_wind_vars(slot_, U, V, -1, U, V, -1, U, V, -1); });

  talvor_enable_graphics(slot_, TALVOR_HSTREAM, 0, TALVOR_ON);
  window_pos(slot_, U, NR - 1, 0, 5, &x, &y);
  EXPECT_EQ(pick_at(slot_, x, y), (pick{1, TALVOR_HSTREAM, 0, 2}));

  // Dragged up its corner's edge, the stream slice moves through U's levels
  // and is stored and made again at the release.
  XEvent ev{};
  ev.type = ButtonPress;
  ev.xbutton.button = Button3;
  ev.xbutton.x = x;
  ev.xbutton.y = y;
  quiet([&] { EXPECT_EQ(slice_event(slot_, &ev, 0), 1); });
  int tx, ty;
  window_pos(slot_, U, NR - 1, 0, 2, &tx, &ty);
  ev.type = ButtonRelease;
  ev.xbutton.x = tx;
  ev.xbutton.y = ty;
  quiet([&] { EXPECT_EQ(slice_event(slot_, &ev, 0), 1); });
  float density = 0, level = 0;
  ASSERT_EQ(talvor_get_hstreamslice(slot_, 0, &density, &level), TALVOR_OK);
  EXPECT_NEAR(level, 2.0f, 0.3f);
  EXPECT_EQ(talvor::api::context_at(slot_)->HStreamTable[0][0].valid, 1);
}

// A horizontal slice seen from straight above, and a vertical slice's middle
// handle seen from the side, look along the line or the plane their handle
// moves in: no pointer position gives a new place, and the slice stays.
TEST_F(SlicePick, MovesAlongTheLineOfSightAreRefused) {
  quiet([] {
    talvor_set_hslice(slot_, T, 5, 0, 300, 4);
    talvor_set_cvslice(slot_, T, 3, 0, 3, NC - 1);
  });
  view(slot_, [] { talvor_set_ortho_view(slot_, TALVOR_TOP); });
  float level = 4;
  for (int y : {10, H / 2, H - 10})
    EXPECT_EQ(move_hslice(slot_, W / 2, y, 0, T, &level, 3), 0) << y;
  EXPECT_EQ(level, 4.0f);
  quiet([] { move_slice(slot_, W / 2, 10, TALVOR_HSLICE, 0, T, 3, 1); });
  float i, lo, hi, l;
  talvor_get_hslice(slot_, T, &i, &lo, &hi, &l);
  EXPECT_EQ(l, 4.0f);

  view(slot_, [] { talvor_set_ortho_view(slot_, TALVOR_SOUTH); });
  float r0 = 3, c0 = 0, r1 = 3, c1 = NC - 1;
  for (int handle : {4, 5})
    EXPECT_EQ(move_vslice(slot_, W / 2, H / 2, 0, T, &r0, &c0, &r1, &c1, handle), 0) << handle;
  EXPECT_EQ(r0, 3.0f);
  EXPECT_EQ(r1, 3.0f);
  // From the side a corner still slides along the edge it can be seen on.
  int x, y;
  window_pos(slot_, T, 3, 10, 7, &x, &y);
  ASSERT_EQ(move_vslice(slot_, x, y, 0, T, &r0, &c0, &r1, &c1, 0), 1);
  EXPECT_NEAR(c0, 10.0f, 0.3f);
  oblique(slot_);
}

}  // namespace
