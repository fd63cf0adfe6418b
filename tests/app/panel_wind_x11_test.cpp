// The wind and stream slice buttons and their shared window by real clicks
// and typing on the panel of a program started in this process: a button
// switched on shows its slice, makes it for every time step and opens the
// window with its title, scale and density; switched off it closes the
// window whichever slice it showed; the middle button opens and closes the
// window alone; the fields correct what they cannot take.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "api/graphics_api.h"
#include "api/vars.h"
#include "engine/work_queue.h"
#include "panel_fixture.h"

namespace {

using namespace talvor::app;
using panel_test::Panel;

// The six buttons, left to right: x and width in the panel at y 294.
constexpr int HWIND1 = 0, VWIND1 = 1, HSTREAM = 2, HWIND2 = 3, VWIND2 = 4, VSTREAM = 5;
constexpr int bx[6] = {3, 64, 125, 193, 254, 315}, bw[6] = {58, 58, 65, 58, 58, 65};

class Wind : public Panel {
 protected:
  static void SetUpTestSuite() { start_program(); }
  static void TearDownTestSuite() { stop_program(); }
  void SetUp() override { finish_and_draw(); }

  static void click_wind(int i, unsigned button = Button1) {
    click_panel(bx[i] + bw[i] / 2, 294 + 11, button);
  }
  static std::vector<int> slots() {
    return {gtx_->HWindSlot, gtx_->VWindSlot, gtx_->HStreamSlot, gtx_->VStreamSlot};
  }
  static bool window_shown() { return client_->viewable(gtx_->WindWindow); }
};

TEST_F(Wind, ButtonsShowMakeAndOpenTheirSlices) {
  click_wind(VWIND2);
  EXPECT_EQ(gtx_->VWindButton[1]->state, 1);
  EXPECT_EQ(talvor_enable_graphics(slot_, TALVOR_VWIND, 1, TALVOR_GET), 1);
  EXPECT_EQ(queued(), 4) << "every time step";
  EXPECT_EQ(slots(), std::vector<int>({-1, 1, -1, -1}));
  EXPECT_TRUE(window_shown());
  EXPECT_STREQ(gtx_->WindLabel->label, "V-Wind 2 Scale:");
  float density, scale, r0, c0, r1, c1;
  talvor_get_vwindslice(slot_, 1, &density, &scale, &r0, &c0, &r1, &c1);
  char text[64];
  std::snprintf(text, sizeof text, "%g", static_cast<double>(scale));
  EXPECT_STREQ(gtx_->WindScaleField->text, text);
  std::snprintf(text, sizeof text, "%g", static_cast<double>(density));
  EXPECT_STREQ(gtx_->WindDensityField->text, text);
  finish_and_draw();

  // Another slice takes the window; switching off the first closes it all
  // the same.
  click_wind(HWIND1);
  EXPECT_EQ(slots(), std::vector<int>({0, -1, -1, -1}));
  EXPECT_STREQ(gtx_->WindLabel->label, "H-Wind 1 Scale:");
  finish_and_draw();
  click_wind(VWIND2);
  EXPECT_FALSE(window_shown());
  EXPECT_EQ(talvor_enable_graphics(slot_, TALVOR_VWIND, 1, TALVOR_GET), 0);
  EXPECT_EQ(talvor_enable_graphics(slot_, TALVOR_HWIND, 0, TALVOR_GET), 1);
  EXPECT_EQ(slots(), std::vector<int>({0, -1, -1, -1})) << "the other slots stay";
  click_wind(HWIND1);
  EXPECT_EQ(slots(), std::vector<int>({-1, -1, -1, -1}));
  EXPECT_EQ(queued(), 0);

  // The middle button opens and closes the window, leaving the display.
  click_wind(HSTREAM, Button2);
  EXPECT_TRUE(window_shown());
  EXPECT_STREQ(gtx_->WindLabel->label, "HStream 1 Scale:");
  EXPECT_STREQ(gtx_->WindScaleField->text, "1");
  EXPECT_EQ(slots(), std::vector<int>({-1, -1, 0, -1}));
  EXPECT_EQ(talvor_enable_graphics(slot_, TALVOR_HSTREAM, 0, TALVOR_GET), 0);
  EXPECT_EQ(gtx_->HStreamButton[0]->state, 0);
  click_wind(HSTREAM, Button2);
  EXPECT_FALSE(window_shown());
  EXPECT_EQ(slots(), std::vector<int>({-1, -1, -1, -1}));
  // The vertical stream shares the horizontal stream's title form.
  click_wind(VSTREAM, Button2);
  EXPECT_STREQ(gtx_->WindLabel->label, "VStream 1 Scale:");
  click_wind(VSTREAM, Button2);
  EXPECT_EQ(queued(), 0);

  // The right button opens the slice's color editor.
  XUnmapWindow(client_->dpy(), gtx_->RGBWindow);
  click_wind(HWIND2, Button3);
  EXPECT_TRUE(client_->viewable(gtx_->RGBWindow));
  EXPECT_EQ(gtx_->HWindButton[1]->state, 0);
}

TEST_F(Wind, FieldsCorrectWhatTheyCannotTake) {
  click_wind(HWIND1, Button2);
  ASSERT_EQ(gtx_->HWindSlot, 0);
  float density, scale, level;
  struct Case {
    lui_field* field;
    std::string text, shows;
    float density, scale;
  };
  const Case wind[] = {
      {gtx_->WindScaleField, "2", "2", -1, 2},
      {gtx_->WindScaleField, "0", "1", -1, 1},       // a scale of 0 becomes 1
      {gtx_->WindDensityField, "1.5", "1", 1, -1},   // outside 0..1: 1
      {gtx_->WindDensityField, "0", "0", 0, -1},     // 0 itself is taken
      {gtx_->WindDensityField, "0.5", "0.5", 0.5f, -1},
  };
  for (const Case& c : wind) {
    enter_text(c.field, c.text);
    EXPECT_STREQ(c.field->text, c.shows.c_str()) << c.text;
    talvor_get_hwindslice(slot_, 0, &density, &scale, &level);
    if (c.density >= 0) {
      EXPECT_EQ(density, c.density) << c.text;
    }
    if (c.scale >= 0) {
      EXPECT_EQ(scale, c.scale) << c.text;
    }
  }
  // A changed value makes the slice again for every step; the same nothing.
  finish_and_draw();
  enter_text(gtx_->WindDensityField, "0.25");
  EXPECT_EQ(queued(), 4);
  finish_and_draw();
  enter_text(gtx_->WindDensityField, "0.25");
  EXPECT_EQ(queued(), 0);
  click_wind(HWIND1, Button2);

  // Stream slices: density within 0.5..2, and no scale.
  click_wind(HSTREAM, Button2);
  for (auto [text, shows, want] : std::vector<std::tuple<std::string, std::string, float>>{
           {"0.2", "0.5", 0.5f}, {"3", "2", 2.0f}, {"1.25", "1.25", 1.25f}}) {
    enter_text(gtx_->WindDensityField, text);
    EXPECT_STREQ(gtx_->WindDensityField->text, shows.c_str()) << text;
    talvor_get_hstreamslice(slot_, 0, &density, &level);
    EXPECT_EQ(density, want) << text;
  }
  enter_text(gtx_->WindScaleField, "5");
  EXPECT_STREQ(gtx_->WindScaleField->text, "1");
  click_wind(HSTREAM, Button2);
  finish_and_draw();

  // A scale of 0 reads 1 whichever slice the window serves, also when no
  // slice takes the scale (only a vertical stream in use).
  click_wind(VSTREAM, Button2);
  ASSERT_EQ(slots(), std::vector<int>({-1, -1, -1, 0}));
  enter_text(gtx_->WindScaleField, "0");
  EXPECT_STREQ(gtx_->WindScaleField->text, "1");
  enter_text(gtx_->WindScaleField, "3");
  EXPECT_STREQ(gtx_->WindScaleField->text, "3") << "nothing else is corrected";
  EXPECT_EQ(queued(), 0);
  click_wind(VSTREAM, Button2);
  finish_and_draw();
}

}  // namespace
