// The trajectory window by real clicks and typing on the panel of a
// program started in this process: shown in Trajectory mode at its place,
// the set buttons in their sets' colors (left: display and choose, middle:
// choose only, right: the set's color window), the step and length fields
// with their corrections, the ribbon flag, and deleting the last
// trajectory or a whole set after the question, checked through the
// interface and by the pixels of the 3-D window.
#include <gtest/gtest.h>

#include <string>

#include "api/colors.h"
#include "api/graphics_api.h"
#include "api/vars.h"
#include "app/gui.h"
#include "app/refresh.h"
#include "engine/context.h"
#include "panel_fixture.h"

namespace {

using panel_test::Panel;

// Places in the trajectory window: the pad of sets at 0, 40 (margin 6,
// buttons 72 x 20), the Ribbon, Delete Last and Delete Set buttons below
// the step and length row.
constexpr int RIBBON_X = 38, DELETE_LAST_X = 131, DELETE_SET_X = 241, BUTTON_ROW_Y = 132;

class Traj : public Panel {
 protected:
  static void SetUpTestSuite() {
    start_program();
    if (HasFatalFailure()) return;
    click_mode(1);  // Trajectory
  }
  static void TearDownTestSuite() { stop_program(); }
  void SetUp() override { finish_and_draw(); }

