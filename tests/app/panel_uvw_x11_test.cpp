// The wind-variables dialog of UVW VARS.. by real clicks and typing on the
// panel of a program started in this process: opened at its place with the
// names of the wind variables in force (empty where none), Apply and OK
// handing the nine to the interface (an empty or misspelt name meaning
// none, which the interface takes), Cancel discarding the edits, and the
// Tab order of the fields. A wind slice made from the new variables shows
// in the 3-D window.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/colors.h"
#include "api/graphics_api.h"
#include "api/vars.h"
#include "panel_fixture.h"

namespace {

using panel_test::Panel;

// The buttons' row at the bottom of the dialog: Apply, OK, Cancel.
constexpr int APPLY_X = 36, OK_X = 105, CANCEL_X = 174, BUTTONS_Y = 297;

class Uvw : public Panel {
 protected:
  static void SetUpTestSuite() {
    start_program();
    if (HasFatalFailure()) return;
    U = talvor_find_var(slot_, "U");
    V = talvor_find_var(slot_, "V");
    W = talvor_find_var(slot_, "W");
    T = talvor_find_var(slot_, "T");
  }
  static void TearDownTestSuite() { stop_program(); }

  static void open() { click_pad(5, 2); }
  static void press(int x) {
    client_->click(gtx_->UVWWindow, x, BUTTONS_Y);
    pump();
  }
  // The nine in the interface's order: set 1, set 2, trajectories.
  static std::vector<int> wind_vars() {
    int v[9];
    EXPECT_EQ(talvor_get_wind_vars(slot_, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7], &v[8]), 0);
    return std::vector<int>(v, v + 9);
  }
  static void set_wind_vars(const std::vector<int>& v) {
    ASSERT_EQ(talvor_set_wind_vars(slot_, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8]), 0);
  }
  // The nine fields' texts in window order: trajectories, set 1, set 2.
  static std::vector<std::string> texts() {
    std::vector<std::string> t;
    for (lui_field* f : gtx_->UVWFields) t.push_back(f ? f->text : "?");
    return t;
  }
  static inline int U = -1, V = -1, W = -1, T = -1;
};

TEST_F(Uvw, OpensAtItsPlaceWithTheVariablesInForce) {
  set_wind_vars({U, V, W, -1, -1, -1, U, V, -1});
  open();
  int x, y, w, h;
  ASSERT_TRUE(client_->geometry(gtx_->UVWWindow, &x, &y, &w, &h));
  EXPECT_EQ(std::vector<int>({x, y, w, h}), std::vector<int>({150, 400, 210, 310}));
  EXPECT_TRUE(client_->viewable(gtx_->UVWWindow));
  EXPECT_EQ(texts(), (std::vector<std::string>{"U", "V", "", "U", "V", "W", "", "", ""}));
  press(CANCEL_X);
  EXPECT_FALSE(client_->viewable(gtx_->UVWWindow));
}

TEST_F(Uvw, ApplyAndOkHandTheNamesOnEmptyAndMisspeltMeaningNone) {
  set_wind_vars({U, V, W, -1, -1, -1, U, V, W});
  open();
  // Trajectory vertical cleared, set 1 north/south misspelt, set 2 named.
  enter_text(gtx_->UVWFields[2], "");
  enter_text(gtx_->UVWFields[4], "VV");
  enter_text(gtx_->UVWFields[6], "V");
  enter_text(gtx_->UVWFields[7], "U");
  press(APPLY_X);
  EXPECT_EQ(wind_vars(), (std::vector<int>{U, -1, W, V, U, -1, U, V, -1}));
  EXPECT_TRUE(client_->viewable(gtx_->UVWWindow)) << "Apply keeps the dialog";
  enter_text(gtx_->UVWFields[8], "T");
  press(OK_X);
  EXPECT_EQ(wind_vars(), (std::vector<int>{U, -1, W, V, U, T, U, V, -1}));
  EXPECT_FALSE(client_->viewable(gtx_->UVWWindow));

  // Slice set 2 now runs on V and U: its horizontal wind slice is made and
  // drawn.
  talvor_set_hwindslice(slot_, 1, 1, 1, 4);
  talvor_set_color(slot_, TALVOR_HWIND, 1, 0, 1, 1, 1);
  talvor_enable_graphics(slot_, TALVOR_HWIND, 1, TALVOR_ON);
  for (int t = 0; t < 4; t++) talvor_make_hwindslice(slot_, t, 1, 0);
  finish_and_draw();
  EXPECT_GT(client_->count(gfx_, 0, 0, 240, 200, [](int r, int g, int b) { return r < 60 && g > 150 && b > 150; }),
            50);
  talvor_enable_graphics(slot_, TALVOR_HWIND, 1, TALVOR_OFF);
  finish_and_draw();
}

TEST_F(Uvw, CancelDiscardsTheEdits) {
  set_wind_vars({U, V, W, -1, -1, -1, U, V, W});
  open();
  enter_text(gtx_->UVWFields[3], "T");
  enter_text(gtx_->UVWFields[0], "");
  press(CANCEL_X);
  EXPECT_EQ(wind_vars(), (std::vector<int>{U, V, W, -1, -1, -1, U, V, W}));
  open();
  EXPECT_EQ(texts(), (std::vector<std::string>{"U", "V", "W", "U", "V", "W", "", "", ""}));
  press(CANCEL_X);
}

TEST_F(Uvw, TabMovesToTheNextFieldAndNowhereFromTheLast) {
  set_wind_vars({U, V, W, -1, -1, -1, U, V, W});
  open();
  for (int f = 0; f < 8; f++) EXPECT_EQ(gtx_->UVWFields[f]->warp_to, gtx_->UVWFields[f + 1]) << f;
  EXPECT_EQ(gtx_->UVWFields[8]->warp_to, nullptr);
  // From the trajectory vertical field Tab goes on to set 1's east/west:
  // typing there after Tab changes that field.
  enter_text(gtx_->UVWFields[2], "W", false);
  client_->key(XK_Tab);
  pump();  // the pointer moves on
  client_->type("T");
  pump();
  EXPECT_STREQ(gtx_->UVWFields[3]->text, "UT");
  // From the last one it goes nowhere.
  enter_text(gtx_->UVWFields[8], "", false);
  client_->key(XK_Tab);
  pump();
  client_->type("W");
  pump();
  EXPECT_STREQ(gtx_->UVWFields[8]->text, "W");
  press(CANCEL_X);
}

}  // namespace
