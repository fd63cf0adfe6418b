// The single-color editor and the color window of isosurfaces,
// trajectories and topography, by real clicks on the panel of a program
// started in this process: each opens at its place with its title and the
// colors in force, its sliders set the color through the interface and
// repaint the button that opened it, and the graphic shows the color in
// the 3-D window; the color window switches between one color and a
// coloring variable's table, whose editor's keys recompute the table.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "api/colors.h"
#include "api/graphics_api.h"
#include "api/vars.h"
#include "app/isocolor_window.h"
#include "app/matrix.h"
#include "app/panel.h"
#include "app/refresh.h"
#include "app/rgb_sliders.h"
#include "engine/context.h"
#include "engine/work_queue.h"
#include "panel_fixture.h"

namespace {

using namespace talvor::app;
using panel_test::Panel;

constexpr int T = 3, P = 4;  // variables of the sample
// The wind buttons' row in the panel: HStream and VStream.
constexpr int HSTREAM_X = 157, VSTREAM_X = 347, WIND_Y = 305;

class Colors : public Panel {
 protected:
  static void SetUpTestSuite() { start_program(); }
  static void TearDownTestSuite() { stop_program(); }
  void SetUp() override { finish_and_draw(); }

  // Presses a slider where it gives value (the value runs over the inner
  // width less 10 pixels at each end).
  static void slide(lui_newslider* s, float value) {
    client_->click(s->window, 10 + static_cast<int>(value * (s->width - 20) + 0.5f), 20);
    pump();
  }
  static std::vector<float> color(int type, int number) {
    float r, g, b, a;
    EXPECT_EQ(talvor_get_color(slot_, type, number, &r, &g, &b, &a), 0);
    return {r, g, b, a};
  }
  static int count_in_gfx(const std::function<bool(int, int, int)>& f) {
    return client_->count(gfx_, 0, 0, 240, 200, f);
  }
  static int distinct_colors() {
    std::set<unsigned> seen;
    client_->count(gfx_, 0, 0, 240, 200, [&](int r, int g, int b) {
      if (!(r == g && g == b)) seen.insert(static_cast<unsigned>(r << 16 | g << 8 | b));
      return false;
    });
    return static_cast<int>(seen.size());
  }
  static void click_row(int row) {
    lui_button_matrix* m = gtx_->IsoColorMatrix;
    client_->click(m->mainwindow, m->bwidth / 2, (row - m->toprow) * m->bheight + m->bheight / 2);
    pump();
  }
  static bool mono_shown() { return client_->viewable(gtx_->IsoColorMonoWindow); }
  static bool table_shown() { return client_->viewable(gtx_->IsoColorBarWindow); }
  static talvor_context* ctx() { return talvor::api::context_at(slot_); }
  static void key_in(Window w, KeySym key, bool shift = false) {
    client_->move(w, 100, 40);
    client_->key(key, shift);
    pump();
  }
};

TEST_F(Colors, SingleColorEditorSetsAContourSliceColor) {
  click_cell(T, TALVOR_HSLICE, Button3);
  ASSERT_TRUE(client_->viewable(gtx_->RGBWindow));
  EXPECT_EQ(geometry(gtx_->RGBWindow), (std::vector<int>{10, 800, 380, 143})) << "three sliders";
  EXPECT_STREQ(gtx_->RGBLabel->label, "T Horizontal Contour Slice color:");
  const std::vector<float> before = color(TALVOR_HSLICE, T);
  for (int i = 0; i < 4; i++) EXPECT_EQ(gtx_->RGBSliders[i]->value, before[static_cast<size_t>(i)]) << i;

  slide(gtx_->RGBSliders[0], 1);
  slide(gtx_->RGBSliders[1], 0);
  slide(gtx_->RGBSliders[2], 0);
  EXPECT_EQ(color(TALVOR_HSLICE, T), (std::vector<float>{1, 0, 0, before[3]}));
  const float* cell = gtx_->ButtonMatrix->color[T][TALVOR_HSLICE];
  EXPECT_EQ(std::vector<float>(cell, cell + 3), (std::vector<float>{1, 0, 0})) << "the cell repainted";

  // The slice switched on shows in the new color, and so does its cell.
  click_cell(T, TALVOR_HSLICE);
  finish_and_draw();
  auto red = [](int r, int g, int b) { return r > 200 && g < 40 && b < 40; };
  EXPECT_GT(count_in_gfx(red), 30);
  lui_button_matrix* m = gtx_->ButtonMatrix;
  EXPECT_GT(client_->count(m->mainwindow, TALVOR_HSLICE * m->bwidth, (T - m->toprow) * m->bheight,
                           m->bwidth, m->bheight, red),
            20);
  click_cell(T, TALVOR_HSLICE);
  finish_and_draw();
}

// Colors come from the sliders' positions: a table of presses along the
// track, and beyond its ends, which give the end values.
TEST_F(Colors, ColorComponentsFollowTheSliderPosition) {
  click_cell(P, TALVOR_HSLICE, Button3);
  ASSERT_TRUE(client_->viewable(gtx_->RGBWindow));
  lui_newslider* green = gtx_->RGBSliders[1];
  const int track = green->width - 20;  // from x 10 to x 10 + track
  struct Case {
    int x;
    float want;
  };
  const Case cases[] = {{10, 0},       {10 + track / 4, 0.25f}, {10 + track / 2, 0.5f}, {10 + track, 1},
                        {2, 0},        {green->width - 2, 1},   {10 + track / 8, 0.125f}};
  for (const Case& c : cases) {
    client_->click(green->window, c.x, 20);
    pump();
    EXPECT_NEAR(color(TALVOR_HSLICE, P)[1], c.want, 1.0f / 255) << c.x;
    EXPECT_NEAR(gtx_->ButtonMatrix->color[P][TALVOR_HSLICE][1], c.want, 1e-6) << c.x;
  }
  click_cell(P, TALVOR_HSLICE, Button3);
  EXPECT_FALSE(client_->viewable(gtx_->RGBWindow));
}

TEST_F(Colors, TickMarksShowTheOpacitySliderAndGiveTheSliceItsOpacity) {
  click_cell(T, TALVOR_CHSLICE, Button3);
  ASSERT_TRUE(client_->viewable(gtx_->RGBWindow));
  EXPECT_STREQ(gtx_->RGBLabel->label, "T Horizontal Color Slice tickmark:");
  EXPECT_EQ(geometry(gtx_->RGBWindow), (std::vector<int>{10, 800, 380, 182})) << "four sliders";
  slide(gtx_->RGBSliders[3], 0.5f);
  EXPECT_NEAR(color(TALVOR_CHSLICE, T)[3], 0.5f, 1.0f / 255) << "stored in a byte";
  for (int i : {0, 128, 254}) EXPECT_EQ(ctx()->CHSliceColors[T][i] >> 24, 127u) << i;
  // The same button again closes the editor; the vertical one's title.
  click_cell(T, TALVOR_CHSLICE, Button3);
  EXPECT_FALSE(client_->viewable(gtx_->RGBWindow));
  click_cell(T, TALVOR_CVSLICE, Button3);
  EXPECT_STREQ(gtx_->RGBLabel->label, "T Vertical Color Slice tickmark:");
  slide(gtx_->RGBSliders[3], 1);
  // Another button while it is open retitles the same window.
  click_cell(P, TALVOR_VSLICE, Button3);
  EXPECT_TRUE(client_->viewable(gtx_->RGBWindow));
  EXPECT_STREQ(gtx_->RGBLabel->label, "P Vertical Contour Slice color:");
  EXPECT_EQ(geometry(gtx_->RGBWindow)[3], 143);
  set_slice_alpha(slot_, TALVOR_CHSLICE, T, 255);
}

TEST_F(Colors, MapAndStreamEditorsAndClose) {
  click_pad(2, 1, Button3);  // MAP
  ASSERT_TRUE(client_->viewable(gtx_->RGBWindow));
  EXPECT_STREQ(gtx_->RGBLabel->label, "Map Color:");
  const int map_state = gtx_->MapButton->state;
  slide(gtx_->RGBSliders[0], 1);
  EXPECT_EQ(color(TALVOR_MAP, 0)[0], 1.0f);
  EXPECT_EQ(gtx_->MapButton->hicolor & 0xff0000, 0xff0000u) << "MAP repainted with red 255";
  EXPECT_EQ(gtx_->MapButton->state, map_state);

  // Both stream buttons edit slice 1 under the same title.
  click_panel(VSTREAM_X, WIND_Y, Button3);
  EXPECT_STREQ(gtx_->RGBLabel->label, "Stream slice 1 color:");
  EXPECT_TRUE(rgb_sliders_shown().is(slot_, TALVOR_VSTREAM, 0));
  click_panel(HSTREAM_X, WIND_Y, Button3);
  EXPECT_STREQ(gtx_->RGBLabel->label, "Stream slice 1 color:");
  slide(gtx_->RGBSliders[2], 0);
  EXPECT_EQ(gtx_->HStreamButton[0]->blue, 0.0f) << "the stream button repainted";

  // Close; a refresh then shows nothing.
  client_->click(gtx_->RGBWindow, 317 + 30, 13);
  pump();
  EXPECT_FALSE(client_->viewable(gtx_->RGBWindow));
  EXPECT_FALSE(rgb_sliders_shown().open());
  reset_widgets(slot_);
  pump();
  EXPECT_FALSE(client_->viewable(gtx_->RGBWindow));
}

TEST_F(Colors, ColorWindowSwitchesAnIsosurfaceBetweenOneColorAndAVariable) {
  talvor_set_isosurface_color_var(slot_, T, -1);
  talvor_set_color(slot_, TALVOR_ISOSURF, T, 1, 1, 0, 1);
  float min = 0, max = 0;
  talvor_get_var_range(slot_, T, &min, &max);
  talvor_set_isosurface(slot_, T, (min + max) / 2);
  talvor_enable_graphics(slot_, TALVOR_ISOSURF, T, TALVOR_ON);
  for (int t = 0; t < 4; t++) talvor_make_isosurface(slot_, t, T, 0);
  finish_and_draw();
  const int one_color = distinct_colors();

  click_cell(T, TALVOR_ISOSURF, Button3);
  ASSERT_TRUE(client_->viewable(gtx_->IsoColorWindow));
  EXPECT_EQ(geometry(gtx_->IsoColorWindow), (std::vector<int>{10, 800, 380, 182}));
  EXPECT_STREQ(gtx_->IsoColorLabel->label, "T isosurface color:");
  lui_button_matrix* m = gtx_->IsoColorMatrix;
  EXPECT_STREQ(m->labels[0][0], "MonoColor");
  EXPECT_STREQ(m->labels[P + 1][0], "P");
  EXPECT_EQ(m->state[0][0], 1);
  EXPECT_TRUE(mono_shown());
  EXPECT_FALSE(table_shown());
  EXPECT_EQ(gtx_->IsoColorSliders[0]->value, 1.0f);
  EXPECT_EQ(gtx_->IsoColorSliders[2]->value, 0.0f);

  // Colored by P: the table editor with P's table and range; every step
  // made again, the current one first.
  click_row(P + 1);
  int cv = -2;
  talvor_get_isosurface_color_var(slot_, T, &cv);
  EXPECT_EQ(cv, P);
  EXPECT_TRUE(table_shown());
  EXPECT_FALSE(mono_shown());
  EXPECT_EQ(m->state[0][0], 0);
  EXPECT_EQ(m->state[P + 1][0], 1);
  lui_colorbar* e = gtx_->IsoColorBar;
  EXPECT_STREQ(e->label, "P");
  talvor_get_var_range(slot_, P, &min, &max);
  EXPECT_EQ(e->minval, min);
  EXPECT_EQ(e->maxval, max);
  EXPECT_EQ(e->table, ctx()->IsoColors[P]);
  EXPECT_EQ(e->table_size, 255);
  EXPECT_EQ(queued(), 4);
  finish_and_draw();
  EXPECT_GT(distinct_colors(), one_color + 20) << "the surface in the table's colors";

  // The opacity curve changed with Shift and Up: the opacity part is
  // computed again (an entry edited by hand takes the curve's value).
  ctx()->IsoColors[P][100] &= 0x00ffffffu;
  key_in(e->window, XK_Up, true);
  EXPECT_EQ(ctx()->IsoColors[P][100] >> 24, 255u);

  // MonoColor again: the sliders, no coloring variable, every step again.
  click_row(0);
  talvor_get_isosurface_color_var(slot_, T, &cv);
  EXPECT_EQ(cv, -1);
  EXPECT_TRUE(mono_shown());
  EXPECT_EQ(queued(), 4);
  // The sliders set the one color and repaint the cell.
  slide(gtx_->IsoColorSliders[1], 0);
  EXPECT_EQ(color(TALVOR_ISOSURF, T), (std::vector<float>{1, 0, 0, 1}));
  const float* cell = gtx_->ButtonMatrix->color[T][0];
  EXPECT_EQ(std::vector<float>(cell, cell + 3), (std::vector<float>{1, 0, 0}));
  finish_and_draw();
  EXPECT_GT(count_in_gfx([](int r, int g, int b) { return r > 40 && g < 10 && b < 10; }), 200);

  // Opened for a surface colored by another variable: that one's row.
  click_cell(T, TALVOR_ISOSURF, Button3);  // closes
  EXPECT_FALSE(client_->viewable(gtx_->IsoColorWindow));
  talvor_set_isosurface_color_var(slot_, T, 2);
  click_cell(T, TALVOR_ISOSURF, Button3);
  EXPECT_EQ(m->state[3][0], 1);
  char name[16];
  talvor_get_var_name(slot_, 2, name, sizeof name);
  EXPECT_STREQ(e->label, name);
  EXPECT_TRUE(table_shown());

  // A restore while it is open leaves it open with what was restored.
  talvor_set_isosurface_color_var(slot_, T, -1);
  talvor_set_color(slot_, TALVOR_ISOSURF, T, 0, 0.5f, 1, 1);
  reset_widgets(slot_);
  pump();
  EXPECT_TRUE(client_->viewable(gtx_->IsoColorWindow));
  EXPECT_TRUE(mono_shown());
  EXPECT_NEAR(gtx_->IsoColorSliders[1]->value, 0.5f, 1.0f / 255);
  EXPECT_EQ(m->state[0][0], 1);
  client_->click(gtx_->IsoColorWindow, 316 + 30, 13);  // Close
  pump();
  EXPECT_FALSE(client_->viewable(gtx_->IsoColorWindow));
  talvor_enable_graphics(slot_, TALVOR_ISOSURF, T, TALVOR_OFF);
  finish_and_draw();
}

TEST_F(Colors, TopographyIsColoredByHeightOrAVariable) {
  click_pad(2, 0, Button3);  // TOPO
  ASSERT_TRUE(client_->viewable(gtx_->IsoColorWindow));
  EXPECT_STREQ(gtx_->IsoColorLabel->label, "Topography color:");
  lui_button_matrix* m = gtx_->IsoColorMatrix;
  EXPECT_STREQ(m->labels[0][0], "Height");
  EXPECT_TRUE(table_shown()) << "always the table editor";
  lui_colorbar* e = gtx_->IsoColorBar;
  EXPECT_STREQ(e->label, "Elevation");
  float min = 0, max = 0;
  talvor_get_topo_range(slot_, &min, &max);
  EXPECT_EQ(e->minval, min);
  EXPECT_EQ(e->maxval, max);
  uint32_t* own = nullptr;
  talvor_get_color_table_address(slot_, TALVOR_TOPO, -1, &own);
  EXPECT_EQ(e->table, own);

  // r in the editor of the height colors restores the default colors.
  const uint32_t entry = own[50];
  own[50] = 0xff123456u;
  key_in(e->window, XK_r);
  EXPECT_EQ(own[50], entry);

  // Colored by T, then by height again.
  click_row(T + 1);
  int cv = -2;
  talvor_get_topo_color_var(slot_, &cv);
  EXPECT_EQ(cv, T);
  EXPECT_STREQ(e->label, "T");
  EXPECT_TRUE(table_shown());
  click_row(0);
  talvor_get_topo_color_var(slot_, &cv);
  EXPECT_EQ(cv, -1);
  EXPECT_STREQ(e->label, "Elevation");
  EXPECT_TRUE(table_shown());
  finish_and_draw();
  // For an isosurface the first row reads MonoColor again.
  click_cell(T, TALVOR_ISOSURF, Button3);
  EXPECT_STREQ(m->labels[0][0], "MonoColor");
  click_cell(T, TALVOR_ISOSURF, Button3);
}

// Last: it adds a variable. Made after the panel was built, it gets its
// row in the color window, which can color by it.
TEST_F(Colors, AVariableMadeLaterGetsItsRow) {
  int v = -1, nl = 0;
  talvor_get_size(slot_, nullptr, nullptr, nullptr, nullptr, &nl, nullptr, nullptr, nullptr);
  ASSERT_EQ(talvor_make_new_var(slot_, "LATE", nl, 0, &v), TALVOR_OK);
  add_button_row(slot_, "LATE", v);
  click_cell(T, TALVOR_ISOSURF, Button3);
  lui_button_matrix* m = gtx_->IsoColorMatrix;
  ASSERT_EQ(m->rows, v + 2);
  EXPECT_STREQ(m->labels[v + 1][0], "LATE");
  LUI_ButtonMatrixShowBottom(m);
  click_row(v + 1);
  int cv = -2;
  talvor_get_isosurface_color_var(slot_, T, &cv);
  EXPECT_EQ(cv, v);
  finish_and_draw();
  talvor_set_isosurface_color_var(slot_, T, -1);
  click_cell(T, TALVOR_ISOSURF, Button3);
}

}  // namespace