  static void click_set(int set, unsigned button = Button1) {
    client_->click(gtx_->TrajWindow, 6 + (set % 4) * 72 + 36, 40 + 6 + (set / 4) * 20 + 10, button);
    pump();
  }
  static void click_traj_window(int x, int y) {
    client_->click(gtx_->TrajWindow, x, y);
    pump();
  }
  static bool displayed(int set) { return talvor_enable_graphics(slot_, TALVOR_TRAJ, set, TALVOR_GET) == 1; }
  static talvor_context* ctx() { return talvor::api::context_at(slot_); }
  static int magenta_pixels() {
    return client_->count(gfx_, 0, 0, 240, 200, [](int r, int g, int b) { return r > 150 && b > 150 && g < 80; });
  }
  // Three trajectories of a set from points inside the box, drawn at a
  // time step where each shows several of its vertices.
  static void make_trajectories(int set) {
    for (float row : {5.0f, 10.0f, 15.0f}) ASSERT_EQ(talvor_make_traj(slot_, row, 15, 4, 0, set), 0);
    talvor_set_timestep(slot_, 2);
    finish_and_draw();
  }
};

TEST_F(Traj, ShownInTrajectoryModeAtItsPlace) {
  EXPECT_EQ(gtx_->MouseMode, MM_TRAJ);
  int x, y, w, h;
  ASSERT_TRUE(client_->geometry(gtx_->TrajWindow, &x, &y, &w, &h));
  EXPECT_EQ(std::vector<int>({x, y, w, h}), std::vector<int>({405, 830, 300, 150}));
  EXPECT_TRUE(client_->viewable(gtx_->TrajWindow));
  for (int s = 0; s < 8; s++) {
    char want[16];
    std::snprintf(want, sizeof want, "Set %d", s + 1);
    ASSERT_NE(gtx_->TrajButtons[s], nullptr);
    EXPECT_STREQ(gtx_->TrajButtons[s]->label, want);
    EXPECT_EQ(gtx_->TrajButtons[s]->state, displayed(s) ? 1 : 0) << s;
  }
  float step, length;
  int ribbon;
  talvor_get_traj(slot_, &step, &length, &ribbon);
  char text[32];
  std::snprintf(text, sizeof text, "%g", static_cast<double>(step));
  EXPECT_STREQ(gtx_->TrajStepField->text, text);
  std::snprintf(text, sizeof text, "%g", static_cast<double>(length));
  EXPECT_STREQ(gtx_->TrajLengthField->text, text);
}

TEST_F(Traj, SetButtonsDisplayChooseAndColor) {
  // A set switched on with the left button becomes the current set, the
  // cursor taking its color; the button shows the set's color.
  talvor_set_color(slot_, TALVOR_TRAJ, 2, 0, 1, 0, 1);
  ASSERT_FALSE(displayed(2));
  // The button takes a new color of its set when the panel is refreshed.
  talvor::app::reset_widgets(slot_);
  click_set(2);
  EXPECT_TRUE(displayed(2));
  EXPECT_EQ(gtx_->TrajButtons[2]->state, 1);
  pump();
  lui_button* b2 = gtx_->TrajButtons[2];
  EXPECT_GT(client_->count(b2->window, 0, 0, b2->width, b2->height,
                           [](int r, int g, int b) { return r == 0 && g == 255 && b == 0; }),
            20)
      << "the set's color";
  EXPECT_EQ(gtx_->TrajSet, 2);
  EXPECT_EQ(ctx()->CursorColor, &ctx()->TrajColor[2]);
  // Off again with the left button: the current set stays.
  click_set(2);
  EXPECT_FALSE(displayed(2));
  EXPECT_EQ(gtx_->TrajButtons[2]->state, 0);
  EXPECT_EQ(gtx_->TrajSet, 2);

  // The middle button chooses without showing or hiding.
  const bool shown5 = displayed(5);
  click_set(5, Button2);
  EXPECT_EQ(displayed(5), shown5);
  EXPECT_EQ(gtx_->TrajButtons[5]->state, shown5 ? 1 : 0);
  EXPECT_EQ(gtx_->TrajSet, 5);
  EXPECT_EQ(ctx()->CursorColor, &ctx()->TrajColor[5]);

  // The right button opens the set's color window; again, closes it.
  click_set(1, Button3);
  EXPECT_TRUE(client_->viewable(gtx_->IsoColorWindow));
  EXPECT_STREQ(gtx_->IsoColorLabel->label, "Trajectory set 2 color:");
  EXPECT_EQ(gtx_->TrajButtons[1]->state, displayed(1) ? 1 : 0);
  click_set(1, Button3);
  EXPECT_FALSE(client_->viewable(gtx_->IsoColorWindow));
  click_set(0, Button2);
  EXPECT_EQ(gtx_->TrajSet, 0);
}

TEST_F(Traj, StepAndLengthTakeWhatTheyCan) {
  struct Case {
    lui_field* field;
    std::string text, shows;
    float step, length;
  };
  const Case cases[] = {
      {gtx_->TrajStepField, "2.5", "2.5", 2.5f, 1},
      {gtx_->TrajStepField, "0", "1", 1, 1},        // 0 or below becomes 1
      {gtx_->TrajStepField, "-3", "1", 1, 1},
      {gtx_->TrajLengthField, "4", "4", 1, 4},
      {gtx_->TrajLengthField, "abc", "4", 1, 4},    // no number: the length in force
      {gtx_->TrajLengthField, "0.5", "0.5", 1, 0.5f},
      {gtx_->TrajStepField, "3x", "3", 3, 0.5f},    // half typed: its number
  };
  talvor_set_traj(slot_, 1, 1, 0);
  for (const Case& c : cases) {
    enter_text(c.field, c.text);
    EXPECT_STREQ(c.field->text, c.shows.c_str()) << c.text;
    float step, length;
    int ribbon;
    talvor_get_traj(slot_, &step, &length, &ribbon);
    EXPECT_EQ(step, c.step) << c.text;
    EXPECT_EQ(length, c.length) << c.text;
    EXPECT_EQ(ribbon, 0) << c.text;
  }
  // New trajectories take them.
  const int before = talvor_get_num_traj(slot_);
  ASSERT_EQ(talvor_make_traj(slot_, 10, 15, 4, 0, 0), 0);
  finish_and_draw();
  float row, col, lev, step, length;
  int time, set, ribbon;
  ASSERT_EQ(talvor_get_traj_info(slot_, before, &row, &col, &lev, &time, &step, &length, &set, &ribbon), 0);
  EXPECT_EQ(step, 3);
  EXPECT_EQ(length, 0.5f);
  talvor_delete_last_traj(slot_);
  talvor_set_traj(slot_, 1, 1, 0);
}

TEST_F(Traj, RibbonFlipsTheInterfaceFlag) {
  talvor_set_traj(slot_, 2, 3, 0);
  talvor::api::context_at(slot_)->Redraw = 0;
  click_traj_window(RIBBON_X, BUTTON_ROW_Y);
  float step, length;
  int ribbon;
  talvor_get_traj(slot_, &step, &length, &ribbon);
  EXPECT_EQ(ribbon, 1);
  EXPECT_EQ(step, 2);
  EXPECT_EQ(length, 3);
  EXPECT_NE(ctx()->Redraw, 0);
  click_traj_window(RIBBON_X, BUTTON_ROW_Y);
  talvor_get_traj(slot_, &step, &length, &ribbon);
  EXPECT_EQ(ribbon, 0);
  talvor_set_traj(slot_, 1, 1, 0);
}

TEST_F(Traj, DeleteLastAndDeleteSetAfterTheQuestion) {
  // The 3-D cursor takes the current set's color: off, so that the
  // pixels of that color are the trajectories'.
  talvor_graphics_mode(slot_, TALVOR_CURSOR, TALVOR_OFF);
  talvor_set_color(slot_, TALVOR_TRAJ, 3, 1, 0, 1, 1);
  ASSERT_FALSE(displayed(3));
  click_set(3);
  ASSERT_TRUE(displayed(3));
  ASSERT_EQ(gtx_->TrajSet, 3);
  const int before = talvor_get_num_traj(slot_);
  make_trajectories(3);
  ASSERT_EQ(talvor_get_num_traj(slot_), before + 3);
  const int drawn = magenta_pixels();
  EXPECT_GT(drawn, 10) << "the set's trajectories in its color";

  click_traj_window(DELETE_LAST_X, BUTTON_ROW_Y);
  EXPECT_EQ(talvor_get_num_traj(slot_), before + 2);
  finish_and_draw();
  EXPECT_LT(magenta_pixels(), drawn);

  // Delete Set names the set counted from 1; Cancel keeps it.
  {
    panel_test::Answerer cancel(server_->display(), gtx_->VerifyWindow, panel_test::VERIFY_CANCEL_X,
                                panel_test::VERIFY_BUTTON_Y);
    click_traj_window(DELETE_SET_X, BUTTON_ROW_Y);
    EXPECT_TRUE(cancel.shown());
  }
  EXPECT_STREQ(gtx_->VerifyLabel->label, "Delete trajectory set 4?");
  EXPECT_EQ(talvor_get_num_traj(slot_), before + 2);
  // A trajectory of another set survives OK.
  ASSERT_EQ(talvor_make_traj(slot_, 10, 15, 4, 0, 6), 0);
  finish_and_draw();
  {
    panel_test::Answerer ok(server_->display(), gtx_->VerifyWindow, panel_test::VERIFY_OK_X,
                            panel_test::VERIFY_BUTTON_Y);
    click_traj_window(DELETE_SET_X, BUTTON_ROW_Y);
    EXPECT_TRUE(ok.shown());
  }
  EXPECT_EQ(talvor_get_num_traj(slot_), before + 1);
  int set = -1;
  float f;
  int i;
  ASSERT_EQ(talvor_get_traj_info(slot_, before, &f, &f, &f, &i, &f, &f, &set, &i), 0);
  EXPECT_EQ(set, 6);
  finish_and_draw();
  EXPECT_EQ(magenta_pixels(), 0);
  talvor_delete_last_traj(slot_);
  click_set(3);
  talvor_graphics_mode(slot_, TALVOR_CURSOR, TALVOR_ON);
  talvor_set_timestep(slot_, 0);
}

}  // namespace
